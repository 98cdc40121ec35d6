/*
 * Works out when an application was last used from three files that desktops keep. read() parses
 * each file and merges the dates into two maps, one by lower-case desktop ID and one by program
 * file name. DesktopAppUsageSource holds the result as a shared read-only snapshot: reload()
 * builds a new one and swaps it in under the mutex, while lastUsedDate() copies the pointer under
 * the mutex and searches without holding it.
 */
#include "platform/AppUsageSource.h"

#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/UntrustedDatabase.h"

#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <sys/stat.h>

BRINMOOR_DEFAULT_SERVICE(AppUsageSource, DesktopAppUsageSource)

namespace UsageRecords {

namespace {

const QString bookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
// The most agents the database may name; one more and it gives nothing.
constexpr int maximumDatabaseRows = 100000;

// A date of seconds since 1970 as a record states it: nothing for one before 1970 or
// after the year 9999.
std::optional<QDateTime> secondsDate(qint64 seconds)
{
    // Zero is refused with the negatives, so a record holding 0 does not count as a use on 1
    // January 1970.
    if (seconds <= 0 || seconds > 253402300799LL)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Makes the order of the records irrelevant, because an older date never replaces a newer one. An
// empty key or an invalid date is dropped, so neither can reach a map.
void keepNewest(QHash<QString, QDateTime> &map, const QString &key, const QDateTime &date)
{
    if (key.isEmpty() || !date.isValid())
        return;
    auto it = map.find(key);
    if (it == map.end())
        map.insert(key, date);
    else if (*it < date)
        *it = date;
}

// The first word of a command line, quotes (single or double) taken away. The recent
// files list quotes the whole line once more, as one shell word ("'editor %u'").
QString firstWord(const QString &command)
{
    QString line = command.trimmed();
    // The outer pair goes only when both ends have it, and the shell's '\'' spelling inside
    // becomes a plain quote. 'editor %u' turns into editor %u, of which the loop below keeps
    // editor.
    if (line.size() >= 2 && line.startsWith(QLatin1Char('\'')) && line.endsWith(QLatin1Char('\'')))
        line = line.mid(1, line.size() - 2).replace(QStringLiteral("'\\''"), QStringLiteral("'"));
    QString word;
    QChar quote;
    for (QChar c : line) {
        // Inside quotes a space belongs to the word and only the same kind of quote closes it, so
        // "/opt/My App/run" %f gives /opt/My App/run.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c.isSpace()) {
            // The line can begin with a space again once its outer quotes are gone, so spaces
            // before the word are skipped and the first one after it ends the loop.
            if (!word.isEmpty())
                break;
            continue;
        }
        word += c;
    }
    return word;
}

QString withoutDesktopSuffix(const QString &id)
{
    return id.endsWith(QLatin1String(".desktop")) ? id.chopped(8) : id;
}

} // namespace

QString programName(const QString &program)
{
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole text.
    const QString name = program.mid(program.lastIndexOf(QLatin1Char('/')) + 1);
    static const QStringList launchers{QStringLiteral("env"),     QStringLiteral("sh"),   QStringLiteral("bash"),
                                       QStringLiteral("dash"),    QStringLiteral("flatpak"), QStringLiteral("snap"),
                                       QStringLiteral("xdg-open"), QStringLiteral("gio"),  QStringLiteral("kioclient"),
                                       QStringLiteral("kioclient5"), QStringLiteral("python3"), QStringLiteral("python")};
    // keepNewest() and lookup() skip an empty key, so a use of python3 is not credited to every
    // application started through it.
    if (launchers.contains(name))
        return {};
    return name;
}

std::optional<QHash<QString, QDateTime>> parseShellState(const QByteArray &xml)
{
    QHash<QString, QDateTime> out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("application"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString id = withoutDesktopSuffix(attributes.value(QLatin1String("id")).toString().trimmed());
        bool ok = false;
        const qint64 seconds = attributes.value(QLatin1String("last-seen")).toString().trimmed().toLongLong(&ok);
        // A missing or non-numeric last-seen costs only this element, while malformed XML costs
        // the whole result below.
        if (!ok)
            continue;
        if (const auto date = secondsDate(seconds))
            keepNewest(out, id, *date);
    }
    // The loop also ends on a parse error, so this check is what tells a complete file from a
    // damaged one. Dates gathered before the damage are thrown away.
    if (reader.hasError())
        return std::nullopt;
    return out;
}

std::optional<QHash<QString, QDateTime>> readActivityDatabase(const QString &path)
{
    // Read as it lies, without a lock, so the desktop never waits for us; only the real
    // table, within the limits of a file another program writes.
    UntrustedDatabase::Limits limits;
    limits.maximumFileBytes = maximumDatabaseBytes;
    limits.maximumRows = maximumDatabaseRows;
    const UntrustedDatabase::Result read = UntrustedDatabase::select(
        path, {QStringLiteral("ResourceScoreCache")},
        "SELECT initiatingAgent, MAX(lastUpdate) FROM ResourceScoreCache GROUP BY initiatingAgent;", limits);
    // A read that stopped part way (damaged, too many agents, too long) gives nothing
    // rather than a part.
    if (!read.ok())
        return std::nullopt;
    QHash<QString, QDateTime> out;
    for (const QVariantList &row : read.rows) {
        // SQLite lets a column hold a different type in each row, so both types are checked here.
        // A row with a NULL agent or a date stored as text is skipped.
        if (row.at(0).typeId() != QMetaType::QString || row.at(1).typeId() != QMetaType::LongLong)
            continue;
        if (const auto date = secondsDate(row.at(1).toLongLong()))
            keepNewest(out, row.at(0).toString().trimmed(), *date);
    }
    return out;
}

std::optional<QList<RecentApplication>> parseRecentlyUsed(const QByteArray &xml)
{
    QList<RecentApplication> out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // The namespace is compared as well as the local name, so an application element of some
        // other vocabulary is passed over.
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("application")
            || reader.namespaceUri() != bookmarkNamespace)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        RecentApplication app;
        app.name = attributes.value(QLatin1String("name")).toString().trimmed();
        app.program = firstWord(attributes.value(QLatin1String("exec")).toString());
        app.modified = QDateTime::fromString(attributes.value(QLatin1String("modified")).toString().trimmed(), Qt::ISODateWithMs);
        // An entry needs a date and at least one of the two names to be matched by; read() later
        // ignores whichever name is empty.
        if (app.modified.isValid() && (!app.name.isEmpty() || !app.program.isEmpty()))
            out.append(app);
    }
    if (reader.hasError())
        return std::nullopt;
    return out;
}

