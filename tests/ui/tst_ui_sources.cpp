/*
 * Reads the program's QML and C++ sources as plain text and fails when a symbol name in them has
 * no glyph or a text element sets no textFormat. The scanners go line by line and track brace
 * depth instead of parsing, and they report what they find with its file and line. allSymbolUses()
 * gathers the names from the whole source tree, and the tests look them up in Symbols. Two tests
 * run the same scanners on small fixtures, because a scanner that finds nothing would let the
 * source checks pass. The remaining tests check the icon font, the symbol table and the digit
 * fonts directly.
 */
#include "TestMain.h"

#include "ui/Symbols.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

// Checks over the program's own sources: every symbol name they use has a glyph, and
// every text element states how its text is read (external text must stay plain).
namespace {

// One symbol name found in a source. `where` is "path:line" with lines counted from 1, ready for a
// failure message.
struct Use {
    QString name;
    QString where;
};

// Accepts lower-case letters and digits in dot-separated parts, so "doc.on.doc" passes while
// "Duplicates", "a..b" and an empty string do not. A plain word such as "hello" passes too, so the
// callers must choose the right places to look.
bool looksLikeSymbol(const QString &s)
{
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return shape.match(s).hasMatch();
}

// A binding's value on its line: up to the first `;` or `}` outside a string.
QString bindingValue(const QString &rest)
{
    // Null outside a string, otherwise the character that opened it, so an apostrophe inside
    // double quotes ends nothing. For `"sidebar.left"; help: Texts.t("sidebar.collapse") }` the
    // scan stops at the first `;`, which keeps out the help key, itself shaped like a symbol.
    QChar quote;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (!quote.isNull()) {
            // Skipping the escaped character keeps `\"` from being taken for the end of the
            // string.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' || c == '}') {
            return rest.left(i);
        }
    }
    // A binding that ends with its line has no terminator, so all of the rest is its value.
    return rest;
}

// Returns the quoted strings in text order, without their quotes. Both branches of a conditional
// come out: `selected ? "checkmark.circle.fill" : 'circle'` gives two names.
QStringList literals(const QString &text)
{
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"\\]*)"|'([^'\\]*)')re"));
    QStringList out;
    auto it = quoted.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // A null first group means that the single-quoted alternative matched.
        out << (m.captured(1).isNull() ? m.captured(2) : m.captured(1));
    }
    return out;
}

// Symbol names in QML: values of the properties `symbol`, `systemImage`, `icon`,
// `iconName`, `symbolName`, and of `name` inside a SymbolIcon; arguments of
// Symbols.glyph()/has().
QList<Use> qmlSymbolUses(const QString &text, const QString &file)
{
    static const QRegularExpression property(
        QStringLiteral(R"re(\b(symbol|systemImage|icon|iconName|symbolName)\s*:\s*([^\n]*))re"));
    static const QRegularExpression nameProperty(QStringLiteral(R"re(\bname\s*:\s*([^\n]*))re"));
    static const QRegularExpression call(QStringLiteral(R"re(Symbols\.(?:glyph|has)\(\s*("[^"]*"|'[^']*'))re"));
    QList<Use> uses;
    const QStringList lines = text.split('\n');
    // Brace depth at the start of the current line. The braces of a line are counted only after
    // its names are matched, so depthAt() has to add those that stand before a position.
    int depth = 0;
    QList<int> symbolIconDepths; // brace depths at which a SymbolIcon block is open
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QString where = file + ':' + QString::number(i + 1);
        auto add = [&](const QString &values) {
            for (const QString &l : literals(values))
                if (looksLikeSymbol(l))
                    uses.append({l, where});
        };
        for (auto it = property.globalMatch(line); it.hasNext();)
            add(bindingValue(it.next().captured(2)));
        if (auto it = call.globalMatch(line); it.hasNext())
            while (it.hasNext())
                add(it.next().captured(1));
        const qsizetype opener = line.indexOf(QLatin1String("SymbolIcon"));
        const qsizetype openerBrace = opener >= 0 ? line.indexOf('{', opener) : -1;
        // `name:` counts only directly inside a SymbolIcon block, not in an item nested in it.
        auto depthAt = [&](qsizetype pos) {
            int d = depth;
            for (qsizetype c = 0; c < pos; ++c)
                d += line[c] == '{' ? 1 : (line[c] == '}' ? -1 : 0);
            return d;
        };
        for (auto it = nameProperty.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            const int d = depthAt(m.capturedStart());
            // The first half covers a block opened on an earlier line, the second a block opened
            // on this line, whose depth is not yet on the stack. In the fixture "sparkles" sits at
            // depth 1, equal to the stored depth, while "not.this" inside the nested Item sits at
            // depth 2 and is passed over.
            const bool inSymbolIcon = (!symbolIconDepths.isEmpty() && symbolIconDepths.last() == d)
                                      || (openerBrace >= 0 && m.capturedStart() > openerBrace && depthAt(openerBrace + 1) == d);
            if (inSymbolIcon)
                add(bindingValue(m.captured(1)));
        }
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (line[c] == '{') {
                ++depth;
                // The depth is stored after the increment, so it is the depth inside the block;
                // the closing brace is therefore compared before the decrement.
                if (c == openerBrace)
                    symbolIconDepths.append(depth);
            } else if (line[c] == '}') {
                if (!symbolIconDepths.isEmpty() && symbolIconDepths.last() == depth)
                    symbolIconDepths.removeLast();
                --depth;
            }
        }
    }
    return uses;
}

