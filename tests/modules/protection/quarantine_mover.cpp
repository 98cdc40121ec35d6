// A child process for the interruption tests of the quarantine: quarantines one path
// under the HOME it inherits and, at the named step, says so on standard output and
// waits for the test to kill it.
#include "ChildProcessSay.h"
#include "modules/protection/QuarantineStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QByteArray stopAt = args.at(2).toUtf8();
    QuarantineStore::setStepHook([stopAt](const char *step) {
        if (stopAt != step)
            return;
        say(step);
        // Held here until the test kills the process.
        for (;;)
            ::pause();
    });
    const bool quarantined = QuarantineStore::quarantine(args.at(1), QStringLiteral("Adware")).has_value();
    say(quarantined ? "done" : "refused");
    return quarantined ? 0 : 1;
}
