/*
 * Writes hwmon attributes as small text files below the fixture's root and reads numbers back from
 * them. Each builder composes a path relative to that root and hands it to file(), which makes the
 * folders on the way. An optional value left unset gets no file, so a reader meets a missing
 * attribute, not a zero.
 */
#include "FanFixture.h"

#include <QFile>

void FanFixture::genericFan(const QString &folder, const QByteArray &chip, const GenericFan &fan)
{
    const QString base = QStringLiteral("sys/class/hwmon/%1/").arg(folder);
    file(base + "name", chip + "\n");
    // For fan number 2 the stem "fan%1_input" becomes fan2_input.
    auto put = [&](const QString &stem, std::optional<qint64> v) {
        if (v)
            file(base + stem.arg(fan.number), QByteArray::number(*v) + "\n");
    };
    put(QStringLiteral("fan%1_input"), fan.rpm);
    put(QStringLiteral("fan%1_min"), fan.min);
    put(QStringLiteral("fan%1_max"), fan.max);
    put(QStringLiteral("fan%1_target"), fan.target);
    put(QStringLiteral("pwm%1"), fan.pwm);
    put(QStringLiteral("pwm%1_enable"), fan.enable);
    // The modes come after the values, since a file at 0444 refuses to be opened for writing
    // unless the process is root.
    const unsigned mode = fan.writable ? 0644 : 0444;
    if (fan.pwm)
        chmod(base + QStringLiteral("pwm%1").arg(fan.number), mode);
    if (fan.enable)
        chmod(base + QStringLiteral("pwm%1_enable").arg(fan.number), mode);
}

void FanFixture::appleFan(const QString &folder, const AppleFan &fan)
{
    const QString chipBase = QStringLiteral("sys/class/hwmon/%1/").arg(folder);
    const QString base = chipBase + QStringLiteral("device/");
    file(base + "name", "applesmc\n");
    auto put = [&](const QString &stem, std::optional<qint64> v) {
        if (v)
            file(base + stem.arg(fan.number), QByteArray::number(*v) + "\n");
    };
    put(QStringLiteral("fan%1_input"), fan.rpm);
    put(QStringLiteral("fan%1_min"), fan.min);
    put(QStringLiteral("fan%1_max"), fan.max);
    put(QStringLiteral("fan%1_output"), fan.output);
    put(QStringLiteral("fan%1_manual"), fan.manual);
}

void FanFixture::powerMeter(const QString &folder, qint64 microwatts)
{
    const QString base = QStringLiteral("sys/class/hwmon/%1/").arg(folder);
    file(base + "name", "power_meter\n");
    file(base + "device/power1_input", QByteArray::number(microwatts) + "\n");
}

std::optional<qint64> FanFixture::value(const QString &relative) const
{
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Trimming drops the newline the builders add; empty or non-numeric text leaves ok false.
    const qint64 v = f.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}
