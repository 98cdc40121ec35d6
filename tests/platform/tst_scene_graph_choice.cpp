#include "TestMain.h"

#include "platform/SceneGraphChoice.h"

#include <QProcessEnvironment>

Q_DECLARE_METATYPE(SceneGraphChoice::Backend)

class TestSceneGraphChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows: the environment ("NAME=value"), what the probe finds (an invalid QVariant: no
    // OpenGL context at all), the scene graph chosen, and whether the probe had to be asked.
    void decide_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QVariant>("renderer");
        QTest::addColumn<SceneGraphChoice::Backend>("backend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("probed");

        using B = SceneGraphChoice::Backend;
        const QStringList none;
        // Rasterizers on the processor.
        QTest::newRow("llvmpipe") << none << QVariant("llvmpipe (LLVM 15.0.6, 256 bits)") << B::Software << "software" << true;
        QTest::newRow("softpipe") << none << QVariant("softpipe") << B::Software << "software" << true;
        QTest::newRow("swrast") << none << QVariant("Software Rasterizer") << B::Software << "software" << true;
        QTest::newRow("openswr") << none << QVariant("SWR (LLVM 12.0.0, 256 bits)") << B::Software << "software" << true;
        QTest::newRow("zink on llvmpipe") << none << QVariant("zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))")
                                          << B::Software << "software" << true;
        QTest::newRow("swiftshader") << none << QVariant("Google SwiftShader") << B::Software << "software" << true;
        // No OpenGL at all, or a context that names no renderer.
        QTest::newRow("no context") << none << QVariant() << B::Software << "software" << true;
        QTest::newRow("empty name") << none << QVariant("  ") << B::Software << "software" << true;
        QTest::newRow("name over two lines") << none << QVariant("llvmpipe\n(LLVM 15.0.6, 256 bits)\n") << B::Software << "software" << true;
        // Graphics processors keep Qt Quick's OpenGL path (an "LLVM" shader compiler is no rasterizer).
        QTest::newRow("intel") << none << QVariant("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << B::QtDefault << "opengl" << true;
        QTest::newRow("radeon") << none << QVariant("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)")
                                << B::QtDefault << "opengl" << true;
        QTest::newRow("nvidia") << none << QVariant("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << B::QtDefault << "opengl" << true;
        QTest::newRow("virgl") << none << QVariant("virgl (Mesa Intel(R) Xe Graphics (TGL GT2))") << B::QtDefault << "opengl" << true;
        QTest::newRow("vmware") << none << QVariant("SVGA3D; build: RELEASE;  LLVM;") << B::QtDefault << "opengl" << true;
        // The user's own choice wins and the probe is not run.
        QTest::newRow("QT_QUICK_BACKEND=rhi on llvmpipe")
            << QStringList{"QT_QUICK_BACKEND=rhi"} << QVariant("llvmpipe (LLVM 15.0.6, 256 bits)") << B::QtDefault << "rhi" << false;
        QTest::newRow("QSG_RHI_BACKEND=opengl on llvmpipe")
            << QStringList{"QSG_RHI_BACKEND=opengl"} << QVariant("llvmpipe (LLVM 15.0.6, 256 bits)") << B::QtDefault << "opengl" << false;
        QTest::newRow("QSG_RHI_BACKEND=vulkan without OpenGL")
            << QStringList{"QSG_RHI_BACKEND=vulkan"} << QVariant() << B::QtDefault << "vulkan" << false;
        QTest::newRow("QT_QUICK_BACKEND=software on a GPU")
            << QStringList{"QT_QUICK_BACKEND=software"} << QVariant("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << B::QtDefault << "software" << false;
        QTest::newRow("QMLSCENE_DEVICE=softwarecontext")
            << QStringList{"QMLSCENE_DEVICE=softwarecontext"} << QVariant("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << B::QtDefault << "softwarecontext" << false;
        // A variable that is set but empty names nothing: Qt ignores it, so does the choice.
        QTest::newRow("empty QT_QUICK_BACKEND")
            << QStringList{"QT_QUICK_BACKEND=", "QSG_RHI_BACKEND= "} << QVariant("llvmpipe (LLVM 15.0.6, 256 bits)") << B::Software << "software" << true;
        QTest::newRow("unrelated variables")
            << QStringList{"QT_QPA_PLATFORM=xcb", "LIBGL_ALWAYS_SOFTWARE=1"} << QVariant("llvmpipe (LLVM 15.0.6, 256 bits)") << B::Software << "software" << true;
    }

    void decide()
    {
        QFETCH(QStringList, environment);
        QFETCH(QVariant, renderer);
        QFETCH(SceneGraphChoice::Backend, backend);
        QFETCH(QString, name);
        QFETCH(bool, probed);

        QProcessEnvironment env;
        for (const QString &entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        int probes = 0;
        const SceneGraphChoice::Decision decision = SceneGraphChoice::decide(env, [&]() -> std::optional<QString> {
            ++probes;
            if (!renderer.isValid())
                return std::nullopt;
            return renderer.toString();
        });
        QCOMPARE(decision.backend, backend);
        QCOMPARE(decision.name, name);
        QCOMPARE(probes, probed ? 1 : 0);
        QCOMPARE(SceneGraphChoice::environmentDecides(env), !probed);
        QVERIFY(!decision.reason.isEmpty());
        QVERIFY(!decision.reason.contains(QLatin1Char('\n'))); // one log line
    }

    // The one log line says what was chosen and why: the renderer, or the variable set.
    void logLineNamesChoiceAndReason()
    {
        const auto llvmpipe = [] { return std::optional<QString>(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")); };
        QCOMPARE(SceneGraphChoice::describe(SceneGraphChoice::decide(QProcessEnvironment(), llvmpipe)),
                 QStringLiteral("scene graph: software (OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" draws on the processor)"));
        QProcessEnvironment forced;
        forced.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
        QCOMPARE(SceneGraphChoice::describe(SceneGraphChoice::decide(forced, llvmpipe)),
                 QStringLiteral("scene graph: opengl (QSG_RHI_BACKEND is set)"));
        QCOMPARE(SceneGraphChoice::describe(SceneGraphChoice::decide(QProcessEnvironment(), [] { return std::optional<QString>(); })),
                 QStringLiteral("scene graph: software (no OpenGL context could be made)"));
    }
};

BRINMOOR_TEST_MAIN(TestSceneGraphChoice)
#include "tst_scene_graph_choice.moc"
