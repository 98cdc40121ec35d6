/*
 * Writes usage records into the sandbox's data folder and checks which last-used dates are read
 * back from them. The helpers at the top produce the three record formats, and the first tests
 * give each to its own parser or reader, including malformed, hostile and locked input. The later
 * tests take the whole route: the records are read together, a date is looked up for each
 * application, and the view model sorts by it. For this, init removes the fake usage source that
 * initTestCase may have put in place, and cleanup drops any desktop-entry folders a test named.
 */
#include "TestMain.h"
#include "TestTime.h"

#include "AppFixtures.h"
#include "modules/applications/DesktopEntries.h"
#include "modules/applications/UninstallerViewModel.h"
#include "platform/AppUsageSource.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>

#include <sqlite3.h>
#include <unistd.h>

namespace {

// Creates missing parent folders and replaces an existing file. A failing QVERIFY marks the test
// as failed but returns only from this helper, so the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file of `size` bytes that takes no room on the disk.
void writeSparse(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><a>");
    // Lengthens the file through its descriptor without writing data, so everything after the
    // opening tag reads as zero bytes. QFile may still hold those first bytes in its buffer; they
    // land at offset 0 when it closes and leave the length as it is.
    QVERIFY(::ftruncate(f.handle(), size) == 0);
}

// Whole hours only. The shell and KDE records store whole seconds, so such a time comes back from
// them unchanged and can be compared exactly.
QDateTime utc(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC); }

// Dates are written as seconds since the epoch. Ids go into the attribute unescaped, so they must
// contain no XML special characters.
QByteArray shellStateXml(const QList<QPair<QString, QDateTime>> &apps)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<application-state>\n  <context id=\"\">\n";
    for (const auto &[id, seen] : apps)
        xml += "    <application id=\"" + id.toUtf8() + "\" open-window-count=\"0\" score=\"12\" last-seen=\""
               + QByteArray::number(seen.toSecsSinceEpoch()) + "\"/>\n";
    return xml + "  </context>\n</application-state>\n";
}

// One application's entry in the recent-files list. `exec` is the plain command line;
// recentlyUsed() does the escaping.
struct Opened
{
    QString name;
    QString exec;
    QDateTime modified;
};

// Gives each application a bookmark of its own. The bookmark's dates are fixed in 2020 while the
// application's date is the one passed in, so a parser that took the wrong attribute would return
// a visibly wrong date.
QByteArray recentlyUsed(const QList<Opened> &apps)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
                     "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                     "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    int n = 0;
    for (const Opened &app : apps) {
        // toHtmlEscaped() handles &, <, > and the double quote but leaves the single quote. That
        // one is replaced afterwards, because the & of an earlier &apos; would itself be escaped.
        // For example, 'a %U' ends up as &apos;a %U&apos;.
        QString exec = app.exec.toHtmlEscaped();
        exec.replace('\'', "&apos;");
        xml += "  <bookmark href=\"file:///home/u/file" + QByteArray::number(n++)
               + ".txt\" added=\"2020-01-01T00:00:00Z\" modified=\"2020-01-01T00:00:00Z\">\n"
                 "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>\n"
                 "      <bookmark:applications><bookmark:application name=\""
               + app.name.toUtf8() + "\" exec=\"" + exec.toUtf8() + "\" modified=\""
               + app.modified.toString(Qt::ISODateWithMs).toUtf8()
               + "\" count=\"1\"/></bookmark:applications>\n    </metadata></info>\n  </bookmark>\n";
    }
    return xml + "</xbel>\n";
}

