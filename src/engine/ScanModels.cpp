/*
 * Supplies the fixed tables behind scan categories and file type filters, and the hashes for the
 * scan's record types. The enum value picks a table row, and that row gives the raw name, the icon
 * or the localization key; fromRawValue() searches the same rows the other way. Filters decide by
 * file extension alone, without opening the file. Hash functions chain the seed from field to
 * field.
 */
#include "engine/ScanModels.h"

#include "settings/Localization.h"

#include <QHashFunctions>

namespace {

struct CategoryRow
{
    ScanCategory::Value value;
    const char *raw;
    const char *icon;
};

// Rows are indexed by the enum's numeric value, so their order must match the enum's declaration.
// A row out of place would give one category another's name and icon. The raw text also forms the
// localization keys, so renaming it changes those lookups.
constexpr CategoryRow categoryRows[] = {
    {ScanCategory::userCache, "userCache", "shippingbox"},
    {ScanCategory::browserCache, "browserCache", "globe"},
    {ScanCategory::logs, "logs", "doc.text"},
    {ScanCategory::trash, "trash", "trash"},
    {ScanCategory::dmgInstallers, "dmgInstallers", "opticaldisc"},
    {ScanCategory::appState, "appState", "rectangle.stack"},
    {ScanCategory::xcodeCaches, "xcodeCaches", "hammer.fill"},
    {ScanCategory::iosBackups, "iosBackups", "iphone"},
    {ScanCategory::toolCaches, "toolCaches", "terminal"},
    {ScanCategory::cloudCache, "cloudCache", "cloud"},
    {ScanCategory::aiData, "aiData", "brain"},
};

struct FilterRow
{
    FileTypeFilter::Value value;
    const char *raw;
    const char *titleKey;
};

// Indexed by enum value like categoryRows. Here the raw text is separate from the title key, so a
// title can be translated without touching the raw value.
constexpr FilterRow filterRows[] = {
    {FileTypeFilter::all, "All types", "filetype.all"},
    {FileTypeFilter::images, "Images", "filetype.images"},
    {FileTypeFilter::video, "Videos", "filetype.video"},
    {FileTypeFilter::audio, "Audio", "filetype.audio"},
    {FileTypeFilter::documents, "Documents", "filetype.documents"},
    {FileTypeFilter::archives, "Archives", "filetype.archives"},
    {FileTypeFilter::code, "Code", "filetype.code"},
    {FileTypeFilter::other, "Other", "filetype.other"},
};

// The text after the last dot of the last path component, lower-cased; empty when none.
QString lowerExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "/a.b/file" has no extension. "x.tar.gz"
    // gives "gz", ".profile" gives "profile", and a trailing dot gives an empty text.
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1).toLower();
}

template <class T>
size_t hashOptional(const std::optional<T> &v, size_t seed)
{
    // Hashing the presence flag first keeps an absent value apart from a present one that is zero
    // or empty.
    seed = qHashMulti(seed, v.has_value());
    if (v)
        seed = qHashMulti(seed, *v);
    return seed;
}

} // namespace

// ---- ScanCategory -------------------------------------------------------------------

const QList<ScanCategory> &ScanCategory::allCases()
{
    // Built once, on the first call, in table order; later calls return the same list.
    static const QList<ScanCategory> cases = [] {
        QList<ScanCategory> list;
        for (const auto &row : categoryRows)
            list.append(row.value);
        return list;
    }();
    return cases;
}

// The match is exact and case-sensitive: "logs" is found, "Logs" gives nullopt.
std::optional<ScanCategory> ScanCategory::fromRawValue(const QString &raw)
{
    for (const auto &row : categoryRows) {
        if (raw == QLatin1String(row.raw))
            return ScanCategory(row.value);
    }
    return std::nullopt;
}

QString ScanCategory::rawValue() const { return QString::fromLatin1(categoryRows[m_value].raw); }

QString ScanCategory::icon() const { return QString::fromLatin1(categoryRows[m_value].icon); }

QString ScanCategory::name() const
{
    // For the logs category this looks up "category.logs.name"; description() and warning() differ
    // only in the last part.
    return localized(QStringLiteral("category.") + rawValue() + QStringLiteral(".name"));
}

QString ScanCategory::description() const
{
    return localized(QStringLiteral("category.") + rawValue() + QStringLiteral(".description"));
}

