/*
 * Checks how the scene graph is chosen from the process environment and the OpenGL renderer name
 * that a probe reports, and how that answer is kept between starts. The decision comes first from
 * variables that name a scene graph and otherwise from the probe, which is a lambda or a
 * ScriptedProbe here, so no real OpenGL is needed. RendererProbeCache stores answers in a JSON
 * file under a driver key, and a second cache object on the same path plays the next start. The
 * key's real source, driverIdentity(), is tested on a made-up sysfs, proc and library tree in a
 * temporary folder.
 */
#include "TestMain.h"

#include "platform/SceneGraphChoice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

// Lets the enum travel through a QVariant, which addColumn and QFETCH need. It has to stand at
// global scope and ahead of the first use as a column type.
Q_DECLARE_METATYPE(SceneGraphChoice::Backend)

namespace {

// Both names contain "LLVM", yet only this one is a rasterizer: the cache tests expect the
// software scene graph for it and "opengl" for the next one.
const QString llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
const QString radeon = QStringLiteral("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)");

// A probe that answers from a script and counts how often it was asked.
struct ScriptedProbe
{
    // Two levels of emptiness count here: an empty ProbeAnswer means the probe said nothing, while
    // one holding an empty Answer means it reported that there is no OpenGL context.
    SceneGraphChoice::ProbeAnswer answer;
    int asked = 0;
    // The returned function captures this object by pointer, so the ScriptedProbe must stay alive
    // and in place while the function is in use. In return, copies of the function all add to the
    // same count.
    std::function<SceneGraphChoice::ProbeAnswer()> fn()
    {
        return [this] {
            ++asked;
            return answer;
        };
    }
};

// Makes the parent folders by cutting the path at its last slash ("/r/lib/dri/x.so" gives
// "/r/lib/dri"), then replaces the whole content. The file is closed on return, so a reader
// straight afterwards sees all of it. A failing QVERIFY leaves only this helper: the test is
// marked as failed, but its caller runs on.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A machine as driverIdentity() reads it: one card with its driver, a library folder
// with Mesa's GLX library and one driver below dri/.
RendererProbeCache::Sources fixtureMachine(const QString &root)
{
    // The line ends are part of the fixture, as in sysfs. The identity test expects "vendor=0x1002
    // device=0x73ff" on one line, so reading has to trim them.
    writeText(root + "/sys/devices/pci0/0000:03:00.0/vendor", "0x1002\n");
    writeText(root + "/sys/devices/pci0/0000:03:00.0/device", "0x73ff\n");
    // The folders come before the links: symlink() makes no parent folder, so card0 has to exist
    // before card0/device, and the PCI folder written above before its driver link.
    QDir().mkpath(root + "/sys/bus/pci/drivers/amdgpu");
    QDir().mkpath(root + "/sys/class/drm/card0");
    // A connector stands beside the card from the start, so the "connector added" row adds one
    // more of a kind that is already there.
    QDir().mkpath(root + "/sys/class/drm/card0-DP-1");
    ::symlink(QFile::encodeName(root + "/sys/devices/pci0/0000:03:00.0").constData(),
              QFile::encodeName(root + "/sys/class/drm/card0/device").constData());
    ::symlink(QFile::encodeName(root + "/sys/bus/pci/drivers/amdgpu").constData(),
              QFile::encodeName(root + "/sys/devices/pci0/0000:03:00.0/driver").constData());
    writeText(root + "/lib/libGLX_mesa.so.0", "mesa 23.2");
    writeText(root + "/lib/dri/radeonsi_dri.so", "radeonsi 23.2");
    // A library that has no part in drawing; the "unrelated library" row rewrites it and expects
    // the same identity.
    writeText(root + "/lib/libpng16.so.16", "png");
    RendererProbeCache::Sources s;
    s.sysRoot = root + "/sys";
    // Nothing is created below proc here, so the NVIDIA version file is absent until the "nvidia"
    // row writes it.
    s.procRoot = root + "/proc";
    s.libraryFolders = {root + "/lib"};
    s.kernelRelease = QStringLiteral("6.1.0-13-amd64");
    // One variable that belongs to the identity and, below it, one that does not; the "display"
    // and "home" rows change one each.
    s.environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    s.environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
    return s;
}

} // namespace

