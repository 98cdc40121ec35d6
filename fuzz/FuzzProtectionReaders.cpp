// The malware checks' readers: the rule files, the signature updater's databases and
// containers and the program's quarantine records.
#include "FuzzEntries.h"
#include "FuzzScratch.h"

#include "engine/FileDigest.h"
#include "modules/protection/MalwareScanner.h"
#include "modules/protection/QuarantineStore.h"
#include "modules/protection/SignatureDatabase.h"
#include "modules/protection/XProtect.h"

#include <QMutexLocker>

namespace {

// Bytes the rules are tried on: the start of an ELF program and a script.
const QByteArray sampleProgram = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0') + "/bin/sh -c curl";

void ruleReader(const QByteArray &data)
{
    const XProtect::ParseResult result = XProtect::parseCounted(QString::fromUtf8(data));
    if (result.skipped < 0)
        FuzzEntries::violated("rule_reader", QStringLiteral("a negative count of rules left out"));
    const XProtect::RuleSet set(result.rules);
    set.evaluate(sampleProgram);
    set.evaluate(data.left(4096));
    FuzzScratch::fresh();
    XProtect::loadRules({FuzzScratch::write(QStringLiteral("rules.yar"), data)});
}

// The files a database is looked up for: one whose digests the test fixtures name and a
// few small ones.
SignatureDatabase::Lookup lookupOfSamples()
{
    SignatureDatabase::Lookup lookup;
    lookup.add(QStringLiteral("/samples/eicar"), QByteArrayView("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR"));
    lookup.add(QStringLiteral("/samples/hello"), QByteArrayView("hello\n"));
    lookup.add(QStringLiteral("/samples/one"), QByteArrayView("1"));
    return lookup;
}

void readDatabase(const char *entry, const QString &name, const QByteArray &bytes)
{
    FuzzScratch::fresh();
    const QString path = FuzzScratch::write(QStringLiteral("clamav/") + name, bytes);
    SignatureDatabase::Lookup lookup = lookupOfSamples();
    const QList<SignatureDatabase::Match> matches = lookup.run({path});
    const SignatureDatabase::Status &status = lookup.status();
    if (status.linesRead < 0 || status.harmlessLines < 0 || status.harmlessLines > status.linesRead)
        FuzzEntries::violated(entry, QStringLiteral("impossible line counts"));
    for (const SignatureDatabase::Match &match : matches) {
        if (!match.path.startsWith(QLatin1String("/samples/")))
            FuzzEntries::violated(entry, QStringLiteral("a match for a file not looked up"));
        if (match.signature.size() > SignatureDatabase::maximumNameLength)
            FuzzEntries::violated(entry, QStringLiteral("a signature name over the length kept"));
        SignatureDatabase::finding(match);
    }
    // Counted again: the remembered count stands for a database read whole.
    SignatureDatabase::count({path});
}

// The first byte names the database's kind: lines of signatures or of harmless files
// (".hdb", ".hsb", ".fp", ".sfp") or a container (".cvd", ".cld"); the rest is the
// database. A container's header whose sixth field is 32 characters long gets the true
// digest of what follows it there, so that the archive is read as a sound container
// would be, not only as a damaged one.
void signatureDatabases(const QByteArray &data)
{
    static const char *const names[] = {"main.hdb", "main.hsb", "daily.fp", "daily.sfp", "main.cvd", "daily.cld"};
    const int kind = data.isEmpty() ? 0 : (uchar(data.at(0)) % 6);
    QByteArray database = data.mid(1);
    if (kind >= 4 && database.size() >= 512) {
        QList<QByteArray> fields = database.left(512).split(':');
        if (fields.size() >= 6 && fields[5].size() == 32) {
            fields[5] = FileDigest::ofBytes(FileDigest::Algorithm::md5, database.mid(512)).toHex();
            QByteArray header = fields.join(':');
            header.resize(512, ' ');
            database = header.left(512) + database.mid(512);
        }
    }
    readDatabase("signature_databases", QLatin1String(names[kind]), database);
}

void quarantineRecords(const QByteArray &data)
{
    if (const auto items = QuarantineStore::decode(data)) {
        for (const QuarantineItem &item : *items) {
            if (item.sizeBytes < 0)
                FuzzEntries::violated("quarantine_records", QStringLiteral("a negative size"));
            if (QuarantineStore::isActionable(item)) {
                const QString stored = QuarantineStore::storedLocation(item);
                if (!stored.startsWith(QuarantineStore::folder() + QLatin1Char('/')))
                    FuzzEntries::violated("quarantine_records", QStringLiteral("a stored item outside the folder"));
            }
            QuarantineStore::restoredName(item.name);
        }
        const auto back = QuarantineStore::decode(QuarantineStore::encode(*items));
        if (!back || back->size() != items->size())
            FuzzEntries::violated("quarantine_records", QStringLiteral("the records written back do not read"));
    }
    // As the screen reads the manifest (never recover(): it acts on the paths).
    FuzzScratch::writeAt(QuarantineStore::manifestPath(), data);
    QuarantineStore::items();
}

} // namespace

namespace FuzzEntries {

QList<Entry> protectionReaders()
{
    return {
        {"rule_reader", ruleReader},
        {"signature_databases", signatureDatabases},
        {"quarantine_records", quarantineRecords},
    };
}

} // namespace FuzzEntries
