/*
 * Checks how app permissions read by a scan are grouped, summarised, judged by the assistant and
 * revoked, first on plain functions and view state, then on the rendered QML screen. Text rows
 * become PermissionEntry values, which Fakes hands to a PrivacyViewModel; ProtectionViewState
 * reads that model and supplies the groups, texts and actions under test. Tests that go through
 * the view state need a finished scan before a group page can open or an entry can be revoked. The
 * command runner, on-device model and system features are shared fakes, so state left in them
 * would reach the next test unless it is reset.
 */
#include "ScreenBackdrop.h"
#include "FakeCommandRunner.h"
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "ProtectionFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "assistant/AIRecommendation.h"
#include "assistant/AISettings.h"
#include "modules/protection/PermissionGroups.h"
#include "modules/protection/PrivacyViewModel.h"
#include "modules/protection/ProtectionViewState.h"
#include "settings/AppSettings.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace ProtectionFixtures;

namespace {

// Shared by the entries, the expected tool arguments and the "cam"/"mic" labels in applyReview(),
// so a mismatch cannot come from two spellings of one service.
const QString camera = QStringLiteral("kTCCServiceCamera");
const QString microphone = QStringLiteral("kTCCServiceMicrophone");

// Keeps the order of the groups, so comparing the result checks the tile order as well as which
// groups exist.
QStringList rawOf(const QList<PermissionGroup> &groups)
{
    QStringList out;
    for (const PermissionGroup &group : groups)
        out << group.raw;
    return out;
}

// Reads displayName() rather than the app field, because the order inside a group is judged by the
// name the user sees.
QStringList namesOf(const QList<PermissionEntry> &entries)
{
    QStringList out;
    for (const PermissionEntry &entry : entries)
        out << entry.displayName();
    return out;
}

// "app|bundle|raw|allowed" rows to entries.
QList<PermissionEntry> entries(const QStringList &rows)
{
    QList<PermissionEntry> out;
    for (const QString &row : rows) {
        const QStringList f = row.split('|');
        // The first three fields are indexed directly, so a row must have at least three. value(3)
        // gives an empty string when the fourth is absent, which counts as allowed:
        // "Teams|t|kTCCServiceCamera|denied" gives false, the same row without its last field
        // gives true. A field cannot itself contain a bar.
        out << permission(f[0], f[1], f[2], f.value(3) != "denied");
    }
    return out;
}

// A view model whose screen scan reads the given permissions, and its screen state.
struct Screen
{
    // The order of these members matters: fakes is built first because vm takes its services from
    // it, and state is destroyed first because it holds a pointer to vm.
    Fakes fakes;
    PrivacyViewModel vm;
    ProtectionViewState state;
    explicit Screen(const QList<PermissionEntry> &permissions, ProtectionViewState::Services services)
        : fakes(), vm(servicesWith(fakes, permissions)), state(std::move(services))
    {
        state.setVm(&vm);
    }
    // Static because it runs in the initialiser list, before vm exists. The permissions go into
    // the fakes before services() is called, so the model is never built on an empty list by
    // accident.
    static PrivacyViewModel::Services servicesWith(Fakes &fakes, const QList<PermissionEntry> &permissions)
    {
        fakes.permissions = permissions;
        return fakes.services();
    }
    // Returns once the scan has ended, so callers can read permissions straight away. The return
    // type has to stay void: QTRY_VERIFY leaves the function with a bare return when it times out.
    void scan()
    {
        vm.startScan();
        QTRY_VERIFY(!vm.isScanning());
    }
    // Gives the id in the brace-less form that revoke() is called with. The first match wins, so
    // tests using it need distinct pairs of app and service; no match gives an empty string.
    QString idOf(const QString &app, const QString &raw) const
    {
        for (const PermissionEntry &e : vm.permissions())
            if (e.app == app && e.rawService == raw)
                return e.id.toString(QUuid::WithoutBraces);
        return {};
    }
    // False stands both for a denied entry and for one that is not in the list, so the names
    // passed here must be those the test put in.
    bool allowed(const QString &app, const QString &raw) const
    {
        for (const PermissionEntry &e : vm.permissions())
            if (e.app == app && e.rawService == raw)
                return e.allowed;
        return false;
    }
};

// Starts from the real services and replaces just the access probe, so the outcome does not depend
// on the files of the machine running the test. The lambda copies the flag because it outlives
// this call.
ProtectionViewState::Services scriptedServices(bool access = true)
{
    ProtectionViewState::Services services = ProtectionViewState::systemServices();
    services.hasFullDiskAccess = [access] { return access; };
    return services;
}

// The reference is taken before ownership moves into the service slot. It stays usable until
// another runner is set, which cleanup() does, so a test must not keep it beyond its own run.
ScriptedCommandRunner &installRunner()
{
    auto runner = std::make_unique<ScriptedCommandRunner>();
    ScriptedCommandRunner &ref = *runner;
    Service<CommandRunner>::set(std::move(runner));
    return ref;
}

// The added property line exposes the screen's own ProtectionViewState on the root item; screens()
// fetches it from there to check state beside what is drawn.
const QByteArray backdrop = screenOnBackdrop("PrivacyViewModel", "ProtectionView", "    readonly property ProtectionViewState screenState: screen.screenState\n");

} // namespace

