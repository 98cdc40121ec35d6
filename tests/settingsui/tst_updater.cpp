/*
 * Takes the updater along its whole path: reading and validating a manifest, fetching it from a
 * local server, unpacking the archive, exchanging the installed folder and clearing up at the next
 * start. The helpers make signed manifests, ZIP archives in memory and a throwaway installation;
 * offer brings an updater to the point where an update is available, and the install tests go on
 * from there. The updater is shared by the process and reads stored values, so a test writes its
 * preferences first, then makes a fresh updater, then gives it an environment, and only then
 * checks or installs. The swap is also run in a child process that is killed at different moments,
 * because such an end cannot be played inside the test itself.
 */
#include "AsNobody.h"
#include "FakeClock.h"
#include "LocalHttpServer.h"
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"
#include "settingsui/BrinmoorUpdater.h"
#include "settingsui/UpdateArchive.h"
#include "settingsui/UpdateSignature.h"
#include "settingsui/UpdateSwap.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Holds both halves as raw bytes, the form libsodium works on. The updater is given the public
// half as Base64 text instead.
struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;

    static KeyPair make()
    {
        KeyPair k;
        // Both arrays get their full size first: libsodium writes a fixed number of bytes through
        // the bare pointers and has no way to see how much room there is.
        k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(k.publicKey.data()),
                            reinterpret_cast<unsigned char *>(k.secretKey.data()));
        return k;
    }
    QString publicBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
};

// The secret key has to be a whole libsodium signing key of crypto_sign_SECRETKEYBYTES, since its
// length is neither passed nor checked. The message may be of any length.
QByteArray signBytes(const QByteArray &message, const QByteArray &secretKey)
{
    // Left uninitialised because the call below fills every byte of it.
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

// Sixty-four lower-case digits, the shape of a SHA-256 in hex. It contains letters on purpose of
// the case rows: its upper-case form is a different text with the same meaning.
const QString digestA = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// A manifest signed with `key` over exactly its fields.
BrinmoorUpdater::Manifest signedManifest(const KeyPair &key, const QString &version, const QString &url,
                                         const QString &sha256 = digestA,
                                         const std::optional<QString> &notes = QStringLiteral("Faster scans."))
{
    // The signature is set last because it covers the other four fields. A test that wants a bad
    // manifest changes a field of the result, which leaves the signature behind.
    BrinmoorUpdater::Manifest m;
    m.version = version;
    m.downloadURL = url;
    m.sha256 = sha256;
    m.notes = notes;
    m.signature = QString::fromLatin1(signBytes(BrinmoorUpdater::signedMessage(m), key.secretKey).toBase64());
    return m;
}

QByteArray toJson(const BrinmoorUpdater::Manifest &m)
{
    // A field without a value is left out instead of being written as null. The order of the keys
    // does not matter, since the signature covers the message built from the fields and not this
    // JSON text.
    QJsonObject o;
    o.insert(QStringLiteral("version"), m.version);
    o.insert(QStringLiteral("downloadURL"), m.downloadURL);
    if (m.sha256)
        o.insert(QStringLiteral("sha256"), *m.sha256);
    if (m.notes)
        o.insert(QStringLiteral("notes"), *m.notes);
    if (m.signature)
        o.insert(QStringLiteral("signature"), *m.signature);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Returns the validation error's text, or an empty text when the manifest passed.
QString validationError(BrinmoorUpdater &updater, const BrinmoorUpdater::Manifest &m)
{
    // Validation has an effect beyond its answer: a manifest that passes can raise the highest
    // version seen in the store. An exception of another type is not caught and ends the test as
    // an error.
    try {
        updater.validate(m);
    } catch (const UpdaterError &error) {
        return error.message();
    }
    return QString();
}

// Looks the text up in the language in use at the moment of the call. The result is English
// because init sets that language, not because of anything done here.
QString en(const char *key, const QVariantList &args = {})
{
    return localized(QString::fromLatin1(key), args);
}

// One entry of a ZIP archive made in the test.
struct ZipEntry
{
    enum Kind { file, folder, link };
    QByteArray path;
    Kind kind = file;
    QByteArray data; // the content, or the link's target
    // Used for plain files. Folders and links get fixed permissions in makeZip whatever stands
    // here.
    int perm = 0644;
};

// Writes the archive into memory with libarchive. The buffer is a fixed 8 MiB, so the entries of a
// test have to stay below that; what was not used is cut off at the end.
QByteArray makeZip(const QList<ZipEntry> &entries)
{
    QByteArray buffer(8 * 1024 * 1024, Qt::Uninitialized);
    size_t used = 0;
    struct archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    // libarchive keeps the byte count up to date through the pointer to used, so that variable has
    // to live until the archive is closed.
    archive_write_open_memory(a, buffer.data(), size_t(buffer.size()), &used);
    for (const ZipEntry &e : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.constData());
        // A fixed time makes the entries independent of when the test runs.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (e.kind == ZipEntry::folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, 0);
        } else if (e.kind == ZipEntry::link) {
            // The target goes into the header through its own call, so the entry's size is 0 and
            // no data is written for it below.
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.data.constData());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.perm);
            archive_entry_set_size(entry, e.data.size());
        }
        archive_write_header(a, entry);
        if (e.kind == ZipEntry::file)
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory and with it the last of the bytes. The count is
    // final only now, which is why the buffer is cut after this and not before.
    archive_write_close(a);
    archive_write_free(a);
    buffer.truncate(qsizetype(used));
    return buffer;
}

// Leaves a file named started in the application folder, one level above bin. The tests take that
// file as proof that this copy was run.
const QByteArray launcherScript = "#!/bin/sh\necho started > \"$(dirname \"$0\")/../started\"\n";

// A new version as the archive carries it.
QList<ZipEntry> appEntries(const QByteArray &top = "Brinmoor.app", const QByteArray &version = "2.0")
{
    // The variable top lets a test move or rename the whole tree, for example to a lower-case
    // name. The library's content carries no version here, unlike the one from writeApp, so copyAt
    // answers empty for an unpacked archive and the install test reads VERSION instead.
    return {
        {top + "/", ZipEntry::folder, {}, 0755},
        {top + "/bin/", ZipEntry::folder, {}, 0755},
        {top + "/bin/brinmoor", ZipEntry::file, launcherScript, 0755},
        {top + "/brinmoor-app", ZipEntry::file, "marker\n", 0644},
        {top + "/VERSION", ZipEntry::file, version, 0644},
        {top + "/lib/", ZipEntry::folder, {}, 0755},
        {top + "/lib/libcore.so.1", ZipEntry::file, "library", 0644},
        {top + "/lib/libcore.so", ZipEntry::link, "libcore.so.1", 0777},
    };
}

// Makes the parent folders as needed and replaces an existing file. Without permissions the
// system's defaults stay; given ones are set after closing, so even a mode without write access
// can be used. The result is false when opening, writing or setting the mode fails.
bool writeFile(const QString &path, const QByteArray &data, QFile::Permissions perms = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    return perms ? f.setPermissions(perms) : true;
}

QByteArray readFile(const QString &path)
{
    // A missing file and an empty one both read as empty, so callers compare with content that is
    // not empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a whole copy of the program of `version` at `app`.
bool writeApp(const QString &app, const QByteArray &version)
{
    // Adds up to mode 0750. The launcher has to be executable, or copyAt and the updater's own
    // search would not take the folder for an application.
    const auto exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    // The version is written twice, into VERSION and into the library. That is what lets copyAt
    // notice a folder put together from two versions.
    return writeFile(app + QStringLiteral("/bin/brinmoor"), launcherScript, exec)
           && writeFile(app + QStringLiteral("/brinmoor-app"), "marker\n")
           && writeFile(app + QStringLiteral("/VERSION"), version)
           && writeFile(app + QStringLiteral("/lib/libcore.so.1"), "library " + version);
}

// The version of the whole copy at `app`; empty when none lies there.
QByteArray copyAt(const QString &app)
{
    // A copy counts as whole when the launcher is an executable file, the marker is there and both
    // places name the same version. With 2.0 in VERSION and "library 1.0" in the library the
    // answer is empty, just as for a missing folder.
    const QFileInfo exe(app + QStringLiteral("/bin/brinmoor"));
    if (!exe.isFile() || !exe.isExecutable() || !QFileInfo(app + QStringLiteral("/brinmoor-app")).isFile())
        return {};
    const QByteArray version = readFile(app + QStringLiteral("/VERSION"));
    return readFile(app + QStringLiteral("/lib/libcore.so.1")) == "library " + version ? version : QByteArray();
}

// A self-contained installation of version 1.0 in a temporary folder, and a process
// that stands for the running program until the test ends it.
struct FakeInstallation
{
    // Declared first and so destroyed last: the folder is removed after the process and the paths
    // are gone.
    QTemporaryDir root;
    QString apps;
    QString app;
    QProcess program;

    FakeInstallation()
    {
        // The installation lies one level below the temporary folder. That leaves the root for
        // things that must stay untouched but should not appear among the strays.
        apps = root.filePath(QStringLiteral("apps"));
        app = apps + QStringLiteral("/Brinmoor.app");
        writeApp(app, "1.0");
    }

    // A staging folder beside the installation holding a new copy of `version` at
    // `inside` (nothing when empty), as an install leaves it before the swap.
    QString stage(const QByteArray &version = "2.0", const QString &inside = QStringLiteral("expanded/Brinmoor.app"),
                  const QString &name = UpdateSwap::newStagingName())
    {
        // The default name is made anew for each call, so several staging folders can lie side by
        // side. A test passes its own name to see how one of another form is treated.
        const QString staging = apps + '/' + name;
        QDir().mkpath(staging);
        // Mode 0700, for the owner alone, set before the new copy is written into the folder.
        QFile::setPermissions(staging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!inside.isEmpty())
            writeApp(staging + '/' + inside, version);
        return staging;
    }

    // Starts the installed program as the next start would; true when it ran.
    bool startInstalled()
    {
        // Removes the trace of an earlier start, so a result of true belongs to this one.
        QFile::remove(app + QStringLiteral("/started"));
        // execute blocks until the script has ended; it answers below 0 when the script could not
        // be started or crashed, and that counts as not having run.
        return QProcess::execute(app + QStringLiteral("/bin/brinmoor"), {}) == 0
               && readFile(app + QStringLiteral("/started")) == "started\n";
    }
    ~FakeInstallation()
    {
        // A test that returns early leaves its process behind. It is killed and waited for here,
        // before the members are destroyed and the folder goes.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // Starts the stand-in for the running program: it ends when its input closes.
    bool startProgram()
    {
        // With a pipe as its input cat waits for data for as long as the pipe is open, so it needs
        // no time limit and no signal to end.
        program.start(QStringLiteral("/bin/cat"), {});
        return program.waitForStarted();
    }
    void endProgram()
    {
        // Closing the pipe gives cat its end of file. The wait also collects the process, so its
        // id is no longer in the system when the relaunch looks for the end of the program.
        program.closeWriteChannel();
        program.waitForFinished();
    }

    // Call startProgram first when the test installs: the process id is read here once, and it is
    // 0 for a process that is not running. The counter is held by pointer and has to live until
    // the last possible quit.
    BrinmoorUpdater::Environment environment(int *quits)
    {
        BrinmoorUpdater::Environment env;
        env.executable = app + QStringLiteral("/bin/brinmoor");
        env.installFolder = app;
        env.processId = program.processId();
        env.quit = [quits] { ++*quits; };
        // Making or renaming an entry in a folder takes both the right to write and the right to
        // search it, so both are asked for.
        env.canWrite = [](const QString &folder) {
            return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
        };
        // Long enough for a test to see that the swap is done while the quit has not yet been
        // asked for.
        env.quitDelayMs = 400;
        env.transferTimeoutMs = 5000;
        return env;
    }

    // What lies in the apps folder besides the installation (a staging folder left over).
    QStringList strays() const
    {
        // The staging folders begin with a dot, so the listing has to include hidden names. The
        // system flag adds broken links and special files, which would otherwise be missed as
        // leftovers.
        QStringList names = QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("Brinmoor.app"));
        return names;
    }
};

} // namespace

