#pragma once

#include "engine/ScanModels.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Where an update of another application comes from: the store, the application's own
// feed, a Flatpak remote, or the distribution's package manager.
enum class UpdateSource { appStore, independent, flatpak, packages };

// "App Store", "Independent", "Flatpak remote" or "Package manager".
QString updateSourceRawValue(UpdateSource source);
// "appStore", "independent", "flatpak" or "packages": how the screen names a source.
QString updateSourceName(UpdateSource source);

// One available update of one installed application.
struct AppUpdate
{
    // "store-" + bundle identifier, or "sparkle-", "flatpak-" or "package-" + the
    // application's path
    QString id;
    QString name;
    QString installedVersion; // empty when the application names none
    QString latestVersion;
    std::optional<QString> releaseNotes;
    UpdateSource source = UpdateSource::appStore;
    // Only ever http or https; for a Flatpak update the software center's "appstream:"
    // address of the application; none for a package.
    std::optional<QUrl> downloadURL;
    std::optional<QString> appPath;
    // The package that updates it, for an update of source `packages`.
    std::optional<QString> packageName;

    // "1.2 → 1.3"; only the version present when the other is empty.
    QString versionLine() const;
    QVariantMap toVariantMap() const;

    friend bool operator==(const AppUpdate &, const AppUpdate &) = default;
};

// The update checks of other applications: the store's lookup service for applications
// installed from the store, and the applications' own release feeds for the others.
// Both checks run on the main thread's event loop (the network replies are
// asynchronous) and never fail: every problem leaves an application out.
namespace Updater {

// The numbers of a version text: split at every non-number character, each piece of
// decimal digits that fits 64 bits kept ("2.0b5" gives 2, 0, 5; "v12" gives 12).
QList<qint64> versionComponents(const QString &version);
// Whether `candidate` is newer than `installed` (always when `installed` is absent or
// empty); a missing component counts as 0, so 1.2 is not newer than 1.2.0.
bool isNewer(const QString &candidate, const std::optional<QString> &installed);
// By name, case-insensitively in the formatting locale; stable.
void sortByName(QList<AppUpdate> &updates);

// A link from outside, used only when it is an absolute http or https address.
std::optional<QUrl> webURL(const QString &text);

// ---- Store lookup -------------------------------------------------------------------

// The answer of one lookup, as cached.
struct StoreInfo
{
    QString version; // never empty
    std::optional<QString> trackURL;
    std::optional<QString> notes;
    QDateTime checked;

    friend bool operator==(const StoreInfo &, const StoreInfo &) = default;
};

// An answer younger than this is used without asking again.
constexpr qint64 storeCacheSeconds = 43200;

// The cache under "app.storeLookupCache" in the user defaults: JSON with "checked" in
// seconds since 2001-01-01 UTC. Reading gives an empty cache when anything is amiss.
QHash<QString, StoreInfo> loadStoreCache();
void saveStoreCache(const QHash<QString, StoreInfo> &cache);
QByteArray encodeStoreCache(const QHash<QString, StoreInfo> &cache);
std::optional<QHash<QString, StoreInfo>> decodeStoreCache(const QByteArray &json);

// The two-letter territory of a locale, "US" when it has none.
QString storeCountry(const QLocale &locale);
// The lookup address of one bundle identifier; nothing for an empty one.
std::optional<QUrl> lookupURL(const QString &bundleID, const QString &country);
// The first result of a lookup reply; nothing unless it has a non-empty "version".
std::optional<StoreInfo> parseLookupReply(const QByteArray &body, const QDateTime &checked);

// Looks up the store's applications (those with an identifier and a version), at most
// four at a time, reusing cached answers younger than twelve hours, and prunes and
// writes the cache. Switched off by "app.storeLookups" = false: nothing is sent and the
// cache is left alone. Call on the main thread.
QFuture<QList<AppUpdate>> checkStoreUpdates(const QList<InstalledApp> &apps);

// ---- Release feeds ------------------------------------------------------------------

// The first item of a feed.
struct SparkleRelease
{
    std::optional<QString> title;
    std::optional<QString> notes;
    std::optional<QString> shortVersion;
    std::optional<QString> version;
    std::optional<QString> enclosureURL;
    std::optional<QString> link;

    friend bool operator==(const SparkleRelease &, const SparkleRelease &) = default;
};

// At most this many applications are examined per check.
constexpr int maximumFeedChecks = 40;

// The applications a feed check looks at: not from the store, and not the system's own
// ("com.apple." identifiers).
bool isFeedCandidate(const InstalledApp &app);
// The "SUFeedURL" of an application's Info.plist, when it is an http or https address.
// Blocking.
std::optional<QUrl> feedURL(const InstalledApp &app);
// The first item of a well-formed feed; nothing for a feed that does not parse or has
// no item. CDATA sections are not read.
std::optional<SparkleRelease> parseAppcast(const QByteArray &data);
// Release notes in HTML as plain text.
QString plainText(const QString &html);
// The update a release offers over the installed version, if any.
std::optional<AppUpdate> sparkleUpdate(const InstalledApp &app, const SparkleRelease &release, const QUrl &feed);

// Fetches the feeds of the first 40 candidates at once and returns their updates by
// name. Call on the main thread.
QFuture<QList<AppUpdate>> checkSparkleUpdates(const QList<InstalledApp> &apps);

// ---- Network limits -----------------------------------------------------------------

struct NetworkLimits
{
    QString storeBase = QStringLiteral("https://itunes.apple.com");
    int storeTimeoutMs = 10000;
    int storeInFlight = 4;
    qint64 storeMaximumBytes = 1024 * 1024;
    int feedTransferTimeoutMs = 8000;
    int feedTotalTimeoutMs = 12000;
    qint64 feedMaximumBytes = 8 * 1024 * 1024;
};
NetworkLimits networkLimits();
// Tests: a local server and short time limits (nothing: the built-in ones again).
void setNetworkLimitsForTesting(const std::optional<NetworkLimits> &limits);

} // namespace Updater
