/*
 * Checks how markdown becomes styled runs, how these are coloured and written as rich text, which
 * links may be opened, and how byte rates are worded. The text tests follow the layers: flattening
 * one line, parsing a whole text into runs, then the styled form that also removes fences and adds
 * colours. Most are tables whose expected runs are written as one marked-up string, which describe
 * builds from the actual runs. Links are opened through fake desktop services, installed once
 * before the first test, so a test can count what reached them.
 */
#include "FakeServices.h"
#include "TestMain.h"
#include "TestTime.h"

#include "ui/ByteRate.h"
#include "ui/MarkdownStyler.h"
#include "ui/MarkdownText.h"

#include <QElapsedTimer>
#include <QTextDocument>

namespace {

// A compact picture of styled text: each run as its text, with marks for its intent:
// "*x*" emphasis, "**x**" strong, "`x`" code, "~~x~~" strikethrough, "[x](url)" link.
QString describe(const StyledText &t)
{
    // The marks go on from the inside out: code first, then strikethrough, emphasis, strong and
    // the link. A run that is both emphasised and strong therefore reads "***x***". Neighbouring
    // runs are not joined, so a text split into more runs than expected shows extra marks.
    QString out;
    for (const StyledRun &r : t.runs) {
        QString s = r.text;
        if (r.has(StyledRun::Code))
            s = '`' + s + '`';
        if (r.has(StyledRun::Strikethrough))
            s = "~~" + s + "~~";
        if (r.has(StyledRun::Emphasized))
            s = '*' + s + '*';
        if (r.has(StyledRun::StronglyEmphasized))
            s = "**" + s + "**";
        if (!r.link.isEmpty())
            s = '[' + s + "](" + r.link + ')';
        out += s;
    }
    return out;
}

// Qt's own rich text parser reads the HTML back, which turns entities into characters and drops
// real tags. What is left is the text a reader would see.
QString plainOfHtml(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

class TestMarkdownText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void lineFlattening_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("flat");
        QTest::newRow("level-2 heading") << "## Summary" << "Summary";
        QTest::newRow("heading without space") << "#Title" << "Title";
        QTest::newRow("heading with many spaces") << "###   Deep" << "Deep";
        // At most six signs are taken off, and what remains is not treated as a heading again.
        QTest::newRow("seven signs keep one") << "####### Seven" << "# Seven";
        QTest::newRow("sign inside the line") << "Use C# here" << "Use C# here";
        QTest::newRow("dash bullet") << "- caches" << "\u2022 caches";
        QTest::newRow("star bullet") << "* logs" << "\u2022 logs";
        // Only a mark in the very first column counts as a bullet.
        QTest::newRow("indented bullet stays") << "  - nested" << "  - nested";
        QTest::newRow("dash without space stays") << "-flag" << "-flag";
        QTest::newRow("numbered item stays") << "1. First" << "1. First";
        QTest::newRow("numbered with paren stays") << "2) Second" << "2) Second";
        // The heading mark goes first and the bullet is looked for in what remains; in the other
        // order the dash would stay.
        QTest::newRow("heading then bullet mark") << "# - item" << "\u2022 item";
        QTest::newRow("empty") << "" << "";
    }
    void lineFlattening()
    {
        QFETCH(QString, line);
        QFETCH(QString, flat);
        QCOMPARE(flattenMarkdownLine(line), flat);
    }

