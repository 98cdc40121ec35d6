#pragma once

#include "platform/RendererProbeCache.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

// Which scene graph draws the program's windows. Qt Quick's default draws through OpenGL;
// where OpenGL is only a rasterizer running on the processor (Mesa's llvmpipe or softpipe,
// as in most virtual machines and remote desktops) every frame repaints the whole window
// there, so the software scene graph, which repaints only what changed, is chosen instead;
// so it is where there is no OpenGL at all. A scene graph the user names through Qt's own variables
// (QT_QUICK_BACKEND, QMLSCENE_DEVICE, QSG_RHI_BACKEND) is left as it is.
class SceneGraphChoice
{
public:
    enum class Backend {
        QtDefault, // Qt Quick's own choice (OpenGL on Linux), or the one the user named
        Software,
    };

    struct Decision
    {
        Backend backend = Backend::QtDefault;
        QString name;   // what draws: "software", "opengl", or the value the user set
        QString reason; // why, for the log
    };

    // The renderer's name (GL_RENDERER), or no value when no OpenGL context can be made.
    using RendererProbe = std::function<std::optional<QString>()>;

    // Decides from the environment; asks the probe only when the environment leaves the
    // choice to the program.
    static Decision decide(const QProcessEnvironment &environment, const RendererProbe &probe);

    // Whether an OpenGL renderer's name is that of a rasterizer on the processor.
    static bool isSoftwareRasterizer(const QString &renderer);

    // GL_RENDERER of a context made current on an offscreen surface (no window). Needs the
    // application object; on the main thread.
    static std::optional<QString> probeOpenGLRenderer();

    // Whether one of Qt's variables names the scene graph already.
    static bool environmentDecides(const QProcessEnvironment &environment);

    // The renderer's name, asked of a child process forked with the program's arguments,
    // so the driver it loads (Mesa's llvmpipe keeps some 50 MiB resident) leaves with the
    // child. Made before the application object exists, while the program has one thread;
    // the child works while the program starts up.
    class ChildProbe
    {
    public:
        ChildProbe(int argc, char *argv[]);
        ~ChildProbe();
        ChildProbe(const ChildProbe &) = delete;
        ChildProbe &operator=(const ChildProbe &) = delete;

        // Waits for the answer; no value when the child could not be made, failed, or has
        // not answered in time (it is then ended). Asked once.
        std::optional<QString> collect(int timeoutMs = 5000);
        // Whether the child answered, with a renderer or with "no context".
        bool answered() const { return m_answered; }

    private:
        bool m_answered = false;
        pid_t m_pid = -1;
        int m_fd = -1;
    };

    // What a probe that may fail says: no value when it gave no answer at all; else
    // the renderer's name, or no name when no OpenGL context could be made.
    using ProbeAnswer = std::optional<RendererProbeCache::Answer>;

    // Decides as decide() does, with the renderer `cache` remembers for `driver` (a
    // driverIdentity()); only when it remembers none is `probe` asked, and an answer it
    // gives is remembered. No answer at all gives the software scene graph and is not
    // remembered, so the next start asks again.
    static Decision decideRemembered(const QProcessEnvironment &environment, RendererProbeCache &cache,
                                     const QByteArray &driver, const std::function<ProbeAnswer()> &probe);

    // The probe as the program starts it: the driver's identity and the cache are read
    // first, and the child is forked only when the cache has no answer for this driver.
    struct StartProbe
    {
        StartProbe(int argc, char *argv[]);
        RendererProbeCache cache;
        QByteArray driver;
        std::unique_ptr<ChildProbe> child; // none when the answer is remembered
    };

    // At start, two steps. Before the application object: starts the probe, unless the
    // environment decides (no StartProbe then). After it, before the first Qt Quick
    // window: decides, applies the decision and logs it in one line.
    static std::unique_ptr<StartProbe> startProbe(int argc, char *argv[]);
    static Decision applyAtStart(StartProbe *probe);

    // The log line for a decision.
    static QString describe(const Decision &decision);
};
