/*
 * Answers fan queries from a list of hwmon channels found by scanning below the root. fanCount()
 * builds a new list and swaps it in under the mutex; read() takes its own reference under the same
 * mutex and then reads the files without holding it. Until the first fanCount() the list is empty,
 * so read() gives nothing. controllable() makes its own scan and leaves that list, and with it the
 * fan numbers, unchanged.
 */
#include "platform/FanSource.h"

#include "fanhelper/HwmonFanLayout.h"

#include <memory>

BRINMOOR_DEFAULT_SERVICE(FanSource, HwmonFanSource)

struct HwmonFanSource::Layout
{
    QList<HwmonFans::Channel> channels;
};

HwmonFanSource::HwmonFanSource(const QString &root)
    : m_root(root)
    , m_layout(std::make_shared<Layout>())
{
}

int HwmonFanSource::fanCount()
{
    auto layout = std::make_shared<Layout>();
    layout->channels = HwmonFans::scan(m_root);
    // The scan is already done here, so readers wait for no more than the pointer swap.
    QMutexLocker lock(&m_mutex);
    m_layout = layout;
    return int(layout->channels.size());
}

std::optional<double> HwmonFanSource::read(int fan, FanField field)
{
    // This reference keeps the old list alive if another thread rescans during the read.
    std::shared_ptr<Layout> layout;
    {
        QMutexLocker lock(&m_mutex);
        layout = m_layout;
    }
    if (fan < 0 || fan >= layout->channels.size())
        return std::nullopt;
    const HwmonFans::Channel &c = layout->channels.at(fan);
    auto number = [](const QString &path) -> std::optional<double> {
        const auto v = HwmonFans::readInteger(path);
        if (!v)
            return std::nullopt;
        return double(*v);
    };
    switch (field) {
    case FanField::actual:
        return number(c.input());
    case FanField::minimum:
        return number(c.minimum());
    case FanField::maximum:
        return number(c.maximum());
    case FanField::target:
        return number(c.target());
    case FanField::mode: {
        // Apple's driver: 1 = manual. Others: pwmN_enable 1 = manual, 0 = full speed,
        // 2 and above = the chip's own automatic modes.
        const auto v = HwmonFans::readInteger(c.mode());
        if (!v || *v < 0 || *v > 255)
            return std::nullopt;
        return double(*v);
    }
    case FanField::duty: {
        if (c.apple)
            return std::nullopt;
        const auto v = HwmonFans::readInteger(c.pwm());
        if (!v || *v < 0 || *v > 255)
            return std::nullopt;
        // A value of 128 gives about 0.502; dividing by the integer 255 would turn everything
        // below full duty into 0.
        return *v / 255.0;
    }
    }
    return std::nullopt;
}

bool HwmonFanSource::controllable()
{
    const QList<HwmonFans::Channel> channels = HwmonFans::scan(m_root);
    return std::any_of(channels.begin(), channels.end(), HwmonFans::isControllable);
}
