#pragma once

#include "engine/Shredder.h"
#include "settings/LocalizedText.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

struct ShredItem;

// What shredding the Trash did: bytes freed, entries that failed, and whether any
// readable Trash folder had an entry at all.
struct MacBinResult
{
    qint64 freed = 0;
    int failures = 0;
    bool foundItems = false;
    // The part of `freed` that the statistics counted when a clean moved those items
    // to the Trash: it is not counted again.
    qint64 counted = 0;
};

// Shreds every entry of the user's Trash folders (the home Trash first, then this
// user's Trash on each volume, hidden volumes and "/" left out): each entry listed in a
// Trash's "files" folder, hidden ones included, is measured by its allocated size (what
// the disk gets back, hidden files included), shredded, and its record in
// "info" removed. Only the listed entries are touched, never a path a record names.
// Blocking: never on the main thread.
MacBinResult shredMacBinContents();

// Adds paths to the shared shred queue one after the other, in the order given: a path
// already queued is passed over; a folder is measured off the main thread (the allocated
// size of its files, protected folders left out), anything else by its logical size (0
// when it cannot be read). Each entry is queued on the main thread once its size is
// known, so the queue keeps the order the paths came in.
class ShredIntake : public QObject
{
    Q_OBJECT
public:
    using Measure = std::function<qint64(const QString &folder)>;
    explicit ShredIntake(QObject *parent = nullptr, Measure measureFolder = {});

    void add(const QStringList &paths);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // Every path handed in so far has been queued or passed over.
    void idle();

private:
    void next();

    Measure m_measure;
    QStringList m_pending;
    bool m_busy = false;
};

// The Shredder module: shreds the shared queue, or everything in the Trash (the "Mac
// Bin"), one job at a time, and keeps the outcome line. Lives on the main thread; the
// file work runs on a worker thread.
class ShredderViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(bool isShredding READ isShredding NOTIFY isShreddingChanged)
    Q_PROPERTY(QString feedback READ feedbackText NOTIFY feedbackChanged)
    Q_PROPERTY(bool hasFeedback READ hasFeedback NOTIFY feedbackChanged)
    Q_PROPERTY(bool isAdding READ isAdding NOTIFY isAddingChanged)

public:
    // The outside steps; tests put in their own.
    struct Services
    {
        // Shreds one queued path.
        std::function<ShredResult(const QString &path)> shred;
        // The Trash job's file work.
        std::function<MacBinResult()> shredMacBin;
    };

    explicit ShredderViewModel(QObject *parent = nullptr);
    ShredderViewModel(Services services, QObject *parent = nullptr);
    ~ShredderViewModel() override;

    static void registerModule();

    bool isShredding() const { return m_isShredding; }
    std::optional<QString> feedback() const { return m_feedback ? std::optional<QString>(m_feedback->text()) : std::nullopt; }
    QString feedbackText() const { return m_feedback ? m_feedback->text() : QString(); }
    bool hasFeedback() const { return m_feedback.has_value(); }
    bool isAdding() const { return m_intake->isBusy(); }

    // Shreds the queue (nothing when it is empty or a job runs). The feedback names the
    // items left alone because they have other names, with the reason.
    Q_INVOKABLE void shred();
    // The question before shred(), from the plan of the queue: how many items of what
    // size are overwritten, the first names, and what is kept and why (a file whose
    // other names would keep its content). Walks queued folders: asked once, on a press.
    Q_INVOKABLE QVariantMap shredQuestion() const;
    // Why a queued item will be left alone, shown on its row before anything starts
    // ("has other names"); empty when it can be shredded.
    Q_INVOKABLE QString queueNote(const QString &path) const;
    // Shreds the Trash; when an entry fails or none was found, the desktop's tool empties it.
    Q_INVOKABLE void emptyMacBin();
    // The hint the screen gives when Shred is pressed with nothing queued.
    Q_INVOKABLE void hintEmptyQueue();

    // Opens the file chooser (several files, "Add") and queues what was chosen.
    Q_INVOKABLE void chooseFilesToShred();
    // Queues dropped items: local files and folders only, in the order given.
    Q_INVOKABLE void addDropped(const QList<QUrl> &urls);
    // Queues paths in the order given.
    void addPaths(const QStringList &paths);

    // The sum of the queued sizes.
    static qint64 totalQueuedBytes();

Q_SIGNALS:
    void isShreddingChanged();
    void feedbackChanged();
    void isAddingChanged();
    // A job has finished and set its feedback.
    void jobFinished();

private:
    void setShredding(bool shredding);
    void setFeedback(const LocalizedText &text);
    void finishMacBin(const MacBinResult &result);

    Services m_services;
    bool m_isShredding = false;
    std::optional<LocalizedText> m_feedback; // read in the language in use
    ShredIntake *m_intake = nullptr;
};
