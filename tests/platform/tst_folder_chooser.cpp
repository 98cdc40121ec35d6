/*
 * Tests DesktopFolderChooser against both of its backends, the desktop portal over D-Bus and Qt's
 * own file dialog. For the portal, PortalStandIn registers under the real service name, records
 * what OpenFile was given and later sends a Response signal on the request path; choose() then
 * calls back with the local paths. Its fields must be set before choose() is called, and the event
 * loop must run for the reply to arrive. Without a session bus these tests are skipped. The static
 * helpers portalOptions() and localPaths() are tested directly, without a bus.
 */
#include "TestMain.h"
#include "platform/FolderChooser.h"
#include "platform/Folders.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

// Every use looks the connection up by this name, so registering, sending and disconnecting all
// act on the same one.
const QString standInConnection = QStringLiteral("portal-stand-in");

// A stand-in desktop portal on the test run's private session bus, on a connection of
// its own as another process would be. It answers every OpenFile with the scripted
// response shortly after returning the request path.
class PortalStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    // Gives up the service name and object path so that the next data row can register them again.
    // Disconnecting only drops the connection's name; it closes once the local copy is gone too.
    ~PortalStandIn() override
    {
        QDBusConnection bus(standInConnection);
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(standInConnection);
    }

    // The object is registered before the service name, so whoever sees the name appear also finds
    // the object behind it. Exporting the slots makes OpenFile callable under the interface named
    // in the class info. The first step that fails ends the chain with false.
    bool registerOnBus()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, standInConnection);
        return bus.isConnected()
               && bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                     QDBusConnection::ExportAllSlots)
               && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // Sent as the signal's first argument. The tests use 0 for confirmed, 1 for cancelled and 2
    // for ended otherwise.
    uint response = 0;
    QStringList uris;
    bool pathOfItsOwn = false;   // as older portals did, ignoring the handle token
    int calls = 0;
    QString title;
    QVariantMap options;

public slots:
    // Qt D-Bus fills in the trailing QDBusMessage itself; it is not part of the method's D-Bus
    // signature. It is needed here for the caller's bus name.
    QDBusObjectPath OpenFile(const QString &, const QString &windowTitle, const QVariantMap &openOptions,
                             const QDBusMessage &message)
    {
        ++calls;
        title = windowTitle;
        options = openOptions;
        // Turns the caller's unique name into a path element: ":1.42" loses its colon and becomes
        // "1_42". A caller can work out the same path from its own name and token, and so
        // subscribe before it calls.
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = pathOfItsOwn
                                 ? QStringLiteral("/org/freedesktop/portal/desktop/request/%1/own%2").arg(sender).arg(calls)
                                 : QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                       .arg(sender, openOptions.value(QStringLiteral("handle_token")).toString());
        // A portal that picks its own path is only heard once the caller has had the path
        // back and subscribed to it; the user takes a moment anyway.
        QTimer::singleShot(pathOfItsOwn ? 100 : 0, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            // The URIs are sent even with a cancelling response, so the tests for those rows pass
            // only if the chooser goes by the response code and ignores the list.
            signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
            QDBusConnection(standInConnection).send(signal);
        });
        return QDBusObjectPath(path);
    }
};

} // namespace

