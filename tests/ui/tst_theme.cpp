#include "TestMain.h"
class TestTheme : public QObject { Q_OBJECT private Q_SLOTS: void none() {} };
BRINMOOR_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
