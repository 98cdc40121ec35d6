/*
 * Checks the text that goes to the assistant for each kind of page and the question offered with
 * it. A row's published values are set as dynamic properties on a plain QObject in the role of the
 * view model, and ZelvieContextText::pageFor() turns them into context and prompt. The shredder
 * page draws on the shared ShredQueue instead, which is why init() clears the queue. The expected
 * texts are literal English, so init() also fixes the language.
 */
#include "FakeServices.h"
#include "TestMain.h"

#include "assistant/ZelvieContext.h"
#include "engine/ShredQueue.h"
#include "settings/AppSettings.h"

#include <QVariantMap>

// QTest::addColumn<Module>() and QFETCH carry the value in a QVariant-like store, which needs
// Module as a metatype.
Q_DECLARE_METATYPE(Module)

namespace {

// One shape serves two pages: the extensions page prints `kind`, the folder page `category` and
// `path`. A size of 0 prints as "0 KB", which keeps the expected lines simple.
QVariantList itemMaps(int count, const QString &category = QStringLiteral("installer"))
{
    QVariantList out;
    for (int i = 0; i < count; ++i)
        out.append(QVariantMap{{"name", QStringLiteral("f%1").arg(i)},
                               {"sizeBytes", 0},
                               {"kind", QStringLiteral("plug-in")},
                               {"category", category},
                               {"path", QStringLiteral("~/Downloads/f%1").arg(i)}});
    return out;
}

// Even numbers are allowed and odd ones denied, so App0 ends in "allowed" and App119 in "denied".
QVariantList permissionMaps(int count)
{
    QVariantList out;
    for (int i = 0; i < count; ++i)
        out.append(QVariantMap{{"service", "Camera"}, {"app", QStringLiteral("App%1").arg(i)}, {"allowed", i % 2 == 0}});
    return out;
}

} // namespace

