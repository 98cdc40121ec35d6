#pragma once

#include "platform/ListeningSockets.h"

#include <QSemaphore>
#include <atomic>

// A socket source that answers a fixed scan and counts the scans; it can hold a scan
// until the test releases `gate`.
class FakeSocketSource : public ListeningSocketSource
{
public:
    ListenerScan answer;
    QSemaphore *gate = nullptr;
    std::atomic<int> scans{0};
    ListenerScan scan(QDeadlineTimer) override
    {
        ++scans;
        if (gate)
            gate->acquire();
        return answer;
    }
};
