#include "FakeServices.h"
#include "QmlHarness.h"
#include "RoundedClipCheck.h"
#include "TestSandbox.h"
#include "XvfbDisplay.h"

#include "platform/ColorSchemeSource.h"
#include "settings/AppSettings.h"

#include <QApplication>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

// The card's rounded clip as drawn through a graphics API: the content layer masked by
// a shader. The other tests draw with the software scene graph, which clears the
// corners another way; this one draws with OpenGL (Mesa's software rasteriser) on the
// offscreen platform, whose GL context comes from a private X server.
class TestCardClipGl : public QObject
{
    Q_OBJECT

public:
    explicit TestCardClipGl(QString noDisplay)
        : m_noDisplay(std::move(noDisplay))
    {
    }

private:
    // Why the cards cannot be drawn with OpenGL here, empty when they can.
    QString whyNoOpenGl() const
    {
        if (!m_noDisplay.isEmpty())
            return m_noDisplay;
        QOpenGLContext context;
        if (!context.create())
            return QStringLiteral("no OpenGL context can be made on the display");
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return QStringLiteral("the OpenGL context cannot be made current");
        context.doneCurrent();
        return {};
    }

    QString m_noDisplay;

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        Service<ColorSchemeSource>::set(std::make_unique<FixedColorSchemeSource>());
    }
    void init() { TestSandbox::current()->reset(); }

    // Two radii: the theme's, and one a card is given, which the mask must follow too.
    void cardClipsToItsRoundedShapeThroughTheGraphicsApi_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("dark-theme-radius") << "Dark" << qreal(18);
        QTest::newRow("light-theme-radius") << "Light" << qreal(18);
        QTest::newRow("dark-own-radius") << "Dark" << qreal(40);
    }
    void cardClipsToItsRoundedShapeThroughTheGraphicsApi()
    {
        QFETCH(QString, theme);
        QFETCH(qreal, radius);
        const QString why = whyNoOpenGl();
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the cards cannot be drawn with OpenGL: ") + why));
        AppSettings::shared().setThemeRaw(theme);
        QFile fixture(QStringLiteral(UI_TEST_QML_DIR "/CardCorners.qml"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QmlHarness qml;
        QQuickItem *row = qml.createFromSource(fixture.readAll(), {{"cardRadius", radius}}, QSize(760, 220));
        QVERIFY2(row && qml.clean(), qPrintable(qml.report()));
        QVERIFY(QTest::qWaitForWindowExposed(qml.window()));
        const auto api = qml.window()->rendererInterface()->graphicsApi();
        if (api != QSGRendererInterface::OpenGL)
            QSKIP(qPrintable(QStringLiteral("the scene graph chose graphics API %1, not OpenGL").arg(int(api))));
        const QVariantList cards = row->property("cards").toList();
        auto *empty = qvariant_cast<QQuickItem *>(cards[0]);
        auto *filled = qvariant_cast<QQuickItem *>(cards[1]);
        QCOMPARE(filled->property("radius").toReal(), radius);
        // The mask is what clips here, not the software path's corner clearing.
        QList<QQuickItem *> below{filled};
        bool masked = false;
        for (qsizetype i = 0; i < below.size(); ++i) {
            below << below[i]->childItems();
            masked = masked || below[i]->objectName() == QLatin1String("cardRoundMask");
        }
        QVERIFY2(masked, "no mask effect on the card's content layer");

        const QImage shot = qml.screenshot(row, QStringLiteral("ui-card-corner-gl-") + QString::fromLatin1(QTest::currentDataTag()));
        const QStringList faults = RoundedClipCheck::faults(shot, row, empty, filled, radius);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The display and the graphics API are chosen before the application object exists.
int main(int argc, char *argv[])
{
    TestSandbox sandbox;
    XvfbDisplay display;
    if (display.running()) {
        qputenv("DISPLAY", display.name().toLocal8Bit());
        // Named through Qt's variables: the offscreen platform does not report that it
        // can draw with OpenGL, so Qt Quick would otherwise fall back to software.
        qputenv("QT_QUICK_BACKEND", "rhi");
        qputenv("QSG_RHI_BACKEND", "opengl");
        // Mesa keeps no shader cache in the sandboxed home, which each row empties.
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
        // Drawn on the main thread: a window is made and dropped for each row.
        qputenv("QSG_RENDER_LOOP", "basic");
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCardClipGl tc(display.running() ? QString() : display.failure());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_card_clip_gl.moc"
