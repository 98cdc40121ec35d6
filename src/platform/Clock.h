#pragma once

#include <QDateTime>
#include <functional>

// The program's idea of "now". Tests replace it with a fake clock so that
// windows of seconds or days pass without sleeping.
namespace Clock {

QDateTime now();
qint64 nowMSecs();
// Replaces the clock; an empty function restores the system clock.
void setSource(std::function<QDateTime()> source);

} // namespace Clock
