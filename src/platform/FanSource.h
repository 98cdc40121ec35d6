#pragma once

#include "platform/Service.h"

#include <QMutex>
#include <QString>
#include <optional>

// The fans of this machine as the kernel's hardware monitors report them. Read-only:
// only the fan helper, running as root, ever changes a fan.
enum class FanField {
    actual,  // current speed, RPM
    minimum, // lowest speed of the fan's range, RPM
    maximum, // highest speed of the fan's range, RPM
    target,  // the speed the fan is driven towards, RPM
    mode,    // 1 when the fan is under manual control
    duty,    // the duty cycle as a fraction 0…1
};

class FanSource
{
public:
    virtual ~FanSource() = default;
    // Looks for the fans afresh and gives their number; the fans are then addressed
    // 0 … count-1 until the next call.
    virtual int fanCount() = 0;
    // One value of one fan; none when the fan or the value is not there.
    virtual std::optional<double> read(int fan, FanField field) = 0;
    // Whether at least one fan's mode and speed can be written (by root).
    virtual bool controllable() = 0;

    static FanSource &shared() { return Service<FanSource>::get(); }
};
BRINMOOR_DECLARE_SERVICE(FanSource)

// The hwmon backend, reading below `root` ("/" for the machine, a fixture in tests).
// Safe to call from several threads.
class HwmonFanSource : public FanSource
{
public:
    explicit HwmonFanSource(const QString &root = QStringLiteral("/"));
    int fanCount() override;
    std::optional<double> read(int fan, FanField field) override;
    bool controllable() override;

private:
    QString m_root;
    QMutex m_mutex;
    struct Layout;
    std::shared_ptr<Layout> m_layout;
};
