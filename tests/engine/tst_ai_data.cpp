/*
 * Checks the table of AI data locations, the matching of paths and names against it, and the scan
 * that sizes the locations found in a home folder. The sandbox is reset before each test, so the
 * scan sees only the files the test lays out itself.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/AIData.h"
#include "engine/FileScanner.h"
#include "platform/Folders.h"

#include <sys/stat.h>

class TestAIData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }

    void table()
    {
        // The counts and the end entries pin the table, so adding or dropping a location or
        // keyword needs a change here as well.
        QCOMPARE(AIData::locations().size(), 55);
        QCOMPARE(AIData::keywords().size(), 31);
        QCOMPARE(AIData::locations().first().path, "~/.claude");
        QCOMPARE(AIData::locations().first().note, "Claude Code — projects & config");
        QCOMPARE(AIData::locations().last().path, "~/Library/Logs/ComfyUI");
        QCOMPARE(AIData::expand("~/.ollama"), Folders::home() + "/.ollama");
    }

    void aiDataPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isAI");
        QTest::newRow("inside ollama") << "~/.ollama/models/blobs/x" << true;
        QTest::newRow("ollama itself") << "~/.ollama" << true;
        QTest::newRow("trailing slash") << "~/.ollama/" << true;
        // Shares the text of ~/.ollama but not a whole path component, so a bare prefix comparison
        // would accept it.
        QTest::newRow("lookalike") << "~/.ollama-backup" << false;
        QTest::newRow("case matters") << "~/Library/Caches/claude" << false;
        QTest::newRow("claude cache") << "~/Library/Caches/Claude" << true;
        QTest::newRow("huggingface below .cache") << "~/.cache/huggingface/hub" << true;
        QTest::newRow(".cache itself") << "~/.cache" << false;
        // Resolves to ~/.keras/x, which matches only if the path is normalised before it is
        // compared.
        QTest::newRow("dot-dot into it") << "~/Downloads/../.keras/x" << true;
        QTest::newRow("parent of locations") << "~/Library/Application Support" << false;
        QTest::newRow("empty") << "" << false;
    }

    void aiDataPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, isAI);
        QCOMPARE(AIData::isAIDataPath(path), isAI);
        // Runs each tilde row again in absolute form: mid(1) drops only the tilde, so ~/.ollama
        // becomes the home path followed by /.ollama.
        if (path.startsWith('~'))
            QCOMPARE(AIData::isAIDataPath(Folders::home() + path.mid(1)), isAI);
    }

    void related_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("related");
        QTest::newRow("app") << "Claude.app" << true;
        QTest::newRow("identifier") << "com.openai.chat" << true;
        // Names match whatever their case, unlike paths, where ~/Library/Caches/claude is refused.
        QTest::newRow("mixed case") << "LM STUDIO Beta" << true;
        QTest::newRow("path") << "/x/Application Support/Cursor/y" << true;
        QTest::newRow("notes") << "Notes" << false;
        QTest::newRow("empty") << "" << false;
    }

    void related()
    {
        QFETCH(QString, text);
        QFETCH(bool, related);
        QCOMPARE(AIData::isAIRelated(text), related);
    }

    void scanOfAFixtureHome()
    {
        QVERIFY(AIData::scan().isEmpty()); // no AI tools at all

        FixtureTree home(Folders::home());
        home.sizedFile(".ollama/models/blobs/a", 300000);
        home.sizedFile(".ollama/models/.hidden", 900000);
        // This file and the next have equal sizes, to force a tie in the ordering.
        home.sizedFile("Library/Application Support/ComfyUI/x", 40000);
        home.sizedFile("Library/Application Support/com.comfyui/x", 40000);
        home.sizedFile(".keras/.only-hidden", 50000);
        home.sizedFile(".cache/huggingface/hub/model.bin", 100000);
        home.sizedFile(".cache/pip/wheel", 100000); // not a location

        const auto items = AIData::scan();
        QStringList names;
        QStringList notes;
        for (const auto &i : items) {
            names << i.name;
            notes << i.note;
            QCOMPARE(i.sizeBytes, FileScanner::allocatedSize(i.path));
            // Holds only for an absolute path below home: the prefix is removed and put back, so a
            // path without it would come out changed.
            QCOMPARE(i.path, Folders::home() + "/" + QString(i.path).remove(Folders::home() + "/"));
        }
        // Largest first; equal sizes in table order; a location of hidden files only is size 0.
        QCOMPARE(names, QStringList({".ollama", "huggingface", "ComfyUI", "com.comfyui", ".keras"}));
        // Positions 2 and 3 are the tied folders, which differ in name but share one note.
        QCOMPARE(notes.mid(2, 2), QStringList({"ComfyUI", "ComfyUI"}));
        QCOMPARE(items.last().sizeBytes, 0);
        QVERIFY(items.first().id != items.last().id);
    }
};

BRINMOOR_TEST_MAIN(TestAIData)
#include "tst_ai_data.moc"
