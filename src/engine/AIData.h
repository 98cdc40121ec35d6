#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// One location of an AI tool found by the AI data scan.
struct AIDataItem
{
    QUuid id;
    QString path;
    QString name;
    qint64 sizeBytes = 0; // allocated bytes below it, protected subtrees left out
    QString note;
};

// Where the AI tools people install keep their models, projects, conversations, caches
// and logs: one fixed table of locations below the home folder. This is the user's own
// work; nothing here is ever safe to delete.
namespace AIData {

struct Location
{
    QString path; // "~" stands for the home folder
    QString note; // the tool and the kind of data, fixed English
};

// The table, in its fixed order.
const QList<Location> &locations();
// The keywords of isAIRelated, lowercase.
const QStringList &keywords();

// Where the same data lies on a Linux desktop, as absolute paths with the note of what
// they stand for: each table location in Library/Caches or ~/.cache also in the cache
// folder ($XDG_CACHE_HOME and ~/.cache), and the model caches that Linux builds of the
// tools keep there (LM Studio, Ollama, GPT4All). Computed from the environment at every
// call.
QList<Location> linuxLocations();

// The table's locations expanded, then the Linux ones, each path once.
QList<Location> allLocations();

// A location's path with every "~" replaced by the home folder.
QString expand(const QString &locationPath);

// Measures every location that exists (the Linux ones too); largest first, equal sizes in table order.
// Blocking: run it off the main thread.
QList<AIDataItem> scan();

// Whether a path is one of the locations (the Linux ones too) or lies inside one ("~"
// expanded, "." and ".."
// resolved; case-sensitive, at a component boundary).
bool isAIDataPath(const QString &path);

// Whether a name, identifier or path mentions an AI tool (case ignored).
bool isAIRelated(const QString &text);

} // namespace AIData
