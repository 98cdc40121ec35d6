/*
 * Judges startup items by where their programs lie and, for launch items, also by their code
 * signature. launchItemReason() handles a property list on its own. For the others,
 * startupPrograms() turns an entry, or a unit with its drop-ins, into pairs of file and program,
 * commandProgram() reduces each command to a path, and judgeStartupProgram() answers with a
 * reason, a request to ask the packages, or neither. startupItemReasons() takes one item through
 * these steps by way of StartupChecks. Signature answers live in the cache the caller passes in.
 */
#include "modules/protection/StartupItemJudge.h"

#include "engine/DesktopEntryFormat.h"
#include "engine/PropertyList.h"
#include "modules/protection/MalwareContent.h"
#include "modules/protection/MalwarePlaces.h"
#include "modules/protection/StartupChecks.h"
#include "modules/protection/UnitDropIns.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace StartupItemJudge {

using MalwareContent::readSmallFile;
using MalwarePlaces::installationFolders;
using MalwarePlaces::isRegularFile;
using MalwarePlaces::isUnder;
using MalwarePlaces::onThisSystem;
using UnitDropIns::dropInFiles;
using UnitDropIns::isDropInFolderName;
using UnitDropIns::isRegularFileItself;
using UnitDropIns::unitScopeFolders;

std::optional<QString> stringValue(const QVariant &value)
{
    // The type is compared because a QVariant holding a number would convert to text: a Program of
    // 5 must not become the path "5".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Launch agents and daemons ----------------------------------------------------------

std::optional<QString> launchItemReason(const QString &plistPath, MalwareScanner::SignedCache &signedCache)
{
    const std::optional<QVariantMap> dict = PropertyList::readDictionary(plistPath, maximumPropertyListBytes);
    // An empty result means only that no reason was found: a list that cannot be read and one that
    // names no program end the same way.
    if (!dict)
        return std::nullopt;
    if (dict->contains(QStringLiteral("AssociatedBundleIdentifiers")))
        return std::nullopt;
    const QString label = stringValue(dict->value(QStringLiteral("Label"))).value_or(QString());
    if (label.startsWith(QLatin1String("com.apple.")))
        return std::nullopt;

    std::optional<QString> program;
    // launchd runs Program when it is given and otherwise the first of ProgramArguments, so
    // Program wins here too. An empty text counts as not given.
    const auto direct = stringValue(dict->value(QStringLiteral("Program")));
    if (direct && !direct->isEmpty()) {
        program = direct;
    } else if (const QVariant args = dict->value(QStringLiteral("ProgramArguments"));
               args.typeId() == QMetaType::QVariantList && !args.toList().isEmpty()) {
        QStringList list;
        for (const QVariant &item : args.toList()) {
            const auto s = stringValue(item);
            if (!s)
                return std::nullopt;
            list.append(*s);
        }
        program = list.first();
    }
    if (!program)
        return std::nullopt;

    // Folder names are compared in lower case, so "/Users/x/Downloads/a" meets "/downloads/". The
    // path as written is kept for isSigned(), which has to open the real file.
    const QString lower = program->toLower();
    // An app's main binary is excused from the downloads and cache tests, but not from the
    // temporary one. Other files in a bundle are not excused:
    // /Users/x/Downloads/A.app/Contents/Resources/run is reported as a download, while the same
    // bundle in /Applications passes those tests and ends at the ".app/contents/" one.
    const bool inAppBinary = lower.contains(QLatin1String(".app/contents/macos/"));
    if (lower.startsWith(QLatin1String("/tmp/")) || lower.startsWith(QLatin1String("/var/tmp/")))
        return localized(QStringLiteral("malware.reason.temp"));
    if (lower.contains(QLatin1String("/downloads/")) && !inAppBinary)
        return localized(QStringLiteral("malware.reason.downloads"));
    if (lower.contains(QLatin1String("/library/caches/")) && !inAppBinary)
        return localized(QStringLiteral("malware.reason.cache"));
    if (lower.contains(QLatin1String(".app/contents/")))
        return std::nullopt;

    static const QStringList trusted = {
        QStringLiteral("com.apple."), QStringLiteral("com.valvesoftware."), QStringLiteral("com.jetbrains."),
        QStringLiteral("com.dropbox."), QStringLiteral("ai.perplexity."), QStringLiteral("com.microsoft."),
        QStringLiteral("com.google."), QStringLiteral("com.brave."), QStringLiteral("com.spotify."),
        QStringLiteral("com.discord."), QStringLiteral("org.mozilla."), QStringLiteral("com.adobe."),
        QStringLiteral("com.github."), QStringLiteral("com.tinyspeck.slackmacgap"),
    };
    const QString lowerLabel = label.toLower();
    const bool trustedLabel = std::any_of(trusted.cbegin(), trusted.cend(),
                                          [&](const QString &p) { return lowerLabel.startsWith(p); });
    if (trustedLabel && lower.contains(QLatin1String("/library/application support/")))
        return std::nullopt;
    // This is the one test that may start a process, so it comes after those that need only the
    // path, and it applies only below /Users/.
    if (lower.startsWith(QLatin1String("/users/")) && !isSigned(*program, signedCache))
        return localized(QStringLiteral("malware.reason.unsigned"));
    return std::nullopt;
}

bool isSigned(const QString &programPath, MalwareScanner::SignedCache &cache)
{
    // Answers are kept under the path as given, negative ones too; a path already in the cache is
    // answered without looking at the file again.
    const auto known = cache.constFind(programPath);
    if (known != cache.cend())
        return *known;
    // Stays false for a missing file, a folder, a file this process may not execute and a codesign
    // run without output. stat() follows links, so a link is judged by its target.
    bool answer = false;
    const QByteArray native = QFile::encodeName(programPath);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(native.constData(), X_OK) == 0) {
        const CommandResult result = CommandRunner::shared().run(
            QStringLiteral("/usr/bin/codesign"),
            {QStringLiteral("-dv"), QStringLiteral("--verbose=2"), programPath}, 10);
        const QString text = result.output.value_or(QString());
        answer = text.contains(QLatin1String("Authority=")) || text.contains(QLatin1String("TeamIdentifier="));
    }
    cache.insert(programPath, answer);
    return answer;
}

