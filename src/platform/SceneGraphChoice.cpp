/*
 * Chooses between Qt Quick's default and the software scene graph, looking at the user's variables
 * first and the OpenGL renderer's name second. startProbe() runs before the application object and
 * forks a child if the cache has no answer; applyAtStart() runs after it, collects the answer,
 * decides and sets the graphics API. The rules live in decide(), which gets the renderer through a
 * callback, so a remembered name and a fresh one are judged alike. The child answers over a pipe
 * with "R" and the name, or "N" for no context.
 */
#include "platform/SceneGraphChoice.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGui/qtguiglobal.h>
#if QT_CONFIG(opengl)
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#endif

namespace {

// The variables through which Qt Quick takes a scene graph or graphics API from the user.
const char *const userChoiceVariables[] = {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"};

} // namespace

bool SceneGraphChoice::isSoftwareRasterizer(const QString &renderer)
{
    // Mesa's llvmpipe and softpipe (also under zink), its old swrast ("Software
    // Rasterizer"), OpenSWR ("SWR (LLVM …)"), SwiftShader, and the software renderers of
    // other systems' drivers.
    static const QRegularExpression names(
        QStringLiteral("llvmpipe|softpipe|software rasterizer|\\bswr\\b|swiftshader|"
                       "software renderer|basic render driver|gdi generic"),
        QRegularExpression::CaseInsensitiveOption);
    // A match anywhere in the name counts, in any case; only "swr" has to stand as a word of its
    // own.
    return names.match(renderer).hasMatch();
}

SceneGraphChoice::Decision SceneGraphChoice::decide(const QProcessEnvironment &environment,
                                                    const RendererProbe &probe)
{
    // The first variable in list order with a value that is not blank wins. Returning here means
    // the probe is not called, so nothing waits for a child.
    for (const char *name : userChoiceVariables) {
        const QString variable = QString::fromLatin1(name);
        const QString value = environment.value(variable).simplified();
        if (!value.isEmpty())
            return {Backend::QtDefault, value.left(40).toLower(), QStringLiteral("%1 is set").arg(variable)};
    }
    // A missing probe and a probe without a value are treated alike: both lead to the software
    // scene graph.
    const std::optional<QString> renderer = probe ? probe() : std::nullopt;
    const QString software = QStringLiteral("software");
    if (!renderer)
        return {Backend::Software, software, QStringLiteral("no OpenGL context could be made")};
    if (renderer->simplified().isEmpty())
        return {Backend::Software, software, QStringLiteral("the OpenGL context names no renderer")};
    const QString name = renderer->simplified().left(120);
    if (isSoftwareRasterizer(name))
        return {Backend::Software, software, QStringLiteral("OpenGL renderer \"%1\" draws on the processor").arg(name)};
    return {Backend::QtDefault, QStringLiteral("opengl"), QStringLiteral("OpenGL renderer \"%1\"").arg(name)};
}

std::optional<QString> SceneGraphChoice::probeOpenGLRenderer()
{
#if QT_CONFIG(opengl)
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, which may differ from the one asked
    // for, since makeCurrent() needs the two to be compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    // The string belongs to the driver, so it is copied while the context is current. A null name
    // becomes an empty string and not "no value", which lets decide() tell a nameless renderer
    // from a missing context.
    const GLubyte *name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char *>(name)) : QString();
    context.doneCurrent();
    return renderer;
#else
    return std::nullopt;
#endif
}

// Has to agree with decide() on what counts as set: a value of blanks only is ignored in both.
bool SceneGraphChoice::environmentDecides(const QProcessEnvironment &environment)
{
    for (const char *name : userChoiceVariables)
        if (!environment.value(QString::fromLatin1(name)).trimmed().isEmpty())
            return true;
    return false;
}

