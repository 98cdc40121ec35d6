/*
 * Turns autostart folders, systemctl output, unit files and two process snapshots into list rows,
 * and carries maintenance tasks through to an administrator command. Login and background rows
 * pass through BTMBItem records: a reader fills the records, then a separate function filters,
 * words and sorts them. Launch agents and busy processes build their rows directly. A task id is
 * looked up in taskRow(); its AdminTask then goes to adminResult() for a run or to hasCommand()
 * for the availability check. The only changeable state is the pair of hooks behind hooksMutex(),
 * copied out under the lock and called after its release.
 */
#include "modules/optimization/OptimizationScanner.h"

#include "engine/DesktopEntryFormat.h"
#include "monitor/MonitorReaders.h"
#include "platform/CommandRunner.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/SystemSources.h"
#include "settings/Localization.h"
#include "settings/NumberText.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OptimizationScanner {

namespace {

// Desktop entries and unit files are small; anything larger is not read.
constexpr qint64 maximumEntryBytes = 64 * 1024;
// The time limit of every systemctl and systemd-analyze call.
constexpr double commandTimeout = 8.0;
// A busy process uses at least this share of one processor (as shown, one decimal).
constexpr double heavyCpuPercent = 3.0;

// Guards both hooks below. As function-local statics, the mutex and the hooks come into being on
// first use, so no start-up order between source files matters.
QMutex &hooksMutex()
{
    static QMutex m;
    return m;
}
// Returns a reference to the shared function, so hold hooksMutex() while reading or replacing it.
// Empty means defaultPause().
Pause &pauseHook()
{
    static Pause p;
    return p;
}
// Falls under the same lock rule as pauseHook(). Empty means that adminCommand() decides.
AdminCommandSource &adminSourceHook()
{
    static AdminCommandSource s;
    return s;
}

struct FolderEntry
{
    QString name;
    // Stays false for a link, even one that leads to a folder.
    bool isFolder = false;
};

// The entries of a folder, "." and ".." left out, in name order. A name that does not
// come back to the same bytes through the file-name encoding is left out. Links are
// listed as links, never followed.
QList<FolderEntry> listFolder(const QString &folder)
{
    QList<FolderEntry> entries;
    // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
    // out of the child processes this program starts. A missing folder simply gives an empty list.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return entries;
    // On success the stream owns the descriptor and closedir() closes both; only on failure does
    // the descriptor have to be closed by hand.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return entries;
    }
    while (const dirent *e = ::readdir(dir)) {
        const char *raw = e->d_name;
        // Compares the bytes one by one so that just "." and ".." are skipped: a hidden name such
        // as ".foo" or "..foo" stays in the list.
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const std::optional<QString> name = FileSystem::decodeExactly(raw, std::strlen(raw));
        if (!name)
            continue;
        bool isFolder = e->d_type == DT_DIR;
        // Some file systems do not fill in d_type, so the type has to be asked for. The lookup is
        // relative to the open folder and does not follow links; if it fails, the entry counts as
        // no folder.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.append({*name, isFolder});
    }
    ::closedir(dir);
    // readdir() gives no order of its own. This sort goes by character code, not by language, so
    // the result is the same under every locale.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return entries;
}

// The stem of a file name with the given extension ("foo.service" → "foo"); none when
// the name has another extension or nothing before it.
std::optional<QString> stemWithExtension(const QString &name, QLatin1String extension)
{
    // The size test comes first and keeps the index below from going negative. For "foo.service",
    // 11 characters with an extension of 7, the dot is looked for at index 3 and the stem is the
    // first 3 characters. ".service" has 8 characters, not more than 7 + 1, and is turned away.
    if (name.size() <= extension.size() + 1 || !name.endsWith(extension)
        || name.at(name.size() - extension.size() - 1) != QLatin1Char('.'))
        return std::nullopt;
    return name.left(name.size() - extension.size() - 1);
}

// Strips only spaces and tabs, unlike QString::trimmed(), which would also take line ends and
// other white space. Text that is all blanks gives an empty string.
QString trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start).toString();
}

