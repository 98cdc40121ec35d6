// The memory of the whole program while a user goes through its modules: the real main
// window (its QML screens loaded, offscreen unless QT_QPA_PLATFORM says otherwise) over a
// home folder of its own, every module's scan run from its screen, then back to Home.
//
//   build/bench/bench_window_memory HOME [ROUNDS] [--files N]
//
// HOME is the home folder the program sees: the walk benchmarks' tree of about N files
// (100,000 by default) with findings for every module (see addFindings()), generated
// there first when HOME does not hold them yet. ROUNDS (2
// by default) times over, each module in turn: its screen is opened, its scan started and
// waited for, its results shown for a moment, then the window goes back to Home. Prints
// one line per module and round (MiB, from /proc/self/smaps_rollup and status):
//
//   round R MODULE: S s, peak P, shown RSS (proportional PSS), at home RSS (proportional PSS), found WHAT
//
// "shown" is while the module's screen shows its results, "at home" once the window
// shows Home again and memory went back; the last line is the end of all rounds. With
// BENCH_OBJECTS set it also prints, before each round, the live objects of each class
// whose count changed (what a screen leaves behind).
#include "BenchMemory.h"
#include "BenchPictures.h"
#include "BenchSupport.h"
#include "BenchTree.h"
#include "app/Application.h"
#include "app/LaunchSequence.h"
#include "app/MainWindowModel.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/diskspace/largefiles/LargeFilesViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

extern "C" quintptr qtHookData[];

namespace {

// With BENCH_OBJECTS set: the live objects by class, to find what a screen leaves behind.
std::mutex objectsLock;
std::unordered_set<QObject *> *liveObjects = nullptr;
void objectAdded(QObject *o)
{
    std::lock_guard lock(objectsLock);
    liveObjects->insert(o);
}
void objectRemoved(QObject *o)
{
    std::lock_guard lock(objectsLock);
    liveObjects->erase(o);
}
void trackObjects()
{
    liveObjects = new std::unordered_set<QObject *>;
    qtHookData[3] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[4] = reinterpret_cast<quintptr>(&objectRemoved);
}
std::map<std::string, int> objectCounts()
{
    std::map<std::string, int> counts;
    std::lock_guard lock(objectsLock);
    if (liveObjects)
        for (QObject *o : *liveObjects)
            ++counts[o->metaObject()->className()];
    return counts;
}

double mib(qint64 kib) { return kib / 1024.0; }

// Runs the event loop until `done` holds or `ms` milliseconds went by; whether it held.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside exec() objects given to deleteLater() (a screen left) go only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

void wait(int ms) { waitFor([] { return false; }, ms); }

// What a user's home holds beside the walk benchmarks' tree, so that every module finds
// as much as it shows: pairs of identical files of 1 to 2 MB (more than the duplicate
// search takes), files of 100 to 300 MB for Large & Old Files, pictures with near copies.
// The large files and copies are sparse: they take almost no disk. Written once (".findings").
void addFindings(const QString &home)
{
    if (QFile::exists(home + QStringLiteral("/.findings")))
        return;
    Random random{0x5EED5EEDull};
    auto sparse = [](const QString &path, qint64 size, quint64 mark) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return;
        // Zeros but for a mark at the start and in the middle: one pair, one content.
        if (::ftruncate(fd, size) != 0 || ::pwrite(fd, &mark, sizeof mark, 0) != sizeof mark
            || ::pwrite(fd, &mark, sizeof mark, size / 2) != sizeof mark)
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ::close(fd);
    };
    for (int pair = 0; pair < 1600; ++pair) {
        const QString folder = QStringLiteral("%1/Projects/exports/set%2").arg(home).arg(pair / 40);
        QDir().mkpath(folder);
        const qint64 size = 1'000'000 + qint64(random.next() % 1'000'000);
        const quint64 mark = random.next();
        sparse(QStringLiteral("%1/report-%2.pdf").arg(folder).arg(pair), size, mark);
        sparse(QStringLiteral("%1/report-%2 copy.pdf").arg(folder).arg(pair), size, mark);
    }
    QDir().mkpath(home + QStringLiteral("/Downloads/disk-images"));
    for (int i = 0; i < 300; ++i)
        sparse(QStringLiteral("%1/Downloads/disk-images/image-%2.iso").arg(home).arg(i),
               100LL * 1024 * 1024 + qint64(random.next() % (200LL * 1024 * 1024)), random.next());
    makePictures(home + QStringLiteral("/Downloads/camera"), 200);
    QFile done(home + QStringLiteral("/.findings"));
    done.open(QIODevice::WriteOnly);
}

