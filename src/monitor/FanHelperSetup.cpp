/*
 * Takes the fan helper from an executable beside the program to a root-run systemd service, and
 * names the files the two sides exchange. installHelper drives the work: it checks the executable
 * as the user, then passes installScript and installArguments to runPrivilegedScript, and turns
 * the script's exit status into a message. The unit text is built before the root step, since its
 * control, status and cancel paths come from the calling user's folder. The script leaves a
 * version file behind, which helperIsCurrent later compares with the version this program expects.
 */
#include "monitor/FanHelperSetup.h"

#include "platform/CommandRunner.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Defined by the build from the helper it produced.
extern const char *brinmoorFanHelperDigest();

namespace {

// Names both the unit file and the folder under /run. Changing it would leave a service installed
// under the former name in place, unless that name is also added to the clean-up loop in
// installScript.
const QString label = QStringLiteral("com.tarvelinstudio.brinmoor.fanagent");

// Exit statuses of the install script.
enum : int {
    // The script spells these numbers as literals in its "|| exit" branches, so both places have
    // to change together. They stay clear of 126 and 127, which runPrivilegedScript reads as
    // pkexec's own answers.
    copyFailed = 10,
    readFailed = 11,
    digestMismatch = 12,
    versionFailed = 13,
    serviceFailed = 14,
};

// Reads at most `cap` bytes of a regular file; anything longer is cut off without an error.
std::optional<QByteArray> readSmallFile(const QString &path, qint64 cap)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from hanging if the name is a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    // The type is checked on the open descriptor, not on the path, so the answer is about the very
    // file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor once this succeeds; up to then each
    // early return has to close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.read(cap);
}

} // namespace

FanHelperLocations FanHelperLocations::system()
{
    FanHelperLocations w;
    w.helperSource = QCoreApplication::applicationDirPath() + QLatin1String("/brinmoor-fanhelper");
    w.expectedDigest = FanHelperSetup::builtHelperDigest();
    w.installedHelper = QStringLiteral("/usr/local/libexec/com.tarvelinstudio.brinmoor.fanhelper");
    w.versionFile = QStringLiteral("/usr/local/libexec/com.tarvelinstudio.brinmoor.fanhelper.version");
    w.unitFile = QStringLiteral("/etc/systemd/system/") + label + QLatin1String(".service");
    // The file must sit directly in a folder directly under /run: systemdUnit takes that folder's
    // name for RuntimeDirectory=, which systemd creates there.
    w.stateFile = QStringLiteral("/run/") + label + QLatin1String("/saved-fans.json");
    w.systemctl = QStringLiteral("/usr/bin/systemctl");
    w.logFile = QStringLiteral("/var/log/brinmoor-fanagent.log");
    return w;
}

QString FanHelperLocations::unitName() const
{
    return QFileInfo(unitFile).fileName();
}

QString fanSupportDirectory()
{
    return Folders::programFolder();
}

void writeFanLaunchError(const QString &text)
{
    // The panel names this file, so its folder is made when missing; a failure is not reported.
    if (!Folders::ensureProgramFolder())
        return;
    FanHelperSetup::writeReplacing(FanHelperSetup::launchErrorFile(), text.toUtf8());
}

