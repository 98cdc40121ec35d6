#pragma once

#include "HwmonFanLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The fans the helper drives, below a /sys root. A boost remembers each fan's own
// mode and speed before touching it and gives exactly those back.
class FanBoard
{
public:
    // What a fan was before the boost: the mode file and value, the speed (or duty)
    // file and value.
    struct Saved
    {
        QString modePath;
        qint64 mode = 0;
        QString speedPath;
        qint64 speed = 0;
        bool operator==(const Saved &) const = default;
    };

    enum class BoostOutcome { boosted, unverified, rejected, noFans };
    enum class RestoreOutcome { restored, incomplete };

    explicit FanBoard(const QString &root);

    // The fans whose mode and speed can be written.
    QList<HwmonFans::Channel> controllableFans() const;

    // Raises every controllable fan to `percent` of its range (never below its speed
    // of the moment). `saved` receives the fans' own settings, also when the outcome
    // is not `boosted`; a fan that refused is already given back.
    BoostOutcome boost(double percent, QList<Saved> &saved);
    // Gives the fans their own settings back.
    RestoreOutcome restore(const QList<Saved> &saved);

    // The saved settings as kept on disk between runs, and back. Entries that do not
    // name a fan attribute below this board's root are dropped.
    static QByteArray encode(const QList<Saved> &saved);
    QList<Saved> decode(const QByteArray &data) const;

private:
    bool isFanAttribute(const QString &path) const;

    QString m_root;
};
