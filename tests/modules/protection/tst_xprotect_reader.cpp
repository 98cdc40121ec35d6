/*
 * Checks how rule text becomes Rule objects, from sizes and hex patterns up to whole files and the
 * process-wide list. Parsed rules and patterns are turned into one line of text by
 * RuleCorpus::describe and compared with the line expected. The reader takes a limited part of the
 * language and drops a rule as a whole when anything in it cannot be read exactly, so many rows
 * expect no rule at all. The last two tests cover which file is loaded and that the process reads
 * it once.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "RuleCorpus.h"
#include "modules/protection/XProtect.h"

using namespace XProtect;

namespace {

// The text gives the name, description, size bounds, file types, hashes, groups and required
// strings, then each pattern's bytes. In "r; D; max 102399; macho; all(a,b); a=41 42 b=62 63", D
// is the description and a and b are the strings.
QString describe(const Rule &r) { return RuleCorpus::describe(r); }
QString describe(const BytePattern &p) { return RuleCorpus::describe(p); }

// Builds a complete rule from its strings and condition. With empty strings the section stays in
// place but holds nothing, and the head can be replaced to test other first lines.
QString rule(const QString &strings, const QString &condition, const QString &head = "rule r")
{
    return head + "\n{\n    meta:\n        description = \"D\"\n    strings:\n" + strings + "\n    condition:\n        "
         + condition + "\n}\n";
}

// The default strings for rows about the condition: they read as a=41 42 and b=62 63, the bytes of
// "bc".
const QString ab = "        $a = { 41 42 }\n        $b = \"bc\"";

} // namespace

class TestXProtectReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every row starts from a
    // reset sandbox.
    void init() { TestSandbox::current()->reset(); }

    void rules_data()
    {
        QTest::addColumn<QString>("text");
        // An empty text expects an empty list. Such a rule must not come back with the unreadable
        // part left out, since it would then match other files than its author wrote it for.
        QTest::addColumn<QString>("parsed"); // empty: no usable rule

        // Bounds are stored inclusively: 100KB is 102400 bytes, and "less than" makes the maximum
        // 102399. In the same way "<= 2MB" keeps 2097152 and "> 0" becomes a minimum of 1.
        QTest::newRow("types, size, all of them") << rule(ab, "Macho and filesize < 100KB and all of them")
                                                  << "r; D; max 102399; macho; all(a,b); a=41 42 b=62 63";
        QTest::newRow("private rule") << rule(ab, "all of them", "private rule p") << "";
        QTest::newRow("tags are not read") << rule(ab, "all of them", "rule t : tag") << "";
        // Without a description in meta, the rule's name takes its place, hence the second n.
        QTest::newRow("no description") << "rule n {\n strings:\n  $a = \"xy\"\n condition:\n  $a\n}\n" << "n; n; has a; a=78 79";
        QTest::newRow("CRLF lines") << "rule c\r\n{\r\n strings:\r\n  $a = { 41 }\r\n condition:\r\n  $a\r\n}\r\n" << "c; c; has a; a=41";
        QTest::newRow("<= 2MB") << rule(ab, "filesize <= 2MB and $a and $b") << "r; D; max 2097152; has a; has b; a=41 42 b=62 63";
        QTest::newRow("> 0") << rule(ab, "filesize > 0 and $a and $b") << "r; D; min 1; has a; has b; a=41 42 b=62 63";
        QTest::newRow(">= and <") << rule(ab, "filesize >= 10 and filesize < 20 and any of them")
                                  << "r; D; min 10; max 19; any(a,b); a=41 42 b=62 63";
        QTest::newRow("later bound replaces") << rule(ab, "filesize < 10 and filesize < 20 and all of them")
                                              << "r; D; max 19; all(a,b); a=41 42 b=62 63";
        QTest::newRow("filesize<100KB is two tokens") << rule(ab, "filesize<100KB and all of them") << "";
        QTest::newRow("filesize == 100") << rule(ab, "filesize == 100 and all of them") << "";
        QTest::newRow("filesize 0x10") << rule(ab, "filesize < 0x10 and all of them") << "";
        // A strict bound is moved by one to make it inclusive, and one below the smallest qint64
        // does not exist, so the rule is dropped. The next row is the same at the upper end.
        QTest::newRow("< smallest number") << rule(ab, "filesize < -9223372036854775808 and all of them") << "";
        QTest::newRow("> largest number") << rule(ab, "filesize > 9223372036854775807 and all of them") << "";
        // An inclusive bound needs no such step, so the largest number is still accepted here.
        QTest::newRow(">= largest number") << rule(ab, "filesize >= 9223372036854775807 and all of them")
                                           << "r; D; min 9223372036854775807; all(a,b); a=41 42 b=62 63";
        // 8796093022208 is 2 to the 43rd and MB multiplies by 2 to the 20th, which gives 2 to the
        // 63rd, one more than a qint64 can hold.
        QTest::newRow("size product too large") << rule(ab, "filesize < 8796093022208MB and all of them") << "";
        // The group $b* takes in b1 and b2 but not a, which has a clause of its own that ties it
        // to offset 0.
        QTest::newRow("at 0 and 2 of ($b*)")
            << rule("$a = { 4D 5A }\n$b1 = \"x1\"\n$b2 = \"x2\"", "$a at 0 and 2 of ($b*)")
            << "r; D; 2 of(b1,b2); at0 a; a=4d 5a b1=78 31 b2=78 32";
        QTest::newRow("list of ids") << rule(ab, "all of ($a, $b)") << "r; D; all(a,b); a=41 42 b=62 63";
        // The list names $c, which the rule does not define. The rule goes even though both of its
        // real strings are named.
        QTest::newRow("list names an undefined string") << rule(ab, "all of ($a, $c) and $b") << "";
        QTest::newRow("2 of them") << rule(ab, "2 of them") << "";
        QTest::newRow("uint") << rule(ab, "uint16(0) == 0x5A4D and all of them") << "";
        // Clauses may be joined by "and" alone. Negation, "or", loops and ranges cannot be
        // expressed in the parsed rule, and leaving them out would change what it matches.
        QTest::newRow("not") << rule(ab, "not $a and $b") << "";
        QTest::newRow("or") << rule(ab, "$a or $b") << "";
        QTest::newRow("for") << rule(ab, "for any of them : ( $ at 0 )") << "";
        QTest::newRow("in range") << rule(ab, "$a in (0..10) and $b") << "";
        // The range is printed as offset plus length, with a star for "to the end of the file".
        // The digest keeps the letter case it was written in, and a rule with a hash needs no
        // strings.
        QTest::newRow("sha1 over the file, no strings")
            << rule("", "hash.sha1(0, filesize) == \"A9993E364706816ABA3E25717850C26C9CD0D89D\"")
            << "r; D; sha1 0+* A9993E364706816ABA3E25717850C26C9CD0D89D";
        QTest::newRow("md5 of a range with strings")
            << rule(ab, "PE and hash.md5(10, 4) == \"00ff\" and all of them")
            << "r; D; pe; md5 10+4 00ff; all(a,b); a=41 42 b=62 63";
        // An "and" left first or last by a removed comparison is no clause.
        QTest::newRow("hash first") << rule(ab, "hash.md5(0, filesize) == \"00\" and all of them")
                                    << "r; D; md5 0+* 00; all(a,b); a=41 42 b=62 63";
        QTest::newRow("hash last, in parentheses") << rule(ab, "($a and $b and hash.sha1(1, 2) == \"ff\")")
                                                   << "r; D; sha1 1+2 ff; has a; has b; a=41 42 b=62 63";
        // Cutting the comparison out of an "or" would leave a condition with another meaning, so
        // the rule is dropped.
        QTest::newRow("hash inside or") << rule(ab, "all of them and (hash.md5(0, filesize) == \"00\" or $a)") << "";
        QTest::newRow("hash offset too large")
            << rule(ab, "hash.md5(99999999999999999999, 4) == \"00\" and all of them") << "";
        // The algorithm is known, but xyz is not a hexadecimal digest, so the comparison is not
        // taken out and remains as a clause that cannot be read.
        QTest::newRow("hash.sha256 left unread") << rule(ab, "hash.sha256(0, filesize) == \"xyz\" and all of them") << "";
        // One pair of parentheses around the whole condition is accepted, as the next row shows,
        // but a group inside it is not.
        QTest::newRow("enclosing parentheses") << rule(ab, "(Macho and ($a and $b))") << "";
        QTest::newRow("outer parentheses") << rule(ab, "(Dylib and $a and $b)") << "r; D; dylib; has a; has b; a=41 42 b=62 63";
        QTest::newRow("($a) and ($b)") << rule(ab, "($a) and ($b)") << "";
        QTest::newRow("no condition") << "rule r\n{\n strings:\n  $a = \"x\"\n}\n" << "";
        // Type and size alone would match a great many ordinary files, so a rule needs at least
        // one string or hash.
        QTest::newRow("neither strings nor hashes") << rule("", "Macho and filesize < 10") << "";
        QTest::newRow("unknown clause") << rule(ab, "all of them and true") << "";
        QTest::newRow("every file type") << rule(ab, "Macho and PE and Dylib and Shebang and OSACompiledJXA and all of them")
                                         << "r; D; macho; pe; dylib; shebang; jxa; all(a,b); a=41 42 b=62 63";
        // Names are compared with their letter case: Macho is known, macho is not.
        QTest::newRow("file type names are exact") << rule(ab, "macho and all of them") << "";
        // Strings the rule defines but that cannot be matched exactly take the rule with them.
        QTest::newRow("escape, not named") << rule(ab + "\n$c = \"a\\x41\"", "$a and $b") << "";
        QTest::newRow("escape, named") << rule(ab + "\n$c = \"a\\x41\"", "$a and $b and $c") << "";
        QTest::newRow("escape under them") << rule(ab + "\n$c = \"a\\x41\"", "all of them") << "";
        QTest::newRow("empty text") << rule("$a = \"\"\n$b = \"x\"", "$b") << "";
        // The alternatives in $x1 cannot be read. Although $x2 could satisfy "any of" by itself,
        // the rule would then miss files that contain only $x1.
        QTest::newRow("alternatives, under $x*") << rule("$x1 = { 4D (5A | 5B) }\n$x2 = { 41 }", "any of ($x*)") << "";
        QTest::newRow("nibble") << rule("$a = { 4? 5A }\n$b = \"x\"", "$b") << "";
        QTest::newRow("open jump") << rule("$a = { 41 [4-] 42 }", "$a") << "";
        QTest::newRow("nocase") << rule("$a = \"abc\" nocase", "$a") << "";
        QTest::newRow("wide") << rule("$a = \"abc\" wide ascii", "$a") << "";
        QTest::newRow("xor") << rule("$a = \"abc\" xor", "$a") << "";
        QTest::newRow("regular expression") << rule("$a = \"abc\"\n$r = /ab+c/", "$a") << "";
        QTest::newRow("anonymous string") << rule("$a = \"abc\"\n$ = \"def\"", "$a") << "";
        // In YARA the private modifier affects what is reported and not what matches, so unlike
        // nocase or wide it does not cost the rule.
        QTest::newRow("private string and a comment")
            << rule("$a = \"abc\" private\n$b = { 41 42 } // header", "all of them")
            << "r; D; all(a,b); a=61 62 63 b=41 42";
        QTest::newRow("private modifier on hex") << rule("$a = { 41 ?? 42 } private", "$a at 0") << "r; D; at0 a; a=41 ?? 42";
        QTest::newRow("multi-line hex") << rule("$a = { 41 42\n   43 [1-2] 44 }", "$a") << "r; D; has a; a=41 42 43 [1-2] 44";
        // Layouts: tokens may stand anywhere, with comments between them.
        QTest::newRow("one line") << "rule a { strings: $a = \"x\" condition: $a }" << "a; a; has a; a=78";
        QTest::newRow("no blanks at all") << "rule a{strings:$a=\"x\"condition:$a}" << "a; a; has a; a=78";
        // Braces, quotes and slashes count only where they are not part of a string or comment. $a
        // is read as the four bytes 7d 7b 2f 2f, and the hex string runs on past the braces in its
        // two comments to give 41 42 43.
        QTest::newRow("braces, quotes and slashes inside strings")
            << "rule b { meta: description = \"a \\\"q\\\" } // x\" strings: $a = \"}{//\" "
               "$h = { 41 /* } */ 42 // }\n 43 } condition: $a and $h }"
            << "b; a \"q\" } // x; has a; has h; a=7d 7b 2f 2f h=41 42 43";
        QTest::newRow("hex string closed on its own line") << rule("$a = { 41 42\n}", "$a") << "r; D; has a; a=41 42";
        QTest::newRow("comments in the condition") << rule(ab, "$a /* or */ and // not\n        $b")
                                                   << "r; D; has a; has b; a=41 42 b=62 63";
        // The comments hold braces of both kinds and an equals sign, which would end the rule
        // early or confuse its parts if they were read as tokens.
        QTest::newRow("comments between the keywords")
            << "rule /* x */ c // }\n{ strings /* { */ : $a /* = */ = \"x\" condition // {\n : $a }" << "c; c; has a; a=78";
        QTest::newRow("\"condition:\" inside a string") << rule("$a = \"condition: x\"", "$a")
                                                        << "r; D; has a; a=63 6f 6e 64 69 74 69 6f 6e 3a 20 78";
        // A line break does not end a string definition, so nocase still belongs to $a and the
        // rule goes. The row with private on the next line is kept for the same reason, since that
        // modifier is accepted.
        QTest::newRow("modifier on the next line") << rule("$a = \"abc\"\n        nocase", "$a") << "";
        QTest::newRow("modifier with an argument") << rule("$a = \"abc\" xor(1-3)\n$b = \"x\"", "$b") << "";
        QTest::newRow("private on the next line") << rule("$a = \"abc\"\n   private", "$a") << "r; D; has a; a=61 62 63";
        QTest::newRow("commented-out rule") << "/*\nrule hidden\n{\n strings:\n  $a = \"x\"\n condition:\n  $a\n}\n*/\n"
                                            << "";
        QTest::newRow("rule in a line comment") << "// rule hidden { strings: $a = \"x\" condition: $a }\n" << "";
        // Escapes in a description are decoded: \t becomes a tab and \x41 an A. In a string to be
        // matched an escape costs the rule. The first description wins over the later one, and
        // numbers and booleans in meta are passed over.
        QTest::newRow("meta of every kind") << "rule m { meta: n = -5 t = true description = \"tab\\there\\x41\" "
                                               "description = \"later\" condition: hash.md5(0, filesize) == \"00\" }"
                                            << "m; tab\there\x41; md5 0+* 00";
        QTest::newRow("global rule") << "global rule g { strings: $a = \"x\" condition: $a }" << "";
        QTest::newRow("no closing brace") << "rule a { strings: $a = \"x\" condition: $a" << "";
        QTest::newRow("text string across lines") << "rule a { strings: $a = \"x\ny\" condition: $a }" << "";
    }

    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        // The whole list is compared, so a second, unexpected rule fails the row too.
        const QList<Rule> list = parse(text);
        QStringList got;
        for (const Rule &r : list)
            got << describe(r);
        QCOMPARE(got, parsed.isEmpty() ? QStringList() : QStringList{parsed});
    }

    // Several blocks: file order, the unusable ones left out, each block ends at the
    // first line that begins with "}".
    void fileOrder()
    {
        // Four rules, of which the "or" and the private one are dropped. The last must still be
        // found after them, and the import line must not disturb the first.
        const QString text = "import \"hash\"\n" + rule(ab, "all of them", "rule first") + rule(ab, "$a or $b", "rule skipped")
                           + rule(ab, "all of them", "private rule helper") + rule(ab, "any of them", "rule last");
        const QList<Rule> list = parse(text);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, "first");
        QCOMPARE(list[1].name, "last");
        QVERIFY(parse("").isEmpty());
        QVERIFY(parse("rule x { condition: true }").isEmpty());
    }

    // Where rules begin and end, whatever the layout: names in file order.
    void ruleBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // The regular expression holds a brace pair, escaped braces, an escaped slash and trailing
        // flags, and $t is a lone brace in quotes. Only if all of these are passed over as units
        // does the private rule end at the right place and the rule named second begin.
        QTest::newRow("several on a line, a private one with a regular expression")
            << "import \"hash\" rule first { strings: $a = \"x\" condition: $a }private rule p { strings: "
               "$r = /a{2,3}\\}\\/b\\{/is $t = \"}\" condition: $r or $t } rule second{condition:hash.md5(0,filesize)==\"00\"}"
            << QStringList{"first", "second"};
        // Rule a is dropped because of the regular expression, but the braces and slashes in it
        // must still be passed over correctly, or rule b would be lost as well.
        QTest::newRow("a regular expression in a condition")
            << "rule a { strings: $a = \"x\" condition: $a and \"y\" matches /}{\\/\\// }\nrule b { strings: $b = \"z\" condition: $b }"
            << QStringList{"b"};
        // A rule with tags is not kept, yet its end has to be found so that the next one is read.
        QTest::newRow("tags, then the next rule")
            << "rule t : one two { strings: $a = \"x\" condition: $a } rule u { strings: $a = \"x\" condition: $a }"
            << QStringList{"u"};
        // The comment opened after rule a has no end, so rule b lies inside it and is not read.
        QTest::newRow("an unclosed comment ends the text")
            << "rule a { strings: $a = \"x\" condition: $a } /* rule b { strings: $a = \"x\" condition: $a }"
            << QStringList{"a"};
    }
    void ruleBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QStringList got;
        for (const Rule &r : parse(text))
            got << r.name;
        QCOMPARE(got, names);
    }

    // A damaged rule between two good ones: the reader skips it alone and keeps the
    // rule after it, counting it as damaged.
    void damagedRuleKeepsTheNext_data()
    {
        QTest::addColumn<QString>("damaged");
        // Counts only rules that are broken in form. A rule that is well formed but not supported
        // is dropped without being counted.
        QTest::addColumn<qint64>("damagedRules");
        QTest::newRow("unclosed hex string")
            << "rule Bad\n{\n    strings:\n        $a = { 41 42 43\n    condition:\n        $a\n}\n" << qint64(1);
        // There is a single closing brace for both the hex string and the rule, so one of them
        // stays open.
        QTest::newRow("unclosed hex string, one line") << "rule Bad { strings: $a = { 41 42 condition: $a }\n" << qint64(1);
        // The garbage begins no rule, so nothing is counted as damaged.
        QTest::newRow("a line of binary garbage")
            << QString::fromLatin1("\x01\x02\xff\xfe\x89PNG\r\n\x1a\x00\x00\x00\rIHDR\x8f}{\"\n") << qint64(0);
        QTest::newRow("binary garbage inside a rule")
            << QString::fromLatin1("rule Bad\n{\n    strings:\n\x01\x02\xff\xfe\x89PNG\r\n        $a = \"x\"\n"
                                   "    condition:\n        $a\n}\n")
            << qint64(1);
        QTest::newRow("unclosed brace")
            << "rule Bad\n{\n    strings:\n        $a = \"x\"\n    condition:\n        $a\n\n" << qint64(1);
        // The start of the private rule ends the broken one before it. Helper itself is dropped
        // for being private, which is not damage, so the count stays at 1.
        QTest::newRow("unclosed brace before a private rule")
            << "rule Bad { strings: $a = \"x\" condition: $a\nprivate rule Helper { strings: $h = \"h\" condition: $h }\n"
            << qint64(1);
        QTest::newRow("unclosed text string") << "rule Bad { strings: $a = \"x condition: $a }\n" << qint64(1);
        // The word rule after a dollar or number sign is part of a string's name and must not be
        // taken for the start of a new rule. The rule is well formed but its count comparison is
        // not supported, so it is dropped with a count of 0.
        QTest::newRow("a string named $rule is no rule")
            << "rule Fine { strings: $rule = \"r\" condition: $rule and #rule > 0 }\n" << qint64(0);
        // An import can stand only between rules, so it also shows that the rule before it was
        // left open.
        QTest::newRow("unclosed brace before an import")
            << "rule Bad { strings: $a = \"x\" condition: $a\nimport \"math\"\n" << qint64(1);
    }
    void damagedRuleKeepsTheNext()
    {
        QFETCH(QString, damaged);
        QFETCH(qint64, damagedRules);
        const QString good1 = rule(ab, "all of them", "rule Good1");
        const QString good2 = rule(ab, "any of them", "rule Good2");
        // The damaged text stands between two good rules, so reading has to recover from it and
        // must neither lose Good2 nor keep anything from the middle.
        const ParseResult read = parseCounted(good1 + damaged + good2);
        QStringList names;
        for (const Rule &r : read.rules)
            names << r.name;
        QCOMPARE(names, (QStringList{"Good1", "Good2"}));
        QCOMPARE(read.damagedRules, damagedRules);
        QCOMPARE(read.damaged, damagedRules > 0);
        // The same at the end of a text, and at its start.
        QCOMPARE(parse(good1 + damaged).first().name, "Good1");
        QCOMPARE(parse(damaged + good2).last().name, "Good2");
    }

    void hexPatterns_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("tokens"); // empty: unusable
        QTest::addColumn<qint64>("minimumLength");
        QTest::addColumn<QString>("literal");

        // The minimum length adds one for each byte or wildcard and the lower end of each jump: 2
        // + 1 + 2 + 2 = 7. The literal is empty because a pattern with a wildcard or jump has no
        // single fixed byte sequence.
        QTest::newRow("wildcard and jump") << " 4D 5A ?? [2-4] 50 45 " << "4d 5a ?? [2-4] 50 45" << qint64(7) << "";
        QTest::newRow("literal") << "4D 5A 90 00" << "4d 5a 90 00" << qint64(4) << "4d5a9000";
        QTest::newRow("no blanks, lower case") << "4d5a\t0a" << "4d 5a 0a" << qint64(3) << "4d5a0a";
        // A single number is a jump with equal ends, so [4] reads as [4-4] and the minimum length
        // is 1 + 4 + 1 = 6.
        QTest::newRow("fixed jump") << "41 [4] 42" << "41 [4-4] 42" << qint64(6) << "";
        QTest::newRow("blanks in a jump") << "41 [ 1 - 3 ] 42" << "41 [1-3] 42" << qint64(3) << "";
        QTest::newRow("jump of zero") << "41 [0-2] 42" << "41 [0-2] 42" << qint64(2) << "";
        // Two jumps of the largest qint64 and one byte would overflow when added. The sum stays at
        // the largest value instead, so the pattern is merely too long for any file; a wrapped sum
        // could turn negative.
        QTest::newRow("lengths saturate") << "[9223372036854775807] [9223372036854775807] 41"
                                          << "[9223372036854775807-9223372036854775807] [9223372036854775807-9223372036854775807] 41"
                                          << qint64(9223372036854775807LL) << "";
        // Jumps without an upper or lower number have no fixed range to store, so this pattern and
        // the next two are refused.
        QTest::newRow("open jump") << "41 [4-] 42" << "" << qint64(0) << "";
        QTest::newRow("unbounded jump") << "41 [-] 42" << "" << qint64(0) << "";
        QTest::newRow("jump without low") << "41 [-4] 42" << "" << qint64(0) << "";
        QTest::newRow("jump not a number") << "41 [a-4] 42" << "" << qint64(0) << "";
        QTest::newRow("jump too large") << "41 [2-99999999999999999999] 42" << "" << qint64(0) << "";
        QTest::newRow("jump not closed") << "41 [2-4 42" << "" << qint64(0) << "";
        QTest::newRow("alternatives") << "4D (5A | 5B)" << "" << qint64(0) << "";
        QTest::newRow("nibble, high") << "4? 5A" << "" << qint64(0) << "";
        QTest::newRow("nibble, low") << "?4 5A" << "" << qint64(0) << "";
        QTest::newRow("lone ?") << "41 ? 5A" << "" << qint64(0) << "";
        QTest::newRow("odd digit") << "4D 5" << "" << qint64(0) << "";
        // The two digits of a byte must stand together. Blanks may separate bytes, as in the first
        // rows, but not halves of one.
        QTest::newRow("split pair") << "4 D" << "" << qint64(0) << "";
        QTest::newRow("negation") << "~4D 5A" << "" << qint64(0) << "";
        QTest::newRow("not hexadecimal") << "GG" << "" << qint64(0) << "";
        QTest::newRow("empty") << "  " << "" << qint64(0) << "";
    }

    void hexPatterns()
    {
        QFETCH(QString, body);
        QFETCH(QString, tokens);
        QFETCH(qint64, minimumLength);
        QFETCH(QString, literal);
        const auto pattern = parseHexPattern(body);
        QCOMPARE(pattern.has_value(), !tokens.isEmpty());
        if (!pattern)
            return;
        QCOMPARE(describe(*pattern), tokens);
        QCOMPARE(pattern->minimumLength, minimumLength);
        // A literal exists only for a pattern made of fixed bytes alone; an empty column means
        // that there must be none.
        QCOMPARE(pattern->literal.has_value(), !literal.isEmpty());
        if (pattern->literal)
            QCOMPARE(QString::fromLatin1(pattern->literal->toHex()), literal);
    }

    void sizes_data()
    {
        QTest::addColumn<QString>("text");
        // Because -1 stands for "unreadable" in this table, a size that is really negative cannot
        // be a row and is checked at the end of sizes().
        QTest::addColumn<qint64>("value"); // -1: unreadable
        QTest::newRow("KB") << "100KB" << qint64(102400);
        QTest::newRow("mb lower case") << "2mb" << qint64(2097152);
        QTest::newRow("plain") << "100" << qint64(100);
        QTest::newRow("plus sign") << "+5" << qint64(5);
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
        // 8796093022207 times 1048576 is the largest whole number of MB that fits a qint64; one
        // more, in the next row, reaches 2 to the 63rd.
        QTest::newRow("just fits in MB") << "8796093022207MB" << qint64(8796093022207LL * 1048576);
        QTest::newRow("MB overflow") << "8796093022208MB" << qint64(-1);
        QTest::newRow("too large") << "9223372036854775808" << qint64(-1);
        QTest::newRow("hexadecimal") << "0x10" << qint64(-1);
        QTest::newRow("suffix alone") << "KB" << qint64(-1);
        QTest::newRow("fraction") << "1.5MB" << qint64(-1);
        QTest::newRow("GB is not read") << "1GB" << qint64(-1);
    }

    void sizes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const auto size = parseSize(text);
        QCOMPARE(size.has_value(), value != -1);
        if (size)
            QCOMPARE(*size, value);
        // A minus sign is read like the plus sign above; parseSize itself sets no lower limit of
        // zero.
        QCOMPARE(parseSize("-5"), std::optional<qint64>(-5));
    }

    // The hash comparisons leave the rest of the condition as it was, connectors included.
    void hashExtraction()
    {
        QList<HashCheck> checks;
        // Returns the condition without its hash comparisons and adds what it found to checks. The
        // second comparison has odd spacing, which must make no difference.
        const QString rest = extractHashChecks(
            "Macho and hash.md5(0, filesize) == \"aa\" and hash.sha256( 4 , 8 )==\"BB\" and $a", checks);
        // Each comparison is cut out with nothing put in its place, which leaves the doubled
        // blanks and a bare "and". The clauses are read from this text afterwards, so they have to
        // cope with such leftovers.
        QCOMPARE(rest, "Macho and  and  and $a");
        QCOMPARE(checks.size(), 2);
        // Taken from the last to the first.
        QCOMPARE(checks[0].algorithm, HashCheck::Algorithm::sha256);
        QCOMPARE(checks[0].offset, 4);
        QCOMPARE(checks[0].length, std::optional<qint64>(8));
        QCOMPARE(checks[0].digest, "BB");
        QCOMPARE(checks[1].algorithm, HashCheck::Algorithm::md5);
        // A length written as filesize is stored as no length, which means up to the end of the
        // file.
        QCOMPARE(checks[1].length, std::nullopt);
    }

    void loading()
    {
        FixtureTree tree;
        const QString one = rule(ab, "all of them", "rule fromFirst");
        const QString two = rule(ab, "all of them", "rule fromSecond");
        auto names = [](const QList<Rule> &list) {
            QStringList n;
            for (const Rule &r : list)
                n << r.name;
            return n;
        };
        // The first path is only a name so far, with no file behind it, while the second file is
        // written at once.
        const QString first = tree.path("first.yara"), second = tree.file("second.yara", two.toUtf8());
        QCOMPARE(names(loadRules({first, second})), QStringList{"fromSecond"}); // first missing
        tree.file("first.yara", one.toUtf8());
        // The first usable file wins and the lists are not merged, so fromSecond is absent.
        QCOMPARE(names(loadRules({first, second})), QStringList{"fromFirst"});
        // This file can be read but holds no rule that is kept, so the loader moves on to the
        // second just as it does for a missing file.
        tree.file("first.yara", rule(ab, "all of them", "private rule only").toUtf8());
        QCOMPARE(names(loadRules({first, second})), QStringList{"fromSecond"});
        // The two added bytes are not valid UTF-8. They spoil the whole file, even though the rule
        // in front of them is complete.
        tree.file("first.yara", one.toUtf8() + "\xff\xfe");
        QCOMPARE(names(loadRules({first, second})), QStringList{"fromSecond"}); // not UTF-8
        QCOMPARE(names(loadRules({tree.symlink("link.yara", first), second})), QStringList{"fromSecond"});
        // An ordinary open of a pipe for reading would wait for a writer, and there is none here.
        // The call has to come back with no rules instead of hanging.
        QCOMPARE(names(loadRules({tree.fifo("pipe.yara")})), QStringList());
        QVERIFY(loadRules({}).isEmpty());
    }

    // The process reads its rules once, from the paths in place at the first use.
    void processRulesReadOnce()
    {
        FixtureTree tree;
        const QString path = tree.file("rules.yara", rule(ab, "all of them", "rule once").toUtf8());
        // Must come before setRulePaths(), which replaces the default paths.
        QCOMPARE(rulePaths().size(), 2); // the system's two locations by default
        setRulePaths({tree.path("missing.yara"), path});
        // This first use reads the rules, from the second path because the first does not exist.
        // The name is qualified because the test class has a member called rules() that hides the
        // function.
        QCOMPARE(XProtect::rules().size(), 1);
        // The file now holds two usable rules, so a second read would give 2. The count of 1 that
        // follows shows that the list from the first use is kept.
        tree.file("rules.yara", (rule(ab, "all of them", "rule once") + rule(ab, "$a and $b", "rule twice")).toUtf8());
        QCOMPARE(XProtect::rules().size(), 1);
        QCOMPARE(XProtect::rules().first().name, "once");
    }
};

BRINMOOR_TEST_MAIN(TestXProtectReader)
#include "tst_xprotect_reader.moc"
