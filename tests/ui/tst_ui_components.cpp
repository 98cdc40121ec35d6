#include "FakeServices.h"
#include "QmlHarness.h"
#include "TestMain.h"

#include "platform/ColorSchemeSource.h"
#include "settings/AppSettings.h"
#include "ui/Theme.h"

#include <QFile>
#include <QQuickItem>

namespace {
QByteArray testQml(const QString &name)
{
    QFile f(QStringLiteral(UI_TEST_QML_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test QML %s", qPrintable(name));
    return f.readAll();
}
} // namespace

class TestUiComponents : public QObject
{
    Q_OBJECT

    void setTheme(const QString &theme)
    {
        AppSettings::shared().setThemeRaw(theme);
        QCOMPARE(AppSettings::shared().themeRaw(), theme);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        Service<ColorSchemeSource>::set(std::make_unique<FixedColorSchemeSource>());
    }
    void init() { TestSandbox::current()->reset(); }

    void gallery_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    void gallery()
    {
        QFETCH(QString, theme);
        setTheme(theme);
        QmlHarness qml;
        QQuickItem *item = qml.createFromSource(testQml("Gallery.qml"), {}, QSize(1100, 760));
        QVERIFY2(item, qPrintable(qml.report()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QCOMPARE(Theme::shared().dark(), theme == QLatin1String("Dark"));
        const QImage shot = qml.screenshot(item, QStringLiteral("ui-gallery-") + theme.toLower());
        QVERIFY(!shot.isNull());
    }
};

BRINMOOR_TEST_MAIN(TestUiComponents)
#include "tst_ui_components.moc"
