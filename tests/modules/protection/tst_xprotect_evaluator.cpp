/*
 * Checks how XProtect matches bytes held in memory: file types, byte patterns, hash checks and
 * whole rule sets. Patterns are judged by two slow recursive functions that serve as the
 * definition of a match, and both the direct search and a one-rule RuleSet must agree with them.
 * The later rule tests write rule text, parse it and evaluate it, so there the reader and the
 * evaluator are tested as one path. The last test alone uses the process-wide rules, and it has to
 * set their paths before the first evaluation.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/FileDigest.h"
#include "modules/protection/XProtect.h"

#include <QRandomGenerator>

using namespace XProtect;
using Token = BytePattern::Token;

namespace {

// fromHex skips characters that are not hexadecimal digits, so the blanks in the test data only
// group the bytes and add none.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Stops the whole program when the test's own pattern cannot be read. Returning an empty pattern
// instead could let a row that expects no match pass for the wrong reason.
BytePattern pattern(const QString &body)
{
    const auto p = parseHexPattern(body);
    if (!p)
        qFatal("bad pattern in test: %s", qPrintable(body));
    return *p;
}

// The plain definition of a match, trying every skip of every jump: exponential, but
// obviously right, and fast enough for the short buffers below.
bool referenceMatch(const QList<Token> &tokens, qsizetype i, qint64 p, QByteArrayView bytes)
{
    const qint64 n = bytes.size();
    // Walks the tokens up to the next gap. A wildcard takes any value but still needs a byte to
    // stand on, so running past the end fails for it as well.
    for (; i < tokens.size() && tokens[i].kind != Token::Kind::gap; ++i, ++p) {
        if (p >= n || (tokens[i].kind == Token::Kind::byte && quint8(bytes[p]) != tokens[i].value))
            return false;
    }
    // All tokens are used up, so the pattern matches here, whatever bytes follow.
    if (i == tokens.size())
        return true;
    const Token &gap = tokens[i];
    // A gap needs its minimum even when it is the last token: 41 [2-5] over 41 00 has one byte
    // left after the 41 and fails.
    if (n - p < gap.minimum)
        return false;
    // The upper end is cut to the bytes left, so a huge maximum cannot run past the buffer. With
    // 41 [1-3] 42 over 41 00 42, two bytes are left after the 41, and skipping one of them finds
    // the 42. A backwards gap such as [3-2] gives an empty loop and therefore no match.
    for (qint64 skip = gap.minimum; skip <= std::min(gap.maximum, n - p); ++skip) {
        if (referenceMatch(tokens, i + 1, p + skip, bytes))
            return true;
    }
    return false;
}

bool referenceOccurs(const BytePattern &pattern, QByteArrayView bytes)
{
    if (bytes.size() < pattern.minimumLength)
        return false;
    // A start beyond size minus minimumLength leaves too few bytes for the pattern, so the search
    // stops there. A two-byte pattern in four bytes is tried at 0, 1 and 2.
    for (qint64 p = 0; p <= bytes.size() - pattern.minimumLength; ++p) {
        if (referenceMatch(pattern.tokens, 0, p, bytes))
            return true;
    }
    return false;
}

// Keeps the order and any duplicates of the list, so comparing the result also checks the order in
// which rules are reported.
QStringList names(const QList<Rule> &rules)
{
    QStringList n;
    for (const Rule &r : rules)
        n << r.name;
    return n;
}

} // namespace

class TestXProtectEvaluator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileTypes_data()
    {
        // The expected types must be listed in the order that allFileTypes() yields them, because
        // fileTypes() collects the matches in that order and compares whole lists.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("types");
        // In a Mach-O header the file type is the 32-bit word at offset 12, in the byte order that
        // the magic announces. Here 06 00 00 00 read as little-endian is 6, a dylib; the next row
        // has 2, an executable.
        QTest::newRow("little-endian 64-bit dylib") << hex("cffaedfe 07000001 03000000 06000000") << QStringList{"macho", "dylib"};
        QTest::newRow("little-endian 64-bit executable") << hex("cffaedfe 07000001 03000000 02000000") << QStringList{"macho"};
        QTest::newRow("big-endian 32-bit dylib") << hex("feedface 00000007 00000003 00000006") << QStringList{"macho", "dylib"};
        // Read in the file's own big-endian order the word is 0x06000000, not 6, so the file is no
        // dylib. Reading it in the wrong order would report one.
        QTest::newRow("big-endian type read as big-endian") << hex("feedfacf 00000007 00000003 06000000") << QStringList{"macho"};
        // A universal binary has a table of architectures after its magic and count, so the word
        // at offset 12 is no file type there, and a 6 in it must not count.
        QTest::newRow("universal binary never a dylib") << hex("cafebabe 00000002 00000000 00000006") << QStringList{"macho"};
        QTest::newRow("swapped universal") << hex("bebafeca") << QStringList{"macho"};
        // The file type would need bytes 12 to 15 and the last one is missing. The magic alone
        // still makes the file a Mach-O.
        QTest::newRow("15 bytes with a magic") << hex("cffaedfe 07000001 03000000 060000") << QStringList{"macho"};
        QTest::newRow("3 bytes MZ") << QByteArray("MZx") << QStringList{"pe"};
        QTest::newRow("3 bytes #!") << QByteArray("#!x") << QStringList{"shebang"};
        QTest::newRow("script") << QByteArray("#!/bin/sh\necho\n") << QStringList{"shebang"};
        // The length is given because the data holds a zero byte, at which a plain C string would
        // end.
        QTest::newRow("jxa") << QByteArray("JsOsaDAS\x00\x01", 10) << QStringList{"jxa"};
        QTest::newRow("seven bytes of jxa") << QByteArray("JsOsaDA") << QStringList{};
        QTest::newRow("one byte") << QByteArray("M") << QStringList{};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }

    void fileTypes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, types);
        // Indexed by the numeric value of FileType, so the names must stand in the order of the
        // enumerators, and a new type needs a name here or the lookup reads past the array.
        static const char *typeNames[] = {"macho", "pe", "dylib", "shebang", "jxa"};
        QStringList passed;
        for (FileType t : allFileTypes())
            if (matchesFileType(t, bytes))
                passed << typeNames[int(t)];
        QCOMPARE(passed, types);
    }

    // Four bytes must lie wholly inside the buffer; otherwise the read gives no value instead of a
    // partial one. From offset 2 only three of the five bytes are left, and a negative offset is
    // refused too.
    void integerReads()
    {
        const QByteArray b = hex("0102030405");
        QCOMPARE(readUInt32BigEndian(b, 0), std::optional<quint32>(0x01020304));
        QCOMPARE(readUInt32LittleEndian(b, 1), std::optional<quint32>(0x05040302));
        QCOMPARE(readUInt32BigEndian(b, 2), std::nullopt);
        QCOMPARE(readUInt32BigEndian(b, -1), std::nullopt);
        QCOMPARE(readUInt32LittleEndian(QByteArray(), 0), std::nullopt);
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("occurs");
        QTest::newRow("jump, 1 skipped") << "41 [1-3] 42" << hex("410042") << true;
        QTest::newRow("jump, 3 skipped") << "41 [1-3] 42" << hex("4100000042") << true;
        QTest::newRow("jump, none skipped") << "41 [1-3] 42" << hex("4142") << false;
        QTest::newRow("jump, 4 skipped") << "41 [1-3] 42" << hex("410000000042") << false;
        QTest::newRow("one wildcard, a byte") << "??" << hex("00") << true;
        QTest::newRow("one wildcard, nothing") << "??" << QByteArray() << false;
        QTest::newRow("wildcard inside") << "41 ?? 43" << hex("ff41ff43") << true;
        QTest::newRow("wildcard needs its byte") << "41 ?? 43" << hex("4143") << false;
        QTest::newRow("leading jump") << "[2] 41" << hex("000041") << true;
        QTest::newRow("leading jump, too early") << "[2] 41" << hex("0041") << false;
        QTest::newRow("trailing jump needs its bytes") << "41 [2-5]" << hex("4100") << false;
        QTest::newRow("trailing jump") << "41 [2-5]" << hex("410000") << true;
        // The 42s stand at offsets 1, 2 and 3. Even from the last of them the 43 would have to be
        // at 4 or 5, but it is at 7, so no choice of skips works.
        QTest::newRow("two jumps, the second decides") << "41 [0-3] 42 [0-1] 43" << hex("4142424200000043") << false;
        // The first 42, at offset 1, leads nowhere because neither offset 2 nor 3 holds a 43.
        // Skipping two bytes reaches the 42 at offset 3, with the 43 right after it. A matcher
        // that settles for the first 42 fails this row.
        QTest::newRow("two jumps, a later 42 works") << "41 [0-3] 42 [0-1] 43" << hex("4142004243") << true;
        QTest::newRow("backwards jump admits nothing") << "41 [3-2] 42" << hex("41000000420042") << false;
        QTest::newRow("literal at the end") << "42 43" << hex("41414243") << true;
        QTest::newRow("literal cut at the end") << "42 43" << hex("414142") << false;
        // The longest run of fixed bytes, 42 43 44, stands behind a jump of variable length, so a
        // search that starts from that run has to work back to where the pattern can begin.
        QTest::newRow("anchor late in the pattern") << "?? 41 [1-2] 42 43 44" << hex("0041ff424344") << true;
        // The fixed bytes are found at offset 0, but the wildcard needs a byte in front of them,
        // which would be at offset -1.
        QTest::newRow("anchor at 0, prefix would start before") << "?? 42 43 44" << hex("424344") << false;
    }

    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, occurs);
        // The fetched QString hides the helper of the same name, hence the leading colons.
        const BytePattern p = ::pattern(pattern);
        QCOMPARE(p.occursIn(bytes), occurs);
        QCOMPARE(referenceOccurs(p, bytes), occurs);
        // The indexed search of a rule list gives the same answer.
        Rule rule;
        // The smallest rule that depends on one string: patterns holds it under its name without
        // the dollar sign, and singles requires that name to occur. No size, type or hash
        // condition can influence the answer.
        rule.name = "r";
        rule.patterns.insert("a", p);
        rule.singles = {"a"};
        const RuleSet set({rule});
        QCOMPARE(set.evaluate(bytes).size(), occurs ? 1 : 0);
    }

    // Random patterns over a two-letter alphabet (so that partial matches abound) against
    // the plain definition: anywhere, from a position, and through the index.
    void randomPatternsAgreeWithTheDefinition()
    {
        // The fixed seed makes each run draw the same patterns and buffers, so the round number in
        // a failure message is enough to reproduce it.
        QRandomGenerator rng(2024);
        const char alphabet[] = {'\x41', '\x42'};
        for (int round = 0; round < 1500; ++round) {
            QList<Token> tokens;
            const int count = 1 + rng.bounded(6);
            for (int t = 0; t < count; ++t) {
                const int kind = rng.bounded(6);
                // Of the six kinds, 0 is a wildcard, 1 is a gap and the other four are fixed
                // bytes. A gap drawn for the first token becomes a fixed byte, so these patterns
                // never begin with a gap; the fixed rows above cover that case.
                if (kind == 0)
                    tokens.append(Token::anyByte());
                else if (kind == 1 && t > 0) {
                    // The minimum is 0 to 3 and the maximum at most 3 more, so the widest gap is
                    // [3-6]. Small gaps and at most six tokens keep the exponential reference
                    // fast.
                    const int mn = rng.bounded(4);
                    tokens.append(Token::gap(mn, mn + rng.bounded(4)));
                } else
                    tokens.append(Token::byte(quint8(alphabet[rng.bounded(2)])));
            }
            const BytePattern p(tokens);
            // Lengths run from 0 to 39, so empty buffers occur as well. The bytes start
            // uninitialized and are all set by the loop that follows.
            QByteArray bytes(rng.bounded(40), Qt::Uninitialized);
            // About 85 in 100 bytes are 41, so long runs of it arise and the rarer 42 often
            // decides whether a pattern fits.
            for (char &c : bytes)
                c = alphabet[rng.bounded(100) < 85 ? 0 : 1];
            const bool expected = referenceOccurs(p, bytes);
            QVERIFY2(p.occursIn(bytes) == expected, qPrintable(QString("round %1").arg(round)));
            // The added 1 allows a start at the very end, where no byte is left, and keeps the
            // bound above zero for an empty buffer.
            const qint64 at = rng.bounded(int(bytes.size()) + 1);
            QCOMPARE(p.matches(0, at, bytes), referenceMatch(p.tokens, 0, at, bytes));

            Rule rule;
            rule.name = "r";
            rule.patterns.insert("a", p);
            rule.singles = {"a"};
            QCOMPARE(RuleSet({rule}).evaluate(bytes).size(), expected ? 1 : 0);
        }
    }

    // Many jumps over a long run of one byte: a matcher that backtracks would never end.
    void manyJumpsOverOneRepeatedByte()
    {
        // Each of the five gaps can skip 0 to 200 bytes, which makes 201 to the fifth power, over
        // 300 billion, combinations from a single start.
        const BytePattern p = pattern("41 [0-200] 41 [0-200] 41 [0-200] 41 [0-200] 41 [0-200] 42");
        QByteArray bytes(256 * 1024, '\x41');
        QVERIFY(!p.occursIn(bytes));
        bytes[bytes.size() - 1] = '\x42';
        QVERIFY(p.occursIn(bytes));
        // From offset 0 the 42 can be at most at 1005: five fixed bytes and five gaps of 200 come
        // before it. The only 42 is the last of 262144 bytes, far out of reach.
        QVERIFY(!p.matches(0, 0, bytes));
        // Far inside the dense part, and through the indexed search of a rule list.
        bytes[bytes.size() - 1] = '\x41';
        // The last byte is 41 again, so this is now the only 42 in the buffer.
        bytes[150000] = '\x42';
        QVERIFY(p.occursIn(bytes));
        // With all gaps at zero the 42 comes five bytes after the start, so 149995 is the last
        // start that can reach offset 150000. One byte later the earliest possible 42 would be at
        // 150001.
        QVERIFY(p.matches(0, 150000 - 5, bytes));
        QVERIFY(!p.matches(0, 150000 - 4, bytes));
        Rule rule;
        rule.name = "r";
        rule.patterns.insert("a", pattern("41 41 [0-200] 41 [0-300] 42"));
        rule.singles = {"a"};
        QCOMPARE(RuleSet({rule}).evaluate(bytes).size(), 1);
        // Without any 42 the same rule must fail, and again without trying every combination of
        // gaps.
        bytes[150000] = '\x43';
        QCOMPARE(RuleSet({rule}).evaluate(bytes).size(), 0);
    }

    void rules_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("matches");
        QTest::newRow("at 0 where it is") << "$a at 0 and any of them" << QByteArray("MZ..") << true;
        // MZ is found at offset 1, so "any of them" holds and the "at 0" clause alone makes the
        // rule fail.
        QTest::newRow("at 0 only at offset 1") << "$a at 0 and any of them" << QByteArray(".MZ.") << false;
        QTest::newRow("the same string anywhere") << "$a and any of them" << QByteArray(".MZ.") << true;
        QTest::newRow("all, one of three") << "all of them" << QByteArray("MZ") << false;
        QTest::newRow("any, one of three") << "any of them" << QByteArray("MZ") << true;
        QTest::newRow("all of three") << "all of them" << QByteArray("zzMZAxC") << true;
        QTest::newRow("2 of, two found") << "2 of ($a, $b, $c)" << QByteArray("AxCzz") << true;
        QTest::newRow("2 of, one found") << "2 of ($a, $b, $c)" << QByteArray("AxC") << false;
        QTest::newRow("size upper bound") << "filesize < 4 and any of them" << QByteArray("MZ..") << false;
        QTest::newRow("size lower bound") << "filesize >= 4 and any of them" << QByteArray("MZ..") << true;
        QTest::newRow("file type") << "PE and any of them" << QByteArray("MZ") << true;
        QTest::newRow("file type fails") << "Shebang and any of them" << QByteArray("MZ") << false;
        // Rules may write digests in either letter case, so the computed one is turned to upper
        // case to show that the comparison ignores it.
        const QString md5 = FileDigest::hexOfBytes(FileDigest::Algorithm::md5, "MZ").toUpper();
        QTest::newRow("md5 of the file, upper-case digest")
            << "hash.md5(0, filesize) == \"" + md5 + "\" and any of them" << QByteArray("MZ") << true;
        // The string is still found in these three bytes, so only the digest can make the rule
        // fail.
        QTest::newRow("md5 of other bytes")
            << "hash.md5(0, filesize) == \"" + md5 + "\" and any of them" << QByteArray("MZ.") << false;
        QTest::newRow("$x* lists") << "all of ($a*, $c*) and $b" << QByteArray("zzMZAxC") << true;
    }

    void rules()
    {
        QFETCH(QString, condition);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, matches);
        const QString text = "rule r\n{\n strings:\n  $a = \"MZ\"\n  $b = { 41 ?? 43 }\n  $c = \"zz\"\n condition:\n  "
                           + condition + "\n}\n";
        const QList<Rule> parsed = parse(text);
        // Checked before evaluating: a condition the reader refuses would give no rule, and the
        // rows that expect no match would then pass without testing anything.
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(RuleSet(parsed).evaluate(bytes).size(), matches ? 1 : 0);
    }

    void hashChecks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length"); // -1: to the end
        QTest::addColumn<QByteArray>("digested"); // empty: the check fails
        // The digested column holds the exact bytes that the range must cover after it is cut to
        // the file. The algorithm is a plain number that hashChecks() casts to two different
        // enums.
        const QByteArray twelve = "0123456789AB";
        QTest::newRow("whole empty file") << QByteArray() << 0 << qint64(0) << qint64(-1) << QByteArray();
        // The range asks for bytes 10 to 13 of a 12-byte file and is cut to the two that exist.
        QTest::newRow("bytes 10 and 11 only") << twelve << 2 << qint64(10) << qint64(4) << QByteArray("AB");
        QTest::newRow("whole file") << twelve << 1 << qint64(0) << qint64(-1) << twelve;
        QTest::newRow("from 5 to the end") << twelve << 0 << qint64(5) << qint64(-1) << QByteArray("56789AB");
        QTest::newRow("offset at the end") << twelve << 0 << qint64(12) << qint64(-1) << QByteArray();
        QTest::newRow("offset beyond the end") << twelve << 0 << qint64(100) << qint64(4) << QByteArray();
        QTest::newRow("empty range") << twelve << 0 << qint64(3) << qint64(0) << QByteArray();
        // Adding offset 2 to this length would overflow a qint64. The length has to be cut to the
        // 10 bytes that remain, not added to the offset first.
        QTest::newRow("length that would overflow") << twelve << 2 << qint64(2) << qint64(9223372036854775807LL)
                                                    << QByteArray("23456789AB");
    }

    void hashChecks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, algorithm);
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(QByteArray, digested);
        HashCheck check;
        // The same number is cast to HashCheck::Algorithm here and to FileDigest::Algorithm below,
        // so both enums must keep their values in step.
        check.algorithm = HashCheck::Algorithm(algorithm);
        check.offset = offset;
        // An unset length means up to the end of the file.
        if (length >= 0)
            check.length = length;
        const auto a = FileDigest::Algorithm(algorithm);
        // When no bytes are covered, the check is given the digest of empty input, the one value
        // that would match if nothing were hashed. It must still fail, even for a whole empty
        // file.
        check.digest = FileDigest::hexOfBytes(a, digested.isEmpty() ? QByteArray() : digested);
        QCOMPARE(hashMatches(check, bytes), !digested.isEmpty());
        if (digested.isEmpty())
            return;
        check.digest = check.digest.toUpper(); // as a rule may write it
        QVERIFY(hashMatches(check, bytes));
        // Changes one digit to a different one whatever it was. The digest is in upper case by
        // now, so comparing with F is enough.
        check.digest[0] = check.digest[0] == 'F' ? '0' : 'F';
        QVERIFY(!hashMatches(check, bytes));

        // The same through a rule, with the digest cache of one evaluation shared by two rules.
        Rule first, second;
        first.name = "first";
        first.hashes = {check};
        // The rule named first already holds its copy with the spoiled digit. The check now gets
        // the right digest again, and second requires it twice. Both rules digest the same range,
        // so the failure of the first must not carry over to the second.
        check.digest = FileDigest::hexOfBytes(a, digested);
        second.name = "second";
        second.hashes = {check, check};
        QCOMPARE(names(RuleSet({first, second}).evaluate(bytes)), QStringList{"second"});
    }

    // Digests are taken after the strings, only for rules whose other conditions hold;
    // a rule still matches exactly when all its conditions do, alone or among others
    // that digest the same ranges.
    void digestsWithStrings()
    {
        // MZ is at offset 0 and EVILMARK fills offsets 10 to 17, which is exactly the range that
        // sha1(10, 8) covers in the cases below.
        const QByteArray bytes = "MZ header EVILMARK tail";
        auto digest = [&](FileDigest::Algorithm a, qsizetype from, qsizetype length = -1) {
            return FileDigest::hexOfBytes(a, length < 0 ? bytes.mid(from) : bytes.mid(from, length));
        };
        const QString md5 = digest(FileDigest::Algorithm::md5, 0);
        const QString sha1Tail = digest(FileDigest::Algorithm::sha1, 10, 8);
        // A well-formed digest of other bytes, so the reader accepts the rule and the failure
        // comes from the evaluation.
        const QString wrong = FileDigest::hexOfBytes(FileDigest::Algorithm::md5, "other");
        struct Case
        {
            // Also serves as the name of the generated rule, so it has to be a valid identifier.
            const char *name;
            QString condition;
            bool matches;
        };
        const QList<Case> cases = {
            {"absent_string_right_digest", "hash.md5(0, filesize) == \"" + md5 + "\" and $absent", false},
            {"present_string_wrong_digest", "hash.md5(0, filesize) == \"" + wrong + "\" and $evil", false},
            {"present_string_right_digest", "$evil and hash.md5(0, filesize) == \"" + md5 + "\"", true},
            {"digest_only", "hash.sha1(10, 8) == \"" + sha1Tail + "\"", true},
            {"digest_beyond_the_end", "hash.md5(100, 4) == \"" + md5 + "\" and $evil", false},
            {"two_digests_one_wrong", "hash.md5(0, filesize) == \"" + md5 + "\" and hash.sha1(10, 8) == \"" + wrong
                 + "\" and $evil", false},
            {"at_zero_and_digests", "$mz at 0 and hash.sha1(10, 8) == \"" + sha1Tail.toUpper()
                 + "\" and hash.md5(0, filesize) == \"" + md5 + "\"", true},
            {"group_and_digest", "2 of ($evil, $mz, $absent) and hash.md5(0, filesize) == \"" + md5 + "\"", true},
        };
        QString text;
        QStringList expected;
        for (const Case &c : cases) {
            text += QString("rule %1\n{\n strings:\n  $evil = \"EVILMARK\"\n  $mz = \"MZ\"\n  $absent = \"NOWHERE\"\n"
                            " condition:\n  %2\n}\n").arg(c.name, c.condition);
            if (c.matches)
                expected << c.name;
        }
        const QList<Rule> parsed = parse(text);
        // The last loop pairs parsed[i] with cases[i], which holds only if the reader kept every
        // rule.
        QCOMPARE(parsed.size(), cases.size());
        QCOMPARE(names(RuleSet(parsed).evaluate(bytes)), expected);
        // Each rule is run again by itself, where no other rule can have computed a digest for it.
        for (qsizetype i = 0; i < parsed.size(); ++i)
            QCOMPARE(RuleSet({parsed[i]}).evaluate(bytes).size(), cases[i].matches ? 1 : 0);
    }

    void hexStrings()
    {
        // Two lower-case digits a byte, with leading zeros kept.
        QCOMPARE(hexString(hex("00ff10")), "00ff10");
        QCOMPARE(hexString(QByteArray()), "");
    }

    // Rules come back in list order; an empty list never matches.
    void evaluationOrder()
    {
        // Each of the three rules has its own $a with different content, so strings must be kept
        // apart by rule and not just by name. The order z, a, m is not alphabetical, which would
        // expose sorting.
        const QString text = "rule z\n{\n strings:\n  $a = \"x\"\n condition:\n  $a\n}\n"
                             "rule a\n{\n strings:\n  $a = { 78 }\n condition:\n  $a and filesize < 10\n}\n"
                             "rule m\n{\n strings:\n  $a = \"y\"\n condition:\n  $a\n}\n";
        const RuleSet set(parse(text));
        QCOMPARE(names(set.evaluate("xy")), (QStringList{"z", "a", "m"}));
        // Twenty bytes break the size limit of rule a, and without a y rule m fails, which leaves
        // z.
        QCOMPARE(names(set.evaluate(QByteArray(20, 'x'))), (QStringList{"z"}));
        QVERIFY(RuleSet({}).evaluate("xy").isEmpty());
    }

    // The process-wide rules are those of the first usable rule file.
    void processEvaluation()
    {
        FixtureTree tree;
        // The paths must be set before the first call of evaluate(), because the process reads its
        // rules once, at their first use. A test added earlier that evaluates the process-wide
        // rules would make this one fail.
        setRulePaths({tree.file("rules.yara", "rule p\n{\n strings:\n  $a = \"needle\"\n condition:\n  $a\n}\n")});
        QCOMPARE(names(XProtect::evaluate("hay needle hay")), QStringList{"p"});
        QVERIFY(XProtect::evaluate("hay").isEmpty());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
BRINMOOR_TEST_MAIN(TestXProtectEvaluator)
#include "tst_xprotect_evaluator.moc"
