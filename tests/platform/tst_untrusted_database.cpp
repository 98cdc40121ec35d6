// SQLite files that other programs write, read as untrusted input: only the real
// tables a query names, within a time limit, a cap on the rows read and returned and a
// cap on temporary storage; reaching any of them gives nothing, never a part.
#include "TestMain.h"
#include "TestTime.h"

#include "platform/UntrustedDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using UntrustedDatabase::Outcome;

namespace {

bool exec(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    char *error = nullptr;
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error) {
        qWarning() << error;
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return ok;
}

// The table the desktop's usage records keep, with `rows` rows of `agents` agents.
QByteArray scoreTable(int rows, int agents)
{
    return "CREATE TABLE ResourceScoreCache (initiatingAgent TEXT, targettedResource TEXT, lastUpdate INTEGER);"
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < "
           + QByteArray::number(rows)
           + ") INSERT INTO ResourceScoreCache SELECT 'agent' || (i % " + QByteArray::number(agents)
           + "), printf('file:///%0100d', i), 1600000000 + i FROM n;";
}

// A sort larger than SQLite keeps in memory: it goes to a temporary file.
const QByteArray sortQuery = "SELECT targettedResource || targettedResource || targettedResource AS r "
                             "FROM ResourceScoreCache ORDER BY r DESC;";

const QByteArray readerQuery =
    "SELECT initiatingAgent, MAX(lastUpdate) FROM ResourceScoreCache GROUP BY initiatingAgent;";

} // namespace

class TestUntrustedDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("database"));
        QFile::remove(m_path);
    }

    void readsARealTable()
    {
        QVERIFY(exec(m_path, scoreTable(10, 3)));
        const auto read = UntrustedDatabase::select(m_path, {"ResourceScoreCache"}, readerQuery);
        QCOMPARE(read.outcome, Outcome::ok);
        QCOMPARE(read.rows.size(), 3);
        QCOMPARE(read.rows.first().at(0).typeId(), QMetaType::QString);
        QCOMPARE(read.rows.first().at(1).typeId(), QMetaType::LongLong);
        QCOMPARE(read.rows.first(), (QVariantList{QStringLiteral("agent0"), qint64(1600000009)}));
    }

    // Whatever stands under the table's name that is not a plain table of its own gives
    // nothing at once: the endless view of a hostile file is never run.
    void onlyARealTableIsRead_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::newRow("endless recursive view")
            << QByteArray("CREATE VIEW ResourceScoreCache AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                          "FROM c) SELECT 'a' || x AS initiatingAgent, 1600000000 AS lastUpdate FROM c;");
        QTest::newRow("view of a cross join")
            << scoreTable(2000, 10)
                   + "ALTER TABLE ResourceScoreCache RENAME TO t;"
                     "CREATE VIEW ResourceScoreCache AS SELECT a.initiatingAgent || b.initiatingAgent AS initiatingAgent, "
                     "a.lastUpdate AS lastUpdate FROM t a, t b;";
        QTest::newRow("trigger on the table")
            << scoreTable(10, 3) + "CREATE TABLE log(x); CREATE TRIGGER t AFTER INSERT ON ResourceScoreCache BEGIN "
                                   "INSERT INTO log VALUES (1); END;";
        QTest::newRow("virtual table")
            << QByteArray("CREATE VIRTUAL TABLE ResourceScoreCache USING fts4(initiatingAgent, lastUpdate);");
        QTest::newRow("no such table") << QByteArray("CREATE TABLE other(x);");
    }
    void onlyARealTableIsRead()
    {
        QFETCH(QByteArray, schema);
        QVERIFY(exec(m_path, schema));
        QElapsedTimer clock;
        clock.start();
        const auto read = UntrustedDatabase::select(m_path, {"ResourceScoreCache"}, readerQuery);
        QVERIFY(!read.ok());
        QVERIFY(read.rows.isEmpty());
        QVERIFY2(clock.elapsed() < timeLimit(2000), qPrintable(QString::number(clock.elapsed())));
    }

    // A query may read nothing but the tables it was allowed.
    void readsNoOtherTable()
    {
        QVERIFY(exec(m_path, scoreTable(10, 3) + "CREATE TABLE secrets(x); INSERT INTO secrets VALUES ('s');"));
        QVERIFY(!UntrustedDatabase::select(m_path, {"ResourceScoreCache"}, "SELECT x FROM secrets;").ok());
        QVERIFY(!UntrustedDatabase::select(m_path, {"ResourceScoreCache"}, "PRAGMA table_info(secrets);").ok());
        QVERIFY(UntrustedDatabase::select(m_path, {"secrets"}, "SELECT x FROM secrets;").ok());
    }

    // Each limit, reached, gives nothing; just below it the read is whole.
    void limits_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("reached");
        // 20,000 rows of 2,000 agents.
        QTest::newRow("rows returned, at the cap") << readerQuery << "rows 2000" << false;
        QTest::newRow("rows returned, one above") << readerQuery << "rows 1999" << true;
        QTest::newRow("rows read by a cross join")
            << QByteArray("SELECT COUNT(*) FROM ResourceScoreCache a, ResourceScoreCache b;") << "read 1000000" << true;
        QTest::newRow("time") << QByteArray("SELECT COUNT(*) FROM ResourceScoreCache a, ResourceScoreCache b;")
                              << "time 200" << true;
        QTest::newRow("temporary storage of a sort")
            << sortQuery << "temp 262144" << true;
        QTest::newRow("temporary storage, enough")
            << sortQuery << "temp 67108864" << false;
    }
    void limits()
    {
        QFETCH(QByteArray, query);
        QFETCH(QString, limit);
        QFETCH(bool, reached);
        QVERIFY(exec(m_path, scoreTable(20000, 2000)));
        UntrustedDatabase::Limits limits;
        const qint64 value = limit.section(' ', 1).toLongLong();
        const QString which = limit.section(' ', 0, 0);
        if (which == "rows")
            limits.maximumRows = value;
        else if (which == "read")
            limits.maximumRowsRead = value;
        else if (which == "time") {
            limits.timeLimitMs = int(value);
            limits.maximumRowsRead = std::numeric_limits<qint64>::max();
        } else {
            limits.maximumTemporaryBytes = value;
            limits.maximumRows = 1000000;
        }
        QElapsedTimer clock;
        clock.start();
        const auto read = UntrustedDatabase::select(m_path, {"ResourceScoreCache"}, query, limits);
        QCOMPARE(read.outcome, reached ? Outcome::limitReached : Outcome::ok);
        QCOMPARE(read.rows.isEmpty(), reached);
        QVERIFY2(clock.elapsed() < timeLimit(5000), qPrintable(QString::number(clock.elapsed())));
    }

    // Only a regular file of a bounded size is opened.
    void onlyARegularFileOfABoundedSize()
    {
        QVERIFY(exec(m_path, scoreTable(10, 3)));
        const QString link = m_dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(m_path, link));
        QVERIFY(!UntrustedDatabase::select(link, {"ResourceScoreCache"}, readerQuery).ok());
        UntrustedDatabase::Limits small;
        small.maximumFileBytes = 1024;
        QVERIFY(!UntrustedDatabase::select(m_path, {"ResourceScoreCache"}, readerQuery, small).ok());
        QVERIFY(UntrustedDatabase::select(m_path, {"ResourceScoreCache"}, readerQuery).ok());
    }
};

BRINMOOR_TEST_MAIN(TestUntrustedDatabase)
#include "tst_untrusted_database.moc"
