#pragma once

#include "engine/ScanModels.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Finds the application bundles installed for the user and turns each into an
// InstalledApp record. A bundle is an entry named "*.app" at the top of one of the
// application folders, with its facts in "Contents/Info.plist".
//
// Holds no state of its own: every operation may run on many threads at once. Listing
// and reading are blocking; run them off the main thread.
class AppEnumerator
{
public:
    // The facts read from a bundle's Info.plist (each absent when missing or not a string).
    struct BundleInfo
    {
        std::optional<QString> identifier;
        std::optional<QString> bundleName;
        std::optional<QString> displayName;
        std::optional<QString> shortVersion;
    };

    // "/Applications", then the home folder's "Applications": built once per process.
    static QStringList appRoots();
    // The bundles at the top of each root, root by root in listing order. Hidden entries
    // are skipped; the extension "app" (any letter case) alone decides; no recursion. A
    // root that cannot be listed adds nothing. Then the applications of the desktop
    // entries (DesktopEntries), each once.
    static QList<QUrl> appURLs();

    // The record of one bundle. Always yields one: what cannot be read stays absent, and
    // a bundle without a readable Info.plist is named after its file.
    static InstalledApp appInfo(const QUrl &bundle);
    // The records of many bundles, built on a small pool of threads, in the given order,
    // after reading the records of use again.
    static QList<InstalledApp> appInfos(const QList<QUrl> &bundles);
    // When the bundle was last opened, as far as the system knows.
    static std::optional<QDateTime> lastUsedDate(const QUrl &bundle);
    // Reads the desktop's records of use again (AppUsageSource): once per inventory,
    // before its records are built. Blocking.
    static void readUsageRecords();
    // Reads which distribution package owns each desktop entry among `bundles`
    // (DesktopEntries::readPackageRecords): once per inventory, before its records are
    // built. Blocking.
    static void readPackageRecords(const QList<QUrl> &bundles);

    // The Info.plist of a bundle as a dictionary; nothing when it cannot be read.
    static std::optional<QVariantMap> infoDictionary(const QString &bundlePath);
    static BundleInfo bundleInfo(const QString &bundlePath);
    // "Foo" for ".../Foo.app".
    static QString fileNameWithoutExtension(const QString &bundlePath);

    // The most threads appInfos() uses.
    static int maximumThreads();

    // Tests: other roots in place of the built ones (nothing: the built ones again).
    static void setAppRootsForTesting(const std::optional<QStringList> &roots);
};