std::optional<QString> ScanCategory::warning() const
{
    // Returns before any lookup, so a category without a warning never asks for a key.
    if (!hasWarning())
        return std::nullopt;
    return localized(QStringLiteral("category.") + rawValue() + QStringLiteral(".warning"));
}

// ---- FileTypeFilter -----------------------------------------------------------------

const QList<FileTypeFilter> &FileTypeFilter::allCases()
{
    static const QList<FileTypeFilter> cases = [] {
        QList<FileTypeFilter> list;
        for (const auto &row : filterRows)
            list.append(row.value);
        return list;
    }();
    return cases;
}

std::optional<FileTypeFilter> FileTypeFilter::fromRawValue(const QString &raw)
{
    for (const auto &row : filterRows) {
        if (raw == QLatin1String(row.raw))
            return FileTypeFilter(row.value);
    }
    return std::nullopt;
}

// Entries must be lower-case and without a dot, because matches() compares them with
// lowerExtension()'s result. The values all and other have no set here; matches() handles them
// itself. Adding an extension to any set also takes it out of other.
const QHash<FileTypeFilter::Value, QSet<QString>> &FileTypeFilter::extensionSets()
{
    static const QHash<Value, QSet<QString>> sets = {
        {images, {"jpg", "jpeg", "png", "heic", "heif", "gif", "bmp", "tiff", "webp", "raw", "psd", "svg"}},
        {video, {"mp4", "mov", "mkv", "avi", "m4v", "webm"}},
        {audio, {"mp3", "m4a", "aac", "flac", "wav", "aif", "aiff"}},
        {documents, {"pdf", "doc", "docx", "txt", "rtf", "pages", "xls", "xlsx", "ppt", "pptx", "csv", "md"}},
        {archives, {"zip", "rar", "7z", "tar", "gz", "bz2", "xz", "dmg", "pkg", "iso"}},
        {code, {"swift", "js", "ts", "py", "rb", "go", "rs", "c", "cpp", "h", "java", "json", "yml", "yaml", "sh"}},
    };
    return sets;
}

QString FileTypeFilter::rawValue() const { return QString::fromLatin1(filterRows[m_value].raw); }

QString FileTypeFilter::title() const { return localized(QString::fromLatin1(filterRows[m_value].titleKey)); }

bool FileTypeFilter::matches(const QString &path) const
{
    switch (m_value) {
    case all:
        return true;
    case other: {
        const QString ext = lowerExtension(path);
        // A file without an extension, such as "Makefile", counts as other.
        if (ext.isEmpty())
            return true;
        // other is whatever no set claims, so every set has to be searched before the answer is
        // true.
        for (const auto &set : extensionSets()) {
            if (set.contains(ext))
                return false;
        }
        return true;
    }
    default: {
        const QString ext = lowerExtension(path);
        // "photo.JPG" is lower-cased to "jpg" and matches images. A value without a set would get
        // an empty one and match nothing.
        return !ext.isEmpty() && extensionSets().value(m_value).contains(ext);
    }
    }
}

// ---- hashing ------------------------------------------------------------------------

size_t qHash(const DiskEntry &e, size_t seed)
{
    // Equal entries must hash equally, so a field that the type's equality ignores must not be
    // added here.
    return qHashMulti(seed, e.id, e.url, e.name, e.isDirectory, e.sizeBytes);
}

size_t qHash(const InstalledApp &a, size_t seed)
{
    seed = qHashMulti(seed, a.id, a.path, a.name);
    // Optional fields go through hashOptional, each result seeding the next, so a missing bundleID
    // or version still leaves its mark on the hash.
    seed = hashOptional(a.bundleID, seed);
    seed = hashOptional(a.version, seed);
    seed = qHashMulti(seed, a.sizeBytes);
    seed = hashOptional(a.installDate, seed);
    seed = hashOptional(a.lastUsedDate, seed);
    return qHashMulti(seed, a.isFromAppStore);
}

size_t qHash(const LeftoverItem &l, size_t seed)
{
    seed = qHashMulti(seed, l.id, l.path, l.name, l.sizeBytes, l.isAI);
    // The two dates are hashed in sequence, so their order counts: the same date in created or in
    // lastUsed feeds the hash differently.
    seed = hashOptional(l.created, seed);
    seed = hashOptional(l.lastUsed, seed);
    seed = hashOptional(l.parentName, seed);
    return qHashMulti(seed, l.parentInstalled);
}
