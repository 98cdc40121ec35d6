#pragma once

#include "settings/LocalizedText.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class UpdateInstallJob;

// The updater's one error: its text as key and arguments, read in the language in use.
class UpdaterError : public std::exception
{
public:
    explicit UpdaterError(LocalizedText text);
    const LocalizedText &text() const { return m_text; }
    QString message() const { return m_text.text(); }
    // The text in the language in use when the error was made.
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    LocalizedText m_text;
    QByteArray m_utf8;
};

// Version comparison of two dotted texts: -1 (a below b), 0 or 1. Parts that are not
// whole decimal integers count as 0; missing positions count as 0.
int compareVersions(const QString &a, const QString &b);

// Whether an address may be used for the feed or a download: https anywhere, plain
// http only to a loopback host.
bool isAllowedUpdateURL(const QUrl &url);

// The program's single self-updater: its settings (feed address, automatic checks),
// the check of the signed feed, and the install that downloads, verifies and unpacks
// the new version beside the installation, exchanges it with the installation in one
// step and quits; a script then starts the new version once the program has ended.
// Lives on the main thread; downloading, hashing and unpacking run on a worker thread.
class BrinmoorUpdater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The status's case name: "upToDate", "available", "failed", "idle", "checking",
    // "downloading" or "installing".
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    // The status's payload: the version of upToDate and available, the message of
    // failed; empty for the other cases.
    Q_PROPERTY(QString statusPayload READ statusPayload NOTIFY statusChanged)
    // The status line to show, in the language in use (also for a failure that came
    // before a change of language).
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // The validated manifest of a newer version, when there is one.
    Q_PROPERTY(bool hasAvailable READ hasAvailable NOTIFY availableChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY availableChanged)
    Q_PROPERTY(QString availableNotes READ availableNotes NOTIFY availableChanged)
    // The feed address as typed; every set stores it, untrimmed.
    Q_PROPERTY(QString feedURL READ feedURL WRITE setFeedURL NOTIFY feedURLChanged)
    // Check at launch when due; every set stores it.
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY automaticChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    // True from the start of an install until it failed (or the program quits).
    Q_PROPERTY(bool installRunning READ installRunning NOTIFY installRunningChanged)

