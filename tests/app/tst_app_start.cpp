/*
 * Tests the built program from outside as a child process, and the QML harness from inside. The
 * process tests run the binary offscreen with a prepared environment, expect it to end by itself,
 * and judge it by its exit code and, for the scene graph, by the line it writes to standard error.
 * The last test checks that the harness can load the program's module, render it and report a
 * broken binding.
 */
#include "QmlHarness.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickItem>

class TestAppStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programStartsAndQuitsCleanly()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BRINMOOR_QUIT_AFTER_MS", "300");
        // The two XDG folders are removed below because inherited values would take precedence
        // over the defaults under this HOME and lead out of the sandbox.
        env.insert("HOME", TestSandbox::current()->path("program-home"));
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(BRINMOOR_BINARY), {});
        // False both on a timeout and when the binary could not be started, so either one fails
        // here.
        QVERIFY(program.waitForFinished(30000));
        // Compared before the exit code, which means something only after a normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    }

    // The start names the scene graph it draws with in one line: one set in the
    // environment is kept; otherwise a child process asks OpenGL for its renderer and
    // answers (offscreen there is mostly no OpenGL at all).
    void startNamesItsSceneGraph_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("line");
        QTest::newRow("set in the environment") << "software" << "^scene graph: software \\(QT_QUICK_BACKEND is set\\)$";
        // (An earlier start in the same cache folder may have left the answer there.)
        QTest::newRow("probed") << ""
                                << "^scene graph: (software \\(no OpenGL context could be made(, remembered for this driver)?\\)|"
                                   "software \\(OpenGL renderer \".+\" draws on the processor(, remembered for this driver)?\\)|"
                                   "opengl \\(OpenGL renderer \".+\"(, remembered for this driver)?\\))$";
    }
    void startNamesItsSceneGraph()
    {
        QFETCH(QString, backend);
        QFETCH(QString, line);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Removed first, since a value inherited from the tester's shell would turn the "probed"
        // row into the other case.
        env.remove("QT_QUICK_BACKEND");
        // An empty backend leaves the variable unset instead of setting it to an empty value.
        if (!backend.isEmpty())
            env.insert("QT_QUICK_BACKEND", backend);
        env.remove("QSG_RHI_BACKEND");
        env.remove("QMLSCENE_DEVICE");
        env.insert("BRINMOOR_QUIT_AFTER_MS", "300");
        env.insert("HOME", TestSandbox::current()->path("program-home-scene-graph"));
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(BRINMOOR_BINARY), {});
        QVERIFY(program.waitForFinished(30000));
        const QByteArray log = program.readAllStandardError();
        QVERIFY2(program.exitCode() == 0, log.constData());
        QStringList named;
        // Other log lines may surround the wanted one, so only lines with this prefix are
        // collected.
        for (const QByteArray &entry : log.split('\n'))
            if (entry.startsWith("scene graph: "))
                named << QString::fromUtf8(entry);
        // Catches a missing line as well as a repeated one, and must come before first(), which
        // needs a list that is not empty.
        QCOMPARE(named.size(), 1);
        QVERIFY2(QRegularExpression(line).match(named.first()).hasMatch(), qPrintable(named.first()));
    }

    // The renderer probe's answer is kept in the cache folder: the next start with the
    // same driver takes it from there and says so, choosing the same scene graph.
    void secondStartRemembersTheRenderer()
    {
        // Returns the scene graph line, or an empty string on failure: QVERIFY returns without a
        // value, which a lambda returning QString does not allow.
        auto start = [](const QString &cache) -> QString {
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
                env.remove(QString::fromLatin1(name));
            env.insert("BRINMOOR_QUIT_AFTER_MS", "300");
            env.insert("HOME", TestSandbox::current()->path("program-home-remembered"));
            // Both starts get the same cache folder, the only thing that carries the answer from
            // one process to the next.
            env.insert("XDG_CACHE_HOME", cache);
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(BRINMOOR_BINARY), {});
            if (!program.waitForFinished(30000) || program.exitCode() != 0)
                return {};
            for (const QByteArray &entry : program.readAllStandardError().split('\n'))
                if (entry.startsWith("scene graph: "))
                    return QString::fromUtf8(entry);
            return {};
        };
        const QString cache = TestSandbox::current()->path("program-cache-remembered");
        const QString first = start(cache);
        // The first start must really probe: an answer already in this folder would make it say
        // "remembered" and fail here.
        QVERIFY2(!first.isEmpty() && !first.contains(QStringLiteral("remembered")), qPrintable(first));
        QVERIFY(QFile::exists(cache + QStringLiteral("/Brinmoor/renderer-probe.json")));
        // chopped(1) below takes off the closing bracket, so "software (no OpenGL context could be
        // made)" is expected to return as "software (no OpenGL context could be made, remembered
        // for this driver)".
        const QString second = start(cache);
        // The same choice and reason, now from the cache.
        QCOMPARE(second, first.chopped(1) + QStringLiteral(", remembered for this driver)"));
    }

    // The harness finds the program's module, renders offscreen and reports QML faults.
    void harnessLoadsRendersAndCatchesWarnings()
    {
        QmlHarness qml;
        QQuickItem *item = qml.createFromSource("import QtQuick\nimport Brinmoor\n"
                                                "Rectangle { width: 120; height: 40; color: \"#ff0000\";"
                                                " property string label: Texts.t(\"module.Home\");"
                                                " Text { text: parent.label; textFormat: Text.PlainText } }");
        QVERIFY2(item, qPrintable(qml.report()));
        // An item can be created and still have raised QML warnings, so this is checked apart from
        // the pointer.
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QCOMPARE(item->property("label").toString(), QStringLiteral("Home"));
        const QImage shot = qml.screenshot(item, "harness-smoke");
        QCOMPARE(shot.size(), QSize(120, 40));
        // The point lies near the right edge, away from the short text at the top left, so it
        // shows the plain background.
        QCOMPARE(QColor(shot.pixel(110, 5)), QColor("#ff0000"));

        // A second harness keeps the expected fault out of the first one's report.
        QmlHarness broken;
        QQuickItem *bad = broken.createFromSource("import QtQuick\nItem { width: undefinedName.width }");
        // The unknown name fails when the binding is evaluated, not when the source is compiled,
        // so the item exists and only the report shows the fault.
        QVERIFY(bad);
        QVERIFY(!broken.clean());
        QVERIFY(broken.report().contains("undefinedName"));
    }
};

// The include after this line brings in the meta-object code; it is needed because the Q_OBJECT
// class is defined in a .cpp file, and it must follow the class.
BRINMOOR_TEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
