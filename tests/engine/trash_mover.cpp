// A child process for the interruption tests: moves the files below a folder to the
// Trash one by one, or undoes the newest operation, under the HOME it inherits, saying
// on standard output how far it got. The test kills it wherever it likes.
#include "HomeOnlyTrashBin.h"
#include "engine/TrashUndo.h"
#include "platform/TrashBin.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

namespace {

void say(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
    const QString mode = args.at(1);

    if (mode == QLatin1String("trash")) {
        QStringList files;
        QDirIterator it(args.at(2), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        std::sort(files.begin(), files.end());
        TrashUndo::shared();
        say("ready");
        for (const QString &file : files) {
            if (!TrashUndo::moveToTrash(file, QStringLiteral("Interrupted")))
                return 3;
            QCoreApplication::processEvents(); // the move is recorded
            say("moved");
        }
        TrashUndo::shared().commitPending();
        say("done");
        return 0;
    }
    if (mode == QLatin1String("undo")) {
        TrashUndo &undo = TrashUndo::shared();
        say("ready");
        if (undo.undoLast().isEmpty() && undo.isUndoing()) {
            QEventLoop loop;
            QObject::connect(&undo, &TrashUndo::undoFinished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        say("done");
        return 0;
    }
    return 2;
}