public:
    enum class Status { upToDate, available, failed, idle, checking, downloading, installing };
    Q_ENUM(Status)

    // One update-feed manifest, used as decoded.
    struct Manifest
    {
        QString version;
        QString downloadURL;
        std::optional<QString> sha256;
        std::optional<QString> notes;
        std::optional<QString> signature;

        // The JSON form: an object with "version" and "downloadURL" as strings and the
        // three optional keys as strings, absent or null. Other keys are ignored.
        static std::optional<Manifest> fromJson(const QByteArray &json);
        bool operator==(const Manifest &) const = default;
    };

    // The installation this program runs from and how it ends; production values come
    // from the running executable, tests inject a folder of their own.
    struct Environment
    {
        // The running executable, resolved (the installation's bin/brinmoor).
        QString executable;
        // The installation's folder (the one that holds bin/brinmoor).
        QString installFolder;
        // The program's process, whose end the relaunch waits for.
        qint64 processId = 0;
        // The program's normal quit path.
        std::function<void()> quit;
        // Whether the user may create and rename entries in a folder.
        std::function<bool(const QString &folder)> canWrite;
        // Milliseconds from "installing" to quit.
        int quitDelayMs = 400;
        // Transfer time-out (no data for that long) and the limit on a whole transfer.
        int transferTimeoutMs = 30000;
        int feedTotalTimeoutMs = 60000;
        int archiveTotalTimeoutMs = 30 * 60 * 1000;
        qint64 feedMaximumBytes = 256 * 1024;
        qint64 archiveMaximumBytes = 512LL * 1024 * 1024;
        // Caps on what an archive may unpack to.
        qint64 maximumEntries = 100000;
        qint64 maximumUnpackedBytes = 2LL * 1024 * 1024 * 1024;
    };

    // The file that marks a folder as a self-contained installation of the program.
    static constexpr const char *markerFileName = "brinmoor-app";
    // The executable inside an installation.
    static constexpr const char *executablePath = "bin/brinmoor";
    // The name of the application folder at the top of an update archive.
    static constexpr const char *appFolderName = "Brinmoor.app";
    // The first 19 bytes of every signed message.
    static const QByteArray &signatureTagLine();

    static BrinmoorUpdater &shared();
    static BrinmoorUpdater *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance so the next use creates it anew.
    static void resetShared();

    // The production environment: the running executable, its installation, its quit.
    static Environment productionEnvironment();
    // Tests: the installation, the quit path and the limits to use from now on.
    void setEnvironment(const Environment &environment);
    const Environment &environment() const { return m_env; }

    // The Base64 public key that verifies manifests: the one built in, unless a test
    // put another in place.
    static QString builtInPublicKey();
    void setPublicKeyBase64(const QString &key) { m_publicKey = key; }
    // The default feed address built in; empty when the build names no feed host.
    static QString defaultFeedURL();

    Status status() const { return m_status; }
    QString statusName() const;
    QString statusPayload() const { return m_status == Status::failed ? m_failure.text() : m_statusPayload; }
    QString statusText() const;
    const std::optional<Manifest> &available() const { return m_available; }
    bool hasAvailable() const { return m_available.has_value(); }
    QString availableVersion() const { return m_available ? m_available->version : QString(); }
    QString availableNotes() const { return m_available ? m_available->notes.value_or(QString()) : QString(); }
    QString feedURL() const { return m_feedURL; }
    void setFeedURL(const QString &url);
    bool automatic() const { return m_automatic; }
    void setAutomatic(bool on);
    QString currentVersion() const;
    bool installRunning() const { return m_installRunning; }

    // Checks that a manifest may be offered or installed; throws UpdaterError at the
    // first failing step. On success it may raise "app.highestSeenUpdate".
    Manifest validate(const Manifest &manifest);
    // The message a manifest is signed over.
    static QByteArray signedMessage(const Manifest &manifest);

    // Starts a check when automatic checks are on and the last successful check is
    // more than 86400 seconds old.
    Q_INVOKABLE void checkIfDue();
    // Fetches and validates the manifest; the outcome lands in status and available.
    Q_INVOKABLE void check();
    // Installs `available`; on success the program quits and the relaunch starts the new
    // version. A failure lands in status.
    Q_INVOKABLE void install();
    // At start: puts right what a swap cut short beside the installation this program
    // runs from and removes the staging folders left there (UpdateSwap::repair). Only a
    // self-contained installation is touched. Returns how many folders were removed.
    int repairInstallation();
    // The same on a worker thread, as the program starts.
    void startRepair();

    // Lower-case hexadecimal, two digits per byte.
    static QString hexString(const QByteArray &bytes);
    // The application folder at the top of an unpacked archive: "Brinmoor.app" exactly,
    // a real folder holding the marker and the executable. Empty when there is none.
    static QString findApp(const QString &folder);
    // Whether `env` describes an installation this updater may replace.
    static bool isSelfContained(const Environment &env);

Q_SIGNALS:
    void statusChanged();
    void availableChanged();
    void feedURLChanged();
    void automaticChanged();
    void installRunningChanged();

private:
    BrinmoorUpdater();
    ~BrinmoorUpdater() override;

    void setStatus(Status status, const QString &payload = QString());
    void setFailed(const LocalizedText &failure);
    void setAvailable(const std::optional<Manifest> &manifest);
    void setInstallRunning(bool running);
    void failInstall(const LocalizedText &failure);
    void finishInstall(const QString &stagingFolder);
    void discardStaging(const QString &stagingFolder);
    void releaseStaging();
    QNetworkAccessManager *network();

    Environment m_env;
    QString m_publicKey;
    Status m_status = Status::idle;
    // The version of upToDate and available.
    QString m_statusPayload;
    // Why the last check or install failed (status failed).
    LocalizedText m_failure;
    std::optional<Manifest> m_available;
    QString m_feedURL;
    bool m_automatic = true;
    bool m_installRunning = false;
    quint64 m_checkGeneration = 0;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<UpdateInstallJob> m_job;
    // The lock on the staging folder of the install under way; -1 when none.
    int m_stagingLock = -1;
};
