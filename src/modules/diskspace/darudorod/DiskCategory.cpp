/*
 * Sorts disk entries into file categories and gives each category its raw text, title and colour.
 * One table holds a row per category, and the instance methods index it by the enum value. A
 * file's path is cut down to its lower-cased extension, which is looked up in a hash built once
 * from the extension lists; folders skip that lookup and take a shade from a hash of their name.
 * The tables are constant or built on first use and not changed afterwards.
 */
#include "modules/diskspace/darudorod/DiskCategory.h"

#include "settings/Localization.h"

#include <QHash>

namespace {

struct Row
{
    DiskCategory::Value value;
    const char *raw;
    const char *titleKey;
    float r, g, b;
};

// Indexed directly by the enum value, so the rows must stay in the enum's declaration order with
// none left out; a swapped row would give a category another one's text and colour.
constexpr Row rows[] = {
    {DiskCategory::video, "video", "filetype.video", 1.0f, 0.36f, 0.48f},
    {DiskCategory::audio, "audio", "filetype.audio", 0.66f, 0.55f, 0.98f},
    {DiskCategory::images, "images", "filetype.images", 0.2f, 0.83f, 0.6f},
    {DiskCategory::archives, "archives", "filetype.archives", 0.98f, 0.57f, 0.24f},
    {DiskCategory::documents, "documents", "filetype.documents", 0.38f, 0.65f, 0.98f},
    {DiskCategory::code, "code", "filetype.code", 0.13f, 0.83f, 0.93f},
    {DiskCategory::apps, "apps", "space.type.apps", 0.51f, 0.55f, 0.97f},
    {DiskCategory::folders, "folders", "space.type.folders", 0.58f, 0.65f, 0.75f},
    {DiskCategory::other, "other", "filetype.other", 0.42f, 0.48f, 0.56f},
};

// The extension lists, asked in this order; the first that holds it wins.
const QList<std::pair<DiskCategory::Value, QStringList>> &extensionLists()
{
    static const QList<std::pair<DiskCategory::Value, QStringList>> lists = {
        {DiskCategory::video, {"mp4", "mov", "mkv", "avi", "m4v", "webm"}},
        {DiskCategory::audio, {"mp3", "m4a", "aac", "flac", "wav", "aif", "aiff"}},
        {DiskCategory::images, {"jpg", "jpeg", "png", "heic", "heif", "gif", "bmp", "tiff", "webp", "raw", "psd"}},
        {DiskCategory::archives, {"zip", "rar", "7z", "tar", "gz", "bz2", "xz", "dmg", "pkg", "iso"}},
        {DiskCategory::documents,
         {"pdf", "doc", "docx", "txt", "rtf", "pages", "xls", "xlsx", "ppt", "pptx", "csv", "md"}},
        {DiskCategory::code,
         {"swift", "js", "ts", "py", "rb", "go", "rs", "c", "cpp", "h", "java", "json", "yml", "yaml", "sh"}},
        {DiskCategory::apps, {"app", "framework", "bundle", "dylib"}},
    };
    return lists;
}

// The extension lists turned round for lookup by extension. An extension already present is not
// overwritten, which is what keeps the first list the winner.
const QHash<QString, DiskCategory::Value> &extensionTable()
{
    static const QHash<QString, DiskCategory::Value> table = [] {
        QHash<QString, DiskCategory::Value> t;
        for (const auto &[value, extensions] : extensionLists())
            for (const QString &ext : extensions)
                if (!t.contains(ext))
                    t.insert(ext, value);
        return t;
    }();
    return table;
}

} // namespace

const QList<DiskCategory> &DiskCategory::allCases()
{
    static const QList<DiskCategory> cases = [] {
        QList<DiskCategory> list;
        for (const Row &row : rows)
            list.append(row.value);
        return list;
    }();
    return cases;
}

std::optional<DiskCategory> DiskCategory::fromRawValue(const QString &raw)
{
    for (const Row &row : rows)
        if (raw == QLatin1String(row.raw))
            return DiskCategory(row.value);
    return std::nullopt;
}

// The folder part is cut off first, so a dot in a folder's name is not taken for an extension:
// "/a.b/file" gives none, while "/x/Backup.TAR.GZ" gives "gz".
QString DiskCategory::pathExtension(const QString &nameOrPath)
{
    const qsizetype slash = nameOrPath.lastIndexOf(QLatin1Char('/'));
    const QStringView name = QStringView(nameOrPath).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toString().toLower();
}

DiskCategory DiskCategory::categoryOfFile(const QString &nameOrPath)
{
    return DiskCategory(extensionTable().value(pathExtension(nameOrPath), other));
}

DiskCategory DiskCategory::category(const DiskEntry &entry)
{
    // Tested before the extension, so a directory named "Foo.app" counts as a folder, not as an
    // app.
    if (entry.isDirectory)
        return folders;
    const QString path = entry.url.isLocalFile() ? entry.url.toLocalFile() : entry.url.path();
    // The name stands in when the URL yields no path.
    return categoryOfFile(path.isEmpty() ? entry.name : path);
}

QString DiskCategory::rawValue() const { return QString::fromLatin1(rows[m_value].raw); }

QColor DiskCategory::color() const
{
    const Row &row = rows[m_value];
    return QColor::fromRgbF(row.r, row.g, row.b);
}

QString DiskCategory::title() const { return localized(QString::fromLatin1(rows[m_value].titleKey)); }

const std::array<QColor, 5> &DiskCategory::folderShades()
{
    static const std::array<QColor, 5> shades = {
        QColor::fromRgbF(0.58f, 0.65f, 0.75f), QColor::fromRgbF(0.50f, 0.59f, 0.71f),
        QColor::fromRgbF(0.66f, 0.72f, 0.80f), QColor::fromRgbF(0.44f, 0.54f, 0.66f),
        QColor::fromRgbF(0.61f, 0.68f, 0.77f),
    };
    return shades;
}

quint64 DiskCategory::stableHash(const QString &text)
{
    quint64 h = 5381;
    const QByteArray bytes = text.toUtf8();
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended where
    // char is signed, so the result is the same on every platform. "a" gives 5381 * 33 + 97 =
    // 177670.
    for (const char c : bytes)
        h = h * 33 + quint64(static_cast<unsigned char>(c));
    return h;
}

// The remainder of an unsigned value is 0 to 4, so it always fits the five shades; "a" gives
// 177670 % 5 = 0, the first shade. The divisor must follow the size of that array.
int DiskCategory::folderShadeIndex(const QString &name) { return int(stableHash(name) % 5); }

QColor DiskCategory::color(const DiskEntry &entry)
{
    if (entry.isDirectory)
        return folderShades()[size_t(folderShadeIndex(entry.name))];
    return category(entry).color();
}
