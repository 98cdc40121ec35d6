#include "TestMain.h"

#include "platform/MemoryRelease.h"

#include <QTest>

#include <thread>
#include <vector>

class TestMemoryRelease : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Many requests in a row, from the main thread and from workers finishing at once,
    // trim once; a request after that trim trims again.
    void requestsInARowTrimOnce()
    {
        const int before = MemoryRelease::trimsDone();
        for (int i = 0; i < 50; ++i)
            MemoryRelease::soon();
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([] {
                for (int i = 0; i < 50; ++i)
                    MemoryRelease::soon();
            });
        for (auto &w : workers)
            w.join();
        QTRY_COMPARE(MemoryRelease::trimsDone(), before + 1);
        // (Without coalescing the 250 requests' trims all come due together.)
        MemoryRelease::soon();
        QTRY_COMPARE(MemoryRelease::trimsDone(), before + 2);
    }
};

BRINMOOR_TEST_MAIN(TestMemoryRelease)
#include "tst_memory_release.moc"