// The tests share no members: each builds its own environment, probe and temporary folder, so they
// can run alone or in any order.
class TestSceneGraphChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows: the environment ("NAME=value"), what the probe finds (an invalid QVariant: no
    // OpenGL context at all), the scene graph chosen, and whether the probe had to be asked.
    void decide_data()
    {
        // Each row below must give its values in this order and with these exact types, and
        // decide() fetches them by these names.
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
        // The rasterizer is named inside the brackets of another driver's name, so looking only at
        // the start of the text would miss it.
        QTest::newRow("zink on llvmpipe") << none << QVariant("zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))")
                                          << B::Software << "software" << true;
        QTest::newRow("swiftshader") << none << QVariant("Google SwiftShader") << B::Software << "software" << true;
        // No OpenGL at all, or a context that names no renderer.
        QTest::newRow("no context") << none << QVariant() << B::Software << "software" << true;
        // The text is not empty as it stands; it counts as no name only once the blanks are
        // trimmed.
        QTest::newRow("empty name") << none << QVariant("  ") << B::Software << "software" << true;
        // Tests two things at once: the rasterizer is still recognised across the line break, and
        // the break does not get into the reason, which decide() checks at its end.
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
        // The backend stays QtDefault although the name is "software": Qt Quick reads
        // QT_QUICK_BACKEND itself, so the decision only reports the user's value and forces
        // nothing.
        QTest::newRow("QT_QUICK_BACKEND=software on a GPU")
            << QStringList{"QT_QUICK_BACKEND=software"} << QVariant("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << B::QtDefault << "software" << false;
        QTest::newRow("QMLSCENE_DEVICE=softwarecontext")
            << QStringList{"QMLSCENE_DEVICE=softwarecontext"} << QVariant("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << B::QtDefault << "softwarecontext" << false;
        // A variable that is set but empty names nothing: Qt ignores it, so does the choice.
        QTest::newRow("empty QT_QUICK_BACKEND")
            << QStringList{"QT_QUICK_BACKEND=", "QSG_RHI_BACKEND= "} << QVariant("llvmpipe (LLVM 15.0.6, 256 bits)") << B::Software << "software" << true;
        // LIBGL_ALWAYS_SOFTWARE names no scene graph, so the probe is still asked and its renderer
        // decides. The variable does count in driverIdentity(), where setting it makes a new
        // driver.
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

        // Built by hand instead of taken from the system, so variables set where the tests run
        // cannot change a row's result.
        QProcessEnvironment env;
        // The split is at the first "=" only: the name is the part before it and the value is
        // everything after. "QT_QUICK_BACKEND=" thus becomes a variable that is set but empty,
        // which the row of empty values depends on.
        for (const QString &entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        int probes = 0;
        // The counter sits inside the probe, so a decision that runs it without need, or twice,
        // shows up in the count.
        const SceneGraphChoice::Decision decision = SceneGraphChoice::decide(env, [&]() -> std::optional<QString> {
            ++probes;
            // An invalid QVariant is the row's sign for "no context". The blank name is a valid
            // QVariant and goes on as text, so the two cases stay apart.
            if (!renderer.isValid())
                return std::nullopt;
            return renderer.toString();
        });
        QCOMPARE(decision.backend, backend);
        QCOMPARE(decision.name, name);
        QCOMPARE(probes, probed ? 1 : 0);
        // environmentDecides() must agree with what decide() did: it is true exactly in the rows
        // where the probe was not run.
        QCOMPARE(SceneGraphChoice::environmentDecides(env), !probed);
        QVERIFY(!decision.reason.isEmpty());
        QVERIFY(!decision.reason.contains(QLatin1Char('\n'))); // one log line
    }

    // The one log line says what was chosen and why: the renderer, or the variable set.
    void logLineNamesChoiceAndReason()
    {
        // Inside this function the lambda hides the string constant of the same name.
        const auto llvmpipe = [] { return std::optional<QString>(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")); };
        QCOMPARE(SceneGraphChoice::describe(SceneGraphChoice::decide(QProcessEnvironment(), llvmpipe)),
                 QStringLiteral("scene graph: software (OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" draws on the processor)"));
        QProcessEnvironment forced;
        forced.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
        // The probe would still report llvmpipe here. The line leaves it out because the variable
        // decided: its value gives the name and its own name gives the reason.
        QCOMPARE(SceneGraphChoice::describe(SceneGraphChoice::decide(forced, llvmpipe)),
                 QStringLiteral("scene graph: opengl (QSG_RHI_BACKEND is set)"));
        QCOMPARE(SceneGraphChoice::describe(SceneGraphChoice::decide(QProcessEnvironment(), [] { return std::optional<QString>(); })),
                 QStringLiteral("scene graph: software (no OpenGL context could be made)"));
    }

    // Only the first start on a driver asks the probe; a second driver is asked once too,
    // and the first driver's answer is still known afterwards.
    void probeAnswerRememberedPerDriver()
    {
        QTemporaryDir folder;
        // Neither "cache" nor "Brinmoor" exists yet in the temporary folder, so the answer reaches
        // nextStart only if storing it also creates the folders.
        RendererProbeCache cache(folder.filePath(QStringLiteral("cache/Brinmoor/renderer-probe.json")));
        ScriptedProbe onLaptop{SceneGraphChoice::ProbeAnswer(llvmpipe)};
        ScriptedProbe onDesktop{SceneGraphChoice::ProbeAnswer(radeon)};
        const QProcessEnvironment env;

        auto first = SceneGraphChoice::decideRemembered(env, cache, "driver A", onLaptop.fn());
        QCOMPARE(first.backend, SceneGraphChoice::Backend::Software);
        QCOMPARE(onLaptop.asked, 1);

        // A new cache object, as the next start makes: only the file carries the answer.
        RendererProbeCache nextStart(folder.filePath(QStringLiteral("cache/Brinmoor/renderer-probe.json")));
        auto second = SceneGraphChoice::decideRemembered(env, nextStart, "driver A", onLaptop.fn());
        QCOMPARE(onLaptop.asked, 1);
        QCOMPARE(second.backend, SceneGraphChoice::Backend::Software);
        // The reason has to give the renderer and also say that it was remembered, so the log
        // shows that no probe ran at this start.
        QVERIFY2(second.reason.contains(llvmpipe) && second.reason.contains(QStringLiteral("remembered")),
                 qPrintable(second.reason));

        auto other = SceneGraphChoice::decideRemembered(env, nextStart, "driver B", onDesktop.fn());
        QCOMPARE(other.backend, SceneGraphChoice::Backend::QtDefault);
        QCOMPARE(onDesktop.asked, 1);
        // Both drivers are asked about again after both were stored. If storing B had replaced A's
        // entry, onLaptop would now count 2.
        SceneGraphChoice::decideRemembered(env, nextStart, "driver B", onDesktop.fn());
        SceneGraphChoice::decideRemembered(env, nextStart, "driver A", onLaptop.fn());
        QCOMPARE(onDesktop.asked, 1);
        QCOMPARE(onLaptop.asked, 1);

        // A scene graph the user names leaves both the cache and the probe alone.
        QProcessEnvironment forced;
        forced.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        ScriptedProbe unused{SceneGraphChoice::ProbeAnswer(radeon)};
        // A path of its own, because the file used above already exists. Its absence at the end
        // shows that nothing was stored.
        RendererProbeCache untouched(folder.filePath(QStringLiteral("forced.json")));
        QCOMPARE(SceneGraphChoice::decideRemembered(forced, untouched, "driver C", unused.fn()).name, QStringLiteral("software"));
        QCOMPARE(unused.asked, 0);
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("forced.json"))));
    }

    // "No OpenGL context" is an answer and is remembered; a probe that gave no answer at
    // all (killed, timed out) gives the software scene graph now and is asked again.
    void onlyRealAnswersRemembered()
    {
        QTemporaryDir folder;
        RendererProbeCache cache(folder.filePath(QStringLiteral("renderer-probe.json")));
        ScriptedProbe silent{SceneGraphChoice::ProbeAnswer()};
        auto d = SceneGraphChoice::decideRemembered(QProcessEnvironment(), cache, "driver", silent.fn());
        QCOMPARE(d.backend, SceneGraphChoice::Backend::Software);
        QCOMPARE(d.reason, QStringLiteral("the OpenGL probe gave no answer"));
        // The same driver again: had the silence been stored as an answer, the count below would
        // stay at 1.
        SceneGraphChoice::decideRemembered(QProcessEnvironment(), cache, "driver", silent.fn());
        QCOMPARE(silent.asked, 2);

        // An Answer that is present but empty: the probe ran and found no context. It uses the
        // same cache and driver key as the silent probe, so being asked at all also shows that the
        // silence left no entry behind.
        ScriptedProbe noContext{SceneGraphChoice::ProbeAnswer(RendererProbeCache::Answer())};
        SceneGraphChoice::decideRemembered(QProcessEnvironment(), cache, "driver", noContext.fn());
        d = SceneGraphChoice::decideRemembered(QProcessEnvironment(), cache, "driver", noContext.fn());
        QCOMPARE(noContext.asked, 1);
        QCOMPARE(d.backend, SceneGraphChoice::Backend::Software);
        // Only the start is compared, since this answer comes from the cache and the reason may go
        // on to say so.
        QVERIFY2(d.reason.startsWith(QStringLiteral("no OpenGL context")), qPrintable(d.reason));
    }

    // A file the cache cannot trust is ignored (the probe is asked) and written anew, so
    // that the start after it is answered from the cache.
    void untrustedCacheFileIgnoredAndRewritten_data()
    {
        // The last row's entry carries the SHA-256 of "driver A" in hex as its driver. It
        // therefore belongs to the very driver the test asks about, and only the types of
        // "context" and "renderer" speak against it.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("\x00\xff{{ garbage");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another program's") << QByteArray(R"({"program":"Other","layout":1,"answers":[]})");
        QTest::newRow("another layout") << QByteArray(R"({"program":"Brinmoor","layout":7,"answers":[]})");
        QTest::newRow("answers not a list") << QByteArray(R"({"program":"Brinmoor","layout":1,"answers":"x"})");
        // An entry for this very driver whose answer has the wrong types.
        QTest::newRow("entry of wrong types")
            << QByteArray(R"({"program":"Brinmoor","layout":1,"answers":[{"driver":")")
                   + QCryptographicHash::hash("driver A", QCryptographicHash::Sha256).toHex()
                   + QByteArray(R"(","context":"yes","renderer":5}]})");
    }

    // Writes the row's content before any cache object exists, asks once through the decision,
    // then reads the file again with a fresh object.
    void untrustedCacheFileIgnoredAndRewritten()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("renderer-probe.json"));
        writeText(file, content);
        RendererProbeCache cache(file);
        QVERIFY(!cache.answerFor("driver A"));
        ScriptedProbe probe{SceneGraphChoice::ProbeAnswer(radeon)};
        QCOMPARE(SceneGraphChoice::decideRemembered(QProcessEnvironment(), cache, "driver A", probe.fn()).name,
                 QStringLiteral("opengl"));
        QCOMPARE(probe.asked, 1);
        // A new object holds nothing in memory, so the answer must come from the rewritten file.
        // The outer optional says that an entry was found; the inner one is the renderer name.
        const std::optional<RendererProbeCache::Answer> known = RendererProbeCache(file).answerFor("driver A");
        QVERIFY(known && *known == radeon);
    }

    // The driver's identity follows what changes the driver and nothing else.
    void driverIdentityFollowsDriverChanges_data()
    {
        // Each word selects a branch in the test. A new row needs a branch of its own, because a
        // word without one changes nothing, which is what "nothing" is for.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("newDriver");
        QTest::newRow("nothing") << "nothing" << false;
        // In the rows that replace a library the new text also has another length (9 bytes become
        // 11 here), so the file's size differs even if both writes get the same time stamp.
        QTest::newRow("GLX library replaced") << "glx" << true;
        QTest::newRow("Mesa driver replaced") << "dri" << true;
        QTest::newRow("kernel module version") << "module" << true;
        // Adds just a render node folder without a device link below it; one more entry for a card
        // is enough to make a new driver.
        QTest::newRow("second card") << "card" << true;
        QTest::newRow("nvidia version") << "nvidia" << true;
        QTest::newRow("other display") << "display" << true;
        QTest::newRow("software rendering forced") << "software" << true;
        QTest::newRow("new kernel") << "kernel" << true;
        QTest::newRow("connector added") << "connector" << false;
        QTest::newRow("unrelated library") << "png" << false;
        QTest::newRow("unrelated variable") << "home" << false;
    }

    void driverIdentityFollowsDriverChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, newDriver);
        QTemporaryDir folder;
        const QString root = folder.path();
        RendererProbeCache::Sources sources = fixtureMachine(root);
        // Taken before the change. The branches below then alter the same tree or the same sources
        // object, so the two identities differ by that one change alone.
        const QByteArray before = RendererProbeCache::driverIdentity(sources);
        // Makes sure the fake card was found. Otherwise two identities without any card could be
        // equal and the rows expecting no change would prove nothing. "amdgpu" is the last part of
        // the driver link's target.
        QVERIFY(before.contains("driver=amdgpu vendor=0x1002 device=0x73ff"));

        if (change == "glx")
            writeText(root + "/lib/libGLX_mesa.so.0", "mesa 24.0.1");
        else if (change == "dri")
            writeText(root + "/lib/dri/radeonsi_dri.so", "radeonsi 24.0.1");
        else if (change == "module")
            writeText(root + "/sys/module/amdgpu/version", "6.2\n");
        else if (change == "card")
            QDir().mkpath(root + "/sys/class/drm/renderD128");
        else if (change == "nvidia")
            writeText(root + "/proc/driver/nvidia/version", "NVRM version: NVIDIA UNIX x86_64 Kernel Module  535.129.03\n");
        else if (change == "display")
            sources.environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
        else if (change == "software")
            sources.environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        else if (change == "kernel")
            sources.kernelRelease = QStringLiteral("6.5.0-1-amd64");
        else if (change == "connector")
            QDir().mkpath(root + "/sys/class/drm/card0-HDMI-A-1");
        else if (change == "png")
            writeText(root + "/lib/libpng16.so.16", "png, a newer one");
        else if (change == "home")
            sources.environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/other"));
        // Checks both directions: a missed driver change would keep a stale answer, and a needless
        // difference would run the probe again.
        QCOMPARE(RendererProbeCache::driverIdentity(sources) != before, newDriver);
    }
};

BRINMOOR_TEST_MAIN(TestSceneGraphChoice)
#include "tst_scene_graph_choice.moc"
