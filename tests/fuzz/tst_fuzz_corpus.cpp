// Every file of the fuzz corpus (the seeds and each input that once crashed, hung or
// broke a rule of a reader, kept under the name of what it found) fed to its reader's
// entry, as the fuzz programs feed them: nothing may crash, take long or break a rule.
#include "TestMain.h"

#include "FuzzEntries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyEntryHasSeeds();
    void replay_data();
    void replay();
};

namespace {

QStringList violations;

void recordViolation(const char *entry, const QString &what)
{
    violations.append(QLatin1String(entry) + QStringLiteral(": ") + what);
}

// A reader that takes this long over one small file hangs.
constexpr qint64 slowMs = 10000;

QDir corpus()
{
    return QDir(QStringLiteral(FUZZ_CORPUS));
}

} // namespace

void TestFuzzCorpus::initTestCase()
{
    FuzzEntries::setViolationHandler(recordViolation);
}

void TestFuzzCorpus::everyEntryHasSeeds()
{
    QStringList names;
    for (const FuzzEntries::Entry &entry : FuzzEntries::all()) {
        names.append(QLatin1String(entry.name));
        QVERIFY2(!QDir(corpus().filePath(QLatin1String(entry.name))).isEmpty(QDir::Files),
                 qPrintable(QStringLiteral("no seeds for ") + QLatin1String(entry.name)));
    }
    // A folder of the corpus that no entry reads is a typo.
    for (const QString &folder : corpus().entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY2(names.contains(folder), qPrintable(QStringLiteral("no entry for corpus folder ") + folder));
}

void TestFuzzCorpus::replay_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");
    for (const FuzzEntries::Entry &entry : FuzzEntries::all()) {
        const QDir folder(corpus().filePath(QLatin1String(entry.name)));
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            QTest::addRow("%s/%s", entry.name, qPrintable(name))
                << QString::fromLatin1(entry.name) << folder.filePath(name);
    }
}

void TestFuzzCorpus::replay()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QFile input(file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const QByteArray data = input.readAll();

    const FuzzEntries::Entry *reader = FuzzEntries::find(entry);
    QVERIFY(reader);
    violations.clear();
    QElapsedTimer timer;
    timer.start();
    reader->run(data);
    const qint64 took = timer.elapsed();
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    QVERIFY2(took < slowMs, qPrintable(QStringLiteral("took %1 ms").arg(took)));
}

BRINMOOR_TEST_MAIN(TestFuzzCorpus)
#include "tst_fuzz_corpus.moc"
