/*
 * Tests how updates are found by two routes: store lookups by bundle identifier, whose answers are
 * cached, and release feeds in XML whose addresses the bundles name. A LocalHttpServer, created
 * anew for each test, answers for both; useServer() points the store lookups at it and sets the
 * limits, while feed addresses go into the test bundles under SUFeedURL. The FakeClock dates the
 * cache entries, and the count of requests received shows whether cache or network was used. The
 * checkers return futures, which waitFor() turns into plain results. Version comparison, feed
 * parsing and text clean-up are called directly, mostly from data tables.
 */
#include "TestMain.h"

#include "AppFixtures.h"
#include "FakeClock.h"
#include "LocalHttpServer.h"
#include "modules/applications/AppUpdate.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {

// Describes a store app without creating anything on disk. A null version leaves the optional
// unset, whereas an empty string would be stored as a version.
InstalledApp storeApp(const QString &name, const QString &bundleID, const QString &version)
{
    InstalledApp a;
    a.id = a.path = "/Applications/" + name + ".app";
    a.name = name;
    a.bundleID = bundleID;
    if (!version.isNull())
        a.version = version;
    a.isFromAppStore = true;
    return a;
}

// Builds a lookup answer with one result. A null argument leaves its member out, while an empty
// one is written: lookupBody("") contains an empty version, lookupBody(QString()) has none.
QByteArray lookupBody(const QString &version, const QString &track = "https://store.example/app/1",
                      const QString &notes = "Fixes")
{
    QJsonObject result;
    if (!version.isNull())
        result.insert("version", version);
    if (!track.isNull())
        result.insert("trackViewUrl", track);
    if (!notes.isNull())
        result.insert("releaseNotes", notes);
    return QJsonDocument(QJsonObject{{"resultCount", 1}, {"results", QJsonArray{result}}}).toJson();
}

template <class T>
T waitFor(QFuture<T> future)
{
    // qWaitFor keeps this thread's event loop running, which a blocking wait on the future would
    // not, so signals and timers delivered here go on working. After 20 seconds the caller gets a
    // default-constructed T, an empty list for the checkers.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        return T{};
    return future.result();
}

// The channel has a title, link and description of its own ahead of the items, so a parser that
// mistook them for an item's would be noticed. The items go in unescaped and may use the sparkle
// prefix, which is declared on the root element.
QByteArray rss(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Feed</title><link>https://example.org/</link><description>Channel</description>"
           + items + "</channel></rss>";
}

} // namespace

class TestAppUpdates : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpServer> server;
    // Cache ages are computed from this clock, so a test can place an entry exactly on the limit.
    std::unique_ptr<FakeClock> clock;

    // The defaults are generous, 5 seconds each and 8 << 20 = 8388608 bytes, so that a test can
    // tighten just the limit it is about. Every call replaces the whole set, and the server must
    // already exist because its address is read here.
    void useServer(int storeTimeoutMs = 5000, int feedTransferMs = 5000, int feedTotalMs = 5000, qint64 feedCap = 8 << 20)
    {
        Updater::NetworkLimits limits;
        limits.storeBase = server->url();
        limits.storeTimeoutMs = storeTimeoutMs;
        limits.feedTransferTimeoutMs = feedTransferMs;
        limits.feedTotalTimeoutMs = feedTotalMs;
        limits.feedMaximumBytes = feedCap;
        Updater::setNetworkLimitsForTesting(limits);
    }

    // Has to run before the check under test, which loads the cache from the same place.
    void seedCache(const QHash<QString, Updater::StoreInfo> &cache) { Updater::saveStoreCache(cache); }

