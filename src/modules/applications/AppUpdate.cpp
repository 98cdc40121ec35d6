/*
 * Looks for newer versions of installed applications in two separate ways: a store lookup by
 * bundle identifier, and a release feed named in the application's own property list. Each check
 * picks its candidates and gives them to a run object, which counts open requests, collects
 * updates, finishes its promise once and then deletes itself. Store answers are kept in the user
 * defaults, so a recent one is compared without a request, while feeds are fetched anew for each
 * check. The run objects are children of the application object, so checks have to be started on
 * its thread. A reply that fails or cannot be parsed yields no update instead of an error.
 */
#include "modules/applications/AppUpdate.h"

#include "modules/applications/AppEnumerator.h"
#include "modules/applications/UpdateFetch.h"
#include "engine/PropertyList.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QCollator>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace {

// Store lookups are skipped only when this setting is stored as false. Unset means they are made.
const QString storeLookupsKey = QStringLiteral("app.storeLookups");
const QString storeCacheKey = QStringLiteral("app.storeLookupCache");
// Applications whose identifier starts with this are left out of the feed check.
const QString applePrefix = QStringLiteral("com.apple.");

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr qint64 referenceEpochSeconds = 978307200;

// Guards limitsOverride. Readers take a copy under it, so the lock is not held during a request.
QMutex limitsMutex;
std::optional<Updater::NetworkLimits> limitsOverride;

// A future that is already finished, for checks with nothing to do. The promise must be started
// before it takes a result, and the future keeps the shared result alive after the promise is
// gone.
template <class T>
QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

} // namespace

// The text handed to the interface as "sourceName". It does not go through the localization,
// unlike what updateSourceName() might suggest: that one returns the plain identifier handed out
// as "source".
QString updateSourceRawValue(UpdateSource source)
{
    switch (source) {
    case UpdateSource::appStore:
        return QStringLiteral("App Store");
    case UpdateSource::independent:
        return QStringLiteral("Independent");
    case UpdateSource::flatpak:
        return QStringLiteral("Flatpak remote");
    case UpdateSource::packages:
        return QStringLiteral("Package manager");
    }
    // Reached only with a value outside the enum. The switch has no default, so a compiler can
    // warn when a new source is not handled.
    return {};
}

QString updateSourceName(UpdateSource source)
{
    switch (source) {
    case UpdateSource::appStore:
        return QStringLiteral("appStore");
    case UpdateSource::independent:
        return QStringLiteral("independent");
    case UpdateSource::flatpak:
        return QStringLiteral("flatpak");
    case UpdateSource::packages:
        return QStringLiteral("packages");
    }
    return {};
}

// "1.2" and "1.3" give both with an arrow between them. If one is empty the other stands alone
// without an arrow, and two empty ones give an empty line.
QString AppUpdate::versionLine() const
{
    if (installedVersion.isEmpty())
        return latestVersion;
    if (latestVersion.isEmpty())
        return installedVersion;
    return installedVersion + QStringLiteral(" \u2192 ") + latestVersion;
}

// Absent optionals become empty strings, so the "has" flags carry the difference. For the URL and
// the path they mean present. For the notes, present but empty also counts as having none.
QVariantMap AppUpdate::toVariantMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("installedVersion"), installedVersion},
        {QStringLiteral("latestVersion"), latestVersion},
        {QStringLiteral("versionLine"), versionLine()},
        {QStringLiteral("releaseNotes"), releaseNotes.value_or(QString())},
        {QStringLiteral("hasReleaseNotes"), releaseNotes.has_value() && !releaseNotes->isEmpty()},
        {QStringLiteral("source"), updateSourceName(source)},
        {QStringLiteral("sourceName"), updateSourceRawValue(source)},
        {QStringLiteral("downloadURL"), downloadURL ? downloadURL->toString() : QString()},
        {QStringLiteral("hasDownloadURL"), downloadURL.has_value()},
        {QStringLiteral("appPath"), appPath.value_or(QString())},
        {QStringLiteral("hasAppPath"), appPath.has_value()},
    };
}