// Qt Test calls a _data() function once, before init(), and then runs init(), the test and
// cleanup() for each row. Data tables therefore cannot rely on anything that init() sets up.
class TestProtectionPermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Most expected texts are English literals and reviewData() ends in German, so the language is
    // set again for each run. The assistant is switched on with the provider that the fake
    // on-device model stands in for; review() turns it off itself where it needs to.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        AISettings::shared().setAiEnabled(true);
        AISettings::shared().setProvider(AIProviderType::apple);
        installFakeOnDeviceModel();
        installRunner();
    }
    // Drops the scripts and recorded calls of the test just run, so call counts start from zero in
    // the next one.
    void cleanup() { Service<CommandRunner>::set(nullptr); }

    // Tiles follow the category table, not the order of the entries; each group is sorted
    // apps, Apple, system, by name; an entry is taken once.
    void grouping_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("firstGroupOrder");
        // The microphone entry is read first, yet camera must lead: the tile order is fixed and
        // does not come from the input.
        QTest::newRow("microphone read first, camera tile first")
            << QStringList{"Zoom|us.zoom.xos|kTCCServiceMicrophone", "Arc|company.thebrowser.Browser|kTCCServiceCamera"}
            << QStringList{"camera", "microphone"} << QStringList{"Arc"};
        // The expected order is three apps, then the com.apple bundle, then the one identified by
        // a path. A case-sensitive sort would put "Zoom" before "arc beta", since capitals sort
        // below small letters.
        QTest::newRow("apps, Apple, system; names without regard to case")
            << QStringList{"Zoom|us.zoom.xos|kTCCServiceCamera", "Terminal|com.apple.Terminal|kTCCServiceCamera",
                           "sshd|/usr/sbin/sshd|kTCCServiceCamera", "Arc|company.thebrowser.Browser|kTCCServiceCamera",
                           "arc beta|company.thebrowser.beta|kTCCServiceCamera"}
            << QStringList{"camera"} << QStringList{"Arc", "arc beta", "Zoom", "Terminal", "sshd"};
        // Two different raw services share one tile. By name alone "Mail" would come first; its
        // com.apple bundle moves it behind the app.
        QTest::newRow("two services of one group, both contacts")
            << QStringList{"Mail|com.apple.mail|kTCCServiceContactsLimited", "Zoom|us.zoom.xos|kTCCServiceContactsFull"}
            << QStringList{"contacts"} << QStringList{"Zoom", "Mail"};
        QTest::newRow("nothing") << QStringList() << QStringList() << QStringList();
    }
    void grouping()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, firstGroupOrder);
        const QList<PermissionGroup> built = PermissionGroups::build(entries(rows));
        QCOMPARE(rawOf(built), groups);
        // An empty input gives no groups, and first() on an empty list is not allowed, so the
        // order is checked only when there is a group.
        if (!built.isEmpty())
            QCOMPARE(namesOf(built.first().entries), firstGroupOrder);
    }

    // Equal names keep the order they were read in (a stable sort).
    void equalNamesKeepTheirOrder()
    {
        // The three names differ only in case and so compare equal; the bundle IDs tell them
        // apart. A case-sensitive sort would give c, a, b instead of a, b, c.
        QList<PermissionEntry> list = entries({"Zoom|us.zoom.a|kTCCServiceCamera", "zoom|us.zoom.b|kTCCServiceCamera",
                                               "ZOOM|us.zoom.c|kTCCServiceCamera"});
        const PermissionGroup group = PermissionGroups::build(list).first();
        QStringList bundles;
        for (const PermissionEntry &e : group.entries)
            bundles << e.bundleID;
        QCOMPARE(bundles, (QStringList{"us.zoom.a", "us.zoom.b", "us.zoom.c"}));
    }

    void groupColours_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QColor>("colour");
        // Expected colours come from the theme itself rather than from literals, so the table
        // checks which colour a group picks and not its exact shade.
        const Theme &t = Theme::shared();
        QTest::newRow("camera") << "camera" << t.systemRed();
        QTest::newRow("media") << "media" << t.systemPurple();
        QTest::newRow("developerTools") << "developerTools" << t.systemOrange();
        QTest::newRow("contacts") << "contacts" << t.systemMint();
        QTest::newRow("files") << "files" << t.systemBlue();
        QTest::newRow("passkeys") << "passkeys" << t.systemIndigo();
        QTest::newRow("deviceControl") << "deviceControl" << t.systemTeal();
        QTest::newRow("localNetwork") << "localNetwork" << t.systemCyan();
        QTest::newRow("motion") << "motion" << t.systemGreen();
        QTest::newRow("tracking") << "tracking" << t.systemPink();
        // These last two groups share the brand accent, so that colour does not identify a single
        // group the way the ones above do.
        QTest::newRow("location") << "location" << Theme::brandAccent();
        QTest::newRow("siri") << "siri" << Theme::brandAccent();
    }
    void groupColours()
    {
        QFETCH(QString, raw);
        QFETCH(QColor, colour);
        QCOMPARE(PermissionGroups::groupColor(raw), colour);
    }

    // Counts, initials and the second line of a row.
    void countsAndLines_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("appCount");
        QTest::addColumn<QStringList>("initials");
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("allowed");
        // The lower-case "arc" yields the initial "A". The denied entry still counts among the
        // three apps and keeps its initial; it is missing only from the allowed count of 2.
        QTest::newRow("three apps") << QStringList{"arc|a|kTCCServiceCamera", "Zoom|z|kTCCServiceCamera",
                                                   "Teams|t|kTCCServiceCamera|denied"}
                                    << "3 apps" << QStringList{"A", "T", "Z"} << 0 << 2;
        // An Apple bundle counts as system in the text. Its initial comes last because initials
        // follow the sorted order of the group: A, Z, then F.
        QTest::newRow("two apps and one Apple entry")
            << QStringList{"Arc|a|kTCCServiceCamera", "Zoom|z|kTCCServiceCamera", "FaceTime|com.apple.FaceTime|kTCCServiceCamera"}
            << "2 apps · 1 system" << QStringList{"A", "Z", "F"} << 0 << 3;
        // Exactly five entries fill the row of initials with nothing left over; this is the upper
        // edge before an extra count appears.
        QTest::newRow("five entries") << QStringList{"a|1|kTCCServiceCamera", "b|2|kTCCServiceCamera",
                                                     "c|3|kTCCServiceCamera", "d|4|kTCCServiceCamera",
                                                     "e|5|kTCCServiceCamera"}
                                      << "5 apps" << QStringList{"A", "B", "C", "D", "E"} << 0 << 5;
        // Seven entries show five initials and leave 7 - 5 = 2 as the extra count. The path-based
        // entry is the one system item and is also denied, so six apps and six allowed entries are
        // different sets that happen to match in size.
        QTest::newRow("seven entries") << QStringList{"a|1|kTCCServiceCamera", "b|2|kTCCServiceCamera",
                                                      "c|3|kTCCServiceCamera", "d|4|kTCCServiceCamera",
                                                      "e|5|kTCCServiceCamera", "f|6|kTCCServiceCamera",
                                                      "g|/usr/bin/g|kTCCServiceCamera|denied"}
                                       << "6 apps · 1 system" << QStringList{"A", "B", "C", "D", "E"} << 2 << 6;
    }
    void countsAndLines()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, appCount);
        QFETCH(QStringList, initials);
        QFETCH(int, extra);
        QFETCH(int, allowed);
        // Each row of the table uses a single service, so the first group holds all of its
        // entries.
        const PermissionGroup group = PermissionGroups::build(entries(rows)).first();
        QCOMPARE(PermissionGroups::appCountText(group), appCount);
        QCOMPARE(PermissionGroups::initials(group), initials);
        QCOMPARE(PermissionGroups::extraCount(group), extra);
        QCOMPARE(group.allowedEntries().size(), allowed);
    }

    // The second argument is the title of the group the row appears under. A camera entry under
    // "Camera" shows just its bundle ID; a desktop folder entry under "Files & Folders" leads with
    // the narrower service name, followed by what the tool does and its path.
    void secondLine()
    {
        const PermissionEntry cam = permission("Zoom", "us.zoom.xos", camera, true);
        QCOMPARE(PermissionGroups::secondLine(cam, QStringLiteral("Camera")), QStringLiteral("us.zoom.xos"));
        const PermissionEntry desktop =
            permission("sshd", "/usr/sbin/sshd", QStringLiteral("kTCCServiceSystemPolicyDesktopFolder"), true);
        QCOMPARE(PermissionGroups::secondLine(desktop, QStringLiteral("Files & Folders")),
                 QStringLiteral("Desktop Folder · Remote login over SSH · /usr/sbin/sshd"));
    }

    // The card's subtitle: no access, no scan yet, nothing read, the granted count.
    void summary_data()
    {
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("tiles");
        QTest::addColumn<bool>("pane");
        // One allowed and one denied entry, which is why the granted case reads "1 granted
        // permission across 2 entries" with a singular noun.
        const QStringList two{"Zoom|z|kTCCServiceCamera", "Arc|a|kTCCServiceMicrophone|denied"};
        // Entries have been read here, yet missing access takes precedence: the text says so and
        // the tiles stay hidden.
        QTest::newRow("no access, entries read")
            << false << true << two << "Some private files cannot be read, so the app permissions cannot be listed."
            << false << false;
        // Having a settings pane changes the wording to a request the user can act on. It does not
        // bring the tiles back.
        QTest::newRow("no access, a pane to grant it")
            << false << true << two
            << "Allow read access to private files to list which apps can use the camera, microphone, screen and files." << false
            << true;
        // The entries are available to a scan but none has run, so the text must ask for a scan
        // rather than report an empty result.
        QTest::newRow("no scan yet") << true << false << two << "Run a scan to read the current permissions." << false
                                     << false;
        QTest::newRow("nothing read") << true << true << QStringList() << "No app permissions recorded yet." << false
                                      << false;
        QTest::newRow("granted") << true << true << two << "1 granted permission across 2 entries." << true << false;
    }
    void summary()
    {
        QFETCH(bool, access);
        QFETCH(bool, scanned);
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        QFETCH(bool, tiles);
        QFETCH(bool, pane);
        ProtectionViewState::Services services = scriptedServices(access);
        // Set before Screen is built, because the services are handed over as a copy and later
        // changes to this variable would not reach the state.
        services.hasPrivacySettings = [pane] { return pane; };
        Screen screen(entries(rows), services);
        // Attached before the scan so that it also checks the change signals the model sends while
        // the groups arrive, not just the final rows.
        QAbstractItemModelTester tester(screen.state.groupList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (scanned)
            screen.scan();
        QCOMPARE(screen.state.permissionsSummary(), expected);
        QCOMPARE(screen.state.showsTiles(), tiles);
    }

    // The data text of a review, exactly.
    void reviewData()
    {
        // Each entry becomes one line of name, service, state and key, in the order given and with
        // no trailing newline. The key at the end, raw service and bundle joined by a bar, is the
        // text a revoke line has to repeat.
        const QList<PermissionEntry> list{permission("Zoom", "us.zoom.xos", camera, true),
                                          permission("sshd", "/usr/sbin/sshd", camera, false)};
        QCOMPARE(ProtectionViewState::reviewData(list),
                 QStringLiteral("Zoom \u2014 Camera \u2014 allowed \u2014 kTCCServiceCamera|us.zoom.xos\n"
                                "sshd \u2014 Camera \u2014 denied \u2014 kTCCServiceCamera|/usr/sbin/sshd"));
        // The service name and state follow the language, while the key stays as it is. An answer
        // in another language can therefore still be matched to its entries.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        QCOMPARE(ProtectionViewState::reviewData({permission("sshd", "/usr/sbin/sshd", camera, false)}),
                 QStringLiteral("sshd \u2014 Kamera \u2014 verweigert \u2014 kTCCServiceCamera|/usr/sbin/sshd"));
    }

    // Reading the answer's revoke line.
    void applyReview_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected"); // "app/raw" of the suggested entries
        QTest::newRow("plain") << "Zoom can keep it.\nREVOKE: kTCCServiceCamera|us.zoom.xos" << QStringList{"Zoom/cam"};
        QTest::newRow("lower-case keyword") << "revoke: kTCCServiceCamera|us.zoom.xos" << QStringList{"Zoom/cam"};
        // Parts are split at commas and trimmed, and both keyword and key match without regard to
        // case. No blank is needed after the colon.
        QTest::newRow("indented with blanks and tabs")
            << "text\n \t  Revoke:kTCCServiceCamera|us.zoom.xos , KTCCSERVICEMICROPHONE|US.ZOOM.XOS"
            << QStringList{"Zoom/cam", "Zoom/mic"};
        // The keyword must be the first thing on its line after blanks; leading asterisks make it
        // ordinary text, so nothing is suggested.
        QTest::newRow("asterisks before the keyword") << "**REVOKE:** kTCCServiceCamera|us.zoom.xos" << QStringList();
        QTest::newRow("asterisks after the keyword removed")
            << "REVOKE: **kTCCServiceCamera|us.zoom.xos**" << QStringList{"Zoom/cam"};
        // Trimming applies to the ends of a part and not to its inside, so a key with blanks
        // around the bar equals no entry.
        QTest::newRow("blanks around the bar match nothing") << "REVOKE: kTCCServiceCamera | us.zoom.xos" << QStringList();
        QTest::newRow("only the first revoke line")
            << "REVOKE: kTCCServiceCamera|us.zoom.xos\nREVOKE: kTCCServiceMicrophone|us.zoom.xos" << QStringList{"Zoom/cam"};
        // The result follows the permission list, not the answer: the microphone key is named
        // first but comes out last. Being denied already does not exclude an entry either.
        QTest::newRow("outside the group and already denied")
            << "REVOKE: kTCCServiceMicrophone|us.zoom.xos, kTCCServiceCamera|company.thebrowser.Browser"
            << QStringList{"Arc/cam", "Zoom/mic"};
        // A key names a service and bundle rather than one entry, so both entries that share it
        // are suggested.
        QTest::newRow("two equal entries both") << "REVOKE: kTCCServiceCamera|com.tinyspeck.slackmacgap"
                                                << QStringList{"Slack/cam", "Slack/cam"};
        QTest::newRow("no revoke line") << "Keep everything." << QStringList();
        // Splitting ",," gives only empty parts, and an empty part must not match an entry.
        QTest::newRow("empty part") << "REVOKE: ,," << QStringList();
    }
    void applyReview()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        // The rows above depend on this order and on its odd members: the first entry is denied,
        // and the second and fourth are equal in everything but their identity.
        const QList<PermissionEntry> permissions{permission("Arc", "company.thebrowser.Browser", camera, false),
                                                 permission("Slack", "com.tinyspeck.slackmacgap", camera, true),
                                                 permission("Zoom", "us.zoom.xos", camera, true),
                                                 permission("Slack", "com.tinyspeck.slackmacgap", camera, true),
                                                 permission("Zoom", "us.zoom.xos", microphone, true)};
        QStringList got;
        for (const PermissionEntry &e : ProtectionViewState::applyReview(answer, permissions))
            got << e.app + '/' + (e.rawService == camera ? "cam" : "mic");
        QCOMPARE(got, expected);
    }

    // The review: with the assistant off nothing is sent; an answer sets the suggestions;
    // a failed one keeps them. Between pages the answer and its button stay.
    void review()
    {
        // init() has already installed a fake model but keeps no handle to it; installing another
        // gives the test one whose sessions it can count and drive.
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        Screen screen({permission("Zoom", "us.zoom.xos", camera, true), permission("Zoom", "us.zoom.xos", microphone, true),
                       permission("Arc", "company.thebrowser.Browser", microphone, true)},
                      scriptedServices());
        screen.scan();
        QCOMPARE(screen.state.permEngine()->system(), ProtectionViewState::systemPrompt);
        // The prompt speaks of this computer and asks for the line the review reads.
        QVERIFY(!ProtectionViewState::systemPrompt.contains(QStringLiteral("macOS")));
        QVERIFY(!ProtectionViewState::systemPrompt.contains(QStringLiteral("Full Disk Access")));
        QVERIFY(ProtectionViewState::systemPrompt.contains(QStringLiteral("'REVOKE:'")));

        screen.state.openGroup(QStringLiteral("camera"));
        QVERIFY(screen.state.detailShown());
        // With the assistant off, the request must end in a message to the user and open no
        // session at all, so no permission data leaves the view state.
        AISettings::shared().setAiEnabled(false);
        screen.state.reviewSelected();
        QCOMPARE(screen.state.aiMessage(), QStringLiteral("Zelvie is off. Enable it in Settings → Zelvie to get recommendations."));
        QCOMPARE(model.sessions.size(), 0);

        AISettings::shared().setAiEnabled(true);
        // Asking again with the assistant on clears the earlier message and opens the first
        // session.
        screen.state.reviewSelected();
        QVERIFY(screen.state.aiMessage().isEmpty());
        QCOMPARE(model.sessions.size(), 1);
        QVERIFY(model.lastSession()->instructions.startsWith(ProtectionViewState::systemPrompt));
        // Two microphone entries were read as well, but just the camera entry is sent, because the
        // prompt is limited to the open group.
        QCOMPARE(model.lastSession()->prompts.first(),
                 QStringLiteral("User: Only for the Camera permission. For each app, say whether to keep it on or switch it off, "
                                "and why. Be conservative.\n\nZoom \u2014 Camera \u2014 allowed \u2014 "
                                "kTCCServiceCamera|us.zoom.xos"));
        QVERIFY(screen.state.permEngine()->isLoading());
        // The second key belongs to the microphone group although camera was asked about. It is
        // accepted all the same, because the answer is matched against the whole list of
        // permissions, giving two suggestions.
        model.lastSession()->snapshot("Zoom rarely needs it.\nREVOKE: kTCCServiceCamera|us.zoom.xos, "
                                      "kTCCServiceMicrophone|company.thebrowser.Browser");
        model.lastSession()->endStream();
        QTRY_COMPARE(screen.state.suggestedCount(), 2);
        QVERIFY(screen.state.offersRevokeAll());
        QCOMPARE(screen.state.revokeSuggestedText(), QStringLiteral("Revoke 2 suggested"));

        // Back, then another group: the answer and its button are still there.
        screen.state.back();
        QVERIFY(!screen.state.detailShown());
        screen.state.openGroup(QStringLiteral("microphone"));
        QCOMPARE(screen.state.detailTitle(), QStringLiteral("Microphone"));
        QVERIFY(screen.state.permEngine()->hasText());
        QVERIFY(screen.state.offersRevokeAll());

        // A failed review leaves the earlier suggestions.
        screen.state.reviewSelected();
        model.lastSession()->fail(QStringLiteral("offline"));
        QTRY_VERIFY(!screen.state.permEngine()->isLoading());
        // The error text takes the place of the answer and has no revoke line. Suggestions must
        // not be recomputed from it, or the two earlier ones would be lost.
        QVERIFY(screen.state.permEngine()->textOrEmpty().startsWith("Couldn't get a recommendation"));
        QCOMPARE(screen.state.suggestedCount(), 2);
    }

    // Revoking through the system's tool: its arguments, a failing reset still marks the
    // row, revoke-all runs its resets in order; Cancel changes nothing.
    void revoking()
    {
        ScriptedCommandRunner &runner = installRunner();
        // A single reset is scripted to succeed. The other apps have no script on purpose, which
        // makes their resets fail.
        runner.script({"/usr/bin/tccutil", "reset", camera, "us.zoom.xos"}, QString(), 0);
        Screen screen({permission("Zoom", "us.zoom.xos", camera, true), permission("Arc", "company.thebrowser.Browser", camera, true),
                       permission("Slack", "com.tinyspeck.slackmacgap", camera, true),
                       permission("Teams", "com.microsoft.teams", camera, true)},
                      scriptedServices());
        screen.scan();
        screen.state.openGroup(QStringLiteral("camera"));
        // Watches the open page's list for the rest of the test, so each row that turns to denied
        // must be announced correctly by the model.
        QAbstractItemModelTester tester(screen.state.detailList(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        screen.state.revoke(screen.idOf("Zoom", camera));
        // The tool runs asynchronously, so the entry is polled until it reads denied before the
        // recorded call is checked.
        QTRY_VERIFY(!screen.allowed("Zoom", camera));
        QCOMPARE(runner.calls.size(), 1);
        QCOMPARE(runner.calls.first().program, QStringLiteral("/usr/bin/tccutil"));
        QCOMPARE(runner.calls.first().arguments, (QStringList{"reset", camera, "us.zoom.xos"}));
        // The call must carry a time limit; its exact length is left open.
        QVERIFY(runner.calls.first().timeout > 0);

        // No script: the tool fails to start. The row reads denied all the same.
        screen.state.revoke(screen.idOf("Teams", camera));
        QTRY_VERIFY(!screen.allowed("Teams", camera));
        QCOMPARE(runner.calls.size(), 2);
        // A denied entry offers nothing to revoke.
        screen.state.revoke(screen.idOf("Teams", camera));
        // A call that should not happen cannot be waited for, so the event loop gets a short while
        // in which a stray one would show up in the count.
        QTest::qWait(20);
        QCOMPARE(runner.calls.size(), 2);

        // Three suggestions; Cancel first.
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        screen.state.reviewSelected();
        // The answer lists the entries in the reverse of their read order and includes one revoked
        // above. That lets the checks below tell list order from answer order, and gives three
        // suggestions rather than two.
        model.lastSession()->snapshot("REVOKE: kTCCServiceCamera|com.tinyspeck.slackmacgap, "
                                      "kTCCServiceCamera|company.thebrowser.Browser, kTCCServiceCamera|us.zoom.xos");
        model.lastSession()->endStream();
        QTRY_COMPARE(screen.state.suggestedCount(), 3);
        QCOMPARE(screen.state.confirmRevokeTitle(), QStringLiteral("Revoke 3 permissions?"));
        // Opening and cancelling the confirmation must leave both the suggestions and the two
        // recorded calls as they were.
        screen.state.setConfirmRevokeAll(true);
        screen.state.setConfirmRevokeAll(false); // Cancel
        QCOMPARE(screen.state.suggestedCount(), 3);
        QCOMPARE(runner.calls.size(), 2);

        screen.state.setConfirmRevokeAll(true);
        // Created before the resets start, since a signal sent during revokeSuggested() itself
        // would otherwise be missed and the wait below would time out.
        QSignalSpy finished(&screen.state, &ProtectionViewState::revokeAllFinished);
        // While the resets run the button is not offered (fast resets may all end before
        // revokeSuggested() returns, so the changes are recorded as they come).
        QList<std::pair<bool, bool>> running;
        connect(&screen.state, &ProtectionViewState::revokingChanged, this,
                [&] { running << std::pair(screen.state.revoking(), screen.state.offersRevokeAll()); });
        screen.state.revokeSuggested();
        QVERIFY(!screen.state.confirmRevokeAll());
        QTRY_COMPARE(finished.count(), 1);
        // Three resets give one change to running and one back, not a pair for each. The second
        // pair also fixes an order: by the time revoking() turns false the offer must already be
        // gone, or the button would show again for a moment.
        QCOMPARE(running, (QList<std::pair<bool, bool>>{{true, false}, {false, false}}));
        // The two single revocations made earlier plus three from the suggestions.
        QCOMPARE(runner.calls.size(), 5);
        // In the order of the list, the entry already denied too.
        QCOMPARE(runner.calls[2].arguments, (QStringList{"reset", camera, "us.zoom.xos"}));
        QCOMPARE(runner.calls[3].arguments, (QStringList{"reset", camera, "company.thebrowser.Browser"}));
        QCOMPARE(runner.calls[4].arguments, (QStringList{"reset", camera, "com.tinyspeck.slackmacgap"}));
        QVERIFY(!screen.allowed("Arc", camera) && !screen.allowed("Slack", camera));
        QCOMPARE(screen.state.suggestedCount(), 0);
        QVERIFY(!screen.state.offersRevokeAll());
        QVERIFY(!screen.state.revoking());
    }

    // The page follows its group: gone at a new read, the overview shows; back, the page.
    void pageFollowsItsGroup()
    {
        Screen screen({permission("Zoom", "us.zoom.xos", camera, true)}, scriptedServices());
        screen.scan();
        screen.state.openGroup(QStringLiteral("camera"));
        QVERIFY(screen.state.detailShown());
        {
            // The scan reads the same list, so the edit is made under the lock. The block ends
            // before scan() so that the lock is not held while the scan runs.
            QMutexLocker lock(&screen.fakes.mutex);
            screen.fakes.permissions.clear();
        }
        screen.scan();
        QVERIFY(!screen.state.detailShown());
        // The selection outlives its group; only the page is hidden. That remembered value is what
        // brings the page back after the next read.
        QCOMPARE(screen.state.selectedPermission(), QStringLiteral("camera"));
        {
            QMutexLocker lock(&screen.fakes.mutex);
            // A different app in the same group is enough to restore the page, because it is tied
            // to the group and not to its former entries.
            screen.fakes.permissions = {permission("Arc", "a", camera, true)};
        }
        screen.scan();
        QVERIFY(screen.state.detailShown());
    }

    // The card and the page on screen, in both appearances and languages.
    void screens_data()
    {
        // screens() branches on these names, so they must match its text comparisons. Some build
        // on others: "asking" first opens the detail page, "answer" first asks, and "confirm"
        // first receives the answer.
        addLookRows({"noAccess", "noAccessPane", "beforeScan", "emptyRead", "tiles", "detail", "asking", "answer",
                     "confirm"});
    }
    void screens()
    {
        QFETCH(QString, state);
        // Literal texts are compared just in the English rows; counts, visibility and layout are
        // checked in the others too.
        const bool english = applyLook();
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        // An unreadable private file: no Full Disk Access; on a system with a privacy
        // settings pane or without one (as on Linux).
        const bool noAccess = state.startsWith("noAccess");
        if (noAccess)
            FixtureTree(TestSandbox::current()->home()).file("Library/Safari/History.db", "");
        // This fake is shared by all rows. A failed check leaves the function before the reset at
        // its end, so the row also resets it here; the opened counter checked below depends on
        // that.
        FakeSystemFeatures &system = fake<FakeSystemFeatures>();
        system = FakeSystemFeatures();
        system.privacySettings = state == "noAccessPane";

        Fakes fakes;
        // Fourteen entries over five groups, two of them denied: 12 granted of 14. The microphone
        // group has seven members so that its tile overflows, and one name contains markup to show
        // that names are not rendered as rich text.
        if (state != "emptyRead")
            fakes.permissions = entries({"Zoom|us.zoom.xos|kTCCServiceCamera",
                                         "<b>Arc</b>|company.thebrowser.Browser|kTCCServiceCamera",
                                         "FaceTime|com.apple.FaceTime|kTCCServiceCamera",
                                         "sshd|/usr/sbin/sshd|kTCCServiceCamera|denied",
                                         "Slack|com.tinyspeck.slackmacgap|kTCCServiceMicrophone",
                                         "Teams|com.microsoft.teams|kTCCServiceMicrophone",
                                         "Discord|com.hnc.Discord|kTCCServiceMicrophone",
                                         "OBS|com.obsproject.obs-studio|kTCCServiceMicrophone",
                                         "Chrome|com.google.Chrome|kTCCServiceMicrophone",
                                         "Firefox|org.mozilla.firefox|kTCCServiceMicrophone",
                                         "Audacity|org.audacityteam.audacity|kTCCServiceMicrophone|denied",
                                         "Terminal|com.apple.Terminal|kTCCServiceSystemPolicyDesktopFolder",
                                         "smbd|/usr/sbin/smbd|kTCCServiceSystemPolicyAllFiles",
                                         "Dropbox|com.getdropbox.dropbox|kTCCServiceAccessibility"});
        // Before a scan has read anything: the first scan is held at the gate, and the
        // cards show under its overlay.
        Gate gate;
        gate.closed = state == "beforeScan";
        auto services = fakes.services();
        // The original function is copied out before the field is replaced. Calling
        // services.scanTraces from inside the new lambda would call the lambda itself.
        const auto traces = services.scanTraces;
        services.scanTraces = [&](bool leftovers) {
            gate.pass();
            return traces(leftovers);
        };
        // Built after the replacement, since the model is given the services at construction.
        PrivacyViewModel vm(services);
        // Declared after the model, so the QML items are torn down before the object their
        // bindings read.
        QmlHarness qml;
        const QSize size(1000, 900);
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, size);
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(size));
        // The cast gives null when the property is missing or has another type, so it is checked
        // before the models are used.
        auto *screenState = qvariant_cast<ProtectionViewState *>(view->property("screenState"));
        QVERIFY(screenState);
        QAbstractItemModelTester t1(screenState->groupList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(screenState->detailList(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        vm.startScan();
        // Waiting in the "beforeScan" state would time out, as its scan stays held at the gate
        // until the end of the test.
        if (state != "beforeScan")
            QTRY_VERIFY(vm.hasScanned());
        qml.settle(100);
        // Bring the permissions card to the top of the scroll area.
        QQuickItem *scroller = qobject_cast<QQuickItem *>(child(view, "scroller"));
        QQuickItem *card = qobject_cast<QQuickItem *>(child(view, "permissionsCard"));
        QVERIFY(scroller && card);
        // Leaves 12 pixels above the card and never scrolls to a negative position when the card
        // already lies near the top.
        scroller->setProperty("contentY", std::max(0.0, card->y() - 12));

        QStringList summary;
        for (QQuickItem *i : visibleNamed(view, "permissionsSummary"))
            summary << i->property("text").toString();
        if (noAccess) {
            QVERIFY(!screenState->hasFullDiskAccess());
            QCOMPARE(visibleNamed(view, "tileGrid").size(), 0);
            QCOMPARE(visibleNamed(view, "tccNote").size(), 0);
            // "Grant Access" only where there is a pane to open, and there it opens it.
            const QList<QQuickItem *> action = visibleNamed(view, "permissionsAction");
            // The list holds visible items only, so a button that exists but is hidden counts as
            // zero.
            QCOMPARE(action.size(), state == "noAccessPane" ? 1 : 0);
            if (!action.isEmpty()) {
                if (english)
                    QCOMPARE(action.first()->property("text").toString(), QStringLiteral("Grant Access"));
                // Invoking the signal by name triggers the handler without a mouse event, so the
                // result does not depend on where the item lies.
                QMetaObject::invokeMethod(action.first(), "clicked");
                QCOMPARE(system.privacySettingsOpened, 1);
            }
            // The summary asks for the grant only where a pane can give it.
            if (english)
                QCOMPARE(summary.first(),
                         state == "noAccessPane"
                             ? QStringLiteral("Allow read access to private files to list which apps can use the camera, "
                                              "microphone, screen and files.")
                             : QStringLiteral("Some private files cannot be read, so the app permissions cannot be listed."));
        }
        if (state == "beforeScan" && english)
            QCOMPARE(summary.first(), QStringLiteral("Run a scan to read the current permissions."));
        if (state == "emptyRead") {
            QCOMPARE(visibleNamed(view, "tileGrid").size(), 0);
            if (english)
                QCOMPARE(summary.first(), QStringLiteral("No app permissions recorded yet."));
        }
        if (state == "tiles") {
            QStringList tiles;
            for (QQuickItem *t : visibleNamed(view, "tileTitle"))
                tiles << t->property("text").toString();
            if (english) {
                // Tile order again comes from the category table: the camera entries were listed
                // first, yet the two file groups lead.
                QCOMPARE(tiles, (QStringList{"Files & Folders", "Read access to private files", "Camera", "Microphone",
                                             "Accessibility"}));
                QCOMPARE(summary.first(), QStringLiteral("12 granted permissions across 14 entries."));
                // child() finds the button even though it is hidden, so its label can be checked
                // here while the visible count below is still zero.
                QCOMPARE(child(view, "permissionsAction")->property("text").toString(), QStringLiteral("Manage"));
                // Linux has no privacy settings to manage the permissions in.
                QCOMPARE(visibleNamed(view, "permissionsAction").size(), 0);
            }
            QStringList extra;
            for (QQuickItem *t : visibleNamed(view, "extraCount"))
                extra << t->property("text").toString();
            // Seven microphone entries minus five initials leave two. The other groups have four
            // entries or fewer, so theirs is the single extra count shown.
            QCOMPARE(extra, QStringList{"+2"});
            QCOMPARE(visibleNamed(view, "tccNote").size(), 1);
        }
        if (state == "detail" || state == "asking" || state == "answer" || state == "confirm") {
            QVERIFY(!visibleNamed(view, "tile_camera").isEmpty());
            QMetaObject::invokeMethod(visibleNamed(view, "tile_camera").first(), "clicked");
            qml.settle(50);
            QVERIFY(child(view, "detailPage")->property("visible").toBool());
            QVERIFY(!child(view, "mainContent")->property("visible").toBool());
            QStringList rows, badges, lines;
            for (QQuickItem *t : visibleNamed(view, "entryName"))
                rows << t->property("text").toString();
            // The page uses the same order as the groups: apps, then the Apple bundle, then the
            // path-based tool.
            QCOMPARE(rows, (QStringList{"<b>Arc</b>", "Zoom", "FaceTime", "sshd"}));
            // As rich text the tags in the first name would vanish into formatting; plain text
            // shows the name exactly as it was read.
            for (QQuickItem *t : visibleNamed(view, "entryName"))
                QCOMPARE(t->property("textFormat").toInt(), int(Qt::PlainText));
            QCOMPARE(visibleNamed(view, "roleBadge").size(), 2);
            // Four rows but three buttons, because the denied entry has nothing to revoke. The
            // three dividers lie between the four rows.
            QCOMPARE(visibleNamed(view, "revokeButton").size(), 3);
            QCOMPARE(visibleNamed(view, "entryDivider").size(), 3);
            for (QQuickItem *t : visibleNamed(view, "entrySecondLine"))
                lines << t->property("text").toString();
            if (english)
                QCOMPARE(lines.last(), QStringLiteral("Remote login over SSH · /usr/sbin/sshd"));
        }
        if (state == "asking" || state == "answer" || state == "confirm") {
            QMetaObject::invokeMethod(child(view, "reviewPill"), "clicked");
            qml.settle(50);
            // The session has been given no text yet, so the screen must show that it is waiting.
            QVERIFY(child(view, "askingRow")->property("visible").toBool());
        }
        if (state == "answer" || state == "confirm") {
            // The answer mixes bold, italics and a list with a revoke line naming two entries, so
            // both the rendering and the suggestions are exercised by one text.
            model.lastSession()->snapshot(
                "**Zoom** only needs the camera during calls; keep it.\n\n- *Arc* has no reason to use the camera.\n"
                "- FaceTime and sshd are part of the system.\n\nREVOKE: kTCCServiceCamera|company.thebrowser.Browser, "
                "kTCCServiceCamera|us.zoom.xos");
            model.lastSession()->endStream();
            QTRY_VERIFY(!screenState->permEngine()->isLoading());
            qml.settle(50);
            QVERIFY(child(view, "answerCard")->property("visible").toBool());
            QCOMPARE(visibleNamed(view, "revokeSuggestedButton").size(), 1);
        }
        if (state == "confirm") {
            QMetaObject::invokeMethod(visibleNamed(view, "revokeSuggestedButton").first(), "clicked");
            qml.settle(50);
            QVERIFY(child(view, "revokeAllAlert")->property("visible").toBool());
            if (english)
                QCOMPARE(child(view, "revokeAllAlert")->property("title").toString(),
                         QStringLiteral("Revoke 2 permissions?"));
        }

        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The row's tag is part of the picture's name, which keeps one state, look and language
        // from overwriting another.
        QVERIFY(!qml.screenshot(view, QStringLiteral("protection-perm-%1").arg(QTest::currentDataTag())).isNull());

        // Done after the screenshot so that the picture still shows the alert. No reset is
        // scripted, so the tool fails, yet both rows turn to denied. Of the three revocable
        // entries one keeps its button.
        if (state == "confirm") {
            QMetaObject::invokeMethod(child(view, "revokeAllAlert"), "chosen", Q_ARG(QString, "revokeAll"));
            QTRY_VERIFY(!screenState->revoking());
            qml.settle(50);
            QCOMPARE(visibleNamed(view, "revokeSuggestedButton").size(), 0);
            QCOMPARE(visibleNamed(view, "revokeButton").size(), 1);
            QVERIFY2(qml.clean(), qPrintable(qml.report()));
        }
        if (state == "detail") {
            // One revoke from the row, then back to the overview.
            QMetaObject::invokeMethod(visibleNamed(view, "revokeButton").first(), "clicked");
            // The row's button disappears once its entry reads denied, taking the count from three
            // to two.
            QTRY_COMPARE(visibleNamed(view, "revokeButton").size(), 2);
            QMetaObject::invokeMethod(child(view, "backButton"), "clicked");
            qml.settle(50);
            QVERIFY(child(view, "mainContent")->property("visible").toBool());
            QVERIFY2(qml.clean(), qPrintable(qml.report()));
        }
        // A scan still held in "beforeScan" is let go and awaited, because it uses the gate and
        // other locals that end with this function.
        gate.open(5);
        QTRY_VERIFY(!vm.isScanning());
        system = FakeSystemFeatures();
    }

    // "Grant Access" and "Manage" open the privacy settings only where the system has
    // them; elsewhere they do nothing and the card does not offer them.
    void settingsButtonsFollowTheSystem_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::newRow("no pane") << false;
        QTest::newRow("pane") << true;
    }
    void settingsButtonsFollowTheSystem()
    {
        QFETCH(bool, pane);
        int opened = 0;
        // Access is missing in both rows, so the buttons depend on the pane alone. No view model
        // is set; these actions do not need one.
        ProtectionViewState::Services services = scriptedServices(false);
        services.hasPrivacySettings = [pane] { return pane; };
        // Both buttons end in this one service, so a shared counter is enough: one call from each
        // gives 2 with a pane, and 0 without.
        services.openFullDiskAccessSettings = [&opened] { ++opened; };
        ProtectionViewState state(services);
        QCOMPARE(state.offersSettings(), pane);
        state.grantAccess();
        state.manage();
        QCOMPARE(opened, pane ? 2 : 0);
        // The production services ask the system, which here has no such pane.
        QVERIFY(!ProtectionViewState(ProtectionViewState::systemServices()).offersSettings());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// meta-object code has to be included after it.
BRINMOOR_TEST_MAIN(TestProtectionPermissions)
#include "tst_protection_permissions.moc"