    void attributedString_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("runs");
        QTest::newRow("bold") << "Remove **caches** first" << "Remove **caches** first";
        QTest::newRow("bold underscores") << "__big__ files" << "**big** files";
        QTest::newRow("emphasis") << "an *old* log" << "an *old* log";
        // Three runs are expected: "very " emphasised, "safe" emphasised and strong, " item"
        // emphasised. The literals are split where the runs meet, since the stars would otherwise
        // run together.
        QTest::newRow("bold inside emphasis") << "*very **safe** item*" << "*very *" "***safe***" "* item*";
        QTest::newRow("triple stars") << "***both***" << "***both***";
        QTest::newRow("intraword underscore stays") << "snake_case_name" << "snake_case_name";
        QTest::newRow("inline code") << "Run `du -sh ~` now" << "Run `du -sh ~` now";
        QTest::newRow("code keeps stars") << "`a*b*c`" << "`a*b*c`";
        // A pair of backticks lets the code hold a single one, and one space is stripped at each
        // end, so the run's text is "a ` b".
        QTest::newRow("double backtick code") << "`` a ` b ``" << "`a ` b`";
        QTest::newRow("unclosed backtick") << "it`s fine" << "it`s fine";
        QTest::newRow("strikethrough") << "~~gone~~ kept" << "~~gone~~ kept";
        QTest::newRow("link") << "See [docs](https://example.com/a) now" << "See [docs](https://example.com/a) now";
        QTest::newRow("autolink") << "<https://example.com>" << "[https://example.com](https://example.com)";
        QTest::newRow("escaped star") << "\\*not\\* bold" << "*not* bold";
        QTest::newRow("unmatched star") << "5 * 3 = 15" << "5 * 3 = 15";
        QTest::newRow("heading and bullets")
            << "## Plan\n- **Caches**: safe\n* Logs\n1. Step" << "Plan\n\u2022 **Caches**: safe\n\u2022 Logs\n1. Step";
        QTest::newRow("line breaks and double spaces kept") << "one  two\n\nthree" << "one  two\n\nthree";
        // The fence is read as an inline code span opened and closed by three backticks, and its
        // line breaks stay as they are.
        QTest::newRow("fence kept as code span") << "```\nls\n```" << "`\nls\n`";
        QTest::newRow("html is text") << "<img src=x onerror=alert(1)>" << "<img src=x onerror=alert(1)>";
        QTest::newRow("image is its description") << "![logo](https://e.com/l.png)" << "logo";
        QTest::newRow("empty") << "" << "";
    }
    void attributedString()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, runs);
        QCOMPARE(describe(markdownAttributedString(markdown)), runs);
    }

    void rejectedTextStaysUnchanged()
    {
        // A lone surrogate is no Unicode text: the parser rejects it and the answer is
        // shown exactly as it came, block marks included.
        const QString broken = QStringLiteral("## Title\n- **item** ") + QChar(0xD800);
        // One run without intent means that no part was parsed, not even the heading and bullet
        // marks that flattening would have changed.
        const StyledText a = markdownAttributedString(broken);
        QCOMPARE(a.runs.size(), 1);
        QCOMPARE(a.runs.first().text, broken);
        QCOMPARE(a.runs.first().intent, 0u);
        // Here the stray surrogate is a low one after a fence, and the text goes through the
        // styled layer, which must leave the backticks in place and add no colour.
        const QString fenced = QStringLiteral("```\n# x\n```") + QChar(0xDC00);
        const StyledText s = MarkdownText::styled(fenced);
        QCOMPARE(s.plainText(), fenced);
        QVERIFY(!s.runs.first().foreground);
    }

    void styledFlattening_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("runs");
        // Only the backticks of a fence are removed. The language word stays as a line of its own,
        // and the closing fence leaves an empty line before "Done".
        QTest::newRow("fence with language")
            << "Try:\n```bash\nrm -rf `~/Library/Caches/x`\n```\nDone" << "Try:\nbash\nrm -rf `~/Library/Caches/x`\n\nDone";
        QTest::newRow("fence markup inside") << "```\n**bold** line\n```" << "\n**bold** line\n";
        QTest::newRow("heading, bullet, number") << "# Result\n- one\n2. two" << "Result\n\u2022 one\n2. two";
        QTest::newRow("mid-line fence removed") << "a ```b``` c" << "a b c";
    }
    void styledFlattening()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, runs);
        QCOMPARE(describe(MarkdownText::styled(markdown)), runs);
    }

    void styledColoursCodeAndBold()
    {
        const StyledText t = MarkdownText::styled(QStringLiteral("Run `purge` for **more** *space*"));
        QCOMPARE(t.plainText(), QStringLiteral("Run purge for more space"));
        // QColor stores alpha as a rounded integer, so the expected background is made with the
        // same call to compare equal.
        QColor faint = MarkdownText::accentColor();
        faint.setAlphaF(0.12f);
        bool sawCode = false, sawBold = false, sawEmphasis = false;
        for (const StyledRun &r : t.runs) {
            if (r.has(StyledRun::Code)) {
                sawCode = true;
                QCOMPARE(r.text, QStringLiteral("purge"));
                QVERIFY(r.monospaced);
                QCOMPARE(r.pointSize, 11.5);
                QCOMPARE(r.foreground, std::optional<QColor>(MarkdownText::accentColor()));
                QCOMPARE(r.background, std::optional<QColor>(faint));
            } else if (r.has(StyledRun::StronglyEmphasized)) {
                sawBold = true;
                QCOMPARE(r.foreground, std::optional<QColor>(MarkdownText::accentColor()));
                QVERIFY(!r.background);
            } else if (r.has(StyledRun::Emphasized)) {
                sawEmphasis = true;
                QVERIFY(!r.foreground); // emphasis keeps the default look
            } else {
                QVERIFY(!r.foreground && !r.background && !r.monospaced);
            }
        }
        // The checks in the loop run only for the runs that exist; without these flags a text that
        // lost its styling would pass.
        QVERIFY(sawCode && sawBold && sawEmphasis);
        QCOMPARE(MarkdownText::accentColor(), QColor::fromRgbF(0.0f, 0.7f, 1.0f));
    }

    // The rich text handed to the view never carries markup from the answer, keeps
    // spacing, and links only http and https.
    void htmlIsEscapedAndLinksFiltered()
    {
        // The four links differ in scheme: https, file, javascript and ftp. Only the first may
        // become an anchor; the others keep their label, or for the autolink its address, as plain
        // text.
        const QString answer = QStringLiteral("<img src=\"https://e.com/x.png\"> & <b>bold</b>\n"
                                              "a  b [ok](https://e.com/p?q=1&r=2) [no](file:///etc/passwd) "
                                              "[js](javascript:alert(1)) <ftp://e.com/f>");
        const QString html = MarkdownText::styled(answer).toHtml(3);
        QVERIFY(!html.contains(QLatin1String("<img")));
        QVERIFY(!html.contains(QLatin1String("<b>")));
        QCOMPARE(html.count(QLatin1String("<a ")), 1);
        // Inside the attribute the ampersand of the query has to be written as an entity.
        QVERIFY(html.contains(QLatin1String("href=\"https://e.com/p?q=1&amp;r=2\"")));
        // No-break spaces count as ordinary ones here, so that the two spaces in "a  b" can be
        // compared whichever kind holds them.
        QCOMPARE(plainOfHtml(html).replace(QChar(0x00A0), u' '),
                 QStringLiteral("<img src=\"https://e.com/x.png\"> & <b>bold</b>\n"
                                "a  b ok no js ftp://e.com/f"));
    }

    void openLinkOnlyForWeb_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/x" << true;
        QTest::newRow("http upper case") << "HTTP://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The scheme alone is not enough: this address has the right one but an empty host.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "docs/page" << false;
    }
    void openLinkOnlyForWeb()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        // The fake keeps its list between rows, so it is emptied for the count below to belong to
        // this row. That count shows that a refused link never reached the desktop, whatever
        // openLink returned.
        fake<FakeDesktopServices>().opened.clear();
        QCOMPARE(MarkdownStyler::shared()->openLink(link), opened);
        QCOMPARE(fake<FakeDesktopServices>().opened.size(), opened ? 1 : 0);
    }

    // Pathological delimiter runs must not take quadratic time or blow the stack.
    void longDelimiterRunsStayFast()
    {
        // The first text holds 10000 of each piece: stars that can only open, underscores that can
        // only close and brackets that never match, so a parser that searches back from each one
        // does quadratic work. The second nests 20000 emphasis pairs, which would exhaust the
        // stack of a parser that recurses once per level.
        QString mixed, nested;
        for (int i = 0; i < 20000; ++i)
            mixed += (i % 2) ? QStringLiteral("**a ") : QStringLiteral("*b_ [");
        for (int i = 0; i < 20000; ++i)
            nested.prepend(QStringLiteral("*a ")).append(QStringLiteral(" a*"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!markdownAttributedString(mixed).plainText().isEmpty());
        const StyledText t = markdownAttributedString(nested);
        QVERIFY2(timer.elapsed() < timeLimit(2000), qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(t.runs.size(), 1); // every piece inside the outermost pair: one emphasised run
        QVERIFY(t.runs.first().has(StyledRun::Emphasized));
    }

    void byteRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0 B/s";
        QTest::newRow("999.4") << 999.4 << "999 B/s";
        // The unit is chosen from the rate before rounding: 999.6 is below 1000 and stays in
        // bytes, though it prints as 1000. The same happens at 999,999, just below the step to MB.
        QTest::newRow("999.6") << 999.6 << "1000 B/s";
        QTest::newRow("1000") << 1000.0 << "1 KB/s";
        QTest::newRow("52,300") << 52300.0 << "52 KB/s";
        QTest::newRow("999,999") << 999999.0 << "1000 KB/s";
        QTest::newRow("1,000,000") << 1000000.0 << "1.0 MB/s";
        // Only megabytes carry a decimal: 12345678 / 1000000 is 12.345678, shown as 12.3, while
        // 52300 above shows as 52 KB/s.
        QTest::newRow("12,345,678") << 12345678.0 << "12.3 MB/s";
        QTest::newRow("negative small") << -5.0 << "-5 B/s";
        // A negative rate is below every threshold, so it never reaches a larger unit.
        QTest::newRow("negative large stays in bytes") << -2500000.0 << "-2500000 B/s";
        QTest::newRow("not a number") << qQNaN() << "0 B/s";
    }
    void byteRate()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(formatByteRate(rate), text);
    }

    void byteRateIgnoresLanguage()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German));
        const QString text = formatByteRate(12345678);
        // The default locale is put back before the comparison, because a failed QCOMPARE returns
        // at once and would leave later tests running in German, which writes the decimal point as
        // a comma.
        QLocale::setDefault(before);
        QCOMPARE(text, QStringLiteral("12.3 MB/s"));
    }
};

BRINMOOR_TEST_MAIN(TestMarkdownText)
#include "tst_markdown_text.moc"