namespace Updater {

// Returns a copy, so a run that took its limits at the start keeps them even if the override
// changes meanwhile.
NetworkLimits networkLimits()
{
    QMutexLocker lock(&limitsMutex);
    return limitsOverride.value_or(NetworkLimits{});
}

void setNetworkLimitsForTesting(const std::optional<NetworkLimits> &limits)
{
    QMutexLocker lock(&limitsMutex);
    limitsOverride = limits;
}

// Collects the runs of number characters and treats everything else as a separator: "1.10b2" gives
// 1, 10, 2, and a text without digits gives an empty list.
QList<qint64> versionComponents(const QString &version)
{
    QList<qint64> out;
    QString piece;
    // Ends the current run. It does nothing when there is none, so several separators in a row, as
    // in "1..2", add no zero.
    auto flush = [&] {
        if (piece.isEmpty())
            return;
        bool ascii = true;
        for (QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ascii = false;
                break;
            }
        }
        bool ok = false;
        // A run that contains other than ASCII digits, or that does not fit 64 bits, is left out
        // instead of counting as 0: `ok` stays false in both cases.
        const qint64 value = ascii ? piece.toLongLong(&ok, 10) : 0;
        if (ok)
            out.append(value);
        piece.clear();
    };
    for (int i = 0; i < version.size(); ++i) {
        // A surrogate pair is read as one code point, because number characters beyond U+FFFF take
        // two QChars.
        const char32_t code = version.at(i).isHighSurrogate() && i + 1 < version.size()
                                  ? QChar::surrogateToUcs4(version.at(i), version.at(i + 1))
                                  : char32_t(version.at(i).unicode());
        const int width = code > 0xFFFF ? 2 : 1;
        // isNumber() accepts more than 0 to 9, for example a superscript two. Such a character
        // joins the run, and flush() then drops the run as a whole.
        if (QChar::isNumber(code))
            piece += version.mid(i, width);
        else
            flush();
        // Skips the second half of a pair. For a single QChar this adds 0.
        i += width - 1;
    }
    // The last run usually has no separator after it and would be lost without this.
    flush();
    return out;
}

