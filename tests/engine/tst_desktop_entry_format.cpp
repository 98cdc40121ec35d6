// The command line of a desktop entry's "Exec": the string escapes first, then the
// quoting of the command line, then "env" and its assignments.
#include "TestMain.h"

#include "engine/DesktopEntryFormat.h"

// Qt Test runs a function ending in _data first, then the test of the same name once per row, so a
// new case is a new row and its column names must match those in QFETCH.
class TestDesktopEntryFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void execCommand_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("command"); // empty: none

        QTest::newRow("plain words") << "/usr/bin/tool --flag %U" << QStringList{"/usr/bin/tool", "--flag", "%U"};
        QTest::newRow("blanks between words") << "  tool \t a  " << QStringList{"tool", "a"};
        QTest::newRow("a quoted path") << "\"/opt/My App/run\" x" << QStringList{"/opt/My App/run", "x"};
        // The entry holds four backslashes before the e: the string level halves them to two, and
        // the quoting level turns that pair into the single one expected.
        QTest::newRow("escaped quote, backquote, dollar, backslash inside quotes")
            << "\"/a\\\"b\\`c\\$d\\\\\\\\e\"" << QStringList{"/a\"b`c$d\\e"};
        // "\s" is a blank already at the string level: outside quotes it parts words.
        QTest::newRow("string escape for a blank") << "/opt/my\\sapp/run" << QStringList{"/opt/my", "app/run"};
        QTest::newRow("string escape for a blank, quoted") << "\"/opt/my\\sapp/run\"" << QStringList{"/opt/my app/run"};
        QTest::newRow("a quote inside a word") << "/opt/a\"b c\"d" << QStringList{"/opt/ab cd"};
        // An empty pair of quotes still makes a word, so words cannot be dropped merely for having
        // no characters.
        QTest::newRow("an empty quoted word") << "tool \"\" x" << QStringList{"tool", "", "x"};
        // The doubled sign shrinks to one, while a field code such as %U in the first row comes
        // through unexpanded.
        QTest::newRow("a percent sign") << "tool 100%%" << QStringList{"tool", "100%"};
        QTest::newRow("env and its assignments") << "env A=1 B=\"x y\" /usr/bin/tool -v"
                                                 << QStringList{"/usr/bin/tool", "-v"};
        QTest::newRow("env by its path") << "/usr/bin/env A=1 tool" << QStringList{"tool"};
        QTest::newRow("env with nothing to run") << "env A=1" << QStringList();
        QTest::newRow("a quote left open") << "\"/opt/run x" << QStringList();
        QTest::newRow("nothing") << "   " << QStringList();
    }

    void execCommand()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, command);
        const std::optional<QStringList> words = DesktopEntryFormat::execCommand(exec);
        // No result and an empty list compare alike here, so the rows that expect nothing do not
        // tell the two apart.
        QCOMPARE(words.value_or(QStringList()), command);
        QCOMPARE(DesktopEntryFormat::execProgram(exec).value_or(QString()), command.value(0));
    }

    void parseGroup()
    {
        const QByteArray text = "# comment\n[Other]\nExec=/other\n\n[Desktop Entry]\n Name = App \nName[de]=Anw\n"
                                "Exec=/first\nExec=/second\n# Exec=/comment\n[Desktop Action x]\nIcon=x\n";
        const QHash<QString, QString> keys = DesktopEntryFormat::parseGroup(text);
        QCOMPARE(keys.value("Name"), QString("App"));
        // The first of the group's two Exec lines wins. As /other comes earlier still, it would be
        // the result if groups were ignored.
        QCOMPARE(keys.value("Exec"), QString("/first"));
        QVERIFY(!keys.contains("Name[de]"));
        QVERIFY(!keys.contains("Icon"));
        QCOMPARE(keys.size(), 2);
        QStringList lines;
        DesktopEntryFormat::forEachGroupLine(text, "Desktop Action x", [&](const QString &l) { lines << l; });
        QCOMPARE(lines, QStringList{"Icon=x"});
    }

    // A unit's commands of one key across its texts (the unit, then its drop-ins).
    void unitCommands_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("commands"); // "<text index> <words joined by blanks>"

        // The leading - and the single quotes are gone from the result, but joining by blanks
        // hides whether "2 3" stayed one word.
        QTest::newRow("each assignment adds one")
            << QStringList{"[Service]\nExecStop=/a 1\n", "[Service]\nExecStop=/b\nExecStop=-/c '2 3'\n"} << "ExecStop"
            << QStringList{"0 /a 1", "1 /b", "1 /c 2 3"};
        // The empty assignment in text 2 clears /a and /b from texts 0 and 1; /c then starts the
        // list afresh.
        QTest::newRow("a reset in a later text drops the earlier ones")
            << QStringList{"[Service]\nExecStartPre=/a\n", "[Service]\nExecStartPre=/b\n",
                           "[Service]\nExecStartPre=\nExecStartPre=/c\n"}
            << "ExecStartPre" << QStringList{"2 /c"};
        // The second text opens without a group header. The first text's [Service] must not carry
        // over, or /no-group would be found too.
        QTest::newRow("only that key, only in [Service]")
            << QStringList{"[Service]\nExecStartPre=/p\nExecStart=/s\n", "ExecStart=/no-group\n[Unit]\nExecStart=/u\n"}
            << "ExecStart" << QStringList{"0 /s"};
        // Were the texts simply concatenated, the trailing backslash would join the next [Service]
        // header to /a. At the end of a text it just disappears.
        QTest::newRow("a line is not continued into the next text")
            << QStringList{"[Service]\nExecStop=/a \\", "[Service]\nExecStop=/b\n"} << "ExecStop"
            << QStringList{"0 /a", "1 /b"};
        // A lone - leaves nothing after the prefix and "" gives an empty program name; neither
        // keeps the later /r from being found.
        QTest::newRow("a value naming no program is left out")
            << QStringList{"[Service]\nExecReload=-\nExecReload=\"\"\nExecReload=/r\n"} << "ExecReload"
            << QStringList{"0 /r"};
    }

    void unitCommands()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, key);
        QFETCH(QStringList, commands);
        QList<QByteArray> bytes;
        for (const QString &t : texts)
            bytes.append(t.toUtf8());
        QStringList found;
        for (const DesktopEntryFormat::UnitCommand &c : DesktopEntryFormat::unitCommands(bytes, key))
            found << QString::number(c.source) + " " + c.words.join(' ');
        QCOMPARE(found, commands);
    }
};

BRINMOOR_TEST_MAIN(TestDesktopEntryFormat)
#include "tst_desktop_entry_format.moc"
