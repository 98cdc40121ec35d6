// The portals' permission store asked over a private bus, against a store of the test's
// own: only the resources shown are asked for, each once with a short time limit,
// whatever the store holds, and a store that never answers costs one time limit.
#include "TestMain.h"

#include "FixtureTree.h"
#include "modules/protection/AppPermissions.h"
#include "platform/PermissionStore.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QProcess>
#include <QtConcurrent>

namespace {

const QString readerBus = QStringLiteral("brinmoor-portal-reader");
const QString storeBus = QStringLiteral("brinmoor-portal-store");

using AppValues = QMap<QString, QStringList>;

// A permission store that holds `ids` resources in every table, the camera and the
// location among them, or never answers at all.
class FakeStore : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.PermissionStore")

public:
    int ids = 0;
    bool answers = true;
    QStringList calls;

public Q_SLOTS:
    QStringList List(const QString &table)
    {
        calls.append(QStringLiteral("List ") + table);
        if (!answers) {
            setDelayedReply(true);
            return {};
        }
        QStringList out{QStringLiteral("camera"), QStringLiteral("location")};
        for (int i = 0; i < ids; ++i)
            out.append(QStringLiteral("id%1").arg(i));
        return out;
    }
    void Lookup(const QString &table, const QString &id)
    {
        calls.append(QStringLiteral("Lookup ") + table + ' ' + id);
        setDelayedReply(true);
        if (!answers)
            return;
        const bool held = id == QLatin1String("camera") || id == QLatin1String("location")
                          || (id.startsWith(QLatin1String("id")) && id.mid(2).toInt() < ids);
        if (!held) {
            connection().send(message().createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                         QStringLiteral("No entry for ") + id));
            return;
        }
        const AppValues values{{QStringLiteral("org.example.App"), {QStringLiteral("yes")}}};
        connection().send(message().createReply(
            {QVariant::fromValue(values), QVariant::fromValue(QDBusVariant(QVariant(0)))}));
    }
};

} // namespace

class TestPortalPermissionStore : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    FakeStore m_store;

    // Reads on a worker, as the Protection screen does, while this thread serves the store.
    QList<PermissionEntry> readServing(qint64 *elapsedMs)
    {
        QElapsedTimer clock;
        clock.start();
        QFuture<QList<PermissionEntry>> read = QtConcurrent::run(&AppPermissions::readPortalPermissions);
        const bool finished = QTest::qWaitFor([&] { return read.isFinished(); }, 60000);
        *elapsedMs = clock.elapsed();
        return finished ? read.result() : QList<PermissionEntry>{};
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        qDBusRegisterMetaType<AppValues>();
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QVERIFY2(m_bus.waitForStarted(5000), "dbus-daemon could not be started");
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(5000)) {
        }
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        QDBusConnection store = QDBusConnection::connectToBus(address, storeBus);
        QVERIFY(store.isConnected());
        QVERIFY(store.registerObject(DBusPermissionStore::objectPath, &m_store, QDBusConnection::ExportAllSlots));
        QVERIFY(store.registerService(DBusPermissionStore::serviceName));
        QVERIFY(QDBusConnection::connectToBus(address, readerBus).isConnected());
    }
    void init()
    {
        TestSandbox::current()->reset();
        AppPermissions::setFlatpakInstallations(AppPermissions::FlatpakInstallations{});
        Service<PermissionStore>::set(std::make_unique<DBusPermissionStore>([] { return QDBusConnection(readerBus); }));
        m_store.calls.clear();
    }
    void cleanup()
    {
        AppPermissions::setFlatpakInstallations(std::nullopt);
        Service<PermissionStore>::set(nullptr);
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(readerBus);
        QDBusConnection::disconnectFromBus(storeBus);
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }

    // However many resources a table holds, only those shown are asked for, once each;
    // the table is never listed.
    void onlyTheShownResourcesAreAsked_data()
    {
        QTest::addColumn<int>("ids");
        QTest::newRow("a few") << 3;
        QTest::newRow("5,001") << 5001;
    }
    void onlyTheShownResourcesAreAsked()
    {
        QFETCH(int, ids);
        m_store.ids = ids;
        m_store.answers = true;
        qint64 elapsed = 0;
        const QList<PermissionEntry> entries = readServing(&elapsed);
        QStringList calls = m_store.calls;
        calls.sort();
        QCOMPARE(calls, (QStringList{"Lookup background background", "Lookup devices camera", "Lookup devices microphone",
                                     "Lookup location location", "Lookup screenshot screenshot"}));
        QStringList rows;
        for (const PermissionEntry &e : entries)
            rows.append(e.bundleID + ' ' + e.rawService + (e.allowed ? " allowed" : " denied"));
        rows.sort();
        QCOMPARE(rows, (QStringList{"org.example.App kTCCServiceCamera allowed", "org.example.App kTCCServiceLocation allowed"}));
    }

    // A store that never answers: the first call's short limit ends the read, with no
    // rows, and nothing more is asked.
    void aStoreThatNeverAnswersCostsOneShortWait()
    {
        m_store.answers = false;
        qint64 elapsed = 0;
        QVERIFY(readServing(&elapsed).isEmpty());
        QCOMPARE(m_store.calls.size(), 1);
        QVERIFY2(elapsed < 3 * DBusPermissionStore::callTimeoutMs, qPrintable(QString::number(elapsed)));
        QVERIFY(DBusPermissionStore::callTimeoutMs <= 2000);
    }
};

BRINMOOR_TEST_MAIN(TestPortalPermissionStore)
#include "tst_portal_permission_store.moc"