// Compares number by number, so "1.10" is newer than "1.9" because 10 > 9. Letters have no weight:
// "1.0b" and "1.0" count as equal.
bool isNewer(const QString &candidate, const std::optional<QString> &installed)
{
    // Without a known installed version, whatever candidate is given counts as newer.
    if (!installed || installed->isEmpty())
        return true;
    const QList<qint64> a = versionComponents(candidate);
    const QList<qint64> b = versionComponents(*installed);
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The shorter version is filled up with zeros, so "2" and "2.0" are equal and neither is
        // newer.
        const qint64 x = i < a.size() ? a.at(i) : 0;
        const qint64 y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

// Sorts by the rules of the program's language, ignoring case. Being stable, it keeps equal names
// in the order in which they were added.
void sortByName(QList<AppUpdate> &updates)
{
    QCollator collator(localizationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(updates.begin(), updates.end(),
                     [&](const AppUpdate &a, const AppUpdate &b) { return collator.compare(a.name, b.name) < 0; });
}

std::optional<QUrl> webURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

// ---- Store lookup ---------------------------------------------------------------------

QByteArray encodeStoreCache(const QHash<QString, StoreInfo> &cache)
{
    QJsonObject root;
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        QJsonObject entry;
        // The version is written for each entry, while absent optionals are left out. That way
        // decodeStoreCache() can tell an absent text from an empty one.
        entry.insert(QStringLiteral("version"), it->version);
        if (it->trackURL)
            entry.insert(QStringLiteral("trackURL"), *it->trackURL);
        if (it->notes)
            entry.insert(QStringLiteral("notes"), *it->notes);
        // Stored as seconds since 2001 with milliseconds as the fraction: one and a half seconds
        // after that moment becomes 1.5.
        entry.insert(QStringLiteral("checked"),
                     double(it->checked.toMSecsSinceEpoch() - referenceEpochSeconds * 1000) / 1000.0);
        root.insert(it.key(), entry);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// All or nothing: one malformed entry discards the whole cache, which costs only new lookups. An
// empty object is valid and gives an empty cache.
std::optional<QHash<QString, StoreInfo>> decodeStoreCache(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QHash<QString, StoreInfo> cache;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it->isObject())
            return std::nullopt;
        const QJsonObject entry = it->toObject();
        const QJsonValue version = entry.value(QStringLiteral("version"));
        const QJsonValue checked = entry.value(QStringLiteral("checked"));
        if (!version.isString() || version.toString().isEmpty() || !checked.isDouble())
            return std::nullopt;
        const double seconds = checked.toDouble();
        // The bound, roughly 3,170 years either way, keeps the conversion to milliseconds far
        // inside 64 bits. Without it a huge number could not be rounded to an integer.
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
            return std::nullopt;
        StoreInfo info;
        info.version = version.toString();
        // The reverse of the encoding: 1.5 seconds become 978307200000 + 1500 milliseconds since
        // 1970. Rounding removes the small error of the double.
        info.checked = QDateTime::fromMSecsSinceEpoch(referenceEpochSeconds * 1000 + qint64(std::llround(seconds * 1000.0)),
                                                      Qt::UTC);
        // Both optional texts follow one rule: a missing key is fine, but a value of another type,
        // null included, makes the cache invalid.
        for (const auto &[name, field] : {std::pair{QStringLiteral("trackURL"), &info.trackURL},
                                          std::pair{QStringLiteral("notes"), &info.notes}}) {
            const QJsonValue value = entry.value(name);
            if (value.isUndefined())
                continue;
            if (!value.isString())
                return std::nullopt;
            *field = value.toString();
        }
        cache.insert(it.key(), info);
    }
    return cache;
}

// A cache that is absent or cannot be decoded counts as empty, so the candidates are simply looked
// up again.
QHash<QString, StoreInfo> loadStoreCache()
{
    const auto data = UserDefaults::standard().dataValue(storeCacheKey);
    if (!data)
        return {};
    return decodeStoreCache(*data).value_or(QHash<QString, StoreInfo>{});
}

void saveStoreCache(const QHash<QString, StoreInfo> &cache)
{
    UserDefaults::standard().setData(storeCacheKey, encodeStoreCache(cache));
}

QString storeCountry(const QLocale &locale)
{
    if (locale.territory() == QLocale::AnyTerritory)
        return QStringLiteral("US");
    // Only two-letter codes are passed on. A region such as the world, whose code is "001", falls
    // back to "US".
    const QString code = QLocale::territoryToCode(locale.territory());
    return code.size() == 2 ? code : QStringLiteral("US");
}

std::optional<QUrl> lookupURL(const QString &bundleID, const QString &country)
{
    if (bundleID.isEmpty())
        return std::nullopt;
    // Encoding keeps the identifier inside its own parameter: "a&b" becomes "a%26b" and cannot
    // start a second one.
    const QByteArray encoded = QUrl::toPercentEncoding(bundleID);
    QString base = networkLimits().storeBase;
    // The base may be configured with or without trailing slashes, and the path added below brings
    // its own.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/lookup?bundleId=") + QString::fromLatin1(encoded) + QStringLiteral("&country=")
                       + country,
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Reads the first result only. The version is required, while the link and the notes may be
// missing. An empty result list gives nothing, so it is not cached and the application is asked
// for again at the next check.
std::optional<StoreInfo> parseLookupReply(const QByteArray &body, const QDateTime &checked)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue results = doc.object().value(QStringLiteral("results"));
    if (!results.isArray() || results.toArray().isEmpty() || !results.toArray().first().isObject())
        return std::nullopt;
    const QJsonObject first = results.toArray().first().toObject();
    const QJsonValue version = first.value(QStringLiteral("version"));
    if (!version.isString() || version.toString().isEmpty())
        return std::nullopt;
    StoreInfo info;
    info.version = version.toString();
    if (const QJsonValue v = first.value(QStringLiteral("trackViewUrl")); v.isString())
        info.trackURL = v.toString();
    if (const QJsonValue v = first.value(QStringLiteral("releaseNotes")); v.isString())
        info.notes = v.toString();
    info.checked = checked;
    return info;
}

namespace {

// pump(), storeUpdate() and checkStoreUpdates() dereference bundleID without a test of their own
// and rely on this filter.
bool isStoreCandidate(const InstalledApp &app)
{
    return app.isFromAppStore && app.bundleID && !app.bundleID->isEmpty() && app.version && !app.version->isEmpty();
}

AppUpdate storeUpdate(const InstalledApp &app, const StoreInfo &info)
{
    AppUpdate update;
    update.id = QStringLiteral("store-") + *app.bundleID;
    update.name = app.name;
    update.appPath = app.path;
    update.installedVersion = app.version.value_or(QString());
    update.latestVersion = info.version;
    update.releaseNotes = info.notes;
    update.source = UpdateSource::appStore;
    // The link was cached as plain text and is tested only here. One that is not a web address
    // leaves the update without a download URL.
    if (info.trackURL)
        update.downloadURL = webURL(*info.trackURL);
    return update;
}

// The one manager of the store lookups, on the main thread.
QNetworkAccessManager *storeManager()
{
    // The manager is a child of the application object. The guarded pointer turns null when it is
    // destroyed with it, so a later call creates a new one instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

// One store check: a queue of lookups, at most a few in flight, the cache and the
// result owned here and changed only between two replies.
class StoreRun : public QObject
{
public:
    // Limits and country are read once here, so all lookups of a run use the same ones. The given
    // updates are those already decided from the cache.
    StoreRun(QList<InstalledApp> lookups, QHash<QString, StoreInfo> cache, QSet<QString> candidates,
             QList<AppUpdate> updates)
        : QObject(QCoreApplication::instance())
        , m_queue(std::move(lookups))
        , m_cache(std::move(cache))
        , m_candidates(std::move(candidates))
        , m_updates(std::move(updates))
        , m_limits(networkLimits())
        , m_country(storeCountry(QLocale::system()))
    {
        m_promise.start();
    }

    QFuture<QList<AppUpdate>> future() { return m_promise.future(); }

    // Fills the free slots from the queue and is called again after each reply. With a limit of 2
    // and five lookups, two start at once and each reply lets the next one go.
    void pump()
    {
        // A limit of 0 or less is raised to 1, since otherwise nothing would start and the promise
        // would never finish.
        while (m_inFlight < std::max(1, m_limits.storeInFlight) && !m_queue.isEmpty()) {
            const InstalledApp app = m_queue.takeFirst();
            // An identifier that makes no valid address is dropped without taking a slot, so it
            // cannot hold up the end of the run.
            const auto url = lookupURL(*app.bundleID, m_country);
            if (!url)
                continue;
            ++m_inFlight;
            UpdateFetch::Limits limits;
            limits.transferTimeoutMs = m_limits.storeTimeoutMs;
            limits.totalTimeoutMs = m_limits.storeTimeoutMs;
            limits.maximumBytes = m_limits.storeMaximumBytes;
            // `app` is captured by value because the loop's variable is gone by the time the reply
            // comes.
            UpdateFetch::get(storeManager(), *url, limits, this, [this, app](const std::optional<UpdateFetch::Reply> &reply) {
                // The slot is given back first, whatever the reply was, so that the pump() at the
                // end can use it.
                --m_inFlight;
                // After a failed lookup the expired cache entry stays as it was. It is not
                // compared in this check, and the next check asks again.
                if (reply && reply->status == 200) {
                    if (const auto info = parseLookupReply(reply->body, Clock::now())) {
                        // Stored even when the version is not newer, so that the next check within
                        // the cache time needs no request.
                        m_cache.insert(*app.bundleID, *info);
                        if (isNewer(info->version, app.version))
                            m_updates.append(storeUpdate(app, *info));
                    }
                }
                pump();
            });
        }
        // Also reached directly from the first call when the cache answered everything and the
        // queue was empty from the start.
        if (m_inFlight == 0 && m_queue.isEmpty())
            complete();
    }

private:
    void complete()
    {
        // pump() can see the finished state more than once, but the promise may be finished only
        // once.
        if (m_done)
            return;
        m_done = true;
        // Forgets applications that are no longer candidates, so the stored cache does not grow
        // with uninstalled ones. erase() returns the next position, hence the loop without an
        // increment in its head.
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (m_candidates.contains(it.key()))
                ++it;
            else
                it = m_cache.erase(it);
        }
        saveStoreCache(m_cache);
        sortByName(m_updates);
        m_promise.addResult(m_updates);
        m_promise.finish();
        // Deletion waits for the event loop because this can run inside pump() or a reply's
        // callback. The future outlives the object and keeps the result.
        deleteLater();
    }

    QPromise<QList<AppUpdate>> m_promise;
    QList<InstalledApp> m_queue;
    QHash<QString, StoreInfo> m_cache;
    QSet<QString> m_candidates;
    QList<AppUpdate> m_updates;
    NetworkLimits m_limits;
    QString m_country;
    int m_inFlight = 0;
    bool m_done = false;
};

} // namespace

// Splits the candidates into those a fresh cache entry answers and those that need a lookup. The
// future is finished at once when lookups are switched off or there is no candidate.
QFuture<QList<AppUpdate>> checkStoreUpdates(const QList<InstalledApp> &apps)
{
    if (UserDefaults::standard().boolValue(storeLookupsKey) == std::optional<bool>(false))
        return readyFuture(QList<AppUpdate>{});
    QList<InstalledApp> candidates;
    for (const InstalledApp &app : apps) {
        if (isStoreCandidate(app))
            candidates.append(app);
    }
    if (candidates.isEmpty())
        return readyFuture(QList<AppUpdate>{});

    // One moment for the whole check, so all entries are judged against the same time.
    const QDateTime now = Clock::now();
    QHash<QString, StoreInfo> cache = loadStoreCache();
    QSet<QString> candidateIDs;
    QList<InstalledApp> lookups;
    QList<AppUpdate> updates;
    for (const InstalledApp &app : candidates) {
        candidateIDs.insert(*app.bundleID);
        const auto entry = cache.constFind(*app.bundleID);
        // A date in the future counts as fresh.
        if (entry != cache.cend() && entry->checked.msecsTo(now) < storeCacheSeconds * 1000) {
            // The cache stores the store's version, not the verdict. Comparing again means that an
            // application updated since then is no longer reported.
            if (isNewer(entry->version, app.version))
                updates.append(storeUpdate(app, *entry));
            continue;
        }
        lookups.append(app);
    }
    auto *run = new StoreRun(std::move(lookups), std::move(cache), std::move(candidateIDs), std::move(updates));
    // The future is taken before pump(), which can complete the run straight away when the queue
    // is empty.
    QFuture<QList<AppUpdate>> future = run->future();
    run->pump();
    return future;
}

// ---- Release feeds ----------------------------------------------------------------------

bool isFeedCandidate(const InstalledApp &app)
{
    // An application without an identifier stays a candidate, since its feed is found through its
    // path.
    return !app.isFromAppStore && !(app.bundleID && app.bundleID->startsWith(applePrefix));
}

// Reads the application's property list from disk, so it belongs on a worker thread. White space
// around the address is cut off because strict parsing would refuse it.
std::optional<QUrl> feedURL(const InstalledApp &app)
{
    const auto info = AppEnumerator::infoDictionary(app.path);
    if (!info)
        return std::nullopt;
    const auto text = PropertyList::stringValue(*info, QStringLiteral("SUFeedURL"));
    if (!text)
        return std::nullopt;
    return webURL(text->trimmed());
}

// Collects the feed's items and returns the first in document order, without comparing their
// versions.
std::optional<SparkleRelease> parseAppcast(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    // With namespaces off, "sparkle:version" is compared as written in the feed, prefix included,
    // whatever namespace the feed declares.
    reader.setNamespaceProcessing(false);
    QList<SparkleRelease> items;
    std::optional<SparkleRelease> current;
    bool inItem = false;
    QString currentElement;
    // Adds to a field instead of replacing it, because the reader may deliver one element's text
    // in several pieces.
    auto append = [](std::optional<QString> &field, QStringView text) { field = field.value_or(QString()) + text.toString(); };
    auto attribute = [](const QXmlStreamAttributes &attributes, const QString &name) -> std::optional<QString> {
        for (const QXmlStreamAttribute &a : attributes) {
            if (a.qualifiedName() == name)
                return a.value().toString();
        }
        return std::nullopt;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = reader.qualifiedName().toString();
            currentElement = name;
            if (name == QLatin1String("item")) {
                inItem = true;
                // The fields are filled only while an item is open. The channel's own title and
                // link, which use the same element names, are thus ignored.
                current = SparkleRelease{};
            } else if (name == QLatin1String("enclosure") && inItem && current) {
                const QXmlStreamAttributes attributes = reader.attributes();
                current->enclosureURL = attribute(attributes, QStringLiteral("url"));
                current->shortVersion = attribute(attributes, QStringLiteral("sparkle:shortVersionString"));
                current->version = attribute(attributes, QStringLiteral("sparkle:version"));
            }
            break;
        }
        case QXmlStreamReader::Characters: {
            // Text in CDATA sections is not read.
            if (reader.isCDATA() || !inItem || !current)
                break;
            const QStringView text = reader.text();
            if (currentElement == QLatin1String("title"))
                append(current->title, text);
            else if (currentElement == QLatin1String("description"))
                append(current->notes, text);
            else if (currentElement == QLatin1String("sparkle:shortVersionString"))
                append(current->shortVersion, text);
            else if (currentElement == QLatin1String("sparkle:version"))
                append(current->version, text);
            else if (currentElement == QLatin1String("link"))
                append(current->link, text);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (reader.qualifiedName() == QLatin1String("item") && current) {
                // An item counts only once its end tag is reached, so one cut off in the middle is
                // not added.
                items.append(*current);
                current.reset();
                inItem = false;
            }
            // Cleared at each end tag so that the white space between two elements is not added to
            // the one before it.
            currentElement.clear();
            break;
        default:
            break;
        }
    }
    // An error at the end of a broken feed rejects it as a whole, even when complete items came
    // before it.
    if (reader.hasError() || items.isEmpty())
        return std::nullopt;
    return items.first();
}

