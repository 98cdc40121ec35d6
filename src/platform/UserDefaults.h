#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QSet>
#include <QVariant>
#include <functional>
#include <optional>
#include <shared_mutex>

// The program's user-defaults domain: a typed key/value store kept as JSON in
// $XDG_CONFIG_HOME/Brinmoor/defaults.json. Values keep their kind (Boolean,
// number, text, date, data, array, dictionary); a typed read of a value of another
// kind gives nothing, so every reader can fall back to its own default.
// Safe to read and write from any thread. The writes made in one turn of the
// application's event loop reach the disk together, once, at the end of that turn (at
// once where there is no event loop); the file is written so that a link in its place
// is replaced, never followed. A file larger than maximumFileBytes is not read: it is
// kept aside like a damaged one.
// Other copies of the program may share the file (a second session on the same home):
// a write takes the file's lock, reads what is there and changes only the keys this copy
// changed, taking the others' values as they now are; `update` makes a read and a change
// of the same keys (a running total) one step that no other copy's write can come between.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    static constexpr qint64 maximumFileBytes = 4LL * 1024 * 1024;

    // The program's own domain; created on first use.
    static UserDefaults &standard();
    // Tests: read the standard domain's file anew (the object stays the same, so its
    // observers stay connected).
    static void resetStandard();
    static QString standardFilePath();

    QString filePath() const { return m_path; }

    bool contains(const QString &key) const;
    QStringList keys() const;
    // The value in its natural Qt form (bool, qint64, double, QString, QDateTime,
    // QByteArray, QVariantList, QVariantMap); invalid when absent.
    QVariant value(const QString &key) const;

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;      // any number
    std::optional<qint64> integerValue(const QString &key) const;     // a whole number
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QVariantList> arrayValue(const QString &key) const;
    std::optional<QStringList> stringListValue(const QString &key) const; // every element a text
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    // Stores a value; an invalid QVariant removes the key. Returns false when the
    // value's kind cannot be stored (it is then not stored).
    bool setValue(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool v) { setValue(key, v); }
    void setDouble(const QString &key, double v) { setValue(key, v); }
    void setInteger(const QString &key, qint64 v) { setValue(key, v); }
    void setString(const QString &key, const QString &v) { setValue(key, v); }
    void setDate(const QString &key, const QDateTime &v) { setValue(key, v); }
    void setData(const QString &key, const QByteArray &v) { setValue(key, v); }
    void remove(const QString &key);
    // Removes every key of the domain and its file; false when the file is still there.
    bool removeDomain();
    // Writes what is not yet written now; true on success.
    bool synchronize();
    // Under the file's lock: takes in what other copies wrote, runs `change` (which reads
    // and sets values of this domain) and writes at once.
    void update(const std::function<void()> &change);

Q_SIGNALS:
    // The user-defaults change notification: one key changed, or (empty key) many.
    void changed(const QString &key);

private:
    void load();
    void scheduleWriteLocked();
    bool writeLocked(bool fileLockHeld = false);
    // Takes in the file's values for every key this copy has not changed since its last
    // write; true when that changed a value.
    bool mergeFromFileLocked();
    static std::optional<QJsonValue> encode(const QVariant &value);
    static QVariant decode(const QJsonValue &value);

    QString m_path;
    // A standard read-write lock: the thread checker sees its hand-overs, which it cannot
    // for Qt's own (its work is done inside Qt's library).
    mutable std::shared_mutex m_lock;
    QJsonObject m_values;
    bool m_dirty = false;
    // The keys set or removed since the last write.
    QSet<QString> m_changedKeys;
    bool m_writeScheduled = false;
};
