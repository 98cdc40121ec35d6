#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One file or folder held in the quarantine.
struct QuarantineItem
{
    QUuid id;
    QString name;         // the last path component of where it was taken from
    QString originalPath; // where it was taken from
    QString storedPath;   // as the manifest says; shown, never acted on (see storedLocation)
    QString family;       // the kind of finding that caused the quarantine
    QDateTime date;       // when it was quarantined
    qint64 sizeBytes = 0; // measured before the move
    // Its permission bits before the quarantine, put back on restore; absent in
    // manifests written before the program kept them.
    std::optional<uint> mode;
    // Written before the move and cleared once the item is in the folder: an entry
    // still pending after a crash is settled by recover(). Not listed by items().
    bool pending = false;

    bool operator==(const QuarantineItem &) const = default;
};

// The quarantine: a private folder "Quarantine" in the program's folder holding each
// item as "<UUID>-<name>", and "manifest.json" beside them listing where each came from.
// The folder and the manifest are the whole state; nothing is kept in memory but the
// ids of the quarantines running in this process.
//
// A quarantine records its intent before it moves anything and confirms the entry once
// the item is in the folder, so a crash at any point leaves an entry that recover()
// settles at the next start: the item is listed and restorable, or back where it was.
//
// The manifest is outside input. An item is acted on only at the name rebuilt from its
// id and name inside the quarantine folder (the stored path it gives is never used), its
// name must be one path component, and it goes back only to an absolute, normalised
// path that is not protected. Moves never follow a link and never replace anything.
class QuarantineStore
{
public:
    static constexpr qint64 maximumManifestBytes = 16 * 1024 * 1024;

    // Guards every read-modify-write of the manifest and every read of the list.
    static QMutex &lock();

    static QString folder();       // <program folder>/Quarantine
    static QString manifestPath(); // <folder>/manifest.json

    // Records the file or folder as pending, moves it into the quarantine and confirms
    // the entry. Nothing when nothing is there, the path is relative or protected, or
    // the move failed (then the item stays where it was and its entry goes). Blocking;
    // any thread.
    static std::optional<QuarantineItem> quarantine(const QString &path, const QString &family);
    // Moves the item back: to where it came from when that is free, else to Downloads
    // under its name, else under "<base> (restored).<extension>". True when it moved;
    // an item whose stored copy is gone loses its entry and gives false. Takes the lock.
    static bool restore(const QuarantineItem &item);
    // Removes the stored item and its entry. False, entry kept, when the entry may not
    // be acted on or the item could not be removed. Takes the lock.
    static bool deleteItem(const QuarantineItem &item);
    // Removes every entry with this id, keeping the rest in order. Takes the lock.
    static void removeFromManifest(const QUuid &id);

    // Settles what a crash left, under the lock: a pending entry whose item reached the
    // folder is confirmed, one whose item did not is dropped (the item never left its
    // place); an entry whose stored item is gone is dropped (it was restored or deleted
    // before its entry went); a stored item no entry names is listed, to be restored
    // into Downloads; a partial copy is removed. Quarantines running in this process are
    // left alone. Blocking.
    static void recover();
    // recover() once per process; items() and quarantine() call it first.
    static void recoverOnce();

    // The list in the manifest, pending entries included; empty when it is missing,
    // unreadable or damaged. The caller holds lock().
    static QList<QuarantineItem> readManifest();
    // Writes the list as the manifest (atomically, mode 0600). A manifest that is there
    // but does not read is first kept aside as "manifest.damaged-<date>.json". The caller
    // holds lock().
    static bool writeManifest(const QList<QuarantineItem> &items);
    // The confirmed entries of the manifest, under the lock (after recoverOnce()).
    static QList<QuarantineItem> items();

    static QByteArray encode(const QList<QuarantineItem> &items);
    // Nothing when the text is not a manifest: every entry needs all seven keys with the
    // right types and an id that is a UUID. "mode" and "pending" are optional.
    static std::optional<QList<QuarantineItem>> decode(const QByteArray &json);

    // Whether restore and delete may act on the entry.
    static bool isActionable(const QuarantineItem &item);
    // "<UUID>-<name>", the name of the stored item in the folder.
    static QString storedName(const QuarantineItem &item);
    // The stored item's full path, rebuilt from id and name.
    static QString storedLocation(const QuarantineItem &item);
    // "<base> (restored).<extension>", or "<name> (restored)" without an extension.
    static QString restoredName(const QString &name);

    // Called between the steps of a quarantine with the step just finished; tests stop
    // the process there. Empty: nothing is called.
    using StepHook = std::function<void(const char *step)>;
    static void setStepHook(StepHook hook);
};
