#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A startup item's move under way, written down whole before its first step, so that a
// move cut short by the program's end (a kill, a crash, a power cut) is finished or
// undone at the next start instead of leaving the item split: a service without its
// timer, an autostart entry both active and disabled. The record is held (an exclusive
// lock on its file) while its move runs; a record nobody holds belongs to a move that
// ended midway. One record per item; the folder lives in the program's folder.
class LaunchItemMoveRecord
{
public:
    enum class Kind { unit, autostart };
    enum class Direction { disable, restore };

    struct Move
    {
        Kind kind = Kind::unit;
        Direction direction = Direction::disable;
        QString name;
        // The files the move takes, in order (a service and its timer, path or socket).
        QStringList files;
    };

    ~LaunchItemMoveRecord();
    LaunchItemMoveRecord(const LaunchItemMoveRecord &) = delete;
    LaunchItemMoveRecord &operator=(const LaunchItemMoveRecord &) = delete;

    // Writes and holds the record of `move`. Null when it cannot be written, or when a
    // record of the same item is there already (a move of it still under way, or one
    // cut short and not yet put right): the move must not start then.
    static std::unique_ptr<LaunchItemMoveRecord> begin(const Move &move);

    // The move is over, done or undone: the record goes.
    void finish();

    // Every record that no move holds, each held while `mend` puts its item right, then
    // removed. A record that cannot be read (cut short while being written, before any
    // step) is removed. Returns how many were mended.
    static int mendUnfinished(const std::function<void(const Move &)> &mend);

    static QString folder();

    // Marks a step of a move. Tests: a hook called with each step's name, which may
    // throw to stop the move there as a kill would.
    static void step(const char *name);
    static void setStepHook(std::function<void(const char *)> hook);

    // The record's JSON form, and its reading (nothing for anything but a whole,
    // well-formed record of plain names).
    static QByteArray toJson(const Move &move);
    static std::optional<Move> fromJson(const QByteArray &json);

private:
    LaunchItemMoveRecord(int fd, QString path);
    int m_fd = -1;
    QString m_path;
};
