#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// The plain records that the cleanup engine and the cleanup modules exchange.
// All of them are values: copying one copies its fields, none refers to a store.
// Sizes are signed 64-bit byte counts; texts are looked up when asked for, so they
// follow the current language.

// The eleven junk categories, in the order every scan and every display walks them.
class ScanCategory
{
    Q_GADGET
public:
    enum Value {
        userCache,
        browserCache,
        logs,
        trash,
        dmgInstallers,
        appState,
        xcodeCaches,
        iosBackups,
        toolCaches,
        cloudCache,
        aiData,
    };
    Q_ENUM(Value)

    constexpr ScanCategory(Value v = userCache) : m_value(v) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // Every case in table order.
    static const QList<ScanCategory> &allCases();
    // Exact, case-sensitive match of a raw value; nothing for any other text.
    static std::optional<ScanCategory> fromRawValue(const QString &raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The name of the category's symbol image.
    QString icon() const;
    // "category.<raw>.name" / "category.<raw>.description" in the current language.
    QString name() const;
    QString description() const;
    // Only the two categories whose items are never safe to delete carry a warning.
    std::optional<QString> warning() const;
    bool hasWarning() const { return m_value == iosBackups || m_value == aiData; }

private:
    Value m_value;
};

inline size_t qHash(ScanCategory c, size_t seed = 0) { return qHash(c.rawValue(), seed); }

// One found junk item.
struct ScanItem
{
    QString id;          // the item's path
    QString path;        // absolute path of the file or folder
    ScanCategory category;
    QString name;        // last path component
    qint64 sizeBytes = 0; // allocated bytes (of a folder: what lies below it)
    bool isDirectory = false;
    bool isSafeToDelete = false;
    std::optional<QDateTime> lastModified;
};

// A category with its items, for display.
struct CategoryGroup
{
    ScanCategory category;
    QList<ScanItem> items;
    QString id() const { return category.rawValue(); }
};

// A file found by a size or age search.
struct FoundFile
{
    QUuid id;
    QString path;
    QString name;
    qint64 sizeBytes = 0; // logical size, not allocated size
    std::optional<QDateTime> modified;
    // What the file holds on disk (blocks × 512; -1 when not read) and which file it is:
    // two rows of one file (hard links) free its blocks once, and only both together.
    qint64 allocatedBytes = -1;
    quint64 device = 0;
    quint64 inode = 0;
    quint64 names = 1;
};

// One file or folder inside a measured folder.
struct DiskEntry
{
    // The path of url; for a path that has no exact text form (a name that is not valid
    // text), FileSystem::pathKey of its bytes, and url shows it with replacement characters.
    QString id;
    QUrl url;
    QString name;
    bool isDirectory = false;
    qint64 sizeBytes = 0;

    friend bool operator==(const DiskEntry &, const DiskEntry &) = default;
};
size_t qHash(const DiskEntry &e, size_t seed = 0);

// The file-type filter of the size and duplicate searches.
class FileTypeFilter
{
    Q_GADGET
public:
    enum Value { all, images, video, audio, documents, archives, code, other };
    Q_ENUM(Value)

    constexpr FileTypeFilter(Value v = all) : m_value(v) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static const QList<FileTypeFilter> &allCases();
    static std::optional<FileTypeFilter> fromRawValue(const QString &raw);
    // The lower-case extension sets of the six concrete filters, built once.
    static const QHash<Value, QSet<QString>> &extensionSets();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    // Whether a file path passes the filter (its extension, case ignored).
    bool matches(const QString &path) const;

private:
    Value m_value;
};

inline size_t qHash(FileTypeFilter f, size_t seed = 0) { return qHash(f.rawValue(), seed); }

// An installed application bundle.
struct InstalledApp
{
    QString id; // the bundle's path
    QString path;
    QString name;
    std::optional<QString> bundleID;
    std::optional<QString> version;
    qint64 sizeBytes = 0;
    std::optional<QDateTime> installDate;
    std::optional<QDateTime> lastUsedDate;
    bool isFromAppStore = false;

    friend bool operator==(const InstalledApp &, const InstalledApp &) = default;
};
size_t qHash(const InstalledApp &a, size_t seed = 0);

// A file or folder that an application left behind (or that no installed application owns).
struct LeftoverItem
{
    QString id; // the path
    QString path;
    QString name;
    qint64 sizeBytes = 0;
    bool isAI = false;
    std::optional<QDateTime> created;
    std::optional<QDateTime> lastUsed;
    std::optional<QString> parentName;
    bool parentInstalled = false;

    friend bool operator==(const LeftoverItem &, const LeftoverItem &) = default;
};
size_t qHash(const LeftoverItem &l, size_t seed = 0);

// A mounted volume's capacities: VolumeInfo, in engine/VolumeInfo.h.

Q_DECLARE_METATYPE(ScanItem)
Q_DECLARE_METATYPE(FoundFile)
Q_DECLARE_METATYPE(DiskEntry)