Records read(const QString &dataHome)
{
    Records records;
    // With an empty folder the paths below would start at the root of the file system. Past this
    // point each source stands alone, and one that cannot be read or parsed leaves the others in
    // use.
    if (dataHome.isEmpty())
        return records;
    const auto shell = PrivateFile::read(dataHome + QStringLiteral("/gnome-shell/application_state"), maximumShellStateBytes);
    if (shell.ok()) {
        if (const auto seen = parseShellState(shell.data)) {
            // lookup() lowers its key too, so both sides must agree. IDs that differ only in case
            // merge here, and the newest date stays.
            for (auto it = seen->cbegin(); it != seen->cend(); ++it)
                keepNewest(records.byDesktopID, it.key().toLower(), it.value());
        }
    }
    if (const auto agents = readActivityDatabase(dataHome + QStringLiteral("/kactivitymanagerd/resources/database"))) {
        // An agent is an application's desktop ID or its program's name.
        for (auto it = agents->cbegin(); it != agents->cend(); ++it) {
            // The text does not say which of the two it is, so the date goes under both keys.
            // "org.kde.okular.desktop" becomes org.kde.okular in the first map and stays whole in
            // the second.
            keepNewest(records.byDesktopID, withoutDesktopSuffix(it.key()).toLower(), it.value());
            keepNewest(records.byProgram, programName(it.key()), it.value());
        }
    }
    const auto recent = PrivateFile::read(dataHome + QStringLiteral("/recently-used.xbel"), maximumRecentBytes);
    if (recent.ok()) {
        if (const auto apps = parseRecentlyUsed(recent.data)) {
            for (const RecentApplication &app : *apps) {
                keepNewest(records.byProgram, programName(app.program), app.modified);
                keepNewest(records.byDesktopID, app.name.toLower(), app.modified);
            }
        }
    }
    return records;
}

std::optional<QDateTime> lookup(const Records &records, const AppUsageKey &app)
{
    std::optional<QDateTime> newest;
    auto consider = [&newest](const QHash<QString, QDateTime> &map, const QString &key) {
        if (key.isEmpty())
            return;
        const auto it = map.constFind(key);
        if (it != map.cend() && (!newest || *newest < *it))
            newest = *it;
    };
    consider(records.byDesktopID, app.desktopID.toLower());
    // Program names keep their case, unlike desktop IDs. The same reduction runs on both sides, so
    // /usr/bin/firefox meets a record of firefox, and a launcher gives an empty key that leaves
    // the desktop ID to decide.
    consider(records.byProgram, programName(app.program));
    return newest;
}

} // namespace UsageRecords

void DesktopAppUsageSource::reload()
{
    // The files are read before the mutex is taken, so lookups that already have a snapshot go on
    // using it instead of waiting for the disk.
    auto records = std::make_shared<const UsageRecords::Records>(UsageRecords::read(Folders::appSupport()));
    QMutexLocker lock(&m_mutex);
    m_records = std::move(records);
}

std::optional<QDateTime> DesktopAppUsageSource::lastUsedDate(const AppUsageKey &app)
{
    // The path plays no part in matching, so an application known by nothing else has no date.
    if (app.desktopID.isEmpty() && app.program.isEmpty())
        return std::nullopt;
    std::shared_ptr<const UsageRecords::Records> records;
    {
        QMutexLocker lock(&m_mutex);
        // The copied pointer keeps this snapshot alive even if reload() replaces the member during
        // the search.
        records = m_records;
    }
    // reload() stores a snapshot even when no file could be read. The pointer is therefore set
    // afterwards, and later lookups find empty maps instead of reading the files again.
    if (!records) {
        // Asked before any inventory read them: read them now, once.
        reload();
        QMutexLocker lock(&m_mutex);
        records = m_records;
    }
    return UsageRecords::lookup(*records, app);
}
