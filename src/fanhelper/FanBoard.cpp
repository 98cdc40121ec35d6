/*
 * Drives fans through small integer files under sysfs: a boost notes how each fan is set, switches
 * it to manual mode and writes a higher speed, and a restore writes the noted values back. The
 * list of saved settings links the two. The board itself keeps just the root path, so the caller
 * must hold on to that list until the restore. JSON encoding lets the list outlive the process,
 * and decoding checks each entry before its paths can be used for writing.
 */
#include "FanBoard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

FanBoard::FanBoard(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
{
}

QList<HwmonFans::Channel> FanBoard::controllableFans() const
{
    QList<HwmonFans::Channel> fans;
    for (const HwmonFans::Channel &c : HwmonFans::scan(m_root))
        if (HwmonFans::isControllable(c))
            fans.append(c);
    return fans;
}

FanBoard::BoostOutcome FanBoard::boost(double percent, QList<Saved> &saved)
{
    saved.clear();
    // std::clamp would pass NaN through, so a value that is not finite becomes 0 first; with 0 no
    // fan is slowed, as the speed of the moment is the lower bound further down.
    percent = std::isfinite(percent) ? std::clamp(percent, 0.0, 1.0) : 0.0;
    const QList<HwmonFans::Channel> fans = controllableFans();
    if (fans.isEmpty())
        return BoostOutcome::noFans;

    int accepted = 0;
    int verified = 0;
    for (const HwmonFans::Channel &c : fans) {
        const QString speedPath = c.apple ? c.target() : c.pwm();
        const auto mode = HwmonFans::readInteger(c.mode());
        const auto speed = HwmonFans::readInteger(speedPath);
        // Without both values there would be nothing to give back later, so such a fan is skipped
        // before anything is written to it.
        if (!mode || !speed)
            continue;
        qint64 wanted = 0;
        if (c.apple) {
            const auto low = HwmonFans::readInteger(c.minimum());
            const auto high = HwmonFans::readInteger(c.maximum());
            if (!low || !high || *high <= 0)
                continue;
            // Apple's range starts at the fan's minimum: 1200 to 6200 rpm at 0.5 gives 1200 + 0.5
            // * 5000 = 3700. A maximum below the minimum counts as an empty range and gives the
            // minimum.
            wanted = std::llround(*low + percent * double(std::max<qint64>(*high - *low, 0)));
        } else {
            wanted = std::llround(percent * 255.0);
        }
        // A boost must not slow a fan: 0.5 asks for a duty of 128, but a fan already at 200 keeps
        // 200.
        wanted = std::max(wanted, *speed);

        const Saved own{c.mode(), *mode, speedPath, *speed};
        // Manual mode comes first, so that the speed is written to a fan that is no longer run by
        // its chip. If the mode is refused, the speed is not attempted.
        if (!HwmonFans::writeInteger(c.mode(), 1) || !HwmonFans::writeInteger(speedPath, wanted)) {
            restore({own}); // this fan refused: leave it as it was
            continue;
        }
        saved.append(own);
        ++accepted;
        // Some chips round the duty they are given; a couple of steps is still the level.
        const auto modeNow = HwmonFans::readInteger(c.mode());
        const auto speedNow = HwmonFans::readInteger(speedPath);
        if (modeNow == 1 && speedNow && *speedNow >= wanted - 2)
            ++verified;
    }
    if (accepted == 0)
        return BoostOutcome::rejected;
    // One accepted fan whose values do not read back as expected makes the whole boost unverified;
    // fans that were skipped or refused do not count here.
    return verified == accepted ? BoostOutcome::boosted : BoostOutcome::unverified;
}

FanBoard::RestoreOutcome FanBoard::restore(const QList<Saved> &saved)
{
    // An empty list has nothing to fail and reports restored. A failed fan does not stop the loop,
    // so the others still get their settings back.
    bool complete = true;
    for (const Saved &s : saved) {
        // The speed first (it matters when the fan was under manual control already),
        // then the mode that hands the fan back to its chip.
        const bool speedOk = HwmonFans::writeInteger(s.speedPath, s.speed);
        const bool modeOk = HwmonFans::writeInteger(s.modePath, s.mode);
        // The mode is read back because a write can succeed without the chip taking the value.
        if (!modeOk || HwmonFans::readInteger(s.modePath) != s.mode)
            complete = false;
        // A lost speed matters in manual mode, where the written value is what the fan runs at; in
        // other modes it is not counted as a failure.
        if (s.mode == 1 && !speedOk)
            complete = false;
    }
    return complete ? RestoreOutcome::restored : RestoreOutcome::incomplete;
}

QByteArray FanBoard::encode(const QList<Saved> &saved)
{
    QJsonArray list;
    for (const Saved &s : saved) {
        QJsonObject o;
        o.insert(QStringLiteral("modePath"), s.modePath);
        o.insert(QStringLiteral("mode"), double(s.mode));
        o.insert(QStringLiteral("speedPath"), s.speedPath);
        o.insert(QStringLiteral("speed"), double(s.speed));
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

bool FanBoard::isFanAttribute(const QString &path) const
{
    // The last part of the path must match in full: "pwm2_enable" passes, "pwm2_mode" does not.
    static const QRegularExpression name(QStringLiteral("^(pwm[0-9]+|pwm[0-9]+_enable|fan[0-9]+_output|fan[0-9]+_manual)$"));
    const QString prefix = m_root + QLatin1String("sys/class/hwmon/");
    if (!path.startsWith(prefix) || path.contains(QLatin1String("/../")) || path.contains(QLatin1String("/./")))
        return false;
    return name.match(path.section(QLatin1Char('/'), -1)).hasMatch();
}

QList<FanBoard::Saved> FanBoard::decode(const QByteArray &data) const
{
    QList<Saved> saved;
    // Data that is not a JSON array yields an empty list here, so a damaged file leads to no
    // entries rather than an error.
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        Saved s;
        s.modePath = o.value(QStringLiteral("modePath")).toString();
        s.speedPath = o.value(QStringLiteral("speedPath")).toString();
        const double mode = o.value(QStringLiteral("mode")).toDouble(-1);
        const double speed = o.value(QStringLiteral("speed")).toDouble(-1);
        // Missing or non-numeric members were read as -1 and drop out here. The whole-number test
        // keeps the casts below from changing a value, such as 1.5 into 1.
        if (!isFanAttribute(s.modePath) || !isFanAttribute(s.speedPath) || mode < 0 || mode > 255 || speed < 0
            || speed > 100000 || mode != std::floor(mode) || speed != std::floor(speed))
            continue;
        s.mode = qint64(mode);
        s.speed = qint64(speed);
        saved.append(s);
    }
    return saved;
}