// KDE's activity database with the table and columns its score cache has.
void writeActivityDatabase(const QString &path, const QList<QPair<QString, qint64>> &rows)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QByteArray sql = "CREATE TABLE ResourceScoreCache (usedActivity TEXT, initiatingAgent TEXT, targettedResource TEXT, "
                     "scoreType INTEGER, cachedScore FLOAT, firstUpdate INTEGER, lastUpdate INTEGER, "
                     "PRIMARY KEY(usedActivity, initiatingAgent, targettedResource));";
    // Numbers the resources so that each row has a different primary key. Without it, a second row
    // for the same agent would be refused and the script would fail.
    int n = 0;
    for (const auto &[agent, last] : rows)
        sql += "INSERT INTO ResourceScoreCache VALUES ('a', '" + agent.toUtf8() + "', 'file:///r" + QByteArray::number(n++)
               + "', 0, 1.0, 1000, " + QByteArray::number(last) + ");";
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A small entry with just the type, name and command. The application's id is not in it: it comes
// from the name of the file it is written to.
QByteArray desktopEntry(const QString &name, const QString &exec)
{
    return ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n").toUtf8();
}

} // namespace

// When the applications of the desktop were last used, from the desktop's own records:
// GNOME Shell's application state, KDE's activity database and the recent-files list.
class TestAppLastUsed : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }
    // Everything below hangs off this folder, which is also the one given to UsageRecords::read(),
    // so the file names here have to match those the reader looks for.
    QString data() const { return Folders::appSupport(); }
    QString shellFile() const { return data() + "/gnome-shell/application_state"; }
    QString kdeFile() const { return data() + "/kactivitymanagerd/resources/database"; }
    QString recentFile() const { return data() + "/recently-used.xbel"; }

