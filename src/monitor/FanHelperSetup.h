#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The program's side of the fan helper: the files it shares with the helper, the
// helper's system locations, its service unit and its installation as root.
//
// The helper is a separate executable of this project ("brinmoor-fanhelper" beside
// the program). Installing copies it to a root-owned place, checks the copy's SHA-256
// against the value built into the program, writes its systemd unit and starts it.
// From then on the program writes "fan-control.json" into its own folder and reads
// "fan-status.json" that the helper writes beside it.

struct FanHelperLocations
{
    // Where the helper is found in this build ("brinmoor-fanhelper" beside the program).
    QString helperSource;
    // The SHA-256 (lowercase hex) the helper of this build must have.
    QString expectedDigest;
    QString installedHelper;
    QString versionFile;
    QString unitFile;
    // The helper's memory of the fans' own settings while it drives them.
    QString stateFile;
    QString systemctl;
    QString logFile;

    // The locations of this machine.
    static FanHelperLocations system();
    QString unitName() const;
};

struct FanInstallResult
{
    bool ok = false;
    std::optional<QString> error; // none when the user cancelled the password prompt
    int status = 0;               // the exit status of the privileged run
};

namespace FanHelperSetup {

// The version the program expects of the installed helper.
inline constexpr char helperVersion[] = "2";

QString controlFile();
QString statusFile();
QString cancelFile();
QString launchErrorFile();

// The SHA-256 of the helper built with this program; empty when it was built without one.
QString builtHelperDigest();

// Quotes a value for a systemd ExecStart= line (double quotes, escapes for quotes,
// backslashes and control characters, "%" and "$" doubled).
QString systemdQuote(const QString &value);
// The helper's service unit for the user `uid` and the current support folder.
QString systemdUnit(const FanHelperLocations &where, uint uid);

// The script that runs as root. It is fixed text: every value reaches it as a
// positional parameter, never spliced into it. Parameters: 1 helper in this build,
// 2 its SHA-256, 3 the unit text, 4 installed helper, 5 version file, 6 unit file,
// 7 systemctl.
QString installScript();
QStringList installArguments(const FanHelperLocations &where, uint uid);

// True when the version file holds the expected version (white space ignored).
bool helperIsCurrent(const FanHelperLocations &where);
// The helper in this build when it is there and executable.
std::optional<QString> helperExecutable(const FanHelperLocations &where);
// Blocking: the administrator prompt and the installation. Call off the main thread.
FanInstallResult installHelper(const FanHelperLocations &where, uint uid);
// Runs a fixed script as root through the desktop's authentication prompt. Blocking.
FanInstallResult runPrivilegedScript(const QString &script, const QStringList &arguments);

// Replaces a file of the program's folder in one step: a temporary file renamed over
// the name, so a link in its place is replaced, never followed. False on failure.
bool writeReplacing(const QString &path, const QByteArray &data);

} // namespace FanHelperSetup

// Writes the last launch or installation error for the user; failures are ignored.
void writeFanLaunchError(const QString &text);
// The program's folder, where the fan files live.
QString fanSupportDirectory();
