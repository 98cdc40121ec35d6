// brinmoor-fanhelper: raises the fans for the program on request and hands them back
// to the system. Runs as root under systemd; see FanAgent for the protocol.
//
//   brinmoor-fanhelper --version
//   brinmoor-fanhelper agent --uid N --control FILE --status FILE [--cancel FILE]
//                      [--state FILE] [--root DIR] [--interval-ms N]

#include "FanAgent.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr char version[] = "2";
// The signal handler writes to end 1 and the main loop polls end 0.
int wakePipe[2] = {-1, -1};
// The type the language lets a signal handler set; volatile makes the loop read it afresh on each
// pass.
volatile sig_atomic_t stopRequested = 0;

// Does just what is permitted inside a signal handler: it sets the flag, then writes a byte. The
// flag comes first, so that the loop finds it set once the byte wakes it.
void onSignal(int)
{
    stopRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
}

void logLine(const QString &text)
{
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + " " + text.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

int usage()
{
    std::fputs("usage: brinmoor-fanhelper agent --uid N --control FILE --status FILE [--cancel FILE] "
               "[--state FILE] [--root DIR] [--interval-ms N]\n       brinmoor-fanhelper --version\n",
               stderr);
    return 2;
}

bool parseNumber(const char *text, qint64 low, qint64 high, qint64 &out)
{
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like an error.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // Rejects overflow, trailing text such as "12x", an empty string and values outside the range;
    // `out` then keeps its old value.
    if (errno != 0 || !end || *end != 0 || end == text || v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", version);
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[1], "agent") != 0)
        return usage();

    FanAgent::Options options;
    qint64 intervalMs = 1000;
    bool haveUid = false;
    // Options come in pairs of name and value, so a name without a value ends in the usage text.
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usage();
        const char *name = argv[i];
        const char *value = argv[i + 1];
        const QString text = QFile::decodeName(value);
        qint64 number = 0;
        // Each test includes the check of the value, so a bad value falls through to the usage
        // text like an unknown name: "--interval-ms 5" is refused because 10 is the least.
        if (std::strcmp(name, "--uid") == 0 && parseNumber(value, 0, 0x7fffffff, number)) {
            options.uid = uid_t(number);
            haveUid = true;
        } else if (std::strcmp(name, "--control") == 0 && text.startsWith(QLatin1Char('/'))) {
            options.control = text;
        } else if (std::strcmp(name, "--status") == 0 && text.startsWith(QLatin1Char('/'))) {
            options.status = text;
        } else if (std::strcmp(name, "--cancel") == 0 && text.startsWith(QLatin1Char('/'))) {
            options.cancel = text;
        } else if (std::strcmp(name, "--state") == 0 && text.startsWith(QLatin1Char('/'))) {
            options.stateFile = text;
        } else if (std::strcmp(name, "--root") == 0 && text.startsWith(QLatin1Char('/'))) {
            options.root = text;
        } else if (std::strcmp(name, "--interval-ms") == 0 && parseNumber(value, 10, 5000, number)) {
            intervalMs = number;
        } else {
            return usage();
        }
    }
    // The uid needs its own flag, because its default of 0 is also a valid value.
    if (!haveUid || options.control.isEmpty() || options.status.isEmpty())
        return usage();

    // The pipe must exist before the handlers are installed, as they write to it. It does not
    // block, so a full pipe cannot hold up the handler.
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    FanAgent agent(options, logLine);
    logLine(QStringLiteral("fan helper %1 serving uid %2").arg(QLatin1String(version)).arg(options.uid));
    agent.start();
    // A steady clock for durations; setting the system time does not move it, unlike the wall time
    // passed next to it.
    QElapsedTimer steady;
    steady.start();
    while (!stopRequested) {
        agent.tick(QDateTime::currentMSecsSinceEpoch() / 1000.0, steady.elapsed());
        // Sleeps for the interval or until a signal. If the signal comes between the loop's test
        // and the poll, its byte is already in the pipe and the poll returns at once, so the stop
        // is not delayed.
        pollfd wake{wakePipe[0], POLLIN, 0};
        ::poll(&wake, 1, int(intervalMs));
    }
    // Runs after the loop, in normal context, since giving the fans back takes file work that a
    // signal handler must not do.
    agent.shutdown();
    logLine(QStringLiteral("fan helper stopped"));
    return 0;
}