private slots:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage("en");
        Service<AppUsageSource>::set(nullptr); // the desktop's records, as in production
    }

    void cleanup() { DesktopEntries::setLocationsForTesting(std::nullopt); }

    // ---- Each record on its own -------------------------------------------------------

    void shellState()
    {
        const auto seen = UsageRecords::parseShellState(
            shellStateXml({{"org.gnome.Calculator.desktop", utc(2026, 3, 1)}, {"firefox.desktop", utc(2026, 5, 2)}}));
        QVERIFY(seen);
        // The file's ids end in .desktop, but the keys of the result do not.
        QCOMPARE(seen->value("org.gnome.Calculator"), utc(2026, 3, 1));
        QCOMPARE(seen->value("firefox"), utc(2026, 5, 2));
        // A bad number is skipped; a broken document gives nothing at all.
        const auto partly = UsageRecords::parseShellState(
            "<application-state><context><application id=\"a.desktop\" last-seen=\"soon\"/>"
            "<application id=\"b.desktop\" last-seen=\"-5\"/></context></application-state>");
        QVERIFY(partly && partly->isEmpty());
        // The two closing tags and their line breaks and indent take 34 characters. Cutting 30
        // leaves the application element whole and breaks only what follows it, and still its date
        // must not be returned.
        QVERIFY(!UsageRecords::parseShellState(shellStateXml({{"x.desktop", utc(2026, 1, 1)}}).chopped(30)));
    }

    void activityDatabase()
    {
        writeActivityDatabase(kdeFile(), {{"org.kde.dolphin", utc(2026, 4, 1).toSecsSinceEpoch()},
                                          {"org.kde.dolphin", utc(2026, 6, 1).toSecsSinceEpoch()},
                                          {"krita", utc(2026, 2, 1).toSecsSinceEpoch()},
                                          {":global", utc(2026, 1, 1).toSecsSinceEpoch()}});
        const auto agents = UsageRecords::readActivityDatabase(kdeFile());
        QVERIFY(agents);
        QCOMPARE(agents->value("org.kde.dolphin"), utc(2026, 6, 1)); // the newest row
        QCOMPARE(agents->value("krita"), utc(2026, 2, 1));
        // A missing file gives no result at all, which differs from a readable record without
        // usable dates: that one gives an empty result, as in shellState().
        QVERIFY(!UsageRecords::readActivityDatabase(data() + "/none"));
    }

    // A hostile database gives no dates, at once, and writes nothing: a view (endless or
    // a cross join) or a trigger under the table's name is never run, and more agents
    // than the cap give nothing rather than a part.
    void hostileActivityDatabaseGivesNothingAtOnce_data()
    {
        QTest::addColumn<QByteArray>("sql");
        // The view has the table's name and the columns a reader would ask for, so a query that
        // accepted it would never reach its last row.
        QTest::newRow("endless recursive view")
            << QByteArray("CREATE VIEW ResourceScoreCache AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                          "SELECT 'a'||x AS initiatingAgent, 1600000000 AS lastUpdate FROM c;");
        // The recursion fills t with the numbers 0 to 99999, so joining it with itself would
        // produce ten billion rows, each with a different agent.
        QTest::newRow("view of a cross join over 100,000 rows")
            << QByteArray("CREATE TABLE t(x);"
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 99999) "
                          "INSERT INTO t SELECT i FROM n;"
                          "CREATE VIEW ResourceScoreCache AS SELECT 'a'||a.x||'-'||b.x AS initiatingAgent, "
                          "1600000000 AS lastUpdate FROM t a, t b;");
        // This one is a real table, so only the number of agents can be the reason for giving
        // nothing. i runs from 0 to 100000, which makes 100,001 distinct names.
        QTest::newRow("100,001 agents")
            << QByteArray("CREATE TABLE ResourceScoreCache (initiatingAgent TEXT, lastUpdate INTEGER);"
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 100000) "
                          "INSERT INTO ResourceScoreCache SELECT 'agent'||i, 1600000000 FROM n;");
    }
    void hostileActivityDatabaseGivesNothingAtOnce()
    {
        QFETCH(QByteArray, sql);
        QDir().mkpath(QFileInfo(kdeFile()).absolutePath());
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(kdeFile()).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // Taken after the database is closed, so the writer's own journal is gone. Hidden files
        // are included, and a journal or other side file left behind by the reader would make the
        // second listing differ.
        const QStringList before = QDir(QFileInfo(kdeFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!UsageRecords::readActivityDatabase(kdeFile()));
        QVERIFY2(clock.elapsed() < timeLimit(5000), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(QDir(QFileInfo(kdeFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // The desktop may hold its database locked for writing: the read neither waits for
    // it nor fails.
    void activityDatabaseIsReadWhileTheDesktopWrites()
    {
        writeActivityDatabase(kdeFile(), {{"org.kde.kate", utc(2026, 4, 1).toSecsSinceEpoch()}});
        sqlite3 *writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(kdeFile()).constData(), &writer), SQLITE_OK);
        // In SQLite's default rollback-journal mode an exclusive transaction keeps ordinary
        // readers out, and a plain query would report the database as busy. The update touches
        // only cachedScore, so the lastUpdate checked below is the same whether or not the change
        // is seen.
        QCOMPARE(sqlite3_exec(writer, "BEGIN EXCLUSIVE; UPDATE ResourceScoreCache SET cachedScore = 2;", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        QElapsedTimer timer;
        timer.start();
        const auto agents = UsageRecords::readActivityDatabase(kdeFile());
        QVERIFY(timer.elapsed() < timeLimit(2000));
        QVERIFY(agents);
        QCOMPARE(agents->value("org.kde.kate"), utc(2026, 4, 1));
        // Nor does the reader hold anything the desktop would wait for.
        QCOMPARE(sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(writer);
    }

    void recentFiles()
    {
        const auto apps = UsageRecords::parseRecentlyUsed(recentlyUsed(
            {{"gnome-text-editor", "'gnome-text-editor %U'", utc(2026, 7, 3)}, {"Firefox", "/usr/lib/firefox/firefox %u", utc(2026, 1, 9)}}));
        QVERIFY(apps);
        QCOMPARE(apps->size(), 2);
        // The program is the first word of the command, without the surrounding quotes and the %U.
        // A command given with a full path keeps that path, as the second entry shows.
        QCOMPARE(apps->at(0).program, QString("gnome-text-editor"));
        QCOMPARE(apps->at(0).modified, utc(2026, 7, 3));
        QCOMPARE(apps->at(1).program, QString("/usr/lib/firefox/firefox"));
        QCOMPARE(apps->at(1).name, QString("Firefox"));
        // Turns the closing tag into an unfinished opening one. The application entry before it is
        // complete, yet the whole list is refused rather than returned in part.
        QVERIFY(!UsageRecords::parseRecentlyUsed(recentlyUsed({{"a", "a", utc(2026, 1, 1)}}).replace("</xbel>", "<xbel")));
    }

    // ---- What the inventory shows -----------------------------------------------------

    // Each application gets the newest date any record holds for it: by its desktop ID,
    // or by the program its entry runs. Records of others and of launchers match nothing.
    void inventoryTakesTheNewestDate()
    {
        const QString apps = home() + "/menu/applications";
        DesktopEntries::Locations locs;
        locs.applicationFolders = {data() + "/applications", apps};
        DesktopEntries::setLocationsForTesting(locs);
        writeFile(apps + "/org.gnome.Calculator.desktop", desktopEntry("Calculator", "gnome-calculator"));
        writeFile(apps + "/org.kde.dolphin.desktop", desktopEntry("Dolphin", "dolphin %u"));
        writeFile(apps + "/org.gnome.TextEditor.desktop", desktopEntry("Text Editor", "/usr/bin/gnome-text-editor %U"));
        writeFile(apps + "/gimp.desktop", desktopEntry("GIMP", "gimp-2.10 %U"));
        writeFile(apps + "/never.desktop", desktopEntry("Never Used", "never-used"));
        // The program proper is hidden behind env, a variable and flatpak run. Taking `flatpak` as
        // this entry's program would tie it to the other flatpak command in the recent-files list
        // below.
        writeFile(apps + "/wrapped.desktop", desktopEntry("Wrapped", "env FOO=1 flatpak run org.example.Wrapped"));

        writeFile(shellFile(), shellStateXml({{"org.gnome.Calculator.desktop", utc(2026, 3, 1)},
                                           {"org.gnome.TextEditor.desktop", utc(2026, 2, 1)},
                                           {"org.kde.dolphin.desktop", utc(2026, 1, 1)}}));
        writeActivityDatabase(kdeFile(), {{"org.kde.dolphin", utc(2026, 8, 1).toSecsSinceEpoch()},
                                          {"org.gnome.Calculator", utc(2026, 2, 15).toSecsSinceEpoch()}});
        // The first entry has a bare program name while the desktop entry runs
        // /usr/bin/gnome-text-editor, so they meet by file name. The second can match only through
        // gimp-2.10, as its name is not the one in the desktop entry. The third has the newest
        // date of all: a wrong match would put Wrapped at the top of the sort.
        writeFile(recentFile(), recentlyUsed({{"gnome-text-editor", "'gnome-text-editor %U'", utc(2026, 9, 1)},
                                              {"GNU Image Manipulation Program", "gimp-2.10 %U", utc(2026, 4, 1)},
                                              {"Something", "flatpak run org.example.Other", utc(2026, 12, 1)}}));

        // Comes after all the files are written, because it takes in the records as they are at
        // this moment.
        AppEnumerator::readUsageRecords();
        QHash<QString, std::optional<QDateTime>> used;
        for (const QUrl &url : AppEnumerator::appURLs()) {
            const InstalledApp app = AppEnumerator::appInfo(url);
            used.insert(app.name, app.lastUsedDate);
        }
        // Checked first because value() returns an empty optional for an unknown name: an
        // application missing from the list would otherwise pass the two checks for no date.
        QCOMPARE(used.size(), 6);
        QCOMPARE(used.value("Calculator"), std::optional(utc(2026, 3, 1)));  // GNOME over KDE's older date
        QCOMPARE(used.value("Dolphin"), std::optional(utc(2026, 8, 1)));     // KDE over GNOME's older date
        QCOMPARE(used.value("Text Editor"), std::optional(utc(2026, 9, 1))); // recent files, by program
        QCOMPARE(used.value("GIMP"), std::optional(utc(2026, 4, 1)));
        QVERIFY(!used.value("Never Used"));
        QVERIFY(!used.value("Wrapped")); // flatpak run names no application of its own

        // The sort by last use: newest first, the unknown ones last in name order.
        ScriptedApps fx; // only for the quiet follow-ups
        // Listing and records come from the standard services, while leftovers, installers and
        // updates stay scripted. The lambdas point back into `fx`, which is declared before the
        // view model and so outlives it.
        UninstallerViewModel::Services services = fx.services();
        const auto standard = UninstallerViewModel::Services::standard();
        services.appURLs = standard.appURLs;
        services.appInfo = standard.appInfo;
        UninstallerViewModel vm(services);
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), timeLimit(10000));
        vm.setSortName("lastUsed");
        QStringList order;
        for (const InstalledApp &app : vm.filteredApps())
            order.append(app.name);
        // The dated ones run 1 September, 1 August, 1 April and 1 March.
        QCOMPARE(order, (QStringList{"Text Editor", "Dolphin", "GIMP", "Calculator", "Never Used", "Wrapped"}));
        // The follow-up searches use `fx` and the view model, both local to this test, so they are
        // given time to end before it returns.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningLeftovers() && !vm.isLoadingLeftovers(), 10000);
    }

    // A huge or broken record adds no dates and costs no time; the others still count.
    void oversizedOrBrokenRecordsGiveNoDates_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("50 MB application state") << "shell";
        QTest::newRow("50 MB recent files") << "recent";
        QTest::newRow("50 MB database") << "kde";
        QTest::newRow("database of garbage") << "kde-garbage";
        QTest::newRow("recent files as a link") << "recent-link";
    }
    void oversizedOrBrokenRecordsGiveNoDates()
    {
        QFETCH(QString, broken);
        // All three records start out good, each naming an application the others do not. The row
        // then spoils one of them, and the id that loses its date shows which record was dropped.
        writeFile(shellFile(), shellStateXml({{"shell.app.One.desktop", utc(2026, 3, 1)}}));
        writeActivityDatabase(kdeFile(), {{"kde.app.Two", utc(2026, 3, 2).toSecsSinceEpoch()}});
        writeFile(recentFile(), recentlyUsed({{"recent.app.Three", "three", utc(2026, 3, 3)}}));
        QString gone;
        if (broken == "shell") {
            QFile::remove(shellFile());
            // 50 << 20 is 52,428,800 bytes, of which only the first 24 are written.
            writeSparse(shellFile(), 50ll << 20);
            gone = "shell.app.One";
        } else if (broken == "recent") {
            QFile::remove(recentFile());
            writeSparse(recentFile(), 50ll << 20);
            gone = "recent.app.Three";
        } else if (broken == "kde") {
            QFile::remove(kdeFile());
            writeSparse(kdeFile(), 50ll << 20);
            gone = "kde.app.Two";
        } else if (broken == "kde-garbage") {
            QFile::remove(kdeFile());
            // Only 8192 bytes, so unlike the row before it this file has to be refused for its
            // content and not for its size.
            writeFile(kdeFile(), QByteArray(8192, '\x5a'));
            gone = "kde.app.Two";
        } else {
            // The list itself stays intact and is only moved. Its date can go missing for one
            // reason: a record that is a symbolic link is not followed.
            QFile::rename(recentFile(), home() + "/elsewhere.xbel");
            QVERIFY(QFile::link(home() + "/elsewhere.xbel", recentFile()));
            gone = "recent.app.Three";
        }
        QElapsedTimer timer;
        timer.start();
        // One call reads all three records, so the time limit covers the spoiled one together with
        // the good ones.
        const UsageRecords::Records records = UsageRecords::read(data());
        QVERIFY2(timer.elapsed() < timeLimit(3000), qPrintable(QString::number(timer.elapsed())));
        for (const QString &id : {QString("shell.app.One"), QString("kde.app.Two"), QString("recent.app.Three")}) {
            // The key's last field is empty, which leaves the id to make the match. In the
            // recent-files list that id is the application's name, its program being `three`.
            const auto date = UsageRecords::lookup(records, AppUsageKey{"/x/" + id + ".desktop", id, QString()});
            // Checks both directions: the spoiled record's application has no date, and the other
            // two still have theirs.
            QCOMPARE(date.has_value(), id != gone);
        }
    }
};

BRINMOOR_TEST_MAIN(TestAppLastUsed)
#include "tst_app_last_used.moc"
