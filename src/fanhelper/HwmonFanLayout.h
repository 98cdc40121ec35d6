#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Where the fans of this machine are found below /sys/class/hwmon. The program reads
// them and the fan helper drives them; both walk the chips the same way, so fan 0 of
// the program is fan 0 of the helper.
//
// A chip keeps its attributes in its own folder, or (older drivers) in "device/".
// A chip whose device sleeps (runtime suspend) is left alone.
// Fans are numbered across chips in the chips' natural order (hwmon2 before hwmon10)
// and, inside a chip, by the N of fanN_input.
namespace HwmonFans {

// The program addresses fans by a single decimal digit, so ten fans at most.
constexpr int maxFans = 10;

struct Channel
{
    QString base; // the folder holding the attributes, ending in "/"
    QString chip; // the chip's "name"
    int number = 0; // N of fanN_input
    // Apple's SMC driver: fanN_output is the target speed and fanN_manual the mode;
    // other drivers: fanN_target, pwmN_enable (1 = manual) and pwmN (0…255).
    bool apple = false;

    QString file(const QString &stem) const; // base + stem with N filled in for "%1"
    QString input() const { return file(QStringLiteral("fan%1_input")); }
    QString minimum() const { return file(QStringLiteral("fan%1_min")); }
    QString maximum() const { return file(QStringLiteral("fan%1_max")); }
    QString target() const { return file(apple ? QStringLiteral("fan%1_output") : QStringLiteral("fan%1_target")); }
    QString mode() const { return file(apple ? QStringLiteral("fan%1_manual") : QStringLiteral("pwm%1_enable")); }
    // The duty cycle file; empty for Apple's driver, which has none.
    QString pwm() const { return apple ? QString() : file(QStringLiteral("pwm%1")); }
};

// The fans below `root` ("/" for the machine, a fixture tree in tests).
QList<Channel> scan(const QString &root);

// The folder's entries, "." and ".." left out, in natural order.
QList<QByteArray> listFolder(const QString &path);

// A small attribute file read through a descriptor opened with O_NOFOLLOW, only
// when it is a regular file; none when it cannot be read.
std::optional<QByteArray> readAttribute(const QString &path);
// A whole decimal number (surrounding blanks allowed); none otherwise.
std::optional<qint64> readInteger(const QString &path);
// Writes a decimal number into an existing attribute (never creates, never follows
// a link). True when the whole text was written.
bool writeInteger(const QString &path, qint64 value);
// The attribute exists as a regular file with its owner's write permission.
bool isWritable(const QString &path);
// A fan the helper can drive: its mode and its speed or duty are writable.
bool isControllable(const Channel &channel);

} // namespace HwmonFans
