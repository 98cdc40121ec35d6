// A child process for the interrupted-swap test: runs the program's install step (the
// relaunch script started, the installation exchanged with the new copy in a staging
// folder beside it, the swap confirmed), saying each step on standard output as it
// reaches it. At the step named on its command line it stops and waits for input that
// never comes, so the test kills it exactly there; "-" runs it through.
#include "settingsui/UpdateSwap.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QByteArray stopAt = args.at(4).toUtf8();
    UpdateSwap::setTwoStepOnly(args.at(1) == QLatin1String("two-step"));
    UpdateSwap::setStepHook([stopAt](const char *step) {
        std::printf("%s\n", step);
        std::fflush(stdout);
        if (stopAt == step) {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        }
    });
    // As the program does: the staging folder is held while it is in use.
    if (UpdateSwap::lockStaging(args.at(3)) < 0)
        return 3;
    const QString error = UpdateSwap::swapAndRelaunch(args.at(2), args.at(3), qint64(::getpid()));
    std::printf("%s\n", error.isEmpty() ? "done" : qPrintable(error));
    std::fflush(stdout);
    return error.isEmpty() ? 0 : 1;
}