// Orders rows the way the program's chosen language does, ignoring case. The stable sort leaves
// rows whose names compare equal in the order of their records.
void sortByName(QList<OptimizationItem> &items)
{
    QCollator collator(localizationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const OptimizationItem &a, const OptimizationItem &b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

// One pending record of the dump while its lines are read.
struct PendingRecord
{
    // Each field is optional so that closeRecord() can tell a line that never came from one with
    // an empty value.
    std::optional<QString> name;
    std::optional<QString> developer;
    std::optional<QString> type;
    std::optional<QString> disposition;
    std::optional<QString> path;
};

// Turns the collected lines into a record and clears them for the next one. A record needs a name
// other than "(null)" and a type; without them it is dropped, but the fields are still cleared so
// that nothing leaks into the record that follows.
void closeRecord(PendingRecord &pending, QList<BTMBItem> &records)
{
    if (pending.name && *pending.name != QLatin1String("(null)") && pending.type) {
        BTMBItem item;
        item.name = *pending.name;
        item.type = *pending.type;
        if (pending.developer && !pending.developer->isEmpty() && *pending.developer != QLatin1String("(null)"))
            item.developer = pending.developer;
        item.path = pending.path;
        if (pending.disposition) {
            const QString &d = *pending.disposition;
            // Only the words between the first "[" and the next "]" count, and they count by
            // position: "[enabled, disallowed, visible]" gives enabled true and allowed false.
            // Without a complete pair of brackets both stay false.
            const qsizetype open = d.indexOf(QLatin1Char('['));
            const qsizetype close = open < 0 ? -1 : d.indexOf(QLatin1Char(']'), open + 1);
            if (close > open) {
                QStringList words;
                for (const QString &piece : d.mid(open + 1, close - open - 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    words.append(trimSpacesAndTabs(piece));
                item.enabled = !words.isEmpty() && words.first() == QLatin1String("enabled");
                item.allowed = words.size() > 1 && words.at(1) == QLatin1String("allowed");
            }
        }
        records.append(item);
    }
    // Must run on the dropped path too, hence its place outside the condition.
    pending = PendingRecord();
}

// A missing key arrives as an empty string, for which both this and isFalse() answer no. That lets
// the caller treat an absent key as neither.
bool isTrue(const QString &value)
{
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Not the opposite of isTrue(): an empty or unknown word is neither true nor false.
bool isFalse(const QString &value)
{
    return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// Splits a desktop entry's list value: "GNOME;KDE;" gives two names, and the closing semicolon
// adds no empty third one.
QStringList desktopList(const QString &value)
{
    QStringList list;
    for (const QString &piece : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            list.append(name);
    }
    return list;
}

// Follows the two forms of TryExec. A value with a slash must be an absolute path to an executable
// file, so "bin/foo" is refused; a bare name is searched for in PATH.
bool programExists(const QString &program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return QDir::isAbsolutePath(program) && info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool pathExistsNoFollow(const QString &path)
{
    // lstat() looks at the link itself, so a unit that is a link with a missing target still
    // counts as present.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Asks systemd for its user unit folders, in the order it prints them, which parseUnitFileList()
// uses as the order of precedence. A failed call gives no folders, and the records then simply
// have no path.
QStringList unitSearchFolders()
{
    const CommandResult r = runShell({QStringLiteral("systemd-analyze"), QStringLiteral("--user"),
                                      QStringLiteral("unit-paths")},
                                     commandTimeout);
    QStringList folders;
    if (r.status != 0 || !r.output)
        return folders;
    for (const QString &line : r.output->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString folder = line.trimmed();
        // Keeps only absolute paths already in their simplest form: "/a/../b" or "/a/" would be
        // dropped. A repeated folder keeps its first place.
        if (QDir::isAbsolutePath(folder) && QDir::cleanPath(folder) == folder && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// Returns the measured time, not the nominal second, because a sleep can last longer. Dividing the
// processor time by a flat 1.0 after a wait of 1.2 seconds would overstate each share by a fifth.
double defaultPause()
{
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(1000);
    return double(timer.nsecsElapsed()) / 1e9;
}

// One decimal, the same precision at which heavyProcesses() applies its limit, so the shown figure
// and the choice agree.
QString percentText(double value)
{
    return decimalText(value, 1);
}

// Keeps the key beside the translated text, which is fixed in the language of this moment.
TaskOutcome keyedOutcome(const QString &key, bool succeeded)
{
    return {localized(key), succeeded, key};
}

// Runs the command behind a task and words the result. The two keys are used only once a command
// has really ended; the ways of not starting one share the "unavailable" text.
TaskOutcome adminResult(AdminTask task, const char *okKey, const char *failKey)
{
    // Copied under the lock and called after it. The command may wait long for a password, and
    // holding the mutex that long would block every other user of the hooks.
    AdminCommandSource source;
    {
        QMutexLocker lock(&hooksMutex());
        source = adminSourceHook();
    }
    int status = -1;
    // An installed source replaces the allow-list altogether: when it has no command for the task,
    // the normal one is not tried instead.
    if (source) {
        const std::optional<AdminCommand> command = source(task);
        if (!command)
            return keyedOutcome(QStringLiteral("maint.result.unavailable"), false);
        status = PrivilegedRunner::shared().run(command->program, command->arguments);
    } else {
        // The allow-list: a task whose program is not installed here is never asked for.
        if (!adminCommand(task))
            return keyedOutcome(QStringLiteral("maint.result.unavailable"), false);
        status = runAdminShell(task);
    }
    if (status == -1) // no pkexec, or the program vanished meanwhile
        return keyedOutcome(QStringLiteral("maint.result.unavailable"), false);
    // Status 0 is the one success. Any other status left here, a refused prompt among them, takes
    // the failure text.
    return keyedOutcome(QString::fromLatin1(status == 0 ? okKey : failKey), status == 0);
}

} // namespace

// Guards names that come from a folder or from command output. A leading "-" would be read by
// systemctl as an option, a "/" would make the name a path, and a blank would break the column
// split in parseUnitFileList().
bool isServiceUnitName(const QString &name)
{
    return stemWithExtension(name, QLatin1String("service")).has_value() && !name.contains(QLatin1Char('/'))
           && !name.startsWith(QLatin1Char('-'))
           && std::none_of(name.begin(), name.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20; });
}

// --- Launch agents: the user's own units ---------------------------------------------

QString launchAgentFolder()
{
    return Folders::configHome() + QStringLiteral("/systemd/user");
}

// Looks only for units with the same stem. A timer that names another service in its own settings
// is not found, since no unit file is opened here.
QStringList triggerUnits(const QString &folder, const QString &serviceName)
{
    QStringList found;
    const std::optional<QString> stem = stemWithExtension(serviceName, QLatin1String("service"));
    if (!stem || !isServiceUnitName(serviceName))
        return found;
    // The fixed order of the extensions is also the order of the result, and so of the names shown
    // in the detail text of launchAgents().
    for (const char *extension : {".timer", ".path", ".socket"}) {
        const QString name = *stem + QLatin1String(extension);
        struct stat st {};
        // lstat() reports on a link itself, so a link counts even when its target is gone.
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            found.append(name);
    }
    return found;
}

QString autostartFolder()
{
    return Folders::configHome() + QStringLiteral("/autostart");
}

QStringList systemAutostartFolders()
{
    QStringList systemFolders;
    // An unset variable reads as an empty string, which splits into no pieces and leads to the
    // fallback below.
    for (const QString &folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder)) // relative entries are invalid and ignored
            systemFolders.append(QDir::cleanPath(folder));
    }
    // Tested after the filter, so a variable that holds only relative entries falls back to the
    // default too.
    if (systemFolders.isEmpty())
        systemFolders.append(QStringLiteral("/etc/xdg"));
    QStringList folders;
    for (const QString &folder : systemFolders)
        folders.append(folder + QStringLiteral("/autostart"));
    // Cleaning the paths first makes this work: "/etc/xdg/" and "/etc/xdg" end as one folder, at
    // its first place.
    folders.removeDuplicates();
    return folders;
}

// Edits the entry line by line and leaves other lines as they are. For example "[Desktop Entry]",
// "Name=A", "Hidden=false" becomes "[Desktop Entry]", "Hidden=true", "Name=A". The result always
// ends in a line feed, whether or not the input did.
QByteArray hiddenCopy(const QByteArray &entry)
{
    QList<QByteArray> out;
    bool inEntry = false;
    bool placed = false;
    const QList<QByteArray> lines = entry.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the split's empty piece after the last line feed
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            // Any other group header ends the entry group, so a Hidden= line in an action's group
            // is kept as it stands.
            inEntry = trimmed == "[Desktop Entry]";
            out.append(line);
            // If the group header appears twice, only the first gets the new line.
            if (inEntry && !placed) {
                out.append("Hidden=true");
                placed = true;
            }
            continue;
        }
        const qsizetype eq = trimmed.indexOf('=');
        // The key is trimmed before comparing, so "Hidden = false" is caught as well. A comment
        // such as "#Hidden=true" has a different key and stays.
        if (inEntry && eq > 0 && trimmed.left(eq).trimmed() == "Hidden")
            continue; // the copy's own Hidden= stands for it
        out.append(line);
    }
    // Without the group there was nowhere to put the line. Returning the input would hide nothing,
    // so a minimal entry takes its place.
    if (!placed)
        return QByteArrayLiteral("[Desktop Entry]\nType=Application\nHidden=true\n");
    return out.join('\n') + '\n';
}

// Goes through the path from the left: "/opt/Foo.app/lib/Bar.app/run" gives "Foo". A piece that is
// just ".app" has no name in front and is passed over.
std::optional<QString> bundleNameOfProgram(const QString &programPath)
{
    for (const QString &piece : programPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece.size() > 4 && piece.endsWith(QLatin1String(".app")))
            return piece.left(piece.size() - 4);
    }
    return std::nullopt;
}

std::optional<QString> appName(const QString &agentPath)
{
    // A read that fails or goes over the size cap is not an error here: launchAgents() then shows
    // its general text.
    const PrivateFile::ReadResult file = PrivateFile::read(agentPath, maximumEntryBytes);
    if (!file.ok())
        return std::nullopt;
    const std::optional<QString> program = DesktopEntryFormat::unitProgram(file.data);
    if (!program)
        return std::nullopt;
    return bundleNameOfProgram(*program);
}

// Lists files by name alone, without asking systemd, so a unit appears whether or not it is
// enabled or loaded. The order is that of listFolder(), not the language order of the other lists.
QList<OptimizationItem> launchAgents()
{
    const QString folder = launchAgentFolder();
    QList<OptimizationItem> items;
    for (const FolderEntry &entry : listFolder(folder)) {
        const std::optional<QString> stem = stemWithExtension(entry.name, QLatin1String("service"));
        if (!stem || entry.isFolder)
            continue;
        const QString path = folder + QLatin1Char('/') + entry.name;
        OptimizationItem item;
        item.name = *stem;
        const std::optional<QString> app = appName(path);
        item.detail = app ? localized(QStringLiteral("opt.item.from"), {*app})
                          : localized(QStringLiteral("opt.item.agent"));
        // A timer, path or socket unit of the same name starts it: the two go together.
        const QStringList triggers = triggerUnits(folder, entry.name);
        // Wraps the detail chosen above instead of replacing it, so the origin of the unit stays
        // visible next to its triggers.
        if (!triggers.isEmpty())
            item.detail = localized(QStringLiteral("opt.item.startedBy"),
                                    {item.detail, triggers.join(QStringLiteral(", "))});
        item.path = path;
        items.append(item);
    }
    return items;
}

// --- Records: the dump, autostart entries and user units -----------------------------

const QSet<QString> &backgroundItemTypes()
{
    // These are the words parseBackgroundTaskDump() leaves once it has cut the bracketed number.
    // "app" is missing on purpose: such records belong to loginItemsFrom().
    static const QSet<QString> types{
        QStringLiteral("developer"),    QStringLiteral("daemon"),           QStringLiteral("legacy daemon"),
        QStringLiteral("legacy agent"), QStringLiteral("agent"),            QStringLiteral("background tasks"),
        QStringLiteral("login item"),
    };
    return types;
}

// Reads the dump as a small state machine: a section header switches reading on or off for the
// wanted user, and a "Name:" line closes the previous record and opens the next. The remaining
// lines fill in fields of the open record, so they have to follow their name.
QList<BTMBItem> parseBackgroundTaskDump(const QString &dump, const QString &uid)
{
    QList<BTMBItem> records;
    PendingRecord pending;
    bool inSection = false;
    for (const QString &line : dump.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Records for UID "))) {
            const QStringList pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const qsizetype at = pieces.indexOf(QLatin1String("UID"));
            if (at >= 0 && at + 1 < pieces.size())
                inSection = pieces.at(at + 1) == uid;
            // The last record of a section has no "Name:" line after it, so the header closes it.
            // Otherwise its fields would run on into the next section.
            closeRecord(pending, records);
            continue;
        }
        if (!inSection)
            continue;
        const QString trimmed = trimSpacesAndTabs(line);
        auto valueAfter = [&](QLatin1String prefix) { return trimSpacesAndTabs(QStringView(trimmed).mid(prefix.size())); };
        // Lines are matched from their start, so "Developer Name:" cannot be taken for "Name:" and
        // open a new record.
        if (trimmed.startsWith(QLatin1String("Name:"))) {
            closeRecord(pending, records);
            pending.name = valueAfter(QLatin1String("Name:"));
        } else if (trimmed.startsWith(QLatin1String("Developer Name:"))) {
            pending.developer = valueAfter(QLatin1String("Developer Name:"));
        } else if (trimmed.startsWith(QLatin1String("Type:"))) {
            const QString value = valueAfter(QLatin1String("Type:"));
            // Drops a number in brackets after the type: "legacy agent (0x10008)" becomes "legacy
            // agent", the form backgroundItemTypes() holds.
            const qsizetype cut = value.indexOf(QLatin1String(" ("));
            pending.type = cut < 0 ? value : value.left(cut);
        } else if (trimmed.startsWith(QLatin1String("Disposition:"))) {
            pending.disposition = valueAfter(QLatin1String("Disposition:"));
        } else if (trimmed.startsWith(QLatin1String("URL:"))) {
            const QString value = valueAfter(QLatin1String("URL:"));
            if (value != QLatin1String("(null)") && value.startsWith(QLatin1Char('/')))
                pending.path = value;
        } else if (trimmed.startsWith(QLatin1String("Executable Path:"))) {
            const QString value = valueAfter(QLatin1String("Executable Path:"));
            // The URL wins when it came first. One of two leading slashes is removed, so
            // "//usr/bin/x" becomes "/usr/bin/x".
            if (!pending.path && value.startsWith(QLatin1Char('/')))
                pending.path = value.startsWith(QLatin1String("//")) ? value.mid(1) : value;
        }
    }
    // The end of the text closes the last open record, as no further line will.
    closeRecord(pending, records);
    return records;
}

// Applies the tests one after another, and the first refusal decides. An entry with none of these
// keys is enabled.
bool autostartEnabled(const QHash<QString, QString> &keys, const QStringList &currentDesktops)
{
    if (isTrue(keys.value(QStringLiteral("Hidden"))))
        return false;
    if (isFalse(keys.value(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return false;
    const QStringList onlyShowIn = desktopList(keys.value(QStringLiteral("OnlyShowIn")));
    // With an empty desktop list, none_of() is true, so an entry limited to certain desktops is
    // then off. For "ubuntu:GNOME" and OnlyShowIn "GNOME;Unity;" one match is enough to go on.
    if (!onlyShowIn.isEmpty()
        && std::none_of(currentDesktops.begin(), currentDesktops.end(),
                        [&](const QString &d) { return onlyShowIn.contains(d); }))
        return false;
    const QStringList notShowIn = desktopList(keys.value(QStringLiteral("NotShowIn")));
    // Here one match is enough to refuse, and an empty desktop list refuses nothing.
    if (std::any_of(currentDesktops.begin(), currentDesktops.end(),
                    [&](const QString &d) { return notShowIn.contains(d); }))
        return false;
    // An entry whose program has been removed often stays behind; TryExec keeps it from being
    // listed as enabled.
    const QString tryExec = keys.value(QStringLiteral("TryExec")).trimmed();
    if (!tryExec.isEmpty() && !programExists(tryExec))
        return false;
    return true;
}

// Returns disabled entries too, marked as such; loginItemsFrom() does the filtering. Whether an
// entry is hidden must be settled over all folders first, so a disabled one cannot be dropped
// while reading.
QList<BTMBItem> autostartRecords()
{
    // The user's folder must come first. That is how a copy made by hiddenCopy() there overrides
    // the system entry of the same file name.
    const QStringList folders = QStringList{autostartFolder()} + systemAutostartFolders();

    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QSet<QString> seen;
    QList<BTMBItem> records;
    for (const QString &folder : folders) {
        for (const FolderEntry &entry : listFolder(folder)) {
            const std::optional<QString> stem = stemWithExtension(entry.name, QLatin1String("desktop"));
            if (!stem || entry.isFolder || seen.contains(entry.name))
                continue;
            // Marked before the file is read, so even a disabled or unreadable entry hides its
            // namesakes in later folders.
            seen.insert(entry.name); // the earlier folder's entry hides its namesakes
            BTMBItem record;
            record.type = QStringLiteral("app");
            record.path = folder + QLatin1Char('/') + entry.name;
            record.name = *stem;
            // An entry that cannot be read here (a link, a file over the cap) is still
            // one the session may start: it is listed under its file name.
            record.enabled = true;
            const PrivateFile::ReadResult file = PrivateFile::read(*record.path, maximumEntryBytes);
            if (file.ok()) {
                const QHash<QString, QString> keys = DesktopEntryFormat::parseGroupUnescaped(file.data);
                // The name in the program's language ("Name[de]"), else the plain one.
                QString name = DesktopEntryFormat::localizedValue(file.data, QStringLiteral("Name"),
                                                                  DesktopEntryFormat::programLocale()).trimmed();
                if (name.isEmpty())
                    name = keys.value(QStringLiteral("Name")).trimmed();
                if (!name.isEmpty())
                    record.name = name;
                record.enabled = autostartEnabled(keys, desktops);
            }
            // Autostart has a single switch, so both flags carry the same answer.
            record.allowed = record.enabled;
            records.append(record);
        }
    }
    return records;
}

// Reads the first two columns of each line, the unit and its state; later columns, such as the
// preset, are ignored. Lines that are too short or start with no valid service name are skipped.
QList<BTMBItem> parseUnitFileList(const QString &output, const QStringList &unitFolders)
{
    QList<BTMBItem> records;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // simplified() folds the padding between the columns into single spaces, so the split
        // gives clean pieces.
        const QStringList pieces = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (pieces.size() < 2 || !isServiceUnitName(pieces.at(0)))
            continue;
        const QString &unit = pieces.at(0);
        const QString &state = pieces.at(1);
        bool allowed = false;
        if (state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime")
            || state == QLatin1String("linked") || state == QLatin1String("linked-runtime"))
            allowed = true;
        else if (state == QLatin1String("disabled") || state == QLatin1String("masked")
                 || state == QLatin1String("masked-runtime"))
            allowed = false;
        else
            continue; // static, indirect, generated, transient, alias and the like start on no choice of the user
        BTMBItem record;
        // Eight is the length of ".service": "backup.service" becomes "backup".
        // isServiceUnitName() above guarantees the ending and at least one character before it.
        record.name = unit.left(unit.size() - 8);
        record.type = QStringLiteral("agent");
        record.enabled = allowed;
        record.allowed = allowed;
        for (const QString &folder : unitFolders) {
            const QString candidate = folder + QLatin1Char('/') + unit;
            // Stops at the first folder that has the file, so a user's own unit wins over a system
            // one if its folder is listed earlier. Without a hit the record stays, with no path.
            if (pathExistsNoFollow(candidate)) {
                record.path = candidate;
                break;
            }
        }
        records.append(record);
    }
    return records;
}

// Makes up to two child calls in a row, each with its own time limit, so a stalled systemd can
// hold the caller for about twice commandTimeout. The folders are asked for only if the list
// itself arrived.
QList<BTMBItem> userServiceRecords()
{
    const CommandResult list = runShell({QStringLiteral("systemctl"), QStringLiteral("--user"),
                                         QStringLiteral("list-unit-files"), QStringLiteral("--type=service"),
                                         QStringLiteral("--no-legend"), QStringLiteral("--no-pager")},
                                        commandTimeout);
    if (list.status != 0 || !list.output || list.output->isEmpty())
        return {};
    return parseUnitFileList(*list.output, unitSearchFolders());
}

// --- The lists -----------------------------------------------------------------------

QList<OptimizationItem> loginItemsFrom(const QList<BTMBItem> &records)
{
    QList<OptimizationItem> items;
    for (const BTMBItem &r : records) {
        // Tests `enabled`, while the background list below shows `allowed`. The disabled records
        // end here.
        if (r.type != QLatin1String("app") || !r.enabled)
            continue;
        OptimizationItem item;
        item.name = r.name;
        item.detail = r.path ? *r.path : localized(QStringLiteral("opt.item.openAtLogin"));
        item.path = r.path;
        item.enabled = true;
        items.append(item);
    }
    sortByName(items);
    return items;
}

// Unlike the login list it keeps records that are switched off and shows their state in the row.
QList<OptimizationItem> backgroundItemsFrom(const QList<BTMBItem> &records)
{
    QList<OptimizationItem> items;
    for (const BTMBItem &r : records) {
        if (!backgroundItemTypes().contains(r.type))
            continue;
        OptimizationItem item;
        item.name = r.name;
        item.path = r.path;
        item.enabled = r.allowed;
        // The detail is the most precise thing known: the path, else the developer, else a general
        // text. A developer equal to the name would only repeat it and is passed over.
        if (r.path)
            item.detail = *r.path;
        else if (r.developer && *r.developer != QLatin1String("(null)") && *r.developer != r.name)
            item.detail = localized(QStringLiteral("opt.item.allowBackgroundDev"), {*r.developer});
        else
            item.detail = localized(QStringLiteral("opt.item.allowBackground"));
        items.append(item);
    }
    sortByName(items);
    return items;
}

QList<OptimizationItem> loginItems()
{
    return loginItemsFrom(autostartRecords());
}

QList<OptimizationItem> backgroundItems()
{
    return backgroundItemsFrom(userServiceRecords());
}

// --- Busy processes ------------------------------------------------------------------

void setPause(Pause pause)
{
    // The lock covers the assignment only. A pause already copied by heavyProcesses() runs on
    // unchanged.
    QMutexLocker lock(&hooksMutex());
    pauseHook() = std::move(pause);
}

// Processor use is a rate, so it takes two snapshots and the time between them. The call therefore
// lasts at least as long as the pause.
QList<OptimizationItem> heavyProcesses()
{
    Pause pause;
    {
        QMutexLocker lock(&hooksMutex());
        // Works on a copy, so the mutex is free during the wait and setPause() does not block.
        pause = pauseHook();
    }
    SystemSources &sources = SystemSources::shared();
    // The order of the next three lines matters: the measured seconds must cover just the gap
    // between the two snapshots, or the shares come out wrong.
    const QList<ProcessTimes> before = sources.processes();
    const double seconds = pause ? pause() : defaultPause();
    const QList<ProcessTimes> after = sources.processes();
    // An unknown total is handed on as 0.
    const qint64 memoryTotal = sources.memory().total.value_or(0);
    const QList<TopProcess> rows =
        MonitorReaders::topProcesses(before, after, seconds, sources.clockTicksPerSecond(), memoryTotal, -1);
    QList<OptimizationItem> items;
    for (const TopProcess &row : rows) {
        // Decided on the figure as shown: 2.96 % reads "3.0" and counts.
        if (std::round(row.cpuPercent * 10.0) < heavyCpuPercent * 10.0)
            break; // busiest first: the rest are quieter still
        OptimizationItem item;
        item.name = row.name;
        item.detail = localized(QStringLiteral("opt.item.heavyUse"),
                                {percentText(row.cpuPercent), percentText(row.memPercent)});
        items.append(item);
    }
    return items;
}

// --- Maintenance tasks ---------------------------------------------------------------

void setAdminCommandSource(AdminCommandSource source)
{
    QMutexLocker lock(&hooksMutex());
    adminSourceHook() = std::move(source);
}

// Drops the success flag and the key; use runTask() where they are needed.
QString run(const MaintenanceTask &task)
{
    return runTask(task).text;
}

namespace {

// How each task is done here: the allow-listed command behind it, or none when the
// system has no counterpart (then `reason` says why), and its result texts.
struct TaskRow
{
    QLatin1String id;
    // Decides which of the other fields are set: with a value, `ok` and `fail` are keys and
    // `reason` is null; without one it is the other way round. runTask() and unavailableReason()
    // test this field before they touch the texts.
    std::optional<AdminTask> admin;
    const char *ok;
    const char *fail;
    const char *reason; // why there is no counterpart; only without `admin`
};

// Null for an id that is not in the table. The rows are static, so the pointer stays valid. A new
// task needs a row here with the same id as in MaintenanceTask::all().
const TaskRow *taskRow(const QString &id)
{
    static const TaskRow rows[] = {
        {QLatin1String("flushDNS"), AdminTask::flushDnsCache, "maint.result.dnsOK", "maint.result.dnsFail", nullptr},
        // Local snapshots and a mail indexer do not exist here.
        {QLatin1String("purgeable"), std::nullopt, nullptr, nullptr, "maint.unavailable.purgeable"},
        {QLatin1String("spotlight"), AdminTask::reindexSearch, "maint.result.spotlightOK",
         "maint.result.spotlightFail", nullptr},
        {QLatin1String("permissions"), AdminTask::resetHomePermissions, "maint.result.permissionsOK",
         "maint.result.permissionsFail", nullptr},
        {QLatin1String("mail"), std::nullopt, nullptr, nullptr, "maint.unavailable.mail"},
        {QLatin1String("freeRAM"), AdminTask::freeMemory, "maint.result.ramOK", "maint.result.ramFail", nullptr},
        {QLatin1String("launchServices"), AdminTask::rebuildAppDatabase, "maint.result.launchServicesOK",
         "maint.result.launchServicesFail", nullptr},
        {QLatin1String("maintenanceScripts"), AdminTask::runMaintenanceScripts, "maint.result.scriptsOK",
         "maint.result.scriptsFail", nullptr},
    };
    for (const TaskRow &row : rows) {
        if (id == row.id)
            return &row;
    }
    return nullptr;
}

// The program a task needs, as the user would install it.
QString programName(AdminTask task)
{
    // Without a default branch a compiler can warn when a new AdminTask has no name here. The
    // names serve only the message of unavailableReason(); they do not choose what is run.
    switch (task) {
    case AdminTask::flushDnsCache:
        return QStringLiteral("resolvectl");
    case AdminTask::freeMemory:
        return QStringLiteral("sysctl");
    case AdminTask::reindexSearch:
        return QStringLiteral("updatedb");
    case AdminTask::rebuildAppDatabase:
        return QStringLiteral("update-desktop-database");
    case AdminTask::runMaintenanceScripts:
        return QStringLiteral("anacron");
    case AdminTask::resetHomePermissions:
        return QStringLiteral("find");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Whether the allow-list (or the tests' source) has a command for the task here.
bool hasCommand(AdminTask task)
{
    AdminCommandSource source;
    {
        QMutexLocker lock(&hooksMutex());
        source = adminSourceHook();
    }
    return source ? source(task).has_value() : adminCommand(task).has_value();
}

} // namespace

// Checks in two steps before anything starts: an id without a row is unknown, a row without a
// command is unavailable. Only then may the keys of the row be used, which are null in a row
// without a command.
TaskOutcome runTask(const MaintenanceTask &task)
{
    const TaskRow *row = taskRow(task.id);
    if (!row)
        return keyedOutcome(QStringLiteral("maint.result.unknown"), false);
    if (!row->admin)
        return keyedOutcome(QStringLiteral("maint.result.unavailable"), false);
    return adminResult(*row->admin, row->ok, row->fail);
}

// Goes from the general to the particular: unknown task, no counterpart, no command, no way to ask
// for the password. The first obstacle is the one reported, so a missing program is named before a
// missing pkexec.
std::optional<QString> unavailableReason(const MaintenanceTask &task)
{
    const TaskRow *row = taskRow(task.id);
    if (!row)
        return localized(QStringLiteral("maint.result.unknown"));
    if (!row->admin)
        return localized(QString::fromLatin1(row->reason));
    if (!hasCommand(*row->admin)) {
        // The home repair is also refused for an account it cannot be done for (root,
        // a home that is no plain folder): its tools are there for any other account.
        const bool toolsThere = *row->admin == AdminTask::resetHomePermissions
                                && homePermissionsCommand(1000, 1000, QStringLiteral("/home/probe"), {}).has_value();
        return toolsThere ? localized(QStringLiteral("maint.unavailable.account"))
                          : localized(QStringLiteral("maint.unavailable.program"), {programName(*row->admin)});
    }
    if (!PrivilegedRunner::shared().available())
        return localized(QStringLiteral("maint.unavailable.pkexec"));
    return std::nullopt;
}

// A task that is absent from the result can run, so an empty map means that nothing stands in the
// way.
QHash<QString, QString> unavailableTasks()
{
    QHash<QString, QString> reasons;
    for (const MaintenanceTask &task : MaintenanceTask::all()) {
        // Each task is checked afresh, so a program installed since the last call is noticed.
        if (const std::optional<QString> reason = unavailableReason(task))
            reasons.insert(task.id, *reason);
    }
    return reasons;
}

} // namespace OptimizationScanner