// Turns the notes into plain text by replacing known tags and entities. "<p>New</p><li>Fast</li>"
// becomes "New", blank lines, and then "Fast" behind a bullet.
QString plainText(const QString &html)
{
    QString s = html;
    // Tags that stand for a break are replaced first. Once the general pattern has removed all
    // tags, paragraphs and list items would run together.
    s.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("<br/>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("<br />"), QStringLiteral("\n"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("</p>"), QStringLiteral("\n\n"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("<li>"), QStringLiteral("\n\u2022 "), Qt::CaseInsensitive);
    // Tags go before the entities are decoded, so a literal "&lt;b&gt;" in the notes survives as
    // "<b>" instead of being removed as a tag.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    s.remove(tag);
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return s.trimmed();
}

std::optional<AppUpdate> sparkleUpdate(const InstalledApp &app, const SparkleRelease &release, const QUrl &feed)
{
    // The short version comes first, then the version, then the title. Each later one is used only
    // when the earlier ones are absent. A title works because isNewer() reads just the numbers in
    // it: "Foo 2.1" gives 2, 1.
    std::optional<QString> latest = release.shortVersion;
    if (!latest)
        latest = release.version;
    if (!latest)
        latest = release.title;
    if (!latest || latest->isEmpty())
        return std::nullopt;
    if (!isNewer(*latest, app.version))
        return std::nullopt;
    AppUpdate update;
    // Built from the row's id and not the bundle identifier, which feed candidates may lack.
    update.id = QStringLiteral("sparkle-") + app.id;
    update.name = app.name;
    update.installedVersion = app.version.value_or(QString());
    update.latestVersion = *latest;
    if (release.notes)
        update.releaseNotes = plainText(*release.notes);
    update.source = UpdateSource::independent;
    // The download is the enclosure, else the item's link, else the feed's own address, so an
    // update from a feed has an address to open in each case.
    std::optional<QUrl> download = release.enclosureURL ? webURL(release.enclosureURL->trimmed()) : std::nullopt;
    if (!download && release.link)
        download = webURL(release.link->trimmed());
    update.downloadURL = download ? download : std::optional<QUrl>(feed);
    update.appPath = app.path;
    return update;
}

namespace {

// Pairs an application with its feed. Candidates without a feed are carried along and skipped in
// start().
struct FeedCandidate
{
    InstalledApp app;
    std::optional<QUrl> feed;
};

// One feed check: every feed fetched at once, each with a manager of its own that keeps
// no cookies and no cache; the feeds are parsed on worker threads.
class FeedRun : public QObject
{
public:
    FeedRun()
        : QObject(QCoreApplication::instance())
        , m_limits(networkLimits())
    {
        m_promise.start();
    }

    QFuture<QList<AppUpdate>> future() { return m_promise.future(); }

    // Starts all fetches without a queue. The number of open feeds then decides when the run is
    // complete.
    void start(const QList<FeedCandidate> &candidates)
    {
        for (const FeedCandidate &candidate : candidates) {
            if (!candidate.feed)
                continue;
            ++m_pending;
            auto *manager = new QNetworkAccessManager(this);
            UpdateFetch::Limits limits;
            limits.transferTimeoutMs = m_limits.feedTransferTimeoutMs;
            limits.totalTimeoutMs = m_limits.feedTotalTimeoutMs;
            limits.maximumBytes = m_limits.feedMaximumBytes;
            // A reply with an error status is delivered with its body instead of being reported as
            // failed.
            limits.acceptErrorStatus = true;
            const InstalledApp app = candidate.app;
            const QUrl feed = *candidate.feed;
            UpdateFetch::get(manager, feed, limits, this, [this, manager, app, feed](const std::optional<UpdateFetch::Reply> &reply) {
                // The manager serves this one feed. Its deletion is deferred because this code
                // runs in the callback of its own request.
                manager->deleteLater();
                if (!reply) {
                    finishOne(std::nullopt);
                    return;
                }
                // The status is not looked at: whatever body came is read.
                QtConcurrent::run([body = reply->body, app, feed]() -> std::optional<AppUpdate> {
                    // The worker has copies of the body, the application and the address and does
                    // not touch the run. The continuation goes back to the run's thread, so
                    // m_updates and m_pending need no lock.
                    const auto release = parseAppcast(body);
                    return release ? sparkleUpdate(app, *release, feed) : std::nullopt;
                }).then(this, [this](const std::optional<AppUpdate> &update) { finishOne(update); });
            });
        }
        // Covers the case that no candidate named a feed: no callback will come, so the run has to
        // finish here.
        if (m_pending == 0)
            complete();
    }

private:
    // Called once for each counted feed, with or without an update. With three feeds m_pending
    // goes 3, 2, 1, 0, and the last call completes the run, so a path that skipped this call would
    // leave the future unfinished.
    void finishOne(const std::optional<AppUpdate> &update)
    {
        if (update)
            m_updates.append(*update);
        if (--m_pending == 0)
            complete();
    }

    void complete()
    {
        sortByName(m_updates);
        m_promise.addResult(m_updates);
        m_promise.finish();
        deleteLater();
    }

    QPromise<QList<AppUpdate>> m_promise;
    NetworkLimits m_limits;
    QList<AppUpdate> m_updates;
    int m_pending = 0;
};

} // namespace

QFuture<QList<AppUpdate>> checkSparkleUpdates(const QList<InstalledApp> &apps)
{
    QList<InstalledApp> candidates;
    for (const InstalledApp &app : apps) {
        if (isFeedCandidate(app))
            candidates.append(app);
        // The limit counts candidates before it is known whether they have a feed. Those beyond
        // it, in list order, are not checked.
        if (candidates.size() == maximumFeedChecks)
            break;
    }
    if (candidates.isEmpty())
        return readyFuture(QList<AppUpdate>{});
    auto *run = new FeedRun;
    // Taken before the work starts, since the run deletes itself when it is done.
    QFuture<QList<AppUpdate>> future = run->future();
    // The Info.plist files are read on a worker thread.
    QtConcurrent::run([candidates] {
        QList<FeedCandidate> out;
        for (const InstalledApp &app : candidates)
            out.append({app, feedURL(app)});
        // The continuation is bound to the run, so start() and its network managers work on the
        // run's thread and not on the worker that read the files.
        return out;
    }).then(run, [run](const QList<FeedCandidate> &list) { run->start(list); });
    return future;
}

} // namespace Updater