SceneGraphChoice::ChildProbe::ChildProbe(int argc, char *argv[])
{
    int fds[2];
    // On failure here or in fork(), m_pid stays -1: collect() then returns at once and answered()
    // stays false.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        // The child: an application object of its own on the same display, one context,
        // the renderer's name down the pipe. It leaves the session manager alone, keeps
        // Qt's start-up warnings out of the program's log, and ends without running the
        // program's exit handlers.
        ::close(fds[0]);
        ::unsetenv("SESSION_MANAGER");
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        // The child's own copy of the arguments: -platform and the like apply to it too.
        int childArgc = argc;
        QGuiApplication app(childArgc, argv);
        const std::optional<QString> renderer = probeOpenGLRenderer();
        // The leading letter keeps three cases apart: "R" alone is a context without a name, "N"
        // is no context, and an empty pipe is a child that died before answering.
        const QByteArray answer = renderer ? "R" + renderer->toUtf8() : QByteArrayLiteral("N");
        qsizetype written = 0;
        while (written < answer.size()) {
            const ssize_t n = ::write(fds[1], answer.constData() + written, size_t(answer.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own write end by now; while that was open, collect() could not see
    // the end of file when the child exits.
    m_pid = pid;
    m_fd = fds[0];
}

SceneGraphChoice::ChildProbe::~ChildProbe()
{
    // With no time allowed, a child that has not finished yet is killed; either way it is reaped
    // and leaves no zombie.
    if (m_pid > 0)
        collect(0);
}

std::optional<QString> SceneGraphChoice::ChildProbe::collect(int timeoutMs)
{
    // A second call ends here, because the first one resets m_pid; answered() still tells how that
    // first call went.
    if (m_pid <= 0)
        return std::nullopt;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    for (;;) {
        // The time limit spans the whole exchange: with 5000 ms allowed and 1200 gone, poll()
        // waits 3800 at most. An interruption or a partial answer does not start it anew.
        const qint64 left = std::max<qint64>(0, timeoutMs - clock.elapsed());
        pollfd readable{m_fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[512];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Only the end of file marks the answer as complete, since a name may arrive in several
        // chunks.
        if (n == 0) {
            finished = true;
            break;
        }
        if (n < 0 || answer.size() > 4096)
            break;
        answer.append(chunk, n);
    }
    ::close(m_fd);
    m_fd = -1;
    // Must come before waitpid(), which would otherwise block for as long as a stuck child runs.
    if (!finished)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    // A clean exit is required too, so text from a child that crashed is not taken for an answer.
    m_answered = finished && WIFEXITED(status) && WEXITSTATUS(status) == 0 && (answer == "N" || answer.startsWith('R'));
    // "N" and a failed probe both return no value; the caller tells them apart with answered(), as
    // applyAtStart() does.
    if (!m_answered || !answer.startsWith('R'))
        return std::nullopt;
    return QString::fromUtf8(answer.mid(1));
}

QString SceneGraphChoice::describe(const Decision &decision)
{
    return QStringLiteral("scene graph: %1 (%2)").arg(decision.name, decision.reason);
}

SceneGraphChoice::Decision SceneGraphChoice::decideRemembered(const QProcessEnvironment &environment,
                                                              RendererProbeCache &cache, const QByteArray &driver,
                                                              const std::function<ProbeAnswer()> &probe)
{
    // Set by the callback, which runs inside decide() if at all. When the environment decides,
    // both stay false.
    bool remembered = false;
    bool answered = false;
    Decision decision = decide(environment, [&]() -> std::optional<QString> {
        if (const std::optional<RendererProbeCache::Answer> known = cache.answerFor(driver)) {
            remembered = true;
            return *known;
        }
        const ProbeAnswer answer = probe ? probe() : ProbeAnswer();
        if (!answer)
            return std::nullopt;
        answered = true;
        // The result is ignored: if the file cannot be written, this decision still stands and the
        // next start probes again.
        cache.remember(driver, *answer);
        return *answer;
    });
    // Without an answer, decide() has blamed a missing OpenGL context, which nobody established,
    // so that reason is replaced.
    if (remembered)
        decision.reason += QStringLiteral(", remembered for this driver");
    else if (!answered && !environmentDecides(environment))
        decision.reason = QStringLiteral("the OpenGL probe gave no answer");
    return decision;
}

SceneGraphChoice::StartProbe::StartProbe(int argc, char *argv[])
    : cache(RendererProbeCache::defaultFile())
    , driver(RendererProbeCache::driverIdentity(RendererProbeCache::systemSources()))
{
    if (!cache.answerFor(driver))
        child = std::make_unique<ChildProbe>(argc, argv);
}

std::unique_ptr<SceneGraphChoice::StartProbe> SceneGraphChoice::startProbe(int argc, char *argv[])
{
    if (environmentDecides(QProcessEnvironment::systemEnvironment()))
        return nullptr;
    return std::make_unique<StartProbe>(argc, argv);
}

SceneGraphChoice::Decision SceneGraphChoice::applyAtStart(StartProbe *probe)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Decision decision;
    if (!probe) {
        decision = decide(environment, {});
    } else {
        ChildProbe *child = probe->child.get();
        // The cache is read a second time here. If its answer has vanished since the StartProbe
        // was made, there is no child to ask and the software scene graph is used for this start.
        decision = decideRemembered(environment, probe->cache, probe->driver, [child]() -> ProbeAnswer {
            if (!child)
                return std::nullopt;
            const std::optional<QString> renderer = child->collect();
            if (!child->answered())
                return std::nullopt;
            // Wrapped even when renderer is empty, so that "no context" counts as an answer and is
            // remembered.
            return ProbeAnswer(renderer);
        });
    }
    // For QtDefault nothing is set, which leaves Qt to read the user's variables itself.
    if (decision.backend == Backend::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qInfo("%s", qPrintable(describe(decision)));
    return decision;
}
