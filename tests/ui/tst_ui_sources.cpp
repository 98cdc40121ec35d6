#include "TestMain.h"
class TestUiSources : public QObject { Q_OBJECT private Q_SLOTS: void none() {} };
BRINMOOR_TEST_MAIN(TestUiSources)
#include "tst_ui_sources.moc"
