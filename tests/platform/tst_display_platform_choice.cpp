/*
 * Checks which Qt platform is picked from the session's environment variables, and the line that
 * explains the choice. Each row builds its own environment and passes it to decide(), so the
 * session running the test has no influence. A Wayland session with a DISPLAY is moved to xcb; an
 * empty platform means that nothing is overridden, as on X11, without XWayland, or when
 * QT_QPA_PLATFORM is already set.
 */
#include "TestMain.h"

#include "platform/DisplayPlatformChoice.h"

class TestDisplayPlatformChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("userChoice");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("line");
        QTest::newRow("X11 session") << "" << "x11" << ":0" << "" << "" << "";
        QTest::newRow("Wayland with XWayland") << "wayland-0" << "wayland" << ":1" << "" << "xcb"
                                               << "display: Wayland session with XWayland (DISPLAY=:1): running on xcb";
        // WAYLAND_DISPLAY is unset here and the type is capitalised: the session type alone is
        // enough, and letter case must not matter.
        QTest::newRow("session type alone") << "" << "Wayland" << ":0" << "" << "xcb"
                                            << "display: Wayland session with XWayland (DISPLAY=:0)";
        QTest::newRow("Wayland without XWayland") << "wayland-0" << "" << "" << "" << ""
                                                  << "display: Wayland session without XWayland: running natively";
        QTest::newRow("the user's choice stands") << "wayland-0" << "wayland" << ":1" << "wayland" << ""
                                                  << "display: Wayland session, QT_QPA_PLATFORM=wayland is set and kept";
        QTest::newRow("offscreen stands") << "wayland-0" << "" << ":1" << "offscreen" << "" << "QT_QPA_PLATFORM=offscreen";
    }
    void choice()
    {
        QFETCH(QString, wayland);
        QFETCH(QString, sessionType);
        QFETCH(QString, display);
        QFETCH(QString, userChoice);
        QFETCH(QString, platform);
        QFETCH(QString, line);
        QProcessEnvironment env;
        // An empty column leaves the variable out altogether instead of setting it to empty text.
        const auto put = [&env](const char *name, const QString &value) {
            if (!value.isEmpty())
                env.insert(QString::fromLatin1(name), value);
        };
        put("WAYLAND_DISPLAY", wayland);
        put("XDG_SESSION_TYPE", sessionType);
        put("DISPLAY", display);
        put("QT_QPA_PLATFORM", userChoice);
        const DisplayPlatformChoice::Decision decision = DisplayPlatformChoice::decide(env);
        QCOMPARE(decision.platform, platform);
        // Rows give only part of the line. Empty text is contained in every string, so a row
        // expecting silence needs its own check.
        if (line.isEmpty())
            QVERIFY(decision.line.isEmpty());
        else
            QVERIFY2(decision.line.contains(line), qPrintable(decision.line));
    }
};

BRINMOOR_TEST_MAIN(TestDisplayPlatformChoice)
#include "tst_display_platform_choice.moc"
