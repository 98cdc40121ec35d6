#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

// The helper's side of the two files it shares with the program, in the folder of
// the user it was installed for. The helper runs as root, so every access goes
// through a descriptor of that folder: the folder and the files must belong to the
// user, no link is ever followed, and the status file is replaced in one step.
namespace FanControlFiles {

// The program's request, with its values checked: "action" is "boost" or "auto",
// "percent" lies in 0…1 and "duration" in 0…600 seconds.
struct ControlRequest
{
    QString action;
    double percent = 0;
    int duration = 0;
    double requestedAt = 0;
    double heartbeat = 0;
};

constexpr int maxDuration = 600;
constexpr qint64 maxControlSize = 4096;

struct ControlRead
{
    std::optional<ControlRequest> request;
    // Why there is no request: empty when the file is simply not there.
    QString problem;
};

// Reads the control file; it must be a plain file owned by `owner` in a folder owned
// by `owner`, at most 4 KiB of JSON.
ControlRead readControl(const QString &path, uid_t owner);
// Checks and clamps a request's JSON; none (with the problem) when it is not one.
ControlRead parseControl(const QByteArray &json);

struct Status
{
    bool boosting = false;
    int secondsLeft = 0;
    QString message;      // empty: no "message" member
    double requestedAt = 0;
};
QByteArray encodeStatus(const Status &status);
// Writes the status file as the user's file (owner `owner` when running as root);
// false when the folder is not the user's or the write fails.
bool writeStatus(const QString &path, uid_t owner, const Status &status);

// Whether a file (of any kind) is at `path`; a link is not followed.
bool present(const QString &path);

} // namespace FanControlFiles