// The window's state: the model its content keeps (a child of the window's content).
MainWindowModel *windowModel(QQmlApplicationEngine &engine)
{
    for (QObject *root : engine.rootObjects())
        if (auto *model = root->findChild<MainWindowModel *>())
            return model;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const qint64 files = takeOption(args, QStringLiteral("--files"), 100000);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_window_memory HOME [ROUNDS] [--files N]\n");
        return 2;
    }
    const QString homePath = QDir(args.at(0)).absolutePath();
    const QByteArray home = QFile::encodeName(homePath);
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 2;
    if (!QFile::exists(homePath + QStringLiteral("/.generated")))
        generate(homePath, int(files));
    // The program's home, settings and data are the tree's own; onboarding is done.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(QFile::decodeName(home + "/.config/Brinmoor"));
    QFile defaults(QFile::decodeName(home + "/.config/Brinmoor/defaults.json"));
    if (!defaults.exists() && defaults.open(QIODevice::WriteOnly))
        defaults.write("{ \"app.onboarded\": true }\n");
    defaults.close();

    if (qEnvironmentVariableIsSet("BENCH_OBJECTS"))
        trackObjects();
    QApplication::setApplicationName(QStringLiteral("Brinmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("tarvelinstudio.com"));
    QApplication app(argc, argv);
    addFindings(homePath);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Folders::setHomeOverride(QFile::decodeName(home));
    QQmlApplicationEngine engine;
    setupQmlEngine(engine);
    LaunchSequence launch(engine);
    launch.run();
    wait(1500); // the first frames, the start-up work

    MainWindowModel *model = windowModel(engine);
    if (!model) {
        std::fprintf(stderr, "the main window did not come up\n");
        return 1;
    }
    auto vm = [&](const char *module) { return model->viewModel(QString::fromLatin1(module)); };

    struct Step
    {
        const char *name;
        const char *screen;
        std::function<void()> start;
        std::function<bool()> busy;
        std::function<QString()> found; // what the screen shows, counted
    };
    auto *smart = qobject_cast<SmartScanViewModel *>(vm("Smart Scan"));
    auto *large = qobject_cast<LargeFilesViewModel *>(vm("Large & Old Files"));
    auto *duplicates = qobject_cast<DuplicateFinderViewModel *>(vm("Duplicates"));
    auto *darud = qobject_cast<DarudOrodViewModel *>(vm("Darud Orod"));
    if (!smart || !large || !duplicates || !darud) {
        std::fprintf(stderr, "a module's view model is missing\n");
        return 1;
    }
    const QList<Step> steps{
        {"Smart Scan", "Smart Scan", [&] { smart->scan(); },
         [&] { return smart->state() == SmartScanViewModel::State::scanning; },
         [&] { return QStringLiteral("%1 items").arg(smart->itemCount()); }},
        {"Large & Old Files", "Large & Old Files", [&] { large->scanHome(); }, [&] { return large->isScanning(); },
         [&] { return QStringLiteral("%1 files").arg(large->resultCount()); }},
        {"Duplicates", "Duplicates",
         [&] {
             duplicates->setMode(DuplicateFinderViewModel::Mode::exact);
             duplicates->scanHome();
         },
         [&] { return duplicates->isScanning(); },
         [&] { return QStringLiteral("%1 groups").arg(duplicates->groupCount()); }},
        {"similar images", "Duplicates",
         [&] {
             duplicates->setMode(DuplicateFinderViewModel::Mode::similar);
             duplicates->scanSimilarHome();
         },
         [&] { return duplicates->isScanningSimilar(); },
         [&] { return QStringLiteral("%1 groups").arg(duplicates->similarGroupCount()); }},
        {"Darud Orod", "Darud Orod", [&] { darud->scanHome(); },
         [&] { return darud->state() == DarudOrodViewModel::State::scanning; },
         [&] { return QStringLiteral("%1 entries").arg(darud->entryCount()); }},
    };

    const Memory start = memoryNow();
    std::printf("start: resident %.1f, proportional %.1f\n", mib(start.rss), mib(start.pss));
    std::fflush(stdout);
    std::map<std::string, int> before;
    for (int round = 1; round <= rounds; ++round) {
        if (liveObjects) {
            const auto now = objectCounts();
            for (const auto &[name, n] : now)
                if (n != before[name])
                    std::printf("  objects %s: %d -> %d\n", name.c_str(), before[name], n);
            before = now;
        }
        for (const Step &step : steps) {
            model->setSelectionRaw(QString::fromLatin1(step.screen));
            wait(600); // the screen fades in
            resetPeak();
            QElapsedTimer t;
            t.start();
            step.start();
            QCoreApplication::processEvents();
            if (!waitFor([&] { return !step.busy(); }, 30 * 60 * 1000))
                std::printf("%s: did not end\n", step.name);
            const double seconds = t.elapsed() / 1000.0;
            wait(1000); // the results on the screen
            const Memory shown = memoryNow();
            model->setSelectionRaw(QStringLiteral("Home"));
            wait(1500); // Home fades in; memory goes back
            const Memory home = memoryNow();
            std::printf("round %d %s: %.1f s, peak %.1f, shown %.1f (proportional %.1f), at home %.1f (proportional %.1f), found %s\n",
                        round, step.name, seconds, mib(shown.peak), mib(shown.rss), mib(shown.pss), mib(home.rss),
                        mib(home.pss), qPrintable(step.found()));
            std::fflush(stdout);
        }
    }
    const Memory end = memoryNow();
    std::printf("after all: resident %.1f, proportional %.1f\n", mib(end.rss), mib(end.pss));
    launch.shutdown();
    return 0;
}
