/*
 * Finds the fans below a sysfs root and reads and writes their attribute files. A scan lists the
 * chip folders in natural order, skips sleeping devices, and makes one channel per fan number; the
 * channel then builds its file names from its folder, number and driver kind. The attribute
 * functions open without following a final link and check the type on the open descriptor, and
 * they report failure through an empty optional or false. Nothing is cached, so each scan shows
 * the folders as they are then.
 */
#include "HwmonFanLayout.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HwmonFans {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool isFile(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The fan numbers of one attribute folder: N of every "fanN_input".
QList<int> fanNumbers(const QString &base)
{
    QList<int> numbers;
    for (const QByteArray &name : listFolder(base)) {
        if (!name.startsWith("fan") || !name.endsWith("_input"))
            continue;
        // Cuts off "fan" (3) and "_input" (6): "fan12_input" has 11 characters, which leaves 2,
        // the "12".
        const QByteArray digits = name.mid(3, name.size() - 3 - 6);
        int n = 0;
        const auto [ptr, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), n);
        // The digits must be used up entirely, so "fan_input", "fan1x_input" and a number too
        // large for int are left out.
        if (digits.isEmpty() || ec != std::errc() || ptr != digits.constData() + digits.size() || n < 0)
            continue;
        numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

QString Channel::file(const QString &stem) const
{
    return base + stem.arg(number);
}

// A folder that is missing or cannot be opened gives an empty list, which scan relies on when it
// tries a chip's own folder before "device/".
QList<QByteArray> listFolder(const QString &path)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(native(path).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        names.append(QByteArray(e->d_name));
    }
    ::closedir(dir);
    // Splits off the trailing digits: "hwmon10" becomes "hwmon" and "10", while "name" has an
    // empty second part.
    auto split = [](const QByteArray &n) {
        qsizetype i = n.size();
        while (i > 0 && n[i - 1] >= '0' && n[i - 1] <= '9')
            --i;
        return std::pair<QByteArray, QByteArray>(n.left(i), n.mid(i));
    };
    std::sort(names.begin(), names.end(), [&](const QByteArray &a, const QByteArray &b) {
        const auto [pa, na] = split(a);
        const auto [pb, nb] = split(b);
        // Names with different stems, or without a number, compare as plain bytes.
        if (pa != pb || na.isEmpty() || nb.isEmpty())
            return a < b;
        // With equal stems the shorter number is the smaller one, so hwmon2 comes before hwmon10.
        // Comparing the text avoids a conversion that could overflow on long digit runs.
        if (na.size() != nb.size())
            return na.size() < nb.size();
        return na < nb;
    });
    return names;
}

QList<Channel> scan(const QString &root)
{
    QString hwmon = root;
    if (!hwmon.endsWith(QLatin1Char('/')))
        hwmon += QLatin1Char('/');
    hwmon += QLatin1String("sys/class/hwmon/");

    QList<Channel> channels;
    for (const QByteArray &chipFolder : listFolder(hwmon)) {
        const QString chipBase = hwmon + QString::fromUtf8(chipFolder) + QLatin1Char('/');
        // Reading a sleeping device (a graphics card in runtime suspend) would wake it
        // at every pass; its fan is not turning anyway.
        if (readAttribute(chipBase + QLatin1String("device/power/runtime_status")).value_or(QByteArray()).trimmed()
            == "suspended")
            continue;
        QString base = chipBase;
        QList<int> numbers = fanNumbers(base);
        // Older drivers keep the attributes one level down. The base changes along with the
        // numbers, since the channel's file names are built on it.
        if (numbers.isEmpty()) {
            base = chipBase + QLatin1String("device/");
            numbers = fanNumbers(base);
        }
        QString chip = QString::fromUtf8(readAttribute(chipBase + QLatin1String("name")).value_or(QByteArray()).trimmed());
        if (chip.isEmpty())
            chip = QString::fromUtf8(readAttribute(base + QLatin1String("name")).value_or(QByteArray()).trimmed());
        for (int n : numbers) {
            // The limit counts fans across chips, so the scan can end in the middle of a chip.
            if (channels.size() >= maxFans)
                return channels;
            Channel c;
            c.base = base;
            c.chip = chip;
            c.number = n;
            // The kind of driver is told by the presence of fanN_manual. It must be set before
            // mode(), target() or pwm() is used, because those names depend on it; base and number
            // must be set before this test.
            c.apple = isFile(c.file(QStringLiteral("fan%1_manual")));
            channels.append(c);
        }
    }
    return channels;
}

std::optional<QByteArray> readAttribute(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on something like a FIFO, which the type check below
    // then rejects.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A single read of at most 256 bytes; longer content is cut there, which is ample for a number
    // or a chip name.
    char buffer[256];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0)
        return std::nullopt; // a sensor that cannot answer (EIO, ENODATA)
    return QByteArray(buffer, n);
}

std::optional<qint64> readInteger(const QString &path)
{
    const auto data = readAttribute(path);
    if (!data)
        return std::nullopt;
    const QByteArray text = data->trimmed();
    qint64 value = 0;
    const char *end = text.constData() + text.size();
    const auto [ptr, ec] = std::from_chars(text.constData(), end, value);
    // "1200\n" gives 1200 after trimming. Empty text, "12 rpm", "+5" and values beyond 64 bits
    // give nothing.
    if (text.isEmpty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool writeInteger(const QString &path, qint64 value)
{
    // Truncating matters for plain files, as in a fixture tree: writing 90 over 255 would
    // otherwise leave old characters behind.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The number goes out in one write, because a sysfs attribute takes each write as a complete
    // value. A short write therefore counts as a failure and is not continued.
    const QByteArray text = QByteArray::number(value) + '\n';
    ssize_t n;
    do {
        n = ::write(fd, text.constData(), size_t(text.size()));
    } while (n < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    return n == text.size() && closed;
}

bool isWritable(const QString &path)
{
    struct stat st;
    // The permission bit itself is tested, since root passes ordinary access checks whatever the
    // bits say; a driver that offers an attribute read-only leaves this bit clear.
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR);
}

bool isControllable(const Channel &channel)
{
    // pwm() is empty for Apple's driver, so the speed file has to be chosen by kind here.
    if (channel.apple)
        return isWritable(channel.mode()) && isWritable(channel.target());
    return isWritable(channel.mode()) && isWritable(channel.pwm());
}

} // namespace HwmonFans
