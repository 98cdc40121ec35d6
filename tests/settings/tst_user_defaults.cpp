/*
 * Checks the key and value store behind the settings: its typed reads, its file on disk, recovery
 * from a damaged file and use from several threads. The sandbox is reset before each test. Several
 * tests call resetStandard and then ask for standard() again, which makes the store load from its
 * file and so stands in for a restart of the program. A reference taken before resetStandard must
 * not be used after it.
 */
#include "TestMain.h"

#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtConcurrent>

#include <numeric>
#include <sys/stat.h>

class TestUserDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }

    // Each typed read gives an empty optional when the stored value is of another kind, so a
    // setting with the wrong kind looks the same as a missing one. The one widening allowed here
    // is from a whole number to a floating-point number; 0.5 is not cut down to an integer.
    void typedReadsRefuseOtherKinds()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setValue("b", true);
        d.setValue("n", 0.5);
        d.setValue("i", 42);
        d.setValue("s", QStringLiteral("yes"));
        d.setValue("list", QStringList{"a", "b"});
        d.setValue("mixed", QVariantList{"a", 3});
        d.setValue("when", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // The length is given because the first byte is zero. Without it the data would be taken
        // as a C string and end up empty.
        d.setValue("blob", QByteArray("\x00\x01", 2));

        QCOMPARE(d.boolValue("b"), std::optional<bool>(true));
        QVERIFY(!d.boolValue("s"));          // the text "yes" is not a Boolean
        QVERIFY(!d.boolValue("n"));
        QCOMPARE(d.doubleValue("i"), std::optional<double>(42.0)); // a whole number is a number
        QCOMPARE(d.integerValue("i"), std::optional<qint64>(42));
        QVERIFY(!d.integerValue("n"));
        QVERIFY(!d.stringValue("b"));
        QVERIFY(!d.dateValue("s"));          // a date stored as text does not count
        QCOMPARE(d.stringListValue("list"), std::optional<QStringList>(QStringList{"a", "b"}));
        QVERIFY(!d.stringListValue("mixed"));
        // The same value is refused as a list of texts but accepted as a general array, because
        // one of its elements is a number.
        QVERIFY(d.arrayValue("mixed"));
        QCOMPARE(d.dataValue("blob"), std::optional<QByteArray>(QByteArray("\x00\x01", 2)));
        QVERIFY(!d.dataValue("s"));
    }

    void valuesSurviveARestartWithTheirKinds()
    {
        // The 250 milliseconds show that the file keeps more than whole seconds.
        const QDateTime when(QDate(2026, 12, 1), QTime(8, 30, 0, 250), Qt::UTC);
        {
            UserDefaults &d = UserDefaults::standard();
            d.setValue("when", when);
            d.setValue("map", QVariantMap{{"k", 1.5}, {"t", "x"}});
            d.setValue("blob", QByteArray("abc"));
        }
        UserDefaults::resetStandard();
        UserDefaults &again = UserDefaults::standard();
        QCOMPARE(again.dateValue("when"), std::optional<QDateTime>(when));
        QCOMPARE(again.dictionaryValue("map")->value("k").toDouble(), 1.5);
        QCOMPARE(again.dataValue("blob"), std::optional<QByteArray>("abc"));
        // The bytes "abc" could pass for text, so the file has to keep the kind of a value along
        // with its content.
        QVERIFY(!again.stringValue("blob"));
    }

    void fileIsPrivateAndSignalsEveryWrite()
    {
        UserDefaults &d = UserDefaults::standard();
        QSignalSpy spy(&d, &UserDefaults::changed);
        d.setValue("app.x", true);
        d.setValue("app.x", true);
        // The second write stores an equal value and must still send the signal.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("app.x"));
        QCoreApplication::sendPostedEvents(); // the turn's writes reach the disk at its end
        struct stat fileInfo{}, folderInfo{};
        QCOMPARE(::stat(QFile::encodeName(UserDefaults::standardFilePath()).constData(), &fileInfo), 0);
        // The mask drops the file type bits and leaves the permissions: the owner may read and
        // write, others nothing. The folder also needs the execute bit to be entered, hence 0700.
        QCOMPARE(fileInfo.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(UserDefaults::standardFilePath()).absolutePath()).constData(), &folderInfo), 0);
        QCOMPARE(folderInfo.st_mode & 0777, 0700u);
    }

    void damagedFileStartsEmptyAndIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"app.a\": tr");
        // Valid JSON, but an array has no keys, so it counts as damaged too.
        QTest::newRow("not an object") << QByteArray("[1,2,3]");
        // The explicit length keeps the bytes after the leading zero.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    }
    void damagedFileStartsEmptyAndIsKept()
    {
        QFETCH(QByteArray, content);
        const QString path = UserDefaults::standardFilePath();
        // Opening a file for writing does not create its folder, which may be missing after the
        // sandbox reset.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // Makes the next standard() read the damaged file instead of using a store that is already
        // loaded.
        UserDefaults::resetStandard();
        QVERIFY(UserDefaults::standard().keys().isEmpty());
        QFile bad(path + ".bad");
        QVERIFY(bad.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, so nothing the user had is lost when the store starts
        // empty.
        QCOMPARE(bad.readAll(), content);
        QFile::remove(path + ".bad");
    }

    void removeDomainForgetsEverything()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setValue("app.a", 1);
        d.setValue("stats.b", 2);
        d.removeDomain();
        QVERIFY(d.keys().isEmpty());
        QVERIFY(!QFile::exists(UserDefaults::standardFilePath()));
        // Loading again shows that no later write brought the removed values back.
        UserDefaults::resetStandard();
        QVERIFY(UserDefaults::standard().keys().isEmpty());
    }

    void concurrentReadersAndWritersAgree()
    {
        UserDefaults &d = UserDefaults::standard();
        QList<int> indexes(8);
        std::iota(indexes.begin(), indexes.end(), 0);
        // Each of the eight tasks writes only its own key and reads its neighbour's; task 7 reads
        // k0. With one writer per key the last value is certain to be 19, whatever the order of
        // the threads. What the reads return depends on timing and is ignored. blockingMap returns
        // only after all tasks are done.
        QtConcurrent::blockingMap(indexes, [&d](int i) {
            for (int n = 0; n < 20; ++n) {
                d.setValue(QStringLiteral("k%1").arg(i), n);
                (void)d.integerValue(QStringLiteral("k%1").arg((i + 1) % 8));
            }
        });
        for (int i = 0; i < 8; ++i)
            QCOMPARE(d.integerValue(QStringLiteral("k%1").arg(i)), std::optional<qint64>(19));
        UserDefaults::resetStandard();
        // All eight keys must also have reached the file, not just memory.
        QCOMPARE(UserDefaults::standard().keys().size(), 8);
    }
};

BRINMOOR_TEST_MAIN(TestUserDefaults)
#include "tst_user_defaults.moc"
