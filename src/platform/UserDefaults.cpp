/*
 * Holds named values in memory as one JSON object and keeps a file in step with it. A stored value
 * is turned into JSON, put in the object and its key noted as changed; a write then lays the noted
 * keys over the file's content and replaces the file. Readers share m_lock, writers hold it alone,
 * and methods ending in Locked expect the caller to hold it already. Signals go out once m_lock is
 * free, because a slot that reads the domain takes the same lock.
 */
#include "platform/UserDefaults.h"

#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/VariantKinds.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QPointer>
#include <QTimeZone>

#include <cmath>
#include <mutex>

#include <sys/stat.h>

namespace {

// JSON has no kind for dates or bytes, so each is stored as an object whose one member is a tag,
// such as {"$date": "2024-05-01T12:00:00.000Z"}.
const QString dateTag = QStringLiteral("$date");
const QString dataTag = QStringLiteral("$data");

QMutex standardMutex;
UserDefaults *standardInstance = nullptr;

// The object must have exactly one member and its value must be text, so a dictionary that merely
// has such a key among others stays a dictionary.
bool isTagged(const QJsonValue &v, const QString &tag)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    return o.size() == 1 && o.contains(tag) && o.value(tag).isString();
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_path(filePath)
{
    load();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The writes of one turn of the event loop are gathered and made on the
        // application's thread, whichever thread first asked for the domain.
        if (!parent && thread() != app->thread())
            moveToThread(app->thread());
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { synchronize(); });
    }
}

UserDefaults::~UserDefaults() { synchronize(); }

QString UserDefaults::standardFilePath()
{
    return Folders::configHome() + QStringLiteral("/Brinmoor/defaults.json");
}

UserDefaults &UserDefaults::standard()
{
    QMutexLocker lock(&standardMutex);
    if (!standardInstance)
        standardInstance = new UserDefaults(standardFilePath());
    return *standardInstance;
}

void UserDefaults::resetStandard()
{
    UserDefaults *instance = nullptr;
    {
        QMutexLocker lock(&standardMutex);
        instance = standardInstance;
    }
    if (!instance)
        return;
    // Read anew in place, so that whoever follows the domain's changes keeps following.
    {
        std::unique_lock lock(instance->m_lock);
        // Pending changes belong to the old path and must reach it before m_path changes.
        if (instance->m_dirty)
            instance->writeLocked();
        instance->m_path = standardFilePath();
        // load() leaves m_values as it is when there is no file, so old values would remain
        // without this.
        instance->m_values = QJsonObject();
        instance->load();
    }
    Q_EMIT instance->changed(QString());
}

// Takes no lock: it runs in the constructor, before another thread can know the object, or under
// the m_lock that resetStandard holds. A file that is absent, not regular or unreadable is left in
// place and m_values stays as it was.
void UserDefaults::load()
{
    const PrivateFile::ReadResult file = PrivateFile::read(m_path, maximumFileBytes);
    if (file.status == PrivateFile::ReadStatus::missing || file.status == PrivateFile::ReadStatus::notRegular
        || file.status == PrivateFile::ReadStatus::failed)
        return;
    if (file.ok()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.data, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            m_values = doc.object();
            return;
        }
    }
    // A damaged file, or one far larger than this program ever writes: keep it for
    // inspection and start with an empty domain.
    const QString bad = m_path + QStringLiteral(".bad");
    // QFile::rename does not overwrite, so the copy kept earlier must go first; only the latest
    // damaged file is kept.
    QFile::remove(bad);
    QFile::rename(m_path, bad);
}

// Works through lists and maps by calling itself. One element of a kind that cannot be stored, an
// invalid QVariant included, makes the whole value fail, so nothing is stored in part.
std::optional<QJsonValue> UserDefaults::encode(const QVariant &value)
{
    if (isWholeNumberKind(value)) {
        const bool isUnsigned = value.metaType().id() == QMetaType::ULong || value.metaType().id() == QMetaType::ULongLong;
        return QJsonValue(isUnsigned ? qint64(value.toULongLong()) : value.toLongLong());
    }
    if (isRealNumberKind(value))
        return QJsonValue(value.toDouble());
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        // The instant is kept to the millisecond but not the zone: 14:00:00.250 at +02:00 is
        // written as 12:00:00.250Z and reads back as UTC.
        return QJsonObject{{dateTag, dt.toUTC().toString(Qt::ISODateWithMs)}};
    }
    case QMetaType::QByteArray:
        return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList()) {
            const auto encoded = encode(element);
            if (!encoded)
                return std::nullopt;
            array.append(*encoded);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const auto encoded = encode(it.value());
            if (!encoded)
                return std::nullopt;
            object.insert(it.key(), *encoded);
        }
        return object;
    }
    default:
        return std::nullopt;
    }
}

// Undoes encode. The tags are tested first, since a tagged value is also an object and would
// otherwise come out as a map.
QVariant UserDefaults::decode(const QJsonValue &v)
{
    if (isTagged(v, dateTag)) {
        QDateTime dt = QDateTime::fromString(v.toObject().value(dateTag).toString(), Qt::ISODateWithMs);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    if (isTagged(v, dataTag))
        return QByteArray::fromBase64(v.toObject().value(dataTag).toString().toLatin1());
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        // Qt reports Double for every JSON number; the variant's type tells whether it holds an
        // integer, and then the qint64 is returned unrounded.
        const QVariant raw = v.toVariant();
        if (raw.metaType().id() == QMetaType::LongLong)
            return raw;
        return v.toDouble();
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &element : v.toArray())
            list.append(decode(element));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            map.insert(it.key(), decode(it.value()));
        return map;
    }
    default:
        return {};
    }
}