// Autostart entries and systemd units ---------------------------------------------

std::optional<QStringList> startupCommand(const QString &itemPath)
{
    const std::optional<QByteArray> text = readSmallFile(itemPath, maximumStartupItemBytes);
    if (!text)
        return std::nullopt;
    if (itemPath.endsWith(QLatin1String(".service")))
        return DesktopEntryFormat::unitCommand(*text);
    if (!itemPath.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    const QHash<QString, QString> keys = DesktopEntryFormat::parseGroup(*text);
    // A hidden entry is one the user or the system deleted: it starts nothing.
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") || !keys.contains(QStringLiteral("Exec")))
        return std::nullopt;
    return DesktopEntryFormat::execCommand(keys.value(QStringLiteral("Exec")));
}

std::optional<QString> startupProgram(const QString &itemPath)
{
    const std::optional<QStringList> command = startupCommand(itemPath);
    if (!command)
        return std::nullopt;
    return commandProgram(*command);
}

QList<MalwareScanner::StartupProgram> startupPrograms(const QString &itemPath)
{
    QList<MalwareScanner::StartupProgram> programs;
    const bool dropInFolder = isDropInFolderName(itemPath);
    // An item that is neither a unit nor a drop-in folder has at most one program, reported under
    // the item's own path.
    if (!dropInFolder && !itemPath.endsWith(QLatin1String(".service"))) {
        if (const std::optional<QString> program = startupProgram(itemPath))
            programs.append({itemPath, *program});
        return programs;
    }
    // For /etc/systemd/user/a.service.d the folder is /etc/systemd/user and the name, once its
    // ".d" is cut off, a.service: the name under which the unit and its drop-ins are looked up.
    const qsizetype slash = itemPath.lastIndexOf(QLatin1Char('/'));
    // Without a slash the index is -1, and left(-1) would return the whole path; the bound makes
    // the folder empty instead.
    const QString folder = itemPath.left(std::max<qsizetype>(slash, 0));
    QString unitName = itemPath.mid(slash + 1);
    if (dropInFolder)
        unitName.chop(2);
    const QStringList scope = unitScopeFolders(folder);
    QStringList files;
    if (dropInFolder) {
        // A unit of this name here is judged with its drop-ins.
        for (const QString &unitFolder : scope) {
            if (isRegularFileItself(unitFolder + QLatin1Char('/') + unitName))
                return programs;
        }
    } else {
        files.append(itemPath);
    }
    // systemd reads the unit first and its drop-ins after it, and an empty "ExecStart=" in a later
    // file drops the commands set before, so the texts have to stay in this order.
    files += dropInFiles(scope, unitName);
    // Both lists grow together, so command.source means the same file in each even after a drop-in
    // was passed over: with a unit, a.conf and b.conf, and a.conf unreadable, source 1 is b.conf.
    QList<QByteArray> texts;
    QStringList textFiles;
    for (const QString &file : std::as_const(files)) {
        const std::optional<QByteArray> text = readSmallFile(file, maximumStartupItemBytes);
        if (!text) {
            if (file == itemPath)
                return programs; // a unit that cannot be read (a link) starts nothing here
            continue;
        }
        texts.append(*text);
        textFiles.append(file);
    }
    static const QStringList keys = {
        QStringLiteral("ExecCondition"), QStringLiteral("ExecStartPre"), QStringLiteral("ExecStart"),
        QStringLiteral("ExecStartPost"), QStringLiteral("ExecReload"),   QStringLiteral("ExecStop"),
        QStringLiteral("ExecStopPost"),
    };
    for (const QString &key : keys) {
        // Each program is paired with the file its command stands in, so one added by a drop-in is
        // reported under the drop-in and not under the unit.
        for (const DesktopEntryFormat::UnitCommand &command : DesktopEntryFormat::unitCommands(texts, key))
            programs.append({textFiles.at(command.source), commandProgram(command.words)});
    }
    return programs;
}

// The command must hold at least one word.
QString commandProgram(const QStringList &command)
{
    // A bare name is sought in these folders, not in this process's PATH, and the first hit wins:
    // a "foo" in both ~/.local/bin and /usr/bin is the one in the home folder. A name found
    // nowhere comes back bare, and judgeStartupProgram() then gives no verdict on it.
    auto resolve = [](const QString &word) -> QString {
        if (word.contains(QLatin1Char('/')))
            return word;
        const QStringList folders = {
            Folders::home() + QStringLiteral("/.local/bin"),
            MalwareScanner::systemPath(QStringLiteral("/usr/local/sbin")),
            MalwareScanner::systemPath(QStringLiteral("/usr/local/bin")),
            MalwareScanner::systemPath(QStringLiteral("/usr/sbin")),
            MalwareScanner::systemPath(QStringLiteral("/usr/bin")),
            MalwareScanner::systemPath(QStringLiteral("/sbin")),
            MalwareScanner::systemPath(QStringLiteral("/bin")),
        };
        for (const QString &folder : folders) {
            const QString candidate = folder + QLatin1Char('/') + word;
            // The search runs below the system root, but callers compare paths as the judged
            // system names them: with the root /mnt/r, /mnt/r/usr/bin/foo becomes /usr/bin/foo. A
            // hit in the home folder is kept whole.
            if (isRegularFile(candidate))
                return isUnder(candidate, Folders::home()) ? candidate : candidate.mid(MalwareScanner::systemRoot().size());
        }
        return word;
    };
    const QString program = resolve(command.first());
    // "sh /path/script": what runs is the script.
    static const QStringList interpreters = {
        QStringLiteral("sh"),     QStringLiteral("bash"),    QStringLiteral("dash"),    QStringLiteral("zsh"),
        QStringLiteral("ksh"),    QStringLiteral("fish"),    QStringLiteral("python"),  QStringLiteral("python3"),
        QStringLiteral("perl"),   QStringLiteral("ruby"),    QStringLiteral("node"),
    };
    // Only an absolute second word is taken as the script: "python3 /opt/x/run.py" gives
    // /opt/x/run.py, while a command with an option in that place keeps the interpreter as its
    // program.
    if (command.size() >= 2 && interpreters.contains(MalwareFinding::lastPathComponent(program))) {
        const QString script = command.at(1);
        if (script.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(script);
    }
    // The place tests look at how a path begins, so ".." has to go first: /usr/../tmp/x becomes
    // /tmp/x.
    return program.startsWith(QLatin1Char('/')) ? QDir::cleanPath(program) : program;
}

MalwareScanner::StartupVerdict judgeStartupProgram(const QString &program)
{
    // The first reason found ends the judging, and askPackages is set only in the last step, so a
    // verdict with a reason never asks the packages as well.
    MalwareScanner::StartupVerdict verdict;
    if (!program.startsWith(QLatin1Char('/')))
        return verdict; // a name found nowhere: nothing is known about it
    const QString home = Folders::home();
    const bool inHome = isUnder(program, home);
    auto reason = [&](const char *key) {
        verdict.reason = localized(QString::fromLatin1(key));
        return verdict;
    };
    // A home folder may itself lie in a temporary place, such as /tmp/home; its programs are then
    // judged by the rules for the home folder.
    if (!inHome) {
        for (const char *temporary : {"/tmp/", "/var/tmp/", "/dev/shm/"}) {
            if (program.startsWith(QLatin1String(temporary)))
                return reason("malware.reason.temp");
        }
    }
    const QString cache = Folders::cacheHome();
    // The cache folder is left to its own test further down: the usual ~/.cache begins with a dot
    // and would be reported as hidden here.
    if (inHome && !isUnder(program, cache)) {
        // A folder whose name begins with a dot, other than the desktop's own
        // ~/.local and ~/.config, hides the program from the file manager.
        const QStringList components = program.mid(home.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Only the first component is excused: ~/.local/bin/x passes, ~/.local/.x/run stops at
        // ".x", and ~/a/.b stops at the program's own name.
        for (qsizetype i = 0; i < components.size(); ++i) {
            const QString &c = components.at(i);
            if (i == 0 && (c == QLatin1String(".local") || c == QLatin1String(".config")))
                continue;
            if (c.startsWith(QLatin1Char('.')))
                return reason("malware.reason.hidden");
        }
    }
    // The download folder may bear another name, so the folder from the user's directory settings
    // is tested beside the common name.
    const QString xdgDownload = Folders::userDirs().value(QStringLiteral("DOWNLOAD"));
    if (program.toLower().contains(QLatin1String("/downloads/")) || isUnder(program, xdgDownload))
        return reason("malware.reason.downloads");
    if (isUnder(program, cache) || isUnder(program, home + QStringLiteral("/.cache")))
        return reason("malware.reason.cache");
    // A program in an installation folder ends here without a package lookup, but only after the
    // reasons above had their turn.
    for (const QString &installation : installationFolders()) {
        if (isUnder(onThisSystem(program), installation))
            return verdict;
    }
    // A program inside the home folder is the user's own: no package ever installs
    // there. That no package owns a program says something only in the system's places.
    if (inHome)
        return verdict;
    static const QStringList systemPlaces = {
        QStringLiteral("/usr"), QStringLiteral("/opt"), QStringLiteral("/etc"),
        QStringLiteral("/bin"), QStringLiteral("/sbin"), QStringLiteral("/lib"),
    };
    if (std::none_of(systemPlaces.cbegin(), systemPlaces.cend(), [&](const QString &place) { return isUnder(program, place); }))
        return verdict;
    // A unit may name a program that is not there, and its path would have no owner either; only
    // an existing regular file is worth asking about.
    verdict.askPackages = isRegularFile(onThisSystem(program));
    return verdict;
}

QList<QPair<QString, QString>> startupItemReasons(const QString &itemPath)
{
    StartupChecks checks;
    QList<QPair<QString, QString>> reasons = checks.check(itemPath);
    const QString unowned = localized(QStringLiteral("malware.reason.unowned"));
    for (const QString &file : checks.unowned()) {
        // One file can hold several programs; a reason already given for it stays, and the missing
        // owner adds no second one.
        if (std::none_of(reasons.cbegin(), reasons.cend(), [&](const auto &r) { return r.first == file; }))
            reasons.append({file, unowned});
    }
    return reasons;
}

} // namespace StartupItemJudge