namespace FanHelperSetup {

QString controlFile() { return Folders::programFile(QStringLiteral("fan-control.json")); }
QString statusFile() { return Folders::programFile(QStringLiteral("fan-status.json")); }
QString cancelFile() { return Folders::programFile(QStringLiteral("fan-cancel")); }
QString launchErrorFile() { return Folders::programFile(QStringLiteral("fan-launch-error.txt")); }

QString builtHelperDigest()
{
    return QString::fromLatin1(brinmoorFanHelperDigest());
}

// Percent and dollar signs are doubled because systemd would otherwise expand them as specifiers
// and variables. For example, /home/a b/50% becomes "/home/a b/50%%", one argument despite the
// space, and a line feed becomes \x0a, so a value cannot start a new line in the unit.
QString systemdQuote(const QString &value)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '%': out += QLatin1String("%%"); break;
        case '$': out += QLatin1String("$$"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Has to run in the user's own process, because controlFile() and its siblings resolve to the
// folder of whoever calls them. The folder name and the log path go in unquoted, so they must not
// contain characters that systemd interprets.
QString systemdUnit(const FanHelperLocations &where, uint uid)
{
    const QStringList args = {
        systemdQuote(where.installedHelper), QStringLiteral("agent"),
        QStringLiteral("--uid"), QString::number(uid),
        QStringLiteral("--control"), systemdQuote(controlFile()),
        QStringLiteral("--status"), systemdQuote(statusFile()),
        QStringLiteral("--cancel"), systemdQuote(cancelFile()),
        QStringLiteral("--state"), systemdQuote(where.stateFile),
    };
    const QString runtimeFolder = QFileInfo(where.stateFile).dir().dirName();
    QString unit;
    unit += QLatin1String("[Unit]\n");
    unit += QLatin1String("Description=Brinmoor fan helper\n");
    unit += QLatin1String("\n[Service]\n");
    unit += QLatin1String("Type=simple\n");
    unit += QLatin1String("ExecStart=") + args.join(QLatin1Char(' ')) + QLatin1Char('\n');
    unit += QLatin1String("Restart=always\n");
    unit += QLatin1String("RestartSec=2\n");
    unit += QLatin1String("RuntimeDirectory=") + runtimeFolder + QLatin1Char('\n');
    // Without this systemd would remove the folder whenever the service stops, and the saved fan
    // settings in it would be lost between a stop and the next start.
    unit += QLatin1String("RuntimeDirectoryPreserve=yes\n");
    unit += QLatin1String("StandardOutput=append:") + where.logFile + QLatin1Char('\n');
    unit += QLatin1String("StandardError=append:") + where.logFile + QLatin1Char('\n');
    unit += QLatin1String("NoNewPrivileges=yes\n");
    unit += QLatin1String("PrivateTmp=yes\n");
    unit += QLatin1String("PrivateNetwork=yes\n");
    // Mounts /usr, /boot and /etc read-only for the service, so the helper cannot write beside its
    // own executable; its state belongs under /run.
    unit += QLatin1String("ProtectSystem=full\n");
    unit += QLatin1String("\n[Install]\n");
    unit += QLatin1String("WantedBy=multi-user.target\n");
    return unit;
}

// There is no "set -e", so a step that matters carries its own exit status. The copy is made
// inside the target folder, which lets mv replace the installed helper by a plain rename. The
// service is stopped only after the digest matches, so a bad copy leaves the running one alone.
// Reading stops at 67108864 bytes, and a longer source therefore fails the digest check. The
// version file is written by running the new helper, and daemon-reload must come after the unit is
// in place and before the restart.
QString installScript()
{
    return QStringLiteral(R"(set -u
PATH=/usr/sbin:/usr/bin:/sbin:/bin
umask 022
src=$1 sum=$2 unit=$3 helper=$4 version=$5 unitfile=$6 systemctl=$7
name=${unitfile##*/}
libexec=${helper%/*}
unitdir=${unitfile%/*}
for old in com.brinmoor de.tarvelinstudio.brinmoor; do
  "$systemctl" disable --now "$old.fanagent.service" >/dev/null 2>&1 || true
  rm -f -- "$unitdir/$old.fanagent.service" "$libexec/$old.fanhelper" "$libexec/$old.fanhelper.version"
done
install -d -m 755 -- "$libexec" "$unitdir" || exit 10
tmp=$(mktemp -- "$libexec/.fanhelper.XXXXXX") || exit 10
trap 'rm -f -- "$tmp" "$version.tmp" "$unitfile.tmp"' EXIT
# The helper is read once into a root-owned copy; the check and everything after it
# use only that copy.
timeout 60 head -c 67108864 -- "$src" > "$tmp" || exit 11
actual=$(sha256sum -- "$tmp") || exit 11
[ "${actual%% *}" = "$sum" ] || exit 12
chmod 755 -- "$tmp" || exit 10
"$systemctl" stop -- "$name" >/dev/null 2>&1 || true
mv -f -- "$tmp" "$helper" || exit 10
"$helper" --version > "$version.tmp" || exit 13
mv -f -- "$version.tmp" "$version" || exit 10
printf '%s' "$unit" > "$unitfile.tmp" || exit 10
chmod 644 -- "$unitfile.tmp" || exit 10
mv -f -- "$unitfile.tmp" "$unitfile" || exit 10
"$systemctl" daemon-reload || exit 14
"$systemctl" enable -- "$name" >/dev/null 2>&1 || exit 14
"$systemctl" restart -- "$name" || exit 14
exit 0
)");
}

// The order is the script's $1 to $7, so an entry added or moved here needs the same change in the
// assignments at the script's top. The third entry is the whole unit text, not a path.
QStringList installArguments(const FanHelperLocations &where, uint uid)
{
    return {where.helperSource, where.expectedDigest, systemdUnit(where, uid), where.installedHelper,
            where.versionFile,  where.unitFile,       where.systemctl};
}

// A missing or unreadable file counts as not current. The script writes the helper's output with
// its line end, so "2" plus a newline is trimmed before it is compared.
bool helperIsCurrent(const FanHelperLocations &where)
{
    const auto data = readSmallFile(where.versionFile, 256);
    if (!data)
        return false;
    return QString::fromUtf8(*data).trimmed() == QLatin1String(helperVersion);
}

std::optional<QString> helperExecutable(const FanHelperLocations &where)
{
    if (where.helperSource.isEmpty())
        return std::nullopt;
    const QFileInfo info(where.helperSource);
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    return where.helperSource;
}

// Leaves `error` empty on success and on 126, so callers must look at `ok` to tell the two apart.
FanInstallResult runPrivilegedScript(const QString &script, const QStringList &arguments)
{
    // "sh -c <script> <$0> <$1> …": the values stay out of the script's text.
    const int status = PrivilegedRunner::shared().run(
        QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, QStringLiteral("brinmoor-fan-setup")} + arguments);
    switch (status) {
    case 0:
        return {true, std::nullopt, status};
    case 126: // the prompt was dismissed or the user is not allowed
        return {false, std::nullopt, status};
    case 127:
        return {false, QStringLiteral("No authentication agent answered the password request (pkexec exited 127)."), status};
    case -1:
        return {false, QStringLiteral("pkexec could not be started; it is needed to install the fan helper."), status};
    default:
        return {false, QStringLiteral("The installer exited %1").arg(status), status};
    }
}

// Failures found before the script runs keep the default status 0, so only `ok` shows whether the
// installation worked.
FanInstallResult installHelper(const FanHelperLocations &where, uint uid)
{
    const std::optional<QString> helper = helperExecutable(where);
    if (!helper || where.expectedDigest.isEmpty())
        return {false, QStringLiteral("The fan helper is missing from this build.")};

    // Checked here to fail before the password prompt; the root side checks its own
    // copy again, which nothing else can change.
    QFile file(*helper);
    if (!file.open(QIODevice::ReadOnly))
        return {false, file.errorString()};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {false, file.errorString()};
    // toHex() gives lowercase digits and the comparison is exact, so the built-in digest has to be
    // lowercase too.
    if (QString::fromLatin1(hash.result().toHex()) != where.expectedDigest)
        return {false, QStringLiteral("The fan helper in this build does not match its checksum.")};

    // Done here, as the user, because the script creates only the system folders while the unit's
    // control, status and cancel paths point into this one.
    if (!Folders::ensureProgramFolder())
        return {false, QStringLiteral("The folder %1 could not be created.").arg(fanSupportDirectory())};

    FanInstallResult result = runPrivilegedScript(installScript(), installArguments(where, uid));
    // A failure without an error is the dismissed prompt; it goes back as it is, so that no
    // message is made up for it.
    if (result.ok || !result.error)
        return result;
    // Replaces the general text with a specific one: status 12 arrives as "The installer exited
    // 12" and leaves as the checksum message. Statuses not listed, such as 127 and -1, keep the
    // text they came with.
    switch (result.status) {
    case copyFailed: result.error = QStringLiteral("The fan helper could not be copied into place."); break;
    case readFailed: result.error = QStringLiteral("The fan helper could not be read from this build."); break;
    case digestMismatch: result.error = QStringLiteral("The fan helper in this build does not match its checksum."); break;
    case versionFailed: result.error = QStringLiteral("The installed fan helper did not start."); break;
    case serviceFailed: result.error = QStringLiteral("The fan helper's service could not be started."); break;
    default: break;
    }
    return result;
}

bool writeReplacing(const QString &path, const QByteArray &data)
{
    const QFileInfo target(path);
    // Created in the target's own folder, because rename() cannot cross file systems. The folder
    // must already exist, or the open fails.
    QTemporaryFile temp(target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String(".XXXXXX"));
    if (!temp.open())
        return false;
    // Flushed before the rename, so that a reader opening the final name never finds data still
    // waiting in Qt's buffer.
    if (temp.write(data) != data.size() || !temp.flush()) {
        return false;
    }
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // Only now is the clean-up switched off: on the earlier returns the destructor still deletes
    // the temporary file.
    temp.setAutoRemove(false);
    return true;
}

} // namespace FanHelperSetup