// The updater's tests share one key pair, and a rejected signature is made with another key or by
// changing the manifest after signing.
class TestUpdater : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase. freshUpdater gives its public half to each updater, so manifests
    // signed with it verify in any of the tests.
    KeyPair m_key;
    BrinmoorUpdater &freshUpdater()
    {
        // The shared object is dropped and made anew, so references taken earlier must not be used
        // again. Values the new updater should find have to be in the store before this call.
        BrinmoorUpdater::resetShared();
        BrinmoorUpdater &u = BrinmoorUpdater::shared();
        u.setPublicKeyBase64(m_key.publicBase64());
        return u;
    }

    // Makes `version` available through a check against `server`, whose next answer
    // after the feed is `archive`.
    bool offer(BrinmoorUpdater &u, LocalHttpServer &server, const QByteArray &archive,
               const QString &digest = QString())
    {
        // Without a digest the archive's real one is used. A given digest is signed all the same,
        // so the manifest stays valid and the mismatch shows only after the download.
        const QString sha = digest.isEmpty()
                                ? QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())
                                : digest;
        const auto m = signedManifest(m_key, QStringLiteral("2.0"), server.url(QStringLiteral("/Brinmoor.zip")), sha);
        // The server hands out its answers in the order they were queued, whatever the path. The
        // feed therefore comes first and the archive second; an install refused early leaves the
        // second one unused.
        server.enqueue(LocalHttpServer::Response::json(200, toJson(m)));
        server.enqueue(LocalHttpServer::Response::text(200, archive, "application/zip"));
        u.setFeedURL(server.url(QStringLiteral("/update.json")));
        u.check();
        // Waiting for the end of the checking status also ends on a failure, so the second
        // condition is needed to tell the two apart. Five seconds without an end give false as
        // well.
        return QTest::qWaitFor([&u] { return u.status() != BrinmoorUpdater::Status::checking; }, 5000)
               && u.status() == BrinmoorUpdater::Status::available;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // libsodium has to be ready before the key pair is made two lines below.
        QVERIFY(sodium_init() >= 0);
        TestSandbox::installFakeServices();
        m_key = KeyPair::make();
    }
    void init()
    {
        // The updater goes before the sandbox is emptied, so it cannot carry values from the old
        // home into the new one. Language and application version belong to the process and are
        // set back separately.
        BrinmoorUpdater::resetShared();
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // An empty version counts as 0, so any of the offered versions is newer. feedCheck sets
        // 1.4, and this undoes it for the tests that follow.
        QCoreApplication::setApplicationVersion(QString());
    }
    void cleanupTestCase() { BrinmoorUpdater::resetShared(); }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("trailing zero") << "1.2" << "1.2.0" << 0;
        // Parts are compared as numbers: 10 is above 9, although as text "10" sorts before "9".
        QTest::newRow("numeric, not textual") << "1.10" << "1.9" << 1;
        QTest::newRow("suffix counts as 0") << "2.0-beta" << "2" << 0;
        QTest::newRow("empty parts dropped") << "1..2" << "1.2" << 0;
        QTest::newRow("shorter is lower") << "1.2" << "1.2.0.1" << -1;
        // A sign belongs to its number, so -1 lies below 0 and +3 equals 3.
        QTest::newRow("signs") << "-1" << "+0" << -1;
        QTest::newRow("plus sign") << "+3" << "3" << 0;
        QTest::newRow("empty equals zero") << "" << "0.0" << 0;
        QTest::newRow("words are zero") << "beta" << "0" << 0;
        // Twenty-three digits do not fit into 64 bits. The comparison still has to come out higher
        // instead of wrapping round or falling to 0.
        QTest::newRow("huge parts still ordered") << "99999999999999999999999" << "5" << 1;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        // The leading colons reach the free function; inside the class the name alone means this
        // slot.
        QCOMPARE(::compareVersions(a, b), expected);
        // Exchanging the arguments must turn the sign round, so each row also covers the opposite
        // order. A 0 stays 0.
        QCOMPARE(::compareVersions(b, a), -expected);
    }

    void allowedUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example.org/u.json" << true;
        QTest::newRow("HTTPS in capitals") << "HTTPS://updates.example.org/u.json" << true;
        QTest::newRow("http localhost with port") << "http://localhost:8080/u.json" << true;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1/u.json" << true;
        QTest::newRow("http ::1") << "http://[::1]:9000/u.json" << true;
        QTest::newRow("http elsewhere") << "http://updates.example.org/u.json" << false;
        // Also a loopback address, yet refused: the rule names single hosts and not the whole 127
        // range.
        QTest::newRow("http 127.0.0.2") << "http://127.0.0.2/u.json" << false;
        QTest::newRow("ftp") << "ftp://updates.example.org/u.json" << false;
        QTest::newRow("no scheme") << "updates.example.org/u.json" << false;
        // With one slash the text has a path but no host, so there is nothing to match against the
        // three names.
        QTest::newRow("http without host") << "http:/u.json" << false;
    }
    void allowedUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // QUrl puts the scheme into lower case while parsing, so the row in capitals reaches the
        // check as https.
        QCOMPARE(isAllowedUpdateURL(QUrl(url)), allowed);
    }

    void readsTheJsonForm_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("notes");
        // This step looks at the form alone. A digest of "a" and a signature of "s" are read here
        // without complaint and left for validation to judge.
        QTest::newRow("all five") << QByteArray("{\"version\":\"2\",\"downloadURL\":\"https://x/y\",\"sha256\":\"a\",\"notes\":\"n\",\"signature\":\"s\"}") << true << "n";
        // A null counts as absent for an optional field.
        QTest::newRow("optional null") << QByteArray("{\"version\":\"2\",\"downloadURL\":\"https://x/y\",\"notes\":null}") << true << "";
        QTest::newRow("extra key ignored") << QByteArray("{\"version\":\"2\",\"downloadURL\":\"https://x/y\",\"channel\":1}") << true << "";
        QTest::newRow("no downloadURL") << QByteArray("{\"version\":\"2\"}") << false << "";
        QTest::newRow("version a number") << QByteArray("{\"version\":2,\"downloadURL\":\"https://x/y\"}") << false << "";
        // A wrong type refuses the whole manifest, even for an optional field; it is not treated
        // as if the field were missing.
        QTest::newRow("sha256 a number") << QByteArray("{\"version\":\"2\",\"downloadURL\":\"https://x/y\",\"sha256\":5}") << false << "";
        QTest::newRow("an array") << QByteArray("[{\"version\":\"2\",\"downloadURL\":\"https://x/y\"}]") << false << "";
        QTest::newRow("not JSON") << QByteArray("version=2") << false << "";
    }
    void readsTheJsonForm()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(QString, notes);
        const auto m = BrinmoorUpdater::Manifest::fromJson(json);
        QCOMPARE(m.has_value(), reads);
        // An absent text and an empty one both compare as empty here, so the notes column does not
        // tell them apart.
        if (m)
            QCOMPARE(m->notes.value_or(QString()), notes);
    }

    // Each row signs a manifest, then changes it (or its signature) and validates it.
    void validation_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("field");    // changed after signing
        QTest::addColumn<QString>("newValue");
        QTest::addColumn<QString>("errorKey"); // empty: passes

        // The rows are grouped by what goes wrong: version, digest, address, then the signature
        // itself, then a field changed behind the signature's back.
        const QString url = QStringLiteral("https://updates.example.org/Brinmoor-2.0.zip");
        const QString upper = digestA.toUpper();
        QTest::newRow("valid") << "2.0" << digestA << url << "" << "" << "";
        // The same 64 bytes in the other Base64 alphabet and without the padding; the decoder has
        // to take both spellings.
        QTest::newRow("url-safe unpadded signature") << "2.0" << digestA << url << "signature" << "urlsafe" << "";
        // The signed message holds the digest in lower case. Its case can therefore differ when
        // signing, or change afterwards as in the next row, and the signature still fits.
        QTest::newRow("upper-case digest signs its lower case") << "2.0" << upper << url << "" << "" << "";
        QTest::newRow("digest case changed after signing") << "2.0" << digestA << url << "sha256" << upper << "";
        // Two blanks are neither empty nor a line break, and those are the two things refused in a
        // version.
        QTest::newRow("blank version passes") << "  " << digestA << url << "" << "" << "";
        QTest::newRow("empty version") << "" << digestA << url << "" << "" << "updates.error.noVersion";
        // Line breaks separate the fields in the signed message, so one inside a version could
        // shift text from one field to the next.
        QTest::newRow("line feed in version") << "2.0\n" << digestA << url << "" << "" << "updates.error.noVersion";
        QTest::newRow("63 digits") << "2.0" << digestA.left(63) << url << "" << "" << "updates.error.noChecksum";
        QTest::newRow("65 digits") << "2.0" << digestA + "0" << url << "" << "" << "updates.error.noChecksum";
        QTest::newRow("a g among 64") << "2.0" << "g" + digestA.mid(1) << url << "" << "" << "updates.error.noChecksum";
        QTest::newRow("no digest") << "2.0" << "" << url << "" << "" << "updates.error.noChecksum";
        QTest::newRow("plain http elsewhere") << "2.0" << digestA << "http://updates.example.org/a.zip" << "" << "" << "updates.error.downloadHTTPS";
        QTest::newRow("ftp") << "2.0" << digestA << "ftp://updates.example.org/a.zip" << "" << "" << "updates.error.downloadHTTPS";
        QTest::newRow("plain http loopback") << "2.0" << digestA << "http://localhost:8123/a.zip" << "" << "" << "";
        // A carriage return is refused like a line feed, and the error is the one for a bad
        // address.
        QTest::newRow("carriage return in address") << "2.0" << digestA << url + "\r" << "" << "" << "updates.error.downloadHTTPS";
        QTest::newRow("no signature") << "2.0" << digestA << url << "signature" << "absent" << "updates.error.unsigned";
        QTest::newRow("line break in signature") << "2.0" << digestA << url << "signature" << "linebreak" << "updates.error.unsigned";
        QTest::newRow("signature not Base64") << "2.0" << digestA << url << "signature" << "garbage" << "updates.error.unsigned";
        // This still decodes as Base64, so it counts as a signature that does not fit and not as a
        // missing one. Text that cannot be decoded, as in the row above, is reported as unsigned.
        QTest::newRow("signature of 63 bytes") << "2.0" << digestA << url << "signature" << "short" << "updates.error.badSignature";
        QTest::newRow("another key's signature") << "2.0" << digestA << url << "signature" << "otherkey" << "updates.error.badSignature";
        QTest::newRow("version changed") << "2.0" << digestA << url << "version" << "2.1" << "updates.error.badSignature";
        QTest::newRow("digest changed") << "2.0" << digestA << url << "sha256" << "1" + digestA.mid(1) << "updates.error.badSignature";
        QTest::newRow("address changed") << "2.0" << digestA << url << "downloadURL" << url + "x" << "updates.error.badSignature";
        QTest::newRow("notes changed") << "2.0" << digestA << url << "notes" << "Faster scans!" << "updates.error.badSignature";
        // The one row whose signature would still verify after the change. Only the check of the
        // address for line breaks stands in its way.
        QTest::newRow("notes moved into the address") << "2.0" << digestA << url << "shift" << "" << "updates.error.downloadHTTPS";
        QTest::newRow("absent notes sign like empty ones") << "2.0" << digestA << url << "notes" << "absent" << "";
    }
    void validation()
    {
        QFETCH(QString, version);
        QFETCH(QString, sha256);
        QFETCH(QString, url);
        QFETCH(QString, field);
        QFETCH(QString, newValue);
        QFETCH(QString, errorKey);

        // Each row gets a new updater on an empty store, so a version accepted by one row cannot
        // make the next one look like a step back.
        BrinmoorUpdater &u = freshUpdater();
        // Signed with empty notes and then sent without notes. Both have to give the same message,
        // or a feed that leaves the field out could not be verified.
        const bool emptyNotes = field == QLatin1String("notes") && newValue == QLatin1String("absent");
        const bool shift = field == QLatin1String("shift");
        BrinmoorUpdater::Manifest m = signedManifest(
            m_key, version, url, sha256,
            emptyNotes ? QString() : shift ? QStringLiteral("Faster\nscans.") : QStringLiteral("Faster scans."));
        // An empty column stands for a manifest without the field, not for one that holds an empty
        // text.
        if (sha256.isEmpty())
            m.sha256.reset();
        if (field == QLatin1String("version"))
            m.version = newValue;
        else if (field == QLatin1String("sha256"))
            m.sha256 = newValue;
        else if (field == QLatin1String("downloadURL"))
            m.downloadURL = newValue;
        else if (field == QLatin1String("notes"))
            m.notes = emptyNotes ? std::nullopt : std::optional<QString>(newValue);
        else if (shift) {
            // The very same signed bytes, with the first line of the notes moved into the
            // address: refused for the address's line break.
            m.downloadURL = url + QStringLiteral("\nFaster");
            // The address and the notes are joined by a line feed in the message. The address
            // followed by "Faster\nscans." and the address ending in "\nFaster" followed by
            // "scans." therefore give one and the same text.
            m.notes = QStringLiteral("scans.");
            // Confirms the premise of the row: the bytes are unchanged, so the refusal cannot come
            // from the signature.
            QCOMPARE(BrinmoorUpdater::signedMessage(m), UpdateSignature::message(version, sha256, url, QStringLiteral("Faster\nscans.")));
        } else if (field == QLatin1String("signature")) {
            // The signature was made a few lines above and decodes for certain, so the result is
            // used without a check. Working on the raw bytes lets the rows encode them differently
            // or cut them to 63.
            const QByteArray raw = *UpdateSignature::decodeSignature(*m.signature);
            if (newValue == QLatin1String("absent"))
                m.signature.reset();
            else if (newValue == QLatin1String("urlsafe"))
                m.signature = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            else if (newValue == QLatin1String("linebreak"))
                m.signature = m.signature->left(40) + u'\n' + m.signature->mid(40);
            else if (newValue == QLatin1String("garbage"))
                m.signature = QStringLiteral("not*base64");
            else if (newValue == QLatin1String("short"))
                m.signature = QString::fromLatin1(raw.left(63).toBase64());
            else if (newValue == QLatin1String("otherkey"))
                m.signature = QString::fromLatin1(signBytes(BrinmoorUpdater::signedMessage(m), KeyPair::make().secretKey).toBase64());
        }
        // An empty key means that the manifest passes, and validationError then returns an empty
        // text, so one comparison serves both kinds of row.
        const QString expected = errorKey.isEmpty() ? QString() : localized(errorKey);
        QCOMPARE(validationError(u, m), expected);
    }

    // A copy built without a public key says that it holds none and that updates are
    // off, also for a well-signed manifest, and does not ask the feed.
    void withoutABuiltInKeyUpdatesAreOff()
    {
        BrinmoorUpdater &u = freshUpdater();
        u.setPublicKeyBase64(QString());
        const QString noKey = QStringLiteral("This copy has no update key; updates are off.");
        QCOMPARE(en("updates.error.noKey"), noKey);
        const auto m = signedManifest(m_key, QStringLiteral("2.0"), QStringLiteral("https://x.example/a.zip"));
        QCOMPARE(validationError(u, m), noKey);
        // The missing key is reported before the missing signature: without a key no manifest
        // could be accepted, signed or not.
        auto unsignedManifest = m;
        unsignedManifest.signature.reset();
        QCOMPARE(validationError(u, unsignedManifest), noKey);

        LocalHttpServer server;
        server.enqueue(LocalHttpServer::Response::json(200, toJson(m)));
        u.setFeedURL(server.url(QStringLiteral("/update.json")));
        u.check();
        // Read straight after the call, because the refusal comes before any request and needs no
        // turn of the event loop.
        QCOMPARE(u.statusName(), QStringLiteral("failed"));
        QCOMPARE(u.statusText(), noKey);
        // Gives a request that should not exist the time to arrive; counting at once could read 0
        // simply because it was still on its way.
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!u.hasAvailable());
    }

    // The tool's signing and the program's check agree, over the tag line of 19 bytes.
    void theSigningToolSignsWhatTheProgramChecks()
    {
        // The length includes the line feed at the end. The signing tool and the updater both
        // begin the message with this line, so a change on one side alone would make every
        // signature fail.
        QCOMPARE(BrinmoorUpdater::signatureTagLine().size(), 19);
        QVERIFY(BrinmoorUpdater::signatureTagLine().endsWith('\n'));
        BrinmoorUpdater &u = freshUpdater();
        // The digest is in capitals and the notes hold a line break. Both are allowed: the digest
        // is signed in lower case, and the notes are the last field, so a break there cannot run
        // into another one.
        const QByteArray unsignedJson =
            "{\"version\":\"3.1\",\"downloadURL\":\"https://x.example/a.zip\",\"sha256\":\"" + digestA.toUpper().toLatin1() + "\",\"notes\":\"Line one\\nline two\"}";
        QString error;
        const auto json = UpdateSignature::signManifest(unsignedJson, m_key.secretKey, &error);
        QVERIFY2(json, qPrintable(error));
        // The signed text is read back through the same reader the feed uses, so the tool's output
        // format is covered along with its signature.
        const auto m = BrinmoorUpdater::Manifest::fromJson(*json);
        QVERIFY(m);
        QCOMPARE(validationError(u, *m), QString());
        // A line break in the version makes the tool decline to sign, matching the check that
        // would refuse such a manifest later.
        QVERIFY(!UpdateSignature::signManifest("{\"version\":\"3\\n1\",\"downloadURL\":\"https://x/a\",\"sha256\":\"" + digestA.toLatin1() + "\"}",
                                               m_key.secretKey, &error));
    }

    void rollbackGuard_data()
    {
        QTest::addColumn<QString>("stored"); // "-" : absent
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("storedAfter");
        // Versions below the highest one seen are refused and leave the stored value alone. Here
        // 2.0.9 is below 2.1.
        QTest::newRow("older than seen") << "2.1" << "2.0.9" << true << "2.1";
        QTest::newRow("same") << "2.1" << "2.1" << false << "2.1";
        // 2.1.0 equals 2.1, so it passes, and the stored text keeps its old spelling because
        // nothing higher was seen.
        QTest::newRow("same with a zero") << "2.1" << "2.1.0" << false << "2.1";
        QTest::newRow("newer raises") << "2.1" << "2.2" << false << "2.2";
        // With nothing stored the comparison starts from 0. The versions 0 and beta both count as
        // 0, so they are accepted without being written down.
        QTest::newRow("none seen, version 0") << "-" << "0" << false << "-";
        QTest::newRow("none seen, version beta") << "-" << "beta" << false << "-";
        QTest::newRow("none seen, 1.0 stored") << "-" << "1.0" << false << "1.0";
        QTest::newRow("empty stored counts as none") << "" << "0.9" << false << "0.9";
    }
    void rollbackGuard()
    {
        QFETCH(QString, stored);
        QFETCH(QString, version);
        QFETCH(bool, refused);
        QFETCH(QString, storedAfter);
        const QString key = QStringLiteral("app.highestSeenUpdate");
        // Stored before the updater is made. The hyphen stands for an absent key, which is a
        // different case from the empty text in the last row.
        if (stored != QLatin1String("-"))
            UserDefaults::standard().setString(key, stored);
        BrinmoorUpdater &u = freshUpdater();
        const auto m = signedManifest(m_key, version, QStringLiteral("https://x.example/a.zip"));
        QCOMPARE(validationError(u, m), refused ? en("updates.error.rollback") : QString());
        // The optional value keeps an absent key apart from an empty one. The word used as a
        // replacement below only serves to make a failure readable.
        const auto after = UserDefaults::standard().stringValue(key);
        if (storedAfter == QLatin1String("-"))
            QVERIFY(!after);
        else
            QCOMPARE(after.value_or(QStringLiteral("<absent>")), storedAfter);
    }

    void aBadSignatureNeverRaisesTheHighestSeen()
    {
        UserDefaults::standard().setString(QStringLiteral("app.highestSeenUpdate"), QStringLiteral("2.1"));
        BrinmoorUpdater &u = freshUpdater();
        auto m = signedManifest(m_key, QStringLiteral("2.0"), QStringLiteral("https://x.example/a.zip"));
        // 9.0 is above 2.1, so the guard against older versions would let it through and the
        // signature is what fails. Were the stored version raised before that check, one forged
        // 9.0 would block the genuine updates below it.
        m.version = QStringLiteral("9.0");
        QCOMPARE(validationError(u, m), en("updates.error.badSignature"));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("app.highestSeenUpdate")).value_or(QString()),
                 QStringLiteral("2.1"));
    }

    void settingsAreStoredOnEverySet()
    {
        // Both values are in the store before the updater exists, the second one with the wrong
        // type, to see how it starts from them.
        UserDefaults::standard().setString(QStringLiteral("app.updateFeedURL"), QString());
        UserDefaults::standard().setString(QStringLiteral("app.autoUpdateCheck"), QStringLiteral("yes"));
        BrinmoorUpdater &u = freshUpdater();
        QCOMPARE(u.feedURL(), QString()); // a stored empty address stays empty
        QVERIFY(u.automatic());           // not a Boolean: on
        QCOMPARE(u.status(), BrinmoorUpdater::Status::idle);
        // The idle line shows the running version, and the empty one set by init reads as 0.
        QCOMPARE(u.statusText(), QStringLiteral("Version 0"));
        // The blanks are part of what the user typed and are stored with it. They are cut off when
        // a check uses the address, as feedCheck shows.
        u.setFeedURL(QStringLiteral("  https://x.example/u.json "));
        // Already on, yet it has to be written: the store still holds the text "yes", and the
        // Boolean must take its place.
        u.setAutomatic(true);
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("app.updateFeedURL")).value_or(QString()),
                 QStringLiteral("  https://x.example/u.json "));
        QCOMPARE(UserDefaults::standard().boolValue(QStringLiteral("app.autoUpdateCheck")), std::optional<bool>(true));
    }

    // The launch-time check: due strictly after 86400 seconds.
    void checkIfDue_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<qint64>("ago"); // seconds since the last check; -1: never
        QTest::addColumn<bool>("checks");
        QTest::newRow("automatic off") << false << qint64(-1) << false;
        QTest::newRow("never checked") << true << qint64(-1) << true;
        // A day is 86400 seconds, and the check is due only when more than that has passed. One
        // second further, in the next row, it runs.
        QTest::newRow("exactly a day") << true << qint64(86400) << false;
        QTest::newRow("a day and a second") << true << qint64(86401) << true;
    }
    void checkIfDue()
    {
        QFETCH(bool, automatic);
        QFETCH(qint64, ago);
        QFETCH(bool, checks);
        // Holds the time still, so the age of the last check is exactly the row's number and
        // cannot slip past the limit while the test runs.
        FakeClock clock;
        LocalHttpServer server;
        if (ago >= 0)
            UserDefaults::standard().setDate(QStringLiteral("app.lastUpdateCheck"), clock.now().addSecs(-ago));
        BrinmoorUpdater &u = freshUpdater();
        u.setAutomatic(automatic);
        u.setFeedURL(server.url(QStringLiteral("/update.json")));
        // The check may fail, since the test looks only at whether it was started.
        server.setFallback(LocalHttpServer::Response::json(404, "{}"));
        u.checkIfDue();
        // Nothing may happen within the call itself. One turn of the event loop later the status
        // tells whether a check has begun.
        QCOMPARE(u.status(), BrinmoorUpdater::Status::idle); // the check starts on the next turn
        QCoreApplication::processEvents();
        QCOMPARE(u.status() != BrinmoorUpdater::Status::idle, checks);
        // A changed status alone would not prove that the feed was asked, so the request is waited
        // for as well.
        if (checks)
            QTRY_COMPARE(server.requests().size(), 1);
    }

    void feedCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // "manifest:<version>" : a signed manifest
        QTest::addColumn<QString>("expectedStatus");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<bool>("stampsLastCheck");
        // The time of the last check is stamped when the manifest was accepted, also if it offers
        // nothing new. A failure leaves no stamp, so the next start may try again without waiting
        // a day.
        QTest::newRow("404") << 404 << QByteArray("{}") << "failed" << "The update feed returned 404." << false;
        QTest::newRow("no downloadURL") << 200 << QByteArray("{\"version\":\"2.0\"}") << "failed"
                                        << "The update feed could not be read." << false;
        QTest::newRow("unsigned") << 200 << QByteArray("{\"version\":\"2.0\",\"downloadURL\":\"https://x/a\",\"sha256\":\"") + digestA.toLatin1() + "\"}"
                                  << "failed" << "This update is not signed. Refusing to install it." << false;
        QTest::newRow("newer") << 200 << QByteArray("manifest:2.0") << "available" << "Version 2.0 is available." << true;
        QTest::newRow("same version") << 200 << QByteArray("manifest:1.4") << "upToDate" << "Version 1.4 is the latest." << true;
        // The text names the running version, 1.4, and not the older one in the feed.
        QTest::newRow("older version") << 200 << QByteArray("manifest:1.3.9") << "upToDate" << "Version 1.4 is the latest." << true;
    }
    void feedCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedStatus);
        QFETCH(QString, expectedText);
        QFETCH(bool, stampsLastCheck);
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4"));
        // With the clock held still the stamp can be compared for equality instead of within a
        // tolerance.
        FakeClock clock;
        LocalHttpServer server;
        BrinmoorUpdater &u = freshUpdater();
        // A newer version was offered before: a failed check keeps it, a check that
        // finds nothing newer clears it.
        const auto earlier = signedManifest(m_key, QStringLiteral("1.5"), server.url(QStringLiteral("/a.zip")));
        server.enqueue(LocalHttpServer::Response::json(200, toJson(earlier)));
        // Blanks and a line feed surround the address. The path compared further down shows that
        // they were removed before the request.
        u.setFeedURL(QStringLiteral("  ") + server.url(QStringLiteral("/update.json")) + QStringLiteral("\n"));
        u.check();
        QTRY_COMPARE(u.statusName(), QStringLiteral("available"));
        // The first check has left a stamp and 1.5 as the highest version seen. With these in
        // place the rows with 1.4 and 1.3.9 would be refused as older, and the failing rows would
        // find a stamp they did not make.
        UserDefaults::standard().remove(QStringLiteral("app.lastUpdateCheck"));
        UserDefaults::standard().remove(QStringLiteral("app.highestSeenUpdate"));

        // The nine characters of "manifest:" are cut off and the rest is the version. The manifest
        // is made here and not in the table because it needs this server's address.
        if (body.startsWith("manifest:"))
            body = toJson(signedManifest(m_key, QString::fromLatin1(body.mid(9)), server.url(QStringLiteral("/a.zip"))));
        server.enqueue(LocalHttpServer::Response::json(status, body));
        u.check();
        // Starting a check changes the status within the call, although an update was still on
        // offer.
        QCOMPARE(u.status(), BrinmoorUpdater::Status::checking);
        QTRY_VERIFY(u.status() != BrinmoorUpdater::Status::checking);
        QCOMPARE(u.statusName(), expectedStatus);
        QCOMPARE(u.statusText(), expectedText);
        // Two feeds and no archive: finding an update does not download it.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.lastRequest().path, QByteArray("/update.json"));
        const auto stamp = UserDefaults::standard().dateValue(QStringLiteral("app.lastUpdateCheck"));
        QCOMPARE(stamp.has_value(), stampsLastCheck);
        if (stamp)
            QCOMPARE(*stamp, clock.now());
        // A failed check must not take away the 1.5 that was found before, while a check that
        // finds nothing newer does.
        if (expectedStatus == QLatin1String("failed"))
            QCOMPARE(u.availableVersion(), QStringLiteral("1.5"));
        else if (expectedStatus == QLatin1String("upToDate"))
            QVERIFY(!u.hasAvailable());
        else
            QCOMPARE(u.availableVersion(), QStringLiteral("2.0"));
    }

    void refusedFeedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        // A blank and a line feed leave nothing once trimmed, so this gets the message for a
        // missing address and not the one for a wrong scheme.
        QTest::newRow("empty") << " \n" << "Add an update feed URL first.";
        QTest::newRow("plain http elsewhere") << "http://updates.example.org/update.json" << "The update feed URL must use HTTPS.";
        // The exception for the local machine covers plain HTTP; another scheme is refused there
        // as well.
        QTest::newRow("ftp") << "ftp://127.0.0.1/update.json" << "The update feed URL must use HTTPS.";
    }
    void refusedFeedAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, text);
        BrinmoorUpdater &u = freshUpdater();
        u.setFeedURL(address);
        // Made after the address was set, so the single change counted below belongs to the check.
        QSignalSpy statuses(&u, &BrinmoorUpdater::statusChanged);
        u.check();
        // Straight to the failure, without a request and without passing through checking.
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(u.status(), BrinmoorUpdater::Status::failed);
        QCOMPARE(u.statusText(), text);
        QCOMPARE(u.statusPayload(), text);
    }

    // A failure is kept as its words: made in English and read after a change to German,
    // the status line reads in German, whatever step failed. A text from outside (the
    // network's own) is shown as it came.
    void aFailureReadsInTheLanguageInUse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german"); // empty: the same as in English
        QTest::newRow("no feed address") << "nofeed" << "Add an update feed URL first."
                                         << "Gib zuerst eine Update-Feed-URL ein.";
        QTest::newRow("the feed's status, with its figure")
            << "status" << "The update feed returned 404." << "Der Update-Feed antwortete mit 404.";
        QTest::newRow("a manifest refused") << "unsigned" << "This update is not signed. Refusing to install it."
                                            << "Dieses Update ist nicht signiert. Es wird nicht installiert.";
        QTest::newRow("an install refused by the download's check")
            << "checksum" << "The download did not match its checksum. It was discarded."
            << "Der Download passte nicht zu seiner Prüfsumme. Er wurde verworfen.";
        // The wording comes from the network layer and can differ between systems, so the row
        // leaves it empty and the test takes whatever text arrived.
        QTest::newRow("the network's own text") << "refused" << "" << "";
    }
    void aFailureReadsInTheLanguageInUse()
    {
        QFETCH(QString, kind);
        QFETCH(QString, english);
        QFETCH(QString, german);
        FakeInstallation fake;
        // A process is needed for the environment's id, even though no kind in this table gets as
        // far as the swap.
        QVERIFY(fake.startProgram());
        LocalHttpServer server;
        BrinmoorUpdater &u = freshUpdater();
        int quits = 0;
        u.setEnvironment(fake.environment(&quits));
        if (kind == QLatin1String("checksum")) {
            // The signed digest does not belong to this archive. The offer succeeds, and the
            // download is thrown away once it has been hashed.
            QVERIFY(offer(u, server, makeZip(appEntries()), digestA));
            u.install();
        } else {
            // The kinds without a branch here need no answer from the server: one has no address
            // and the other goes to a different port.
            if (kind == QLatin1String("status"))
                server.enqueue(LocalHttpServer::Response::json(404, "{}"));
            else if (kind == QLatin1String("unsigned"))
                server.enqueue(LocalHttpServer::Response::json(
                    200, QByteArray("{\"version\":\"2.0\",\"downloadURL\":\"https://x/a\",\"sha256\":\"") + digestA.toLatin1()
                             + "\"}"));
            // A port nothing listens on: the connection is refused.
            const QString refused = QStringLiteral("http://127.0.0.1:1/update.json");
            u.setFeedURL(kind == QLatin1String("nofeed")    ? QString()
                         : kind == QLatin1String("refused") ? refused
                                                            : server.url(QStringLiteral("/update.json")));
            u.check();
        }
        // Some kinds fail within the call and others after a request; polling covers both.
        QTRY_COMPARE(u.statusName(), QStringLiteral("failed"));
        // A text from outside cannot be translated, so the one seen now is expected again after
        // the change to German.
        if (english.isEmpty()) {
            english = u.statusText();
            QVERIFY(!english.isEmpty());
            german = english;
        }
        QCOMPARE(u.statusText(), english);

        QSignalSpy statuses(&u, &BrinmoorUpdater::statusChanged);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // The change of language has to announce the status once, or a view bound to it would keep
        // showing the old words.
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(u.statusText(), german);
        QCOMPARE(u.statusPayload(), german);
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // Going back gives the first text again, so the failure is kept as a key with its figures
        // and not as the last translation.
        QCOMPARE(u.statusText(), english);
    }

    void transferFailures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("stall") << int(LocalHttpServer::Response::Mode::stall) << "The server did not answer in time.";
        QTest::newRow("cut short") << int(LocalHttpServer::Response::Mode::cutShort) << "The server's answer was incomplete or too large.";
        // The mode -1 means an ordinary answer that is merely too long, with its length announced
        // in advance. The chunked row below has no such announcement, so there the limit has to be
        // applied to the bytes as they arrive.
        QTest::newRow("over the cap, announced") << -1 << "The server's answer was incomplete or too large.";
        QTest::newRow("over the cap, chunked") << int(LocalHttpServer::Response::Mode::chunked) << "The server's answer was incomplete or too large.";
    }
    void transferFailures()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        LocalHttpServer server;
        BrinmoorUpdater &u = freshUpdater();
        // Starts from the updater's own environment and changes a single value, so the size limit
        // under test stays the built-in one.
        BrinmoorUpdater::Environment env = u.environment();
        env.transferTimeoutMs = 300;
        u.setEnvironment(env);
        const QByteArray manifest = toJson(signedManifest(m_key, QStringLiteral("2.0"), server.url(QStringLiteral("/a.zip"))));
        LocalHttpServer::Response r = LocalHttpServer::Response::json(200, manifest);
        if (mode < 0 || mode == int(LocalHttpServer::Response::Mode::chunked)) {
            // Blanks after the closing brace are still valid JSON, so the manifest itself would be
            // accepted and the size is the only thing wrong with it.
            r.body = manifest + QByteArray(300 * 1024, ' '); // over 256 KiB
            if (mode >= 0) {
                r.mode = LocalHttpServer::Response::Mode::chunked;
                r.sentBytes = 16 * 1024;
            }
        } else {
            // Ten bytes are far less than the manifest, so the answer either stops coming or ends
            // too early.
            r.mode = LocalHttpServer::Response::Mode(mode);
            r.sentBytes = 10;
        }
        server.enqueue(r);
        u.setFeedURL(server.url(QStringLiteral("/update.json")));
        u.check();
        // The waiting time is much longer than the updater's 300 milliseconds; it limits the test
        // and is not what is being measured.
        QTRY_VERIFY_WITH_TIMEOUT(u.status() != BrinmoorUpdater::Status::checking, 10000);
        QCOMPARE(u.statusText(), text);
        QVERIFY(!UserDefaults::standard().contains(QStringLiteral("app.lastUpdateCheck")));
    }

    // Only the newest check publishes: an older one that ends later changes nothing.
    void anOlderCheckEndingLateIsDropped()
    {
        LocalHttpServer server;
        BrinmoorUpdater &u = freshUpdater();
        BrinmoorUpdater::Environment env = u.environment();
        env.transferTimeoutMs = 400;
        u.setEnvironment(env);
        // This answer would count as a failure if it ever took effect, because an empty object is
        // no manifest.
        LocalHttpServer::Response stall = LocalHttpServer::Response::json(200, "{}");
        stall.mode = LocalHttpServer::Response::Mode::stall;
        server.enqueue(stall);
        server.enqueue(LocalHttpServer::Response::json(
            200, toJson(signedManifest(m_key, QStringLiteral("2.0"), server.url(QStringLiteral("/a.zip"))))));
        u.setFeedURL(server.url(QStringLiteral("/update.json")));
        u.check();
        // The first request has to be with the server before the second check begins. Otherwise
        // the two could arrive in the other order and the newer check would get the stalled
        // answer.
        QTRY_COMPARE(server.requests().size(), 1);
        u.check();
        QTRY_COMPARE(u.statusName(), QStringLiteral("available"));
        // The first one times out now (its connection closes); it must not turn the
        // status into a failure.
        QCOMPARE(server.openConnections(), 2);
        // The drop from two connections to one marks the moment the first check ran out of time.
        // Waiting for it is needed, since before that the status would be right for want of
        // anything to change it.
        QTRY_COMPARE(server.openConnections(), 1);
        // Lets whatever the ended transfer still has queued be delivered before the status is read
        // for the last time.
        QCoreApplication::processEvents();
        QCOMPARE(u.statusName(), QStringLiteral("available"));
    }

    void redirectsStayOnAllowedAddresses()
    {
        LocalHttpServer server;
        BrinmoorUpdater &u = freshUpdater();
        // The first address is allowed and the one it points to is not. Checking the typed address
        // alone would let the feed move to plain HTTP on another host.
        server.enqueue(LocalHttpServer::Response::text(302, "").withHeader("Location", "http://updates.example.org/update.json"));
        u.setFeedURL(server.url(QStringLiteral("/update.json")));
        u.check();
        QTRY_VERIFY(u.status() != BrinmoorUpdater::Status::checking);
        QCOMPARE(u.statusText(), en("updates.error.https"));
    }

    void installWithoutAnOfferChangesNothing()
    {
        BrinmoorUpdater &u = freshUpdater();
        QSignalSpy statuses(&u, &BrinmoorUpdater::statusChanged);
        u.install();
        // Not even a signal: an install without an offer returns before it touches the status.
        QCOMPARE(statuses.size(), 0);
        QCOMPARE(u.status(), BrinmoorUpdater::Status::idle);
    }

    // Archives and installations the install refuses; nothing is left beside the
    // installation and nothing outside the staging folder is touched.
    void installRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // Qt Test fills this table before init runs for its first row, so the texts are looked up
        // in the language the previous test ended with. A test that changes the language therefore
        // has to change it back.
        QTest::newRow("wrong digest") << "digest" << en("updates.error.checksum");
        QTest::newRow("dot-dot path") << "dotdot" << en("updates.error.archive");
        QTest::newRow("absolute path") << "absolute" << en("updates.error.archive");
        QTest::newRow("link to /etc") << "etclink" << en("updates.error.archive");
        QTest::newRow("link climbing out") << "climb" << en("updates.error.archive");
        QTest::newRow("not a ZIP") << "garbage" << en("updates.error.archive");
        QTest::newRow("lower-case name") << "lowercase" << en("updates.error.noApp");
        QTest::newRow("app in a subfolder") << "subfolder" << en("updates.error.noApp");
        QTest::newRow("app without its marker") << "nomarker" << en("updates.error.noApp");
        QTest::newRow("too many entries") << "entries" << en("updates.error.archive");
        QTest::newRow("unpacks too large") << "large" << en("updates.error.archive");
        QTest::newRow("archive over its cap") << "bigdownload" << en("updates.error.transfer");
        // The word parent is a placeholder. The message contains the folder's path, which exists
        // only once the test body has made its installation.
        QTest::newRow("unwritable parent") << "unwritable" << "parent";
        QTest::newRow("not a self-contained installation") << "foreign" << en("updates.error.notSelfContained");
    }
    void installRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        FakeInstallation fake;
        QVERIFY(fake.startProgram());
        LocalHttpServer server;
        BrinmoorUpdater &u = freshUpdater();
        int quits = 0;
        BrinmoorUpdater::Environment env = fake.environment(&quits);
        // The place the entry with the absolute path aims at: in the temporary folder, but outside
        // the folder of the installation.
        const QString outside = fake.root.filePath(QStringLiteral("x"));

        // Each kind departs from a good archive, a good digest and a working environment in one
        // point. The limits are set low instead of the data being made large: 5 entries against
        // the 8 in the archive, 10 bytes unpacked, 100 bytes downloaded.
        QList<ZipEntry> entries = appEntries();
        // Left empty, this makes offer compute the digest of the archive as it is, so the altered
        // archives pass the checksum and reach the step that should refuse them.
        QString digest;
        if (kind == QLatin1String("digest"))
            digest = digestA;
        else if (kind == QLatin1String("dotdot"))
            entries.append({"../../x", ZipEntry::file, "escaped"});
        else if (kind == QLatin1String("absolute"))
            entries.append({QFile::encodeName(outside), ZipEntry::file, "escaped"});
        else if (kind == QLatin1String("etclink"))
            entries.append({"Brinmoor.app/etc", ZipEntry::link, "/etc"});
        else if (kind == QLatin1String("climb"))
            entries.append({"Brinmoor.app/up", ZipEntry::link, "../../.."});
        else if (kind == QLatin1String("lowercase"))
            entries = appEntries("brinmoor.app");
        else if (kind == QLatin1String("subfolder"))
            entries = appEntries("update/Brinmoor.app");
        else if (kind == QLatin1String("nomarker"))
            entries.removeIf([](const ZipEntry &e) { return e.path.endsWith("brinmoor-app"); });
        else if (kind == QLatin1String("entries"))
            env.maximumEntries = 5;
        else if (kind == QLatin1String("large"))
            env.maximumUnpackedBytes = 10;
        else if (kind == QLatin1String("bigdownload"))
            env.archiveMaximumBytes = 100;
        else if (kind == QLatin1String("unwritable"))
            env.canWrite = [apps = fake.apps](const QString &folder) { return folder != apps; };
        else if (kind == QLatin1String("foreign"))
            QFile::remove(fake.app + QStringLiteral("/brinmoor-app"));
        if (text == QLatin1String("parent"))
            text = en("updates.error.cannotWrite", {fake.apps});
        // Given to the updater after the branches above, since some of them change the environment
        // itself.
        u.setEnvironment(env);

        const QByteArray archive = kind == QLatin1String("garbage") ? QByteArray(4096, 'z') : makeZip(entries);
        // The offer has to succeed in each row. What is wrong lies in the archive or the
        // installation, and a check of the feed sees neither.
        QVERIFY(offer(u, server, archive, digest));
        u.install();
        QTRY_COMPARE(u.statusName(), QStringLiteral("failed"));
        QCOMPARE(u.statusText(), text);
        // The updater must be ready for another attempt: no install under way and the version
        // still on offer.
        QVERIFY(!u.installRunning());
        QCOMPARE(u.availableVersion(), QStringLiteral("2.0"));
        // A path of ../../x counted from the unpacking folder inside the staging folder would end
        // up in the apps folder, where this listing would show it. The next line covers the
        // absolute path.
        QCOMPARE(fake.strays(), QStringList());
        QVERIFY(!QFileInfo::exists(outside));
        QCOMPARE(readFile(fake.app + QStringLiteral("/VERSION")), QByteArray("1.0"));
        // A refused install must leave the program running, with its old version in place.
        QCOMPARE(quits, 0);
        // Refused before any download: the feed was the only request.
        const bool refusedEarly = kind == QLatin1String("unwritable") || kind == QLatin1String("foreign");
        QCOMPARE(server.requests().size(), refusedEarly ? 1 : 2);
    }

    // The production writability check, as a user who may write one folder and not the other.
    void theWritabilityCheckAsksTheSystem()
    {
        QTemporaryDir dir;
        const QString open = dir.filePath(QStringLiteral("open"));
        const QString closed = dir.filePath(QStringLiteral("closed"));
        QVERIFY(QDir().mkdir(open) && QDir().mkdir(closed));
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                         | QFile::ReadOther | QFile::ExeOther;
        // QTemporaryDir makes its folder for the owner alone. Another user could not even pass
        // through it, and both answers would be no for the wrong reason.
        QVERIFY(QFile::setPermissions(dir.path(), all));
        QVERIFY(QFile::setPermissions(closed, all));
        // Mode 0777 against the 0755 of the other folder: the right to write for group and others
        // is the only difference between them.
        QVERIFY(QFile::setPermissions(open, all | QFile::WriteGroup | QFile::WriteOther));
        const auto canWrite = BrinmoorUpdater::productionEnvironment().canWrite;
        QVERIFY(canWrite);
        // For the superuser the system grants writing whatever the mode says, so the question
        // would tell nothing. In that case it is asked from a process that runs as the user
        // nobody.
        auto answer = [&canWrite](const QString &folder) -> qint64 {
            if (::geteuid() != 0)
                return canWrite(folder) ? 1 : 0;
            return runAsNobody([&canWrite, folder] { return qint64(canWrite(folder) ? 1 : 0); });
        };
        QCOMPARE(answer(open), qint64(1));
        // Nobody may not write to the closed folder. An ordinary user running the test owns it and
        // may, so the expected answer depends on who runs it.
        QCOMPARE(answer(closed), ::geteuid() == 0 ? qint64(0) : qint64(1));
    }

    void findsOnlyTheExactApplicationFolder()
    {
        QTemporaryDir dir;
        const QString app = dir.filePath(QStringLiteral("Brinmoor.app"));
        QCOMPARE(BrinmoorUpdater::findApp(dir.path()), QString());
        // The copy is built up one property at a time, so each answer depends on the one thing
        // added or taken away just before it.
        writeFile(app + QStringLiteral("/bin/brinmoor"), launcherScript, QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(BrinmoorUpdater::findApp(dir.path()), QString()); // no marker
        writeFile(app + QStringLiteral("/brinmoor-app"), "marker\n");
        QCOMPARE(BrinmoorUpdater::findApp(dir.path()), app);
        QFile::setPermissions(app + QStringLiteral("/bin/brinmoor"), QFile::ReadOwner);
        QCOMPARE(BrinmoorUpdater::findApp(dir.path()), QString()); // not executable
    }

    void recognisesOnlyItsOwnInstallation()
    {
        FakeInstallation fake;
        int quits = 0;
        // No process was started, so the id in this environment is 0; recognising the installation
        // does not depend on it.
        BrinmoorUpdater::Environment env = fake.environment(&quits);
        QVERIFY(BrinmoorUpdater::isSelfContained(env));
        BrinmoorUpdater::Environment other = env;
        other.executable = QCoreApplication::applicationFilePath(); // the build folder's program
        QVERIFY(!BrinmoorUpdater::isSelfContained(other));
        other = env;
        // The parent folder also contains the executable, though deeper down. Lying somewhere
        // below the folder is not enough.
        other.installFolder = fake.apps;
        QVERIFY(!BrinmoorUpdater::isSelfContained(other));
        // A link standing for the installation is not the installation.
        const QString link = fake.root.filePath(QStringLiteral("linked.app"));
        // The link leads to a complete copy, so looking through it would find the launcher and the
        // marker. Only looking at the path itself shows the difference.
        QVERIFY(QFile::link(fake.app, link));
        other = env;
        other.installFolder = link;
        QVERIFY(!BrinmoorUpdater::isSelfContained(other));
        // The production environment of a test: not an installation of the program.
        QVERIFY(!BrinmoorUpdater::isSelfContained(BrinmoorUpdater::productionEnvironment()));
    }

    void linksMustStayInsideTheTree_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("contained");
        QTest::newRow("sibling") << "Brinmoor.app/lib/libcore.so" << "libcore.so.1" << true;
        // The path is followed from the folder the link lies in: from Brinmoor.app/bin one step up
        // and into lib, which stays inside the tree.
        QTest::newRow("up one and down") << "Brinmoor.app/bin/core" << "../lib/libcore.so.1" << true;
        // The folder being unpacked into is itself still inside; one more step up, in the next
        // row, is not.
        QTest::newRow("to the top") << "Brinmoor.app/top" << ".." << true;
        QTest::newRow("above the top") << "Brinmoor.app/out" << "../.." << false;
        QTest::newRow("absolute") << "Brinmoor.app/etc" << "/etc" << false;
        // Followed as plain text this would end at the top, like the allowed row with two dots. It
        // is refused because a step up after a name cannot be judged from the text: that name may
        // itself be a link to somewhere else.
        QTest::newRow("dot-dot after a name") << "Brinmoor.app/x" << "lib/../.." << false;
        // An empty target names no place at all and counts as outside.
        QTest::newRow("empty") << "Brinmoor.app/x" << "" << false;
    }
    void linksMustStayInsideTheTree()
    {
        QFETCH(QString, entry);
        QFETCH(QString, target);
        QFETCH(bool, contained);
        QCOMPARE(UpdateArchive::isContainedLink(entry, target), contained);
    }

    void unpackingDropsSpecialBits()
    {
        QTemporaryDir dir;
        QList<ZipEntry> entries = appEntries();
        // Asks for the set-user and set-group bits together with write access for everyone.
        entries.append({"Brinmoor.app/bin/helper", ZipEntry::file, "x", 06777});
        const QString zip = dir.filePath(QStringLiteral("a.zip"));
        QVERIFY(writeFile(zip, makeZip(entries)));
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(out));
        // The unpacking works on an open descriptor and not on a path, so the bytes it reads are
        // those of the file opened here.
        const int fd = ::open(QFile::encodeName(zip).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const QString before = QDir::currentPath();
        QVERIFY(UpdateArchive::unpack(fd, out, {}));
        ::close(fd);
        // The current folder belongs to the whole process. Unpacking may not leave it changed, or
        // relative paths elsewhere would point to other places.
        QCOMPARE(QDir::currentPath(), before);
        struct stat st {};
        // lstat looks at the entry itself. With stat the check of the link further down would see
        // the library it points to.
        QCOMPARE(::lstat(QFile::encodeName(out + QStringLiteral("/Brinmoor.app/bin/helper")).constData(), &st), 0);
        // The mask keeps the special bits in view. Of 06777 there remains 0755: the special bits
        // are gone, and so is write access for group and others.
        QCOMPARE(int(st.st_mode & 07777), 0755);
        QCOMPARE(::lstat(QFile::encodeName(out + QStringLiteral("/Brinmoor.app/lib/libcore.so")).constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
        QCOMPARE(BrinmoorUpdater::findApp(out), out + QStringLiteral("/Brinmoor.app"));
    }

    // The whole road: offered, downloaded, verified, unpacked; "Installing", the new
    // version in place at once, the quit 0.4 s later, and once the program has ended
    // the new version is started. Its start removes the old copy beside it.
    void aSuccessfulInstallSwapsOnceTheProgramHasEnded()
    {
        FakeInstallation fake;
        // The process has to be running before the environment is made, because the relaunch waits
        // for exactly this process id.
        QVERIFY(fake.startProgram());
        LocalHttpServer server;
        BrinmoorUpdater &u = freshUpdater();
        int quits = 0;
        u.setEnvironment(fake.environment(&quits));
        QVERIFY(offer(u, server, makeZip(appEntries())));
        QSignalSpy statuses(&u, &BrinmoorUpdater::statusChanged);
        u.install();
        // The status changes within the call, so a second press finds an install already under
        // way.
        QCOMPARE(u.statusName(), QStringLiteral("downloading"));
        QVERIFY(u.installRunning());
        // While the install runs a check changes nothing.
        u.check();
        QCOMPARE(u.statusName(), QStringLiteral("downloading"));

        // By the time this status is shown the folders have been exchanged; that is why VERSION
        // can be read as 2.0 a few lines below without waiting.
        QTRY_COMPARE(u.statusName(), QStringLiteral("installing"));
        QCOMPARE(server.requests().size(), 2); // the feed and the archive, no second feed
        QCOMPARE(u.statusText(), QStringLiteral("Installing — Brinmoor will relaunch."));
        QCOMPARE(readFile(fake.app + QStringLiteral("/VERSION")), QByteArray("2.0"));
        // The link has to arrive as a link. A copy of the library's content under its name would
        // also load, but would not be what the archive holds.
        QVERIFY(QFileInfo(fake.app + QStringLiteral("/lib/libcore.so")).isSymLink());
        const QStringList staging = fake.strays();
        QCOMPARE(staging.size(), 1);
        // The old copy now lies where the new one was unpacked: the two folders have traded
        // places, and the old version stays whole until the next start.
        QCOMPARE(copyAt(fake.apps + '/' + staging.first() + QStringLiteral("/expanded/Brinmoor.app")),
                 QByteArray("1.0"));
        // Read within the 400 milliseconds of the quit delay; the next line waits for the quit and
        // expects exactly one.
        QCOMPARE(quits, 0);
        QTRY_COMPARE(quits, 1);
        // The program still runs: the new version is not started yet, and its staging
        // folder is held against the repair of another copy.
        QVERIFY(!QFileInfo::exists(fake.app + QStringLiteral("/started")));
        // The answer is the number of folders removed. It is 0 although the folder looks like a
        // leftover, since the updater of this process still holds its lock.
        QCOMPARE(UpdateSwap::repair(fake.app), 0);
        QCOMPARE(fake.strays(), staging);
        // The program ends, and its hold on the staging folder with it.
        BrinmoorUpdater::resetShared();
        // The updater was dropped first and with it the lock, in the order a real exit would
        // bring. The end of the process is then what the waiting script goes by.
        fake.endProgram();
        QTRY_COMPARE_WITH_TIMEOUT(readFile(fake.app + QStringLiteral("/started")), QByteArray("started\n"), 10000);

        // The new version's start.
        BrinmoorUpdater &next = freshUpdater();
        next.setEnvironment(fake.environment(&quits));
        // The lock is gone, so the same folder that was left alone before is now removed, together
        // with the old version in it.
        QCOMPARE(next.repairInstallation(), 1);
        QCOMPARE(fake.strays(), QStringList());
        QCOMPARE(readFile(fake.app + QStringLiteral("/VERSION")), QByteArray("2.0"));
    }

    // A swap that cannot happen leaves the old version in place, started as before.
    void aSwapThatCannotHappenKeepsTheOldVersion_data()
    {
        QTest::addColumn<bool>("twoStep");
        QTest::addColumn<QString>("kind");
        QTest::newRow("nothing unpacked") << false << "empty";
        QTest::newRow("nothing unpacked, two steps") << true << "empty";
        QTest::newRow("new copy without its marker") << false << "nomarker";
        QTest::newRow("new copy without its marker, two steps") << true << "nomarker";
        // The prefix is right but no UUID follows it, so the start-up repair would never recognise
        // such a folder. Swapping through it has to be refused beforehand.
        QTest::newRow("staging folder of another name") << false << "name";
        // Here the name is in order and the place is not: the folder does not lie beside the
        // installation.
        QTest::newRow("staging folder elsewhere") << true << "elsewhere";
    }
    void aSwapThatCannotHappenKeepsTheOldVersion()
    {
        QFETCH(bool, twoStep);
        QFETCH(QString, kind);
        FakeInstallation fake;
        QString staging;
        if (kind == QLatin1String("empty")) {
            staging = fake.stage("2.0", QString());
        } else if (kind == QLatin1String("nomarker")) {
            staging = fake.stage();
            QVERIFY(QFile::remove(staging + QStringLiteral("/expanded/Brinmoor.app/brinmoor-app")));
        } else if (kind == QLatin1String("name")) {
            staging = fake.stage("2.0", QStringLiteral("expanded/Brinmoor.app"), QStringLiteral(".brinmoor-update-x"));
        } else {
            staging = fake.root.filePath(UpdateSwap::newStagingName());
            QVERIFY(writeApp(staging + QStringLiteral("/expanded/Brinmoor.app"), "2.0"));
        }
        // The switch is static and holds for the whole process. It is set back before the first
        // check, because a failed check leaves the function at once.
        UpdateSwap::setTwoStepOnly(twoStep);
        const QString error = UpdateSwap::exchange(fake.app, staging);
        UpdateSwap::setTwoStepOnly(false);
        // The exchange reports by text: empty for success, otherwise the reason.
        QVERIFY(!error.isEmpty());
        QCOMPARE(copyAt(fake.app), QByteArray("1.0"));
        // Neither the marker of a move under way nor an old copy set aside may remain, as a later
        // repair would act on them.
        QVERIFY(!QFileInfo::exists(staging + QStringLiteral("/swapping")));
        QVERIFY(!QFileInfo::exists(staging + QStringLiteral("/previous")));
        // Beyond the files being in place, the old version has to start as it did before.
        QVERIFY(fake.startInstalled());
    }

    // The install step killed at every step it announces and at moments between them,
    // as the program would be. Nothing of the program runs afterwards: the relaunch
    // script started before the swap alone must leave a whole copy at the
    // installation's path (with the exchange one lies there all along; with the
    // two-step move the script puts the old one back), and it starts the installed
    // version only once the swap was confirmed. The next start then finds exactly one
    // whole copy, runs and removes the staging folder.
    void aKilledSwapAlwaysLeavesAWorkingCopy_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("steps");
        // These names are the words the child process prints as it reaches each step. The exchange
        // swaps both folders in one go, while the two-step way has a moment between aside and
        // placed when nothing lies at the target.
        QTest::newRow("exchange") << "exchange" << QStringList{"armed", "begin", "exchanged", "confirmed"};
        QTest::newRow("two steps") << "two-step"
                                   << QStringList{"armed", "begin", "marked", "aside", "placed", "unmarked", "confirmed"};
    }
    void aKilledSwapAlwaysLeavesAWorkingCopy()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, steps);
        // Half of the rounds stop at a step. With 4 steps there are 12 rounds and 6 stops, with 7
        // steps 18 rounds and 9 stops, so each step is reached at least once.
        const int rounds = 2 * int(steps.size()) + 4;
        int withoutProgram = 0;
        QSet<QByteArray> versions;
        for (int round = 0; round < rounds; ++round) {
            // A new installation for each round, since a killed swap changes the folders in a way
            // the next round must not start from.
            FakeInstallation fake;
            const QString staging = fake.stage();
            // Even rounds stop at an announced step; odd ones are killed a moment after
            // "begin", wherever the child is by then.
            const bool atStep = round % 2 == 0;
            // Integer division walks through the steps: round 0 takes the first, round 2 the
            // second, and after the last one it begins again. The hyphen matches no step's name.
            const QString stopAt = atStep ? steps.at((round / 2) % steps.size()) : QStringLiteral("-");
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The swap runs in a program of its own because it is going to be killed; the same end
            // inside the test would take the test with it.
            child.start(QStringLiteral(UPDATE_SWAPPER), {mode, fake.app, staging, stopAt});
            QVERIFY(child.waitForStarted(10000));
            const QByteArray awaited = atStep ? stopAt.toUtf8() : QByteArray("begin");
            QByteArrayList said;
            while (!said.contains(awaited) && !said.contains("done")) {
                // Lines may already be in the buffer, and waiting for new data would then block
                // although there is something to read. So the buffer is asked first, and 20
                // seconds of silence end the loop.
                if (!child.canReadLine() && !child.waitForReadyRead(20000))
                    break;
                while (child.canReadLine())
                    said.append(child.readLine().trimmed());
            }
            QVERIFY2(said.contains(awaited), said.join(' ').constData());
            if (!atStep) {
                // Not a wait for anything: a spin of 0 to 130 microseconds.
                QElapsedTimer spin;
                spin.start();
                // Round 1 spins for 10 microseconds, round 11 for 110, and from round 14 on the
                // values start over. A sleep would be far too coarse to land inside the swap.
                while (spin.nsecsElapsed() < qint64(round % 14) * 10000) {
                }
            }
            // At a stop the child stands still: what lies at the installation now.
            const QByteArray before = atStep ? copyAt(fake.app) : QByteArray("-");
            // In the rounds without a stop the value is a hyphen, which is not empty, so they are
            // not counted. The state of a process still running could not be read reliably anyway.
            if (before.isEmpty())
                ++withoutProgram;
            // The kill cannot be caught, so the child gets no chance to put anything in order.
            // What happens from here on is the work of the script it had started.
            child.kill();
            // waitForFinished answers false for a process that has ended already, which a round
            // without a stop can run into; the state decides in that case.
            QVERIFY(child.waitForFinished(20000) || child.state() == QProcess::NotRunning);
            if (atStep)
                QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            // The swap was confirmed when the program got that far (a kill between the
            // confirmation and its announcement counts as after).
            const bool confirmed = QFileInfo::exists(staging + QStringLiteral("/relaunch"));
            // The file relaunch in the staging folder is the confirmation. It may be there only
            // for the last step, and its absence tells the script not to start anything.
            if (atStep)
                QCOMPARE(confirmed, stopAt == QLatin1String("confirmed"));

            // The script removes itself once its work is done.
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(staging + QStringLiteral("/relaunch.sh")), 15000);
            // Read after the script has removed itself, because until then it may still be putting
            // the old copy back.
            const QByteArray left = copyAt(fake.app);
            QVERIFY2(left == "1.0" || left == "2.0", qPrintable(stopAt));
            // Where a whole copy was in place at the moment of the kill, the script has no reason
            // to change it and must leave that same version.
            if (atStep && !before.isEmpty())
                QCOMPARE(left, before);
            if (confirmed) {
                QCOMPARE(left, QByteArray("2.0"));
                QTRY_COMPARE_WITH_TIMEOUT(readFile(fake.app + QStringLiteral("/started")), QByteArray("started\n"),
                                          10000);
            } else {
                // Without the confirmation the installed version is left unstarted, whether it is
                // the old or the new one.
                QVERIFY(!QFileInfo::exists(fake.app + QStringLiteral("/started")));
            }
            QVERIFY(!QFileInfo::exists(staging + QStringLiteral("/swapping")));
            versions.insert(left);

            // The next start.
            UpdateSwap::repair(fake.app);
            // The repair clears away the staging folder but has no say in the version: whichever
            // was in place stays.
            QCOMPARE(copyAt(fake.app), left);
            QCOMPARE(fake.strays(), QStringList());
            QVERIFY(fake.startInstalled());
        }
        // Both outcomes were reached: the kills landed before and after the swap.
        QCOMPARE(versions, (QSet<QByteArray>{"1.0", "2.0"}));
        // The exchange may never be seen without a program at the target. The two-step way must
        // be, or the stop at aside would not have tested the gap that the script exists to close.
        if (mode == QLatin1String("exchange"))
            QCOMPARE(withoutProgram, 0);
        else
            QVERIFY(withoutProgram > 0); // the stop between the two moves
    }

    // The start-up repair removes only this program's staging folders beside its own
    // installation: real folders of this user named with the prefix and an upper-case
    // UUID, not held by an install under way. Everything else stays as it is.
    void theStartUpRepairTouchesOnlyItsOwnFolders()
    {
        FakeInstallation fake;
        const QString stale = fake.stage();
        // A leftover of a move that got as far as setting the old copy aside. The installation is
        // whole, so the marker gives no cause to put anything back, and the folder can go.
        const QString marked = fake.stage("1.0", QStringLiteral("previous"));
        QVERIFY(writeFile(marked + QStringLiteral("/swapping"), {}));
        const QString held = fake.stage();
        // The result is an open descriptor, and the lock lasts until it is closed further down. It
        // plays the part of another copy of the program in the middle of an install.
        const int lock = UpdateSwap::lockStaging(held);
        QVERIFY(lock >= 0);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // A lower-case UUID and the plain word old in the next line: both have the prefix, and
        // neither has the form the updater gives its own folders.
        fake.stage("2.0", QStringLiteral("expanded/Brinmoor.app"), QStringLiteral(".brinmoor-update-") + id.toLower());
        fake.stage("2.0", QStringLiteral("expanded/Brinmoor.app"), QStringLiteral(".brinmoor-update-old"));
        QVERIFY(writeApp(fake.apps + QStringLiteral("/Other.app"), "9.0"));
        const QString elsewhere = fake.root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(writeFile(elsewhere + QStringLiteral("/keep.txt"), "mine"));
        const QString linkName = UpdateSwap::newStagingName();
        // The name is a perfect one, but it is a link. Removing through it would empty a folder
        // that belongs to the user.
        QVERIFY(QFile::link(elsewhere, fake.apps + '/' + linkName));
        QStringList kept{QFileInfo(held).fileName(), QStringLiteral(".brinmoor-update-") + id.toLower(),
                         QStringLiteral(".brinmoor-update-old"), QStringLiteral("Other.app"), linkName};
        // Both lists are sorted the same way before they are compared, so the order in which the
        // folder is listed plays no part.
        kept.sort();

        // Not an installation of the program (its marker is gone): nothing is touched.
        int quits = 0;
        BrinmoorUpdater &u = freshUpdater();
        u.setEnvironment(fake.environment(&quits));
        // Renamed and not deleted, so that the installation can be made recognisable again further
        // down.
        QVERIFY(QFile::rename(fake.app + QStringLiteral("/brinmoor-app"), fake.app + QStringLiteral("/marker")));
        QCOMPARE(u.repairInstallation(), 0);
        // The five to be kept and the two leftovers, stale and marked, are all still there.
        QCOMPARE(fake.strays().size(), kept.size() + 2);

        QVERIFY(QFile::rename(fake.app + QStringLiteral("/marker"), fake.app + QStringLiteral("/brinmoor-app")));
        // Exactly the two leftovers go, now that the marker is back.
        QCOMPARE(u.repairInstallation(), 2);
        QStringList left = fake.strays();
        left.sort();
        QCOMPARE(left, kept);
        QVERIFY(!QFileInfo::exists(stale) && !QFileInfo::exists(marked));
        QCOMPARE(copyAt(fake.app), QByteArray("1.0"));
        // The content behind the link has to survive along with the link itself.
        QCOMPARE(readFile(elsewhere + QStringLiteral("/keep.txt")), QByteArray("mine"));

        // Once the install that held it has ended, its folder goes too.
        ::close(lock);
        // The lock was the one thing that protected this folder, so closing the descriptor is
        // enough for the next repair to take it.
        QCOMPARE(u.repairInstallation(), 1);
        QVERIFY(!QFileInfo::exists(held));
    }

    // What a two-step move cut short leaves, and what the repair makes of it.
    void theRepairPutsBackACutShortMove_data()
    {
        QTest::addColumn<QString>("atTarget");   // "none" or "empty" (the move's reservation)
        QTest::addColumn<bool>("markerThere");
        QTest::addColumn<QByteArray>("expected"); // the copy at the installation afterwards
        // The marker says that a move was under way, which allows the old copy to be put back.
        // Without it, as in the last row, an empty place is left empty.
        QTest::newRow("installation away, marked") << "none" << true << QByteArray("1.0");
        QTest::newRow("reservation left, marked") << "empty" << true << QByteArray("1.0");
        QTest::newRow("installation away, unmarked") << "none" << false << QByteArray();
    }
    void theRepairPutsBackACutShortMove()
    {
        QFETCH(QString, atTarget);
        QFETCH(bool, markerThere);
        QFETCH(QByteArray, expected);
        FakeInstallation fake;
        const QString staging = fake.stage();
        // Another complete copy lies beside the first. The repair must not take this 3.0 for the
        // missing installation.
        const QString other = fake.stage("3.0");
        // Makes by hand the state between the two moves: the old copy set aside under the name
        // previous, and nothing at the target.
        QVERIFY(QDir().rename(fake.app, staging + QStringLiteral("/previous")));
        // The two-step move can leave an empty folder at the target to reserve it. It must count
        // as no installation and give way to the old copy.
        if (atTarget == QLatin1String("empty"))
            QVERIFY(QDir().mkdir(fake.app));
        if (markerThere)
            QVERIFY(writeFile(staging + QStringLiteral("/swapping"), {}));
        // Putting the old copy back has to come before any removal, since that copy lies inside
        // one of the folders that are going to be removed.
        const int removed = UpdateSwap::repair(fake.app);
        QCOMPARE(copyAt(fake.app), expected);
        if (expected.isEmpty()) {
            // Without a program in place nothing is removed: both copies are still there.
            QCOMPARE(removed, 0);
            QCOMPARE(copyAt(staging + QStringLiteral("/previous")), QByteArray("1.0"));
            QVERIFY(QFileInfo::exists(other));
        } else {
            // Once 1.0 is back in place, the folder it came from and the one with 3.0 are both
            // leftovers.
            QCOMPARE(removed, 2);
            QCOMPARE(fake.strays(), QStringList());
            QVERIFY(fake.startInstalled());
        }
    }
};
// As with any class using Q_OBJECT in a source file, the moc output included below completes it;
// without that line the program would not link.
BRINMOOR_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
