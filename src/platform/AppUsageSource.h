#pragma once

#include "platform/Service.h"

#include <QDateTime>
#include <QString>

#include <optional>

// When an application bundle was last opened. Linux keeps no such record for a bundle
// folder, so the production backend knows nothing; tests put in their own dates.
// Called from worker threads: implementations must be safe to call concurrently.
class AppUsageSource
{
public:
    virtual ~AppUsageSource() = default;
    virtual std::optional<QDateTime> lastUsedDate(const QString &bundlePath) = 0;

    static AppUsageSource &shared() { return Service<AppUsageSource>::get(); }
};
BRINMOOR_DECLARE_SERVICE(AppUsageSource)

class NoAppUsageSource : public AppUsageSource
{
public:
    std::optional<QDateTime> lastUsedDate(const QString &) override { return std::nullopt; }
};
