// A child process for the interruption tests: moves the files below a folder to the
// Trash one by one on a worker thread, or undoes the newest operation, under the HOME
// it inherits, saying on standard output how far it got. The test kills it wherever
// it likes.
#include "ChildProcessSay.h"
#include "HomeOnlyTrashBin.h"
#include "engine/TrashUndo.h"
#include "platform/TrashBin.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cstdio>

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
        // The moves run on a worker thread, as a clean does; the main thread records them.
        bool failed = false;
        QThread *worker = QThread::create([&files, &failed] {
            for (const QString &file : files) {
                if (!TrashUndo::moveToTrash(file, QStringLiteral("Interrupted"))) {
                    failed = true;
                    return;
                }
                say("moved");
            }
        });
        QObject::connect(worker, &QThread::finished, &app, &QCoreApplication::quit);
        worker->start();
        app.exec();
        worker->wait();
        delete worker;
        if (failed)
            return 3;
        QCoreApplication::sendPostedEvents();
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