private slots:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        TestSandbox::current()->reset();
        server = std::make_unique<LocalHttpServer>();
        clock = std::make_unique<FakeClock>();
        // Comes after the server has been created, since it asks for its address.
        useServer();
    }

    void cleanup()
    {
        // The limits hold the server's address, so they are withdrawn before the server goes away.
        Updater::setNetworkLimitsForTesting(std::nullopt);
        clock.reset();
        server.reset();
    }

    // ---- Version comparison ---------------------------------------------------------------

    void isNewer_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("installed"); // null: none installed
        QTest::addColumn<bool>("newer");
        // Missing parts count as zero, so 1.2 and 1.2.0 are equal in both directions.
        QTest::newRow("1.2 vs 1.2.0") << "1.2" << "1.2.0" << false;
        QTest::newRow("1.2.0 vs 1.2") << "1.2.0" << "1.2" << false;
        // Parts are compared as numbers: 10 is above 9, although "10" sorts before "9" as text.
        QTest::newRow("1.10 vs 1.9") << "1.10" << "1.9" << true;
        QTest::newRow("1.9 vs 1.10") << "1.9" << "1.10" << false;
        // A bracketed build number is simply one more part: 2, 0, 1234 against 2, 0 and an implied
        // 0.
        QTest::newRow("2.0 (1234) vs 2.0") << "2.0 (1234)" << "2.0" << true;
        QTest::newRow("3.1.1 vs 3.1") << "3.1.1" << "3.1" << true;
        QTest::newRow("3.1 vs 3.1.1") << "3.1" << "3.1.1" << false;
        // Letters merely separate numbers, so 2.0b5 reads as 2, 0, 5. That puts it above 2.0 but
        // below 2.0.6 in the next row.
        QTest::newRow("2.0b5 vs 2.0") << "2.0b5" << "2.0" << true;
        QTest::newRow("2.0b5 vs 2.0.6") << "2.0b5" << "2.0.6" << false;
        QTest::newRow("v12 vs 11.9") << "v12" << "11.9" << true;
        // Neither side yields a number, so both lists are empty and compare as equal.
        QTest::newRow("no digits vs no digits") << "beta" << "alpha" << false;
        QTest::newRow("no digits vs 1.0") << "latest" << "1.0" << false;
        // An installed version without digits acts like zero, so 1.0 is above it.
        QTest::newRow("1.0 vs no digits") << "1.0" << "old" << true;
        QTest::newRow("none installed") << "0.1" << QString() << true;
        QTest::newRow("empty installed") << "0.1" << "" << true;
        // The second part exceeds 9223372036854775807, the largest qint64, and is left out. What
        // remains is 1 against 1.
        QTest::newRow("beyond 64 bits dropped") << "1.99999999999999999999" << "1" << false;
        // The second part is an Arabic-Indic digit; it is not taken as a number, which again
        // leaves 1 against 1.
        QTest::newRow("other digits dropped") << QString::fromUtf8("1.\u0663") << "1" << false;
    }

    void isNewer()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        // The column holds a plain QString, so null is mapped to "nothing installed" here, while
        // an empty string stays a present but empty version.
        const std::optional<QString> inst = installed.isNull() ? std::nullopt : std::optional<QString>(installed);
        QCOMPARE(Updater::isNewer(candidate, inst), newer);
    }

    void versionComponents()
    {
        QCOMPARE(Updater::versionComponents("2.10.1"), (QList<qint64>{2, 10, 1}));
        // Brackets and blanks separate parts just as dots do.
        QCOMPARE(Updater::versionComponents("1.4 (312)"), (QList<qint64>{1, 4, 312}));
        QCOMPARE(Updater::versionComponents("v12"), (QList<qint64>{12}));
        QVERIFY(Updater::versionComponents("release").isEmpty());
    }

    void versionLine_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << "3.1" << "3.1.1" << QString::fromUtf8("3.1 \u2192 3.1.1");
        // The arrow appears when both versions are known; otherwise the one that is known stands
        // alone.
        QTest::newRow("no installed") << "" << "2.0" << "2.0";
        QTest::newRow("no latest") << "1.0" << "" << "1.0";
    }

    void versionLine()
    {
        QFETCH(QString, installed);
        QFETCH(QString, latest);
        QFETCH(QString, line);
        AppUpdate u;
        u.installedVersion = installed;
        u.latestVersion = latest;
        QCOMPARE(u.versionLine(), line);
    }

    // ---- Store lookup -----------------------------------------------------------------------

    // One candidate "com.example.a" (installed 1.0) against a cache entry of a given age
    // and a server answer: how many requests went out, which update came back, and what
    // the cache holds afterwards.
    void storeLookup_data()
    {
        QTest::addColumn<int>("cacheAge"); // seconds; -1: no entry; negative others: in the future
        QTest::addColumn<QString>("cachedVersion");
        QTest::addColumn<QByteArray>("reply"); // empty: a 500
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("update"); // null: none
        QTest::addColumn<QString>("cachedAfter"); // null: no entry

        QTest::newRow("no entry, newer answer") << -1 << QString() << lookupBody("2.0") << 1 << "2.0" << "2.0";
        QTest::newRow("no entry, same version") << -1 << QString() << lookupBody("1.0") << 1 << QString() << "1.0";
        // The cache says 3.0 and the server would say 9.0, so the version that comes back tells
        // which of them was used. An entry is fresh below 43200 seconds, which is 12 hours; at
        // exactly 43200 it is asked for again.
        QTest::newRow("fresh at 43199 s") << 43199 << "3.0" << lookupBody("9.0") << 0 << "3.0" << "3.0";
        QTest::newRow("stale at 43200 s") << 43200 << "3.0" << lookupBody("9.0") << 1 << "9.0" << "9.0";
        // The entry is dated an hour ahead. Its age is negative, hence below the limit, and no
        // request goes out.
        QTest::newRow("future date is fresh") << -3600 << "3.0" << lookupBody("9.0") << 0 << "3.0" << "3.0";
        // A fresh entry that equals the installed version settles the matter without a request and
        // without an update.
        QTest::newRow("fresh equal version") << 10 << "1.0" << lookupBody("9.0") << 0 << QString() << "1.0";
        // The entry is past the limit, so the server is asked. When that fails, the old 3.0 is
        // neither offered as an update nor removed from the cache.
        QTest::newRow("failed lookup keeps stale entry unused") << 50000 << "3.0" << QByteArray() << 1 << QString() << "3.0";
        QTest::newRow("empty results") << -1 << QString() << QByteArray("{\"results\":[]}") << 1 << QString() << QString();
        // An empty version is treated like no answer at all: no update, and nothing is cached.
        QTest::newRow("empty version") << -1 << QString() << lookupBody("") << 1 << QString() << QString();
        QTest::newRow("not json") << -1 << QString() << QByteArray("<html>") << 1 << QString() << QString();
    }

    void storeLookup()
    {
        QFETCH(int, cacheAge);
        QFETCH(QString, cachedVersion);
        QFETCH(QByteArray, reply);
        QFETCH(int, requests);
        QFETCH(QString, update);
        QFETCH(QString, cachedAfter);

        // The value -1 is taken to mean "no entry", so a date exactly one second ahead cannot be
        // expressed in a row.
        if (cacheAge != -1) {
            Updater::StoreInfo info;
            info.version = cachedVersion;
            info.trackURL = "https://store.example/cached";
            // Subtracting a negative age moves the date into the future. The fake clock keeps the
            // age exact, which the rows at 43199 and 43200 depend on.
            info.checked = clock->now().addSecs(-cacheAge);
            seedCache({{"com.example.a", info}});
        }
        server->setFallback(reply.isEmpty() ? LocalHttpServer::Response::text(500, "busy")
                                            : LocalHttpServer::Response::json(200, reply));
        const auto updates = waitFor(Updater::checkStoreUpdates({storeApp("Alpha", "com.example.a", "1.0")}));
        QCOMPARE(server->requests().size(), requests);
        if (update.isNull()) {
            QVERIFY(updates.isEmpty());
        } else {
            QCOMPARE(updates.size(), 1);
            QCOMPARE(updates[0].latestVersion, update);
            QCOMPARE(updates[0].id, QString("store-com.example.a"));
            QCOMPARE(updates[0].source, UpdateSource::appStore);
            QCOMPARE(updates[0].installedVersion, QString("1.0"));
            QCOMPARE(updates[0].appPath, std::optional<QString>("/Applications/Alpha.app"));
            QVERIFY(updates[0].downloadURL.has_value());
        }
        // Loaded anew from storage, so this checks what the lookup saved and not what it returned.
        const auto cache = Updater::loadStoreCache();
        if (cachedAfter.isNull()) {
            QVERIFY(!cache.contains("com.example.a"));
        } else {
            QCOMPARE(cache.value("com.example.a").version, cachedAfter);
        }
    }

    void storeRequestCarriesIdentifierAndCountry()
    {
        server->setFallback(LocalHttpServer::Response::json(200, lookupBody("2.0")));
        waitFor(Updater::checkStoreUpdates({storeApp("Alpha", "com.example.a&b c", "1.0")}));
        QCOMPARE(server->requests().size(), 1);
        const QByteArray target = server->lastRequest().path;
        // The identifier has to be percent-encoded: a bare ampersand would end the bundleId
        // parameter after "com.example.a". The value after "country=" is not compared here; the
        // checks below cover it for given locales.
        QVERIFY2(target.startsWith("/lookup?bundleId=com.example.a%26b%20c&country="), target);
        // The C locale names no real country, and US is used for it.
        QCOMPARE(Updater::storeCountry(QLocale::c()), QString("US"));
        QCOMPARE(Updater::storeCountry(QLocale("de_DE")), QString("DE"));
        QVERIFY(Updater::lookupURL("x", "US")->toString().endsWith("&country=US"));
    }

    void switchedOffSendsNothingAndKeepsCache()
    {
        Updater::StoreInfo info{"9.0", std::nullopt, std::nullopt, clock->now()};
        // The entry for com.gone belongs to no candidate and would be pruned by a normal run, so
        // its survival shows that the cache was left alone.
        seedCache({{"com.example.a", info}, {"com.gone", info}});
        // The raw bytes are kept, so that even a rewrite with a different encoding would show. The
        // value exists because the cache was seeded just before.
        const QByteArray before = *UserDefaults::standard().dataValue("app.storeLookupCache");
        UserDefaults::standard().setBool("app.storeLookups", false);
        server->setFallback(LocalHttpServer::Response::json(200, lookupBody("2.0")));
        const auto updates = waitFor(Updater::checkStoreUpdates({storeApp("Alpha", "com.example.a", "1.0")}));
        QVERIFY(updates.isEmpty());
        QCOMPARE(server->requests().size(), 0);
        QCOMPARE(*UserDefaults::standard().dataValue("app.storeLookupCache"), before);
    }

    void noCandidatesSendNothing()
    {
        // Each of the three apps misses one condition for a store lookup: it is not from the
        // store, has no version, or has no identifier.
        InstalledApp downloaded = storeApp("D", "com.example.d", "1.0");
        downloaded.isFromAppStore = false;
        InstalledApp noVersion = storeApp("N", "com.example.n", QString());
        InstalledApp noID = storeApp("I", "x", "1.0");
        noID.bundleID.reset();
        Updater::StoreInfo info{"9.0", std::nullopt, std::nullopt, clock->now()};
        seedCache({{"com.gone", info}});
        const auto updates = waitFor(Updater::checkStoreUpdates({downloaded, noVersion, noID}));
        QVERIFY(updates.isEmpty());
        QCOMPARE(server->requests().size(), 0);
        QVERIFY(Updater::loadStoreCache().contains("com.gone")); // not even read and rewritten
    }

    void cacheIsPrunedToCurrentCandidates()
    {
        const QDateTime fresh = clock->now();
        // Alpha is fresh and equal to the installed 1.0, so it causes neither a request nor an
        // update. The entry for com.removed matches no app in the list and has to disappear.
        seedCache({{"com.example.a", {"1.0", std::nullopt, std::nullopt, fresh}},
                   {"com.removed", {"5.0", std::nullopt, std::nullopt, fresh}}});
        // The null arguments leave the link and the notes out of the answer; the update is still
        // reported, with both absent.
        server->setFallback(LocalHttpServer::Response::json(200, lookupBody("1.5", QString(), QString())));
        const auto updates = waitFor(Updater::checkStoreUpdates(
            {storeApp("Alpha", "com.example.a", "1.0"), storeApp("Beta", "com.example.b", "1.0")}));
        QCOMPARE(server->requests().size(), 1); // only Beta was asked for
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].name, QString("Beta"));
        QVERIFY(!updates[0].downloadURL); // no "trackViewUrl"
        QVERIFY(!updates[0].releaseNotes);
        const auto cache = Updater::loadStoreCache();
        // Alpha is kept though it was not asked for again, and Beta is added from the answer.
        QCOMPARE(QSet<QString>(cache.keyBegin(), cache.keyEnd()), (QSet<QString>{"com.example.a", "com.example.b"}));
    }

    void storeLinkOfAnotherSchemeIsAbsent()
    {
        server->setFallback(LocalHttpServer::Response::json(200, lookupBody("2.0", "file:///etc/passwd")));
        const auto updates = waitFor(Updater::checkStoreUpdates({storeApp("Alpha", "com.example.a", "1.0")}));
        QCOMPARE(updates.size(), 1);
        // A link with the file scheme is dropped, but the update itself is still reported.
        QVERIFY(!updates[0].downloadURL);
    }

    void atMostFourLookupsAtOnce()
    {
        // Four lookups stall until their time limit; the next ones may start only then.
        useServer(/*storeTimeoutMs=*/600);
        for (int i = 0; i < 4; ++i) {
            LocalHttpServer::Response stall = LocalHttpServer::Response::json(200, lookupBody("2.0"));
            stall.mode = LocalHttpServer::Response::Mode::stall;
            // Queued answers are used up before the fallback, so four requests stall and the
            // remaining two are answered at once.
            server->enqueue(stall);
        }
        server->setFallback(LocalHttpServer::Response::json(200, lookupBody("2.0")));
        QList<qint64> arrivals;
        QElapsedTimer elapsed;
        elapsed.start();
        connect(server.get(), &LocalHttpServer::requestReceived, this, [&] { arrivals.append(elapsed.elapsed()); });
        QList<InstalledApp> apps;
        for (int i = 0; i < 6; ++i)
            apps.append(storeApp(QString("App %1").arg(i), QString("com.example.%1").arg(i), "1.0"));
        const auto updates = waitFor(Updater::checkStoreUpdates(apps));
        QCOMPARE(arrivals.size(), 6);
        // The fifth request needs one of the four slots, and the first is freed by the 600 ms time
        // limit. Asking for 500 leaves some room for timer and scheduling slack.
        QVERIFY2(arrivals[4] - arrivals[0] >= 500, qPrintable(QString::number(arrivals[4] - arrivals[0])));
        QCOMPARE(updates.size(), 2); // the stalled four gave nothing
        QCOMPARE(updates[0].name, QString("App 4"));
    }

    void cacheEncodingRoundTrips()
    {
        Updater::StoreInfo info{"2.0", QString("https://x"), QString("notes"), QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)};
        const QByteArray json = Updater::encodeStoreCache({{"a", info}});
        // The date is one minute into 2001 UTC and is stored as 60, so seconds are counted from
        // the start of 2001 and not from 1970.
        QCOMPARE(QJsonDocument::fromJson(json).object()["a"].toObject()["checked"].toDouble(), 60.0);
        QCOMPARE(Updater::decodeStoreCache(json)->value("a"), info);
        QVERIFY(!Updater::decodeStoreCache("{\"a\":{\"version\":\"1\"}}")); // no "checked"
        // Entry "a" is complete, but "b" is not an object, and that rejects the table as a whole.
        QVERIFY(!Updater::decodeStoreCache("{\"a\":{\"version\":\"1\",\"checked\":1},\"b\":3}"));
    }

    // ---- Release feeds ------------------------------------------------------------------

    void parseAppcast_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shortVersion"); // null: absent
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");

        // The second item is ignored although its version is higher; the order in the feed
        // decides, not the numbers.
        QTest::newRow("first item only") << QByteArray("<item><title>One</title><sparkle:shortVersionString>1.0</sparkle:shortVersionString></item>"
                                                       "<item><title>Two</title><sparkle:shortVersionString>2.0</sparkle:shortVersionString></item>")
                                         << "One" << "1.0" << QString() << QString();
        // An enclosure replaces the versions read before it, even when it has no version
        // attributes, so both end up absent.
        QTest::newRow("enclosure clears earlier versions")
            << QByteArray("<item><title>T</title><sparkle:version>5</sparkle:version><sparkle:shortVersionString>5.0</sparkle:shortVersionString>"
                          "<enclosure url=\"https://x/a.zip\"/></item>")
            << "T" << QString() << QString() << QString();
        QTest::newRow("enclosure attributes")
            << QByteArray("<item><title>T</title><enclosure url=\"https://x/a.zip\" sparkle:version=\"77\" sparkle:shortVersionString=\"7.7\"/></item>")
            << "T" << "7.7" << "77" << QString();
        // Notes that consist of CDATA alone come out as absent, not as empty.
        QTest::newRow("CDATA notes are not read")
            << QByteArray("<item><title>T</title><description><![CDATA[<b>bold</b>]]></description></item>")
            << "T" << QString() << QString() << QString();
        // Just the ordinary text around the CDATA block is collected: a line feed and two blanks
        // before it, a line feed after it.
        QTest::newRow("CDATA with white space")
            << QByteArray("<item><title>T</title><description>\n  <![CDATA[<b>bold</b>]]>\n</description></item>")
            << "T" << QString() << QString() << "\n  \n";
        // The XML reader removes one level of escaping, so escaped tags become real tags while a
        // doubly escaped entity is still an entity. plainText() deals with those later.
        QTest::newRow("escaped markup arrives as tags")
            << QByteArray("<item><title>T</title><description>a&lt;br&gt;b &amp;lt;</description></item>")
            << "T" << QString() << QString() << "a<br>b &lt;";
    }

    void parseAppcast()
    {
        QFETCH(QByteArray, items);
        QFETCH(QString, title);
        QFETCH(QString, shortVersion);
        QFETCH(QString, version);
        QFETCH(QString, notes);
        const auto release = Updater::parseAppcast(rss(items));
        QVERIFY(release);
        QCOMPARE(release->title.value_or(QString()), title);
        // Presence is compared apart from the value, because value_or() would make an absent
        // version look like an empty one.
        QCOMPARE(release->shortVersion.has_value(), !shortVersion.isNull());
        QCOMPARE(release->shortVersion.value_or(QString()), shortVersion.isNull() ? QString() : shortVersion);
        QCOMPARE(release->version.has_value(), !version.isNull());
        QCOMPARE(release->notes.has_value(), !notes.isNull());
        if (!notes.isNull())
            QCOMPARE(*release->notes, notes);
    }

    void parseAppcastFailures()
    {
        QVERIFY(!Updater::parseAppcast(rss("")));
        // The last ten bytes reach into the closing channel tag. The item itself is complete, yet
        // a document that does not end properly is refused.
        QVERIFY(!Updater::parseAppcast(rss("<item><title>1.0</title></item>").chopped(10))); // cut short
        QVERIFY(!Updater::parseAppcast("not xml at all"));
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("breaks") << "a<br>b<BR/>c<br />d" << "a\nb\nc\nd";
        // Tag names match in either case, and list items need no closing tag to get their bullet.
        QTest::newRow("paragraphs and bullets") << "<p>One</p><ul><li>x<LI>y</ul>" << QString::fromUtf8("One\n\n\n\u2022 x\n\u2022 y");
        // The ampersand entity is replaced before the others. The doubly escaped sign first
        // becomes a single entity and then the character itself; another order would leave the
        // entity in the text.
        QTest::newRow("entities in order") << "&amp;lt; &lt;b&gt; &quot;q&quot; it&#39;s&nbsp;ok" << "< <b> \"q\" it's ok";
        QTest::newRow("trimmed") << "  <div> hi </div>\n" << "hi";
        QTest::newRow("other entities kept") << "&copy;" << "&copy;";
    }

    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(Updater::plainText(html), text);
    }

    // The feed check against the local server, with bundles that name their feeds.
    void feedCheck()
    {
        const QString root = TestSandbox::current()->path("Applications");
        AppRootsFixture roots(TestSandbox::current()->path("none"), root);
        // Creates a real bundle and reads it back through AppEnumerator, so the feed address is
        // found where the program finds it. A null feed leaves the key out.
        auto feedApp = [&](const QString &name, const QString &id, const QString &version, const QString &feed,
                           bool store = false) {
            QVariantMap info = infoPlist(id, name, {}, version);
            if (!feed.isNull())
                info.insert("SUFeedURL", feed);
            const QString path = makeBundle(root, name + ".app", info);
            // This folder inside the bundle is what marks the app as coming from the store.
            if (store)
                QDir().mkpath(path + "/Contents/_MASReceipt");
            return AppEnumerator::appInfo(QUrl::fromLocalFile(path));
        };
        const QByteArray newer = rss("<item><title>Big release</title><link>https://example.org/notes</link>"
                                     "<description>&lt;p&gt;New&lt;/p&gt;</description>"
                                     "<enclosure url=\"https://example.org/a.zip\" sparkle:shortVersionString=\"2.0\"/></item>");
        // The path of each request decides the answer.
        const QList<InstalledApp> apps{
            feedApp("Store", "com.store", "1.0", server->url("/store"), /*store=*/true),
            feedApp("Apple", "com.apple.tool", "1.0", server->url("/apple")),
            feedApp("Applesoft", "com.applesoft.tool", "1.0", server->url("/applesoft")),
            feedApp("NoID", QString(), QString(), server->url("/noid")),
            feedApp("Plain", "com.plain", "1.0", server->url("/plain")),
            feedApp("LocalFeed", "com.local", "1.0", "file://" + root + "/feed.xml"),
            feedApp("NoFeed", "com.nofeed", "1.0", QString()),
            feedApp("Older", "com.older", "3.0", server->url("/older")),
        };
        QFile local(root + "/feed.xml");
        QVERIFY(local.open(QIODevice::WriteOnly));
        // The local feed offers the same newer release as the server. If file addresses were
        // followed, LocalFeed would turn up among the updates.
        local.write(newer);
        local.close();

        server->setFallback(LocalHttpServer::Response::text(200, newer, "application/rss+xml"));
        const auto updates = waitFor(Updater::checkSparkleUpdates(apps));
        QStringList asked;
        for (const auto &r : server->requests())
            asked.append(QString::fromLatin1(r.path));
        // Sorted, so that the comparison does not depend on the order in which requests arrive.
        asked.sort();
        // Store apps, identifiers under com.apple, file feeds and apps without a feed are not
        // asked for. The applesoft request shows that sharing the leading letters is not enough to
        // be excluded.
        QCOMPARE(asked, (QStringList{"/applesoft", "/noid", "/older", "/plain"}));
        QStringList names;
        for (const auto &u : updates)
            names.append(u.name);
        // Older was asked for as well, but its installed 3.0 is above the 2.0 on offer.
        QCOMPARE(names, (QStringList{"Applesoft", "NoID", "Plain"}));
        const AppUpdate &noID = updates[1];
        // Without an installed version any usable version counts as newer, and the field stays
        // empty.
        QCOMPARE(noID.installedVersion, QString());
        QCOMPARE(noID.latestVersion, QString("2.0"));
        // The escaped paragraph tags in the description have been turned into plain text by now.
        QCOMPARE(noID.releaseNotes, std::optional<QString>("New"));
        QCOMPARE(noID.source, UpdateSource::independent);
        QCOMPARE(noID.downloadURL, std::optional<QUrl>(QUrl("https://example.org/a.zip")));
        // There is no bundle identifier to build on, so the slash after the prefix comes from a
        // path.
        QVERIFY(noID.id.startsWith("sparkle-/"));
    }

    void feedStatusIsNotLookedAt()
    {
        const QString root = TestSandbox::current()->path("Applications");
        AppRootsFixture roots(TestSandbox::current()->path("none"), root);
        QVariantMap info = infoPlist("com.x", "X", {}, "1.0");
        info.insert("SUFeedURL", server->url("/feed"));
        const InstalledApp app = AppEnumerator::appInfo(QUrl::fromLocalFile(makeBundle(root, "X.app", info)));
        // The answer is a 404 with a valid feed as its body; the body is read all the same.
        server->setFallback(LocalHttpServer::Response::text(404, rss("<item><title>1.5</title></item>"), "text/xml"));
        const auto updates = waitFor(Updater::checkSparkleUpdates({app}));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].latestVersion, QString("1.5")); // the title stands in for the version
        QCOMPARE(updates[0].downloadURL, std::optional<QUrl>(QUrl(server->url("/feed")))); // no link: the feed
    }

    void downloadFallbacks_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("download");
        QTest::newRow("enclosure") << QByteArray("<item><title>2</title><link>https://l/</link><enclosure url=\"https://e/a\"/></item>") << "https://e/a";
        // The download address is looked for in a fixed order: the enclosure, then the item's
        // link, then the feed itself. An address that is malformed or has an unsuitable scheme is
        // passed over as if it were missing.
        QTest::newRow("bad enclosure, link") << QByteArray("<item><title>2</title><link>https://l/</link><enclosure url=\"::bad\"/></item>") << "https://l/";
        QTest::newRow("file enclosure, link") << QByteArray("<item><title>2</title><link>https://l/</link><enclosure url=\"file:///etc/passwd\"/></item>") << "https://l/";
        QTest::newRow("file enclosure, no link") << QByteArray("<item><title>2</title><enclosure url=\"file:///etc/passwd\"/></item>") << "FEED";
        // With no enclosure and an unsuitable link, the feed's own address is what remains.
        QTest::newRow("javascript link") << QByteArray("<item><title>2</title><link>javascript:alert(1)</link></item>") << "FEED";
    }

    void downloadFallbacks()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, download);
        InstalledApp app;
        app.id = app.path = "/Applications/X.app";
        app.name = "X";
        // The items are titled 2, so each row yields an update and the download address is all
        // that varies.
        app.version = "1";
        const QUrl feed("https://feed.example/appcast.xml");
        const auto release = Updater::parseAppcast(rss(item));
        QVERIFY(release);
        const auto update = Updater::sparkleUpdate(app, *release, feed);
        QVERIFY(update);
        // "FEED" in a row means the address of the feed given above.
        QCOMPARE(update->downloadURL->toString(), download == "FEED" ? feed.toString() : download);
    }

    void latestVersionChoice_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("latest"); // null: no update
        QTest::newRow("short version first") << QByteArray("<item><title>T</title><sparkle:version>9</sparkle:version><sparkle:shortVersionString>2.0</sparkle:shortVersionString></item>") << "2.0";
        QTest::newRow("version next") << QByteArray("<item><title>T</title><sparkle:version>9</sparkle:version></item>") << "9";
        // The title is kept in full for display, but compared by its numbers: 3 against 1, 5.
        QTest::newRow("title last, whole") << QByteArray("<item><title>Version 3 is here</title></item>") << "Version 3 is here";
        // A short version that is present but empty is still chosen. It holds no numbers, so
        // nothing is newer than 1.5, although the version attribute and the title both say 9.
        QTest::newRow("empty short version does not fall back") << QByteArray("<item><title>9</title><enclosure sparkle:shortVersionString=\"\" sparkle:version=\"9\"/></item>") << QString();
        QTest::newRow("nothing usable") << QByteArray("<item><link>https://x/</link></item>") << QString();
        // The title equals the installed version, and equal is not newer.
        QTest::newRow("not newer") << QByteArray("<item><title>1.5</title></item>") << QString();
    }

    void latestVersionChoice()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, latest);
        InstalledApp app;
        app.id = app.path = "/Applications/X.app";
        app.name = "X";
        app.version = "1.5";
        const auto release = Updater::parseAppcast(rss(item));
        QVERIFY(release);
        const auto update = Updater::sparkleUpdate(app, *release, QUrl("https://f/"));
        QCOMPARE(update.has_value(), !latest.isNull());
        if (update)
            QCOMPARE(update->latestVersion, latest);
    }

    void fortyFirstCandidateIsSkipped()
    {
        const QString root = TestSandbox::current()->path("Applications");
        AppRootsFixture roots(TestSandbox::current()->path("none"), root);
        QList<InstalledApp> apps;
        for (int i = 0; i < 41; ++i) {
            // Padding to two digits gives App00 to App40, so the last name belongs to the
            // candidate beyond the limit of 40.
            const QString name = QString("App%1").arg(i, 2, 10, QChar('0'));
            QVariantMap info = infoPlist("com.example." + name, name, {}, "1.0");
            info.insert("SUFeedURL", server->url("/" + name));
            apps.append(AppEnumerator::appInfo(QUrl::fromLocalFile(makeBundle(root, name + ".app", info))));
        }
        server->setFallback(LocalHttpServer::Response::text(200, rss("<item><title>2.0</title></item>"), "text/xml"));
        const auto updates = waitFor(Updater::checkSparkleUpdates(apps));
        QCOMPARE(updates.size(), 40);
        QCOMPARE(server->requests().size(), 40);
        // Not just any one is left out: it has to be the last in the list.
        for (const auto &r : server->requests())
            QVERIFY(r.path != "/App40");
    }

    void feedLimits_data()
    {
        QTest::addColumn<int>("mode"); // 0 stall, 1 over the cap, 2 cut short, 3 trickle past the total limit
        QTest::newRow("stalled body") << 0;
        QTest::newRow("over the cap") << 1;
        QTest::newRow("cut short") << 2;
        QTest::newRow("chunked over the cap") << 3;
    }

    void feedLimits()
    {
        QFETCH(int, mode);
        // The limits are cut down so that a stall ends quickly and a small body exceeds the cap.
        // All three are well above what the complete short feed needs.
        useServer(5000, /*feedTransferMs=*/400, /*feedTotalMs=*/800, /*feedCap=*/4096);
        const QString root = TestSandbox::current()->path("Applications");
        AppRootsFixture roots(TestSandbox::current()->path("none"), root);
        QVariantMap info = infoPlist("com.x", "X", {}, "1.0");
        info.insert("SUFeedURL", server->url("/feed"));
        const InstalledApp app = AppEnumerator::appInfo(QUrl::fromLocalFile(makeBundle(root, "X.app", info)));
        QByteArray body = rss("<item><title>2.0</title></item>");
        LocalHttpServer::Response r = LocalHttpServer::Response::text(200, body, "text/xml");
        if (mode == 0) {
            r.mode = LocalHttpServer::Response::Mode::stall;
            // The answer stops after ten bytes, which leaves it to the time limits to end the
            // transfer.
            r.sentBytes = 10;
        } else if (mode == 1) {
            // The 8000 characters of description alone go past the cap of 4096 bytes, although the
            // feed is well formed and offers a newer version.
            r.body = rss("<item><title>2.0</title><description>" + QByteArray(8000, 'x') + "</description></item>");
        } else if (mode == 2) {
            r.mode = LocalHttpServer::Response::Mode::cutShort;
            // The last 20 bytes are missing, which cuts into the closing tags after the complete
            // item.
            r.sentBytes = body.size() - 20;
        } else {
            // The same oversized body as above, but a chunked answer announces no length, so the
            // cap has to be applied to the bytes as they arrive.
            r.body = rss("<item><title>2.0</title><description>" + QByteArray(8000, 'x') + "</description></item>");
            r.mode = LocalHttpServer::Response::Mode::chunked;
            r.sentBytes = 512;
        }
        server->setFallback(r);
        const auto updates = waitFor(Updater::checkSparkleUpdates({app}));
        // One request in every mode: a failed feed is not tried again.
        QCOMPARE(server->requests().size(), 1);
        // Every body names version 2.0 against the installed 1.0, so using even a partial feed
        // would produce an update here.
        QVERIFY(updates.isEmpty());
    }
};

BRINMOOR_TEST_MAIN(TestAppUpdates)
#include "tst_app_updates.moc"