// Symbol names in C++: literals returned or listed inside a function or table whose
// name ends in icon or symbol (`icon()`, `symbolFor(...)`, `kindSymbol`, `iconTable[]`, …).
QList<Use> cppSymbolUses(const QString &text, const QString &file)
{
    // The name must be followed by `(`, `=`, `[` or `{`, so `icon(`, `symbolTable[` and
    // `kindSymbol =` open a region and `title()` does not.
    static const QRegularExpression start(
        QStringLiteral(R"re(\b\w*(icon|Icon|symbol|Symbol|systemImage|SystemImage)(s|Name|Names|For|Table|Map)?\s*(\(|=|\[|\{))re"));
    static const QRegularExpression returned(QStringLiteral(R"re(\breturn\b[^;]*)re"));
    static const QRegularExpression listed(QStringLiteral(R"re([{,]\s*(?:QStringLiteral\(|QLatin1String\(|u)?"([^"]*)")re"));
    QList<Use> uses;
    const QStringList lines = text.split('\n');
    // Depth at which the current region began, or -1 while none is open. A further match inside an
    // open region does not restart it, or the region would end too early, at an inner brace.
    int regionDepth = -1;
    int depth = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const bool opens = regionDepth < 0 && start.match(line).hasMatch();
        if (opens)
            regionDepth = depth;
        if (regionDepth >= 0) {
            const QString where = file + ':' + QString::number(i + 1);
            auto add = [&](const QString &part) {
                for (const QString &l : literals(part))
                    if (looksLikeSymbol(l))
                        uses.append({l, where});
            };
            if (auto it = returned.globalMatch(line); it.hasNext())
                while (it.hasNext())
                    add(it.next().captured(0));
            // Takes literals that directly follow `{` or `,`, as in `{"wifi", 1},
            // {"cable.connector", 2}`. The literal in `c == QLatin1String("other")` follows
            // neither and is left out. The quotes are put back because literals() matches only
            // quoted text.
            if (auto it = listed.globalMatch(line); it.hasNext())
                while (it.hasNext())
                    add('"' + it.next().captured(1) + '"');
            // A one-line declaration (`= "name";`).
            if (opens && line.contains('=') && line.trimmed().endsWith(';'))
                add(line.mid(line.indexOf('=')));
        }
        for (QChar c : line) {
            if (c == '{')
                ++depth;
            else if (c == '}')
                --depth;
        }
        // Being back at the starting depth is not enough: the line `QString
        // ScanCategoryInfo::icon(ScanCategory c)` is at that depth, but its body is still to come.
        // A `}` or a final `;` is needed as well, so a prototype closes its region on its own
        // line.
        if (regionDepth >= 0 && depth <= regionDepth && (line.contains('}') || line.trimmed().endsWith(';')))
            regionDepth = -1;
    }
    return uses;
}

QStringList sourceFiles(const QStringList &patterns)
{
    QStringList files;
    QDirIterator it(QStringLiteral(BRINMOOR_SOURCE_DIR), patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting keeps failure messages the same from run to run.
    files.sort();
    return files;
}

QString read(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty text, in which the scanners find nothing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QList<Use> allSymbolUses()
{
    QList<Use> uses;
    for (const QString &file : sourceFiles({QStringLiteral("*.qml")}))
        uses += qmlSymbolUses(read(file), file);
    for (const QString &file : sourceFiles({QStringLiteral("*.cpp"), QStringLiteral("*.h")})) {
        if (file.endsWith(QLatin1String("/ui/Symbols.cpp")))
            continue; // the table itself
        uses += cppSymbolUses(read(file), file);
    }
    return uses;
}

// Text elements (Text, Label, TextEdit, TextArea) whose own block sets no textFormat.
QStringList textsWithoutFormat(const QString &text, const QString &file)
{
    // The type name must start the line or follow whitespace, `:`, `;` or `{`, so a type such as
    // `StyledText` is not taken for Text.
    static const QRegularExpression opener(QStringLiteral(R"re((?:^|[\s:;{])(Text|Label|TextEdit|TextArea)\s*\{)re"));
    QStringList missing;
    struct Open {
        int depth;
        int line;
        bool hasFormat;
    };
    // Text blocks still open, innermost last. A textFormat counts only at the depth of the last
    // one, so neither an enclosing text nor an item nested in the block can supply it.
    QList<Open> open;
    int depth = 0;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Cut before anything is counted, so braces and a textFormat in a line comment have no
        // effect.
        const qsizetype comment = line.indexOf(QLatin1String("//"));
        if (comment >= 0)
            line.truncate(comment);
        QList<qsizetype> starts;
        auto it = opener.globalMatch(line);
        while (it.hasNext())
            starts << it.next().capturedEnd() - 1; // the brace
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (line[c] == '{') {
                ++depth;
                if (starts.contains(c))
                    open.append({depth, i + 1, false});
            } else if (line[c] == '}') {
                // The verdict waits for the closing brace because textFormat may stand anywhere in
                // the block. A nested text is thus listed before the one around it.
                if (!open.isEmpty() && open.last().depth == depth) {
                    if (!open.last().hasFormat)
                        missing << file + ':' + QString::number(open.last().line);
                    open.removeLast();
                }
                --depth;
            } else if (!open.isEmpty() && open.last().depth == depth && line.mid(c).startsWith(QLatin1String("textFormat"))) {
                open.last().hasFormat = true;
            }
        }
    }
    return missing;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in `_data` supplies the rows
// for the test it is named after. The checks over many items collect every miss first, so one run
// shows them all.
class TestUiSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconFontHasEveryGlyph()
    {
        QVERIFY2(QFile::exists(Symbols::fontPath()), "the icon font package is not installed");
        QVERIFY(Symbols::available());
        const QRawFont font(Symbols::fontPath(), 24);
        QVERIFY(font.isValid());
        QStringList missing;
        for (const QString &name : Symbols::names()) {
            // A zero codepoint counts as missing, without asking the font about it.
            const char32_t cp = Symbols::codepoint(name);
            if (!cp || !font.supportsCharacter(uint(cp)))
                missing << name;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        // An unknown name must give an empty string; QString's comparison treats null and empty
        // alike.
        QCOMPARE(Symbols::glyph(QStringLiteral("no.such.symbol")), QString());
        QVERIFY(!Symbols::has(QString()));
    }

    // Symbols that name opposite directions never share a glyph (the sidebar's collapse
    // and expand buttons once looked the same).
    void oppositeSymbolsDiffer_data()
    {
        // The column names must match the variables that QFETCH reads in the test.
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("other");
        QTest::newRow("sidebar") << "sidebar.left" << "sidebar.right";
        QTest::newRow("chevron left/right") << "chevron.left" << "chevron.right";
        QTest::newRow("chevron up/down") << "chevron.up" << "chevron.down";
        QTest::newRow("arrow up/down") << "arrow.up" << "arrow.down";
        QTest::newRow("plus/minus") << "plus" << "minus";
    }
    void oppositeSymbolsDiffer()
    {
        QFETCH(QString, one);
        QFETCH(QString, other);
        // Checked first, so that an unknown name fails as such and not through the comparison of
        // codepoints.
        QVERIFY(Symbols::has(one));
        QVERIFY(Symbols::has(other));
        QVERIFY(Symbols::codepoint(one) != Symbols::codepoint(other));
    }

    void digitFontsAreInstalled()
    {
        // Qt substitutes another family for one that is not installed, so without these checks the
        // widths below could be measured on the wrong font.
        QVERIFY(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
        QVERIFY(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Mono")));
        // Tabular figures: every digit advances by the same width.
        const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("0123456789"));
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        // Ensures that the loop compares all ten digits and does not pass on an empty list.
        QCOMPARE(advances.size(), 10);
        for (const QPointF &a : advances)
            QCOMPARE(a.x(), advances.first().x());
    }

    // The scanners must find what they are meant to find, or the next test proves nothing.
    void scannersFindSymbolNames()
    {
        const QString qml = QStringLiteral(
            "IconTile { systemImage: selected ? \"checkmark.circle.fill\" : 'circle' }\n"
            "ModuleIdleState { icon: \"doc.on.doc\"; title: \"Duplicates\" }\n"
            "FooterButton { symbol: \"sidebar.left\"; help: Texts.t(\"sidebar.collapse\") }\n"
            "SymbolIcon {\n"
            "    name: \"sparkles\"\n"
            "    Item { property string name: \"not.this\" }\n"
            "}\n"
            "State { name: \"pressed\" }\n"
            "Text { text: Symbols.glyph(\"xmark\"); textFormat: Text.PlainText }\n");
        QStringList found;
        for (const Use &u : qmlSymbolUses(qml, QStringLiteral("fixture.qml")))
            found << u.name;
        // The order is that of the lines. "not.this" and "pressed" are absent because their `name`
        // is not directly inside a SymbolIcon.
        QCOMPARE(found, (QStringList{"checkmark.circle.fill", "circle", "doc.on.doc", "sidebar.left", "sparkles", "xmark"}));

        const QString cpp = QStringLiteral(
            "QString ScanCategoryInfo::icon(ScanCategory c)\n"
            "{\n"
            "    switch (c) {\n"
            "    case ScanCategory::userCache: return QStringLiteral(\"shippingbox\");\n"
            "    case ScanCategory::logs: return QStringLiteral(\"doc.text\");\n"
            "    }\n"
            "    if (c == QLatin1String(\"other\")) {}\n"
            "    return {};\n"
            "}\n"
            "static const Row symbolTable[] = {\n"
            "    {\"wifi\", 1}, {\"cable.connector\", 2},\n"
            "};\n"
            "QString title() { return QStringLiteral(\"hello\"); }\n"
            "const char *kindSymbol = \"lock.shield\";\n");
        found.clear();
        for (const Use &u : cppSymbolUses(cpp, QStringLiteral("fixture.cpp")))
            found << u.name;
        QCOMPARE(found, (QStringList{"shippingbox", "doc.text", "wifi", "cable.connector", "lock.shield"}));

        // And in the sources: the components' own symbols are seen.
        QSet<QString> names;
        for (const Use &u : allSymbolUses())
            names.insert(u.name);
        // Finding these shows that the source directory and the file patterns lead to real files,
        // which the fixtures cannot show.
        for (const char *expected : {"scope", "broom.fill", "arrow.clockwise"})
            QVERIFY2(names.contains(QLatin1String(expected)), expected);
    }

    void everySymbolNameInTheSourcesHasAGlyph()
    {
        QStringList missing;
        for (const Use &u : allSymbolUses())
            if (!Symbols::has(u.name))
                missing << u.name + QStringLiteral(" (") + u.where + ')';
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("symbols without a glyph: ") + missing.join(", ")));
    }

    void scannerFindsTextsWithoutFormat()
    {
        const QString qml = QStringLiteral(
            "Column {\n"
            "    Text { text: model.path }\n"
            "    Text {\n"
            "        text: name\n"
            "        textFormat: Text.PlainText\n"
            "        Text { text: \"inner\" }\n"
            "    }\n"
            "    Label { textFormat: Text.PlainText; text: x }\n"
            "    TextEdit {\n"
            "        // textFormat: not here\n"
            "    }\n"
            "}\n");
        QCOMPARE(textsWithoutFormat(qml, QStringLiteral("f.qml")),
                 (QStringList{"f.qml:2", "f.qml:6", "f.qml:9"}));
    }

    void everyTextElementStatesItsFormat()
    {
        QStringList missing;
        const QStringList files = sourceFiles({QStringLiteral("*.qml")});
        // With no files the loop would find nothing missing and the test would pass.
        QVERIFY(!files.isEmpty());
        for (const QString &file : files)
            missing += textsWithoutFormat(read(file), file);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Text without textFormat: ") + missing.join(", ")));
    }
};

BRINMOOR_TEST_MAIN(TestUiSources)
#include "tst_ui_sources.moc"