bool UserDefaults::contains(const QString &key) const
{
    std::shared_lock lock(m_lock);
    return m_values.contains(key);
}

QStringList UserDefaults::keys() const
{
    std::shared_lock lock(m_lock);
    return m_values.keys();
}

QVariant UserDefaults::value(const QString &key) const
{
    std::shared_lock lock(m_lock);
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? QVariant() : decode(*it);
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    std::shared_lock lock(m_lock);
    const QJsonValue v = m_values.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    std::shared_lock lock(m_lock);
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    std::shared_lock lock(m_lock);
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Up to 2^53, about 9.007e15, a double holds every whole number exactly, so the bound keeps
    // the test for a fraction reliable: 3.0 passes, 2.5 and 1e16 give nothing.
    if (d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return v.toInteger();
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    std::shared_lock lock(m_lock);
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Goes through value() because the tag must be decoded. value() takes m_lock itself, so this must
// not hold it.
std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    return v.toDateTime();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QStringList> UserDefaults::stringListValue(const QString &key) const
{
    const auto list = arrayValue(key);
    if (!list)
        return std::nullopt;
    QStringList texts;
    texts.reserve(list->size());
    for (const QVariant &element : *list) {
        if (element.metaType().id() != QMetaType::QString)
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    // Encoding comes before the lock, so a refused value leaves the stored one untouched and
    // readers wait only for the insertion.
    const auto encoded = encode(value);
    if (!encoded)
        return false;
    {
        std::unique_lock lock(m_lock);
        m_values.insert(key, *encoded);
        m_changedKeys.insert(key);
        scheduleWriteLocked();
    }
    Q_EMIT changed(key);
    return true;
}

void UserDefaults::remove(const QString &key)
{
    {
        std::unique_lock lock(m_lock);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        // Noting the removed key makes the next merge take it out of the file's content as well;
        // otherwise the file would bring it back.
        m_changedKeys.insert(key);
        scheduleWriteLocked();
    }
    Q_EMIT changed(key);
}

bool UserDefaults::removeDomain()
{
    bool gone = false;
    {
        std::unique_lock lock(m_lock);
        m_values = QJsonObject();
        // With no change pending, a write already queued finds nothing to do and does not create
        // the file again.
        m_dirty = false;
        m_changedKeys.clear();
        gone = QFile::remove(m_path) || !QFileInfo(m_path).exists();
        // Its lock goes with it, so that the emptied folder can go too.
        QFile::remove(FileLock::lockPathFor(m_path));
    }
    Q_EMIT changed(QString());
    return gone;
}

bool UserDefaults::synchronize()
{
    std::unique_lock lock(m_lock);
    if (!m_dirty && (m_values.isEmpty() || QFile::exists(m_path)))
        return true;
    return writeLocked();
}

void UserDefaults::scheduleWriteLocked()
{
    m_dirty = true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || thread() != app->thread()) {
        // No event loop to gather the writes in: write at once.
        writeLocked();
        return;
    }
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs after the caller has released m_lock, so it takes the lock itself; synchronize
            // or update may have written meanwhile, which m_dirty shows.
            std::unique_lock lock(m_lock);
            m_writeScheduled = false;
            if (m_dirty)
                writeLocked();
        },
        Qt::QueuedConnection);
}

// Starts from the file's content and lays this copy's changed keys over it. With {a:1, b:2} here,
// b changed, and {a:5, b:0, c:3} in the file, the result is {a:5, b:2, c:3} and true. An unchanged
// key that the file lacks disappears here too. A file that is missing or cannot be parsed changes
// nothing, so the values in memory stay whole.
bool UserDefaults::mergeFromFileLocked()
{
    const PrivateFile::ReadResult file = PrivateFile::read(m_path, maximumFileBytes);
    if (!file.ok())
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    QJsonObject merged = doc.object();
    for (const QString &key : std::as_const(m_changedKeys)) {
        const auto mine = m_values.constFind(key);
        if (mine == m_values.constEnd())
            merged.remove(key);
        else
            merged.insert(key, *mine);
    }
    if (merged == m_values)
        return false;
    m_values = merged;
    return true;
}

void UserDefaults::update(const std::function<void()> &change)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    // The lock's file lies in this folder, so the folder must exist before the lock is taken.
    Folders::makePrivateFolder(folder, 0700);
    const FileLock fileLock(m_path);
    bool othersChanged = false;
    {
        std::unique_lock lock(m_lock);
        othersChanged = mergeFromFileLocked();
    }
    // m_lock is free here because change() may call setValue and value, which take it; the file's
    // lock stays held. If the file says 10 and change() adds 5, 15 is written with no other copy's
    // write in between.
    change();
    {
        std::unique_lock lock(m_lock);
        writeLocked(true);
    }
    if (othersChanged)
        Q_EMIT changed(QString());
}

bool UserDefaults::writeLocked(bool fileLockHeld)
{
    m_dirty = false;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!Folders::makePrivateFolder(folder, 0700))
        return false;
    // Lives until the function returns, so the lock covers both the merge and the replacement of
    // the file.
    std::optional<FileLock> fileLock;
    if (!fileLockHeld)
        fileLock.emplace(m_path);
    // What another copy wrote since stays, but for the keys this copy changed.
    if (mergeFromFileLocked()) {
        // m_lock is held here, so the signal is queued rather than sent at once.
        QPointer<UserDefaults> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                Q_EMIT self->changed(QString());
        }, Qt::QueuedConnection);
    }
    m_changedKeys.clear();
    return PrivateFile::replace(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented), 0600);
}