class TestZelvieContext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installed once for the class; init() only resets the sandbox between rows.
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        ShredQueue::shared().clear();
    }

    void startsEmptyWithTheGeneralQuestion()
    {
        // Relies on the shared object being untouched: the other tests go through
        // ZelvieContextText and set no context on it.
        const ZelvieContext &c = ZelvieContext::shared();
        QCOMPARE(c.context(), QString());
        QCOMPARE(c.prompt(), QStringLiteral("Review this and tell me what is safe to clean."));
        QVERIFY(!c.hasContext());
    }

    // Each page as the window hands it over: what goes out and the default question.
    void pages_data()
    {
        QTest::addColumn<Module>("module");
        QTest::addColumn<QVariantMap>("published");
        QTest::addColumn<QString>("context");      // the whole text, or its start with "startsWith"
        QTest::addColumn<QString>("prompt");

        // A published summary is ignored on this page; an empty context means that nothing about
        // the page goes out.
        QTest::newRow("home sends nothing") << Module::home << QVariantMap{{"scanSummary", "ignored"}} << ""
                                            << "What can you help me with on this page?";
        QTest::newRow("assistant page sends nothing") << Module::assistant << QVariantMap() << ""
                                                      << "What can you help me with on this page?";
        QTest::newRow("smart scan summary") << Module::smartScan << QVariantMap{{"scanSummary", "User Caches: 3"}}
                                            << "User Caches: 3" << "Review my scan and tell me what is safe to clean.";
        QTest::newRow("applications, leftovers tab")
            << Module::applications << QVariantMap{{"assistantSummary", "Apps: 2"}, {"mode", "leftovers"}}
            << "Apps: 2" << "Which leftovers are safe to delete?";
        // A mode that is not known falls back to the page's default question instead of failing.
        QTest::newRow("applications, unknown tab") << Module::applications << QVariantMap{{"mode", "bogus"}} << ""
                                                   << "Which apps can I safely uninstall?";
        QTest::newRow("duplicates without results") << Module::duplicates << QVariantMap() << ""
                                                    << "Which duplicate files can I remove?";
        // Here an empty list is stated as "none", unlike the duplicates page, whose context stays
        // empty.
        QTest::newRow("shredder with an empty queue") << Module::shredder << QVariantMap()
                                                      << "Files queued for shredding: none"
                                                      << "Warn me about anything in this list I should not shred.";
        QTest::newRow("AI scanner, nothing found") << Module::aiScanner << QVariantMap() << "AI app data: none"
                                                   << "Which AI app data is safe to delete, and which should I keep?";
        // Zero and negative sizes both print as "0 KB", and entries without a `kind` get no
        // brackets.
        QTest::newRow("mail list") << Module::mailPhoto
                                   << QVariantMap{{"zelvieItems", QVariantList{QVariantMap{{"name", "a.pdf"}, {"sizeBytes", 0}},
                                                                               QVariantMap{{"name", "b"}, {"sizeBytes", -5}}}}}
                                   << "Mail & Photos: a.pdf: 0 KB, b: 0 KB"
                                   << "Which of these attachments or caches are safe to delete?";
        QTest::newRow("extensions") << Module::extensions << QVariantMap{{"zelvieItems", itemMaps(1)}}
                                    << "Extensions: f0 (plug-in): 0 KB"
                                    << "Which of these extensions or plug-ins are safe to remove?";
        QTest::newRow("protection, nothing found")
            << Module::privacy << QVariantMap()
            << "Malware findings: none\nPrivacy items: none\nApp permissions:\nnone"
            << "Which permissions should I keep on and which should I switch off? Are these findings safe to remove?";
    }
    void pages()
    {
        QFETCH(Module, module);
        QFETCH(QVariantMap, published);
        QFETCH(QString, context);
        QFETCH(QString, prompt);
        QObject vm;
        // A plain QObject declares none of these names, so setProperty() creates dynamic
        // properties, readable by name like declared ones.
        for (auto it = published.cbegin(); it != published.cend(); ++it)
            vm.setProperty(it.key().toUtf8().constData(), it.value());
        // Rows with a `mode` skip the null comparison below, because the question can depend on
        // the tab, as "leftovers" shows, and a null view model cannot tell which tab is open.
        const ZelviePage page = ZelvieContextText::pageFor(module, &vm);
        // The context is compared in full, so a stray line break or separator fails the row.
        QCOMPARE(page.context, context);
        QCOMPARE(page.prompt, prompt);
        // A module whose view model does not exist yet gives the same question.
        if (!published.contains("mode"))
            QCOMPARE(ZelvieContextText::pageFor(module, nullptr).prompt, prompt);
    }

    void longListsAreCapped()
    {
        QObject folders;
        // 100 entries against a cap of 80: f79 is the last one kept. The raw category "screenshot"
        // shows up as "Screenshots".
        folders.setProperty("zelvieItems", itemMaps(100, "screenshot"));
        const QStringList lines = ZelvieContextText::pageFor(Module::folderCleaner, &folders).context.split('\n');
        QCOMPARE(lines.size(), 1 + 80); // the heading, then the first 80 files
        QCOMPARE(lines[0], QStringLiteral("Folder cleanup candidates:"));
        QCOMPARE(lines[1], QStringLiteral("f0 [Screenshots]: 0 KB \u2014 ~/Downloads/f0"));
        QCOMPARE(lines.last(), QStringLiteral("f79 [Screenshots]: 0 KB \u2014 ~/Downloads/f79"));

        QObject protection;
        // 200 permissions against a cap of 120, so the list ends at App119.
        protection.setProperty("zelviePermissions", permissionMaps(200));
        protection.setProperty("zelvieMalware", QVariantList{QVariantMap{{"name", "Adware.X"}, {"kind", "adware"}}});
        const QStringList parts = ZelvieContextText::pageFor(Module::privacy, &protection).context.split('\n');
        // Three lines come before the permissions: malware, privacy items and the "App
        // permissions:" heading. The first permission is therefore parts[3].
        QCOMPARE(parts.size(), 3 + 120);
        QCOMPARE(parts[0], QStringLiteral("Malware findings: Adware.X (adware)"));
        QCOMPARE(parts[3], QStringLiteral("Camera: App0 \u2014 allowed"));
        QCOMPARE(parts.last(), QStringLiteral("Camera: App119 \u2014 denied"));
    }

    void shredQueueIsListed()
    {
        // The queue keeps the order of adding, and the context shows the name, not the path.
        ShredQueue::shared().add("/tmp/x/secret.txt", "secret.txt", 2048);
        ShredQueue::shared().add("/tmp/x/empty", "empty", 0);
        // A null view model is enough here, since the list comes from the queue.
        const QString context = ZelvieContextText::pageFor(Module::shredder, nullptr).context;
        // The text for 2048 bytes is left open; only the name before it and the entry after it are
        // fixed.
        QVERIFY2(context.startsWith("Files queued for shredding: secret.txt: "), qPrintable(context));
        QVERIFY(context.endsWith(", empty: 0 KB"));
    }
};

// As Q_OBJECT is used in this source file, the moc output is included after the class.
BRINMOOR_TEST_MAIN(TestZelvieContext)
#include "tst_zelvie_context.moc"