class TestFolderChooser : public QObject
{
    Q_OBJECT

private slots:
    void portalOptions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("start");
        QTest::newRow("several folders, label and start") << int(FolderChooser::Mode::Folders) << true
                                                           << QStringLiteral("Scan") << QStringLiteral("/home/ana/Pictures/");
        QTest::newRow("one file, nothing else") << int(FolderChooser::Mode::Files) << false << QString() << QString();
    }
    // The mode goes through the table as int. The "directory" option must be true just for
    // Folders, and "multiple" must follow the request as given.
    void portalOptions()
    {
        QFETCH(int, mode);
        QFETCH(bool, multiple);
        QFETCH(QString, label);
        QFETCH(QString, start);
        FolderChooser::Request request;
        request.mode = FolderChooser::Mode(mode);
        request.multiple = multiple;
        request.acceptLabel = label;
        request.startFolder = start;
        const QVariantMap options = DesktopFolderChooser::portalOptions(request, QStringLiteral("tok"));
        QCOMPARE(options.value(QStringLiteral("handle_token")).toString(), QStringLiteral("tok"));
        QCOMPARE(options.value(QStringLiteral("multiple")).toBool(), multiple);
        QCOMPARE(options.value(QStringLiteral("directory")).toBool(), request.mode == FolderChooser::Mode::Folders);
        // An empty label must leave the key out, not send empty text. The next check still holds
        // then, as a missing key reads as an empty string.
        QCOMPARE(options.contains(QStringLiteral("accept_label")), !label.isEmpty());
        QCOMPARE(options.value(QStringLiteral("accept_label")).toString(), label);
        if (start.isEmpty()) {
            QVERIFY(!options.contains(QStringLiteral("current_folder")));
        } else {
            // NUL-terminated bytes of the cleaned path.
            QCOMPARE(options.value(QStringLiteral("current_folder")).toByteArray(),
                     QByteArray("/home/ana/Pictures\0", 19));
        }
    }

    // Of the five entries two paths remain, in order of first appearance. "%20" is decoded to a
    // space, "a/../b/" is cleaned to "b", the repeated photo folder is merged, and the web address
    // and the plain text are dropped.
    void localPathsKeepOnlyLocalFiles()
    {
        const QStringList paths = DesktopFolderChooser::localPaths(
            {QStringLiteral("file:///home/ana/My%20Photos"), QStringLiteral("https://example.org/x"),
             QStringLiteral("file:///home/ana/a/../b/"), QStringLiteral("file:///home/ana/My%20Photos"),
             QStringLiteral("not a uri")});
        QCOMPARE(paths, QStringList({QStringLiteral("/home/ana/My Photos"), QStringLiteral("/home/ana/b")}));
    }

    void portalRoundTrip_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<bool>("pathOfItsOwn");
        QTest::addColumn<QStringList>("expected");
        const QStringList chosen{QStringLiteral("/tmp/one"), QStringLiteral("/tmp/two words")};
        QTest::newRow("confirmed") << 0u << false << chosen;
        QTest::newRow("confirmed, portal picks the request path") << 0u << true << chosen;
        QTest::newRow("cancelled") << 1u << false << QStringList();
        QTest::newRow("ended otherwise") << 2u << false << QStringList();
    }
    void portalRoundTrip()
    {
        QFETCH(uint, response);
        QFETCH(bool, pathOfItsOwn);
        QFETCH(QStringList, expected);
        PortalStandIn portal;
        if (!portal.registerOnBus())
            QSKIP("no private session bus to register a stand-in portal on");
        portal.response = response;
        portal.pathOfItsOwn = pathOfItsOwn;
        portal.uris = {QUrl::fromLocalFile(QStringLiteral("/tmp/one")).toString(),
                       QUrl::fromLocalFile(QStringLiteral("/tmp/two words")).toString()};

        // The backend is named outright, so the test does not depend on what the desktop running
        // it offers.
        DesktopFolderChooser chooser(DesktopFolderChooser::Backend::Portal);
        FolderChooser::Request request;
        request.title = QStringLiteral("Pick");
        request.acceptLabel = QStringLiteral("Scan");
        QObject context;
        QList<QStringList> answers;
        chooser.choose(request, &context, [&](const QStringList &paths) { answers.append(paths); });
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), expected);
        QCOMPARE(portal.title, QStringLiteral("Pick"));
        QCOMPARE(portal.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Scan"));
        // Exactly once, even if the portal spoke on both paths.
        QTest::qWait(50);
        QCOMPARE(answers.size(), 1);
    }

    void goneContextGetsNoAnswer()
    {
        PortalStandIn portal;
        if (!portal.registerOnBus())
            QSKIP("no private session bus to register a stand-in portal on");
        portal.uris = {QStringLiteral("file:///tmp/one")};
        DesktopFolderChooser chooser(DesktopFolderChooser::Backend::Portal);
        bool answered = false;
        {
            QObject context;
            chooser.choose({}, &context, [&](const QStringList &) { answered = true; });
        }
        QTRY_COMPARE(portal.calls, 1);
        QTest::qWait(50);
        QVERIFY(!answered);
    }

    void dialogWithoutPortal_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("startGiven");
        // Several folders are requested, yet the expected mode is QFileDialog::Directory, which
        // selects a single folder.
        QTest::newRow("folders: one at a time") << int(FolderChooser::Mode::Folders) << true << int(QFileDialog::Directory) << true;
        QTest::newRow("several files") << int(FolderChooser::Mode::Files) << true << int(QFileDialog::ExistingFiles) << true;
        QTest::newRow("one file") << int(FolderChooser::Mode::Files) << false << int(QFileDialog::ExistingFile) << true;
        // No starting folder: the home folder, never the working directory.
        QTest::newRow("folders, no start") << int(FolderChooser::Mode::Folders) << true << int(QFileDialog::Directory) << false;
    }
    void dialogWithoutPortal()
    {
        QFETCH(int, mode);
        QFETCH(bool, multiple);
        QFETCH(int, fileMode);
        QFETCH(bool, startGiven);
        QTemporaryDir dir, home;
        QVERIFY(dir.isValid() && home.isValid());
        // Points the home folder at a temporary one, so the fallback can be recognised. The guard
        // undoes this even when a failed check returns early, and as it is declared after the
        // directories it runs before they are removed.
        Folders::setHomeOverride(home.path());
        auto restore = qScopeGuard([] { Folders::setHomeOverride(QString()); });
        DesktopFolderChooser chooser(DesktopFolderChooser::Backend::Dialog);
        FolderChooser::Request request;
        request.mode = FolderChooser::Mode(mode);
        request.multiple = multiple;
        request.acceptLabel = QStringLiteral("Add");
        if (startGiven)
            request.startFolder = dir.path();
        QObject context;
        QList<QStringList> answers;
        // choose() must not block: the dialog is looked up right after it returns and dismissed
        // from here.
        chooser.choose(request, &context, [&](const QStringList &paths) { answers.append(paths); });

        QFileDialog *dialog = nullptr;
        // The chooser does not hand out its dialog, so it is searched for among the top-level
        // windows. Hidden dialogs are passed over.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
                dialog = found;
        QVERIFY(dialog);
        QCOMPARE(int(dialog->fileMode()), fileMode);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Add"));
        // If the working directory were the home folder, the row without a start could not tell
        // the two apart.
        QVERIFY(QDir::currentPath() != home.path());
        // Canonical paths are compared, so a temporary folder reached through a symbolic link
        // still matches.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(startGiven ? dir.path() : home.path()).canonicalPath());

        // Dismissing answers with nothing.
        dialog->reject();
        // Dismissal has to call back once with an empty list, not stay silent, so a caller learns
        // that the choice is over.
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(answers.first().isEmpty());
    }
};

BRINMOOR_TEST_MAIN(TestFolderChooser)
#include "tst_folder_chooser.moc"
