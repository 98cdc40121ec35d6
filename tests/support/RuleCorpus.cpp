/*
 * Generates random YARA rules together with files that some of them can match, and renders parsed
 * rules and match output as plain text values. generate() draws the rules first, then fills the
 * files and plants instances of the rules' strings in them, then computes digest clauses over the
 * finished bytes, and last writes the rule text in the chosen layout. That order is needed because
 * each step uses the result of the one before. One seeded generator feeds all of it, so the same
 * options repeat the same corpus.
 */
#include "RuleCorpus.h"

#include "engine/FileDigest.h"
#include "modules/protection/XProtect.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace RuleCorpus {

namespace {

// One piece of a string: plain bytes, a run of any bytes, or a jump.
struct Segment
{
    enum class Kind { bytes, any, jump } kind = Kind::bytes;
    QByteArray bytes;
    // For `any`, minimum alone is the length of the run; for a jump, both ends are included; plain
    // bytes use neither.
    int minimum = 0, maximum = 0;
};

// Holds one string of a rule. The rule text and the bytes planted in files both come from the same
// segments, so an instance fits its definition.
struct StringSpec
{
    QString id;
    bool text = false;      // a text string (its one segment is plain bytes)
    QString modifier;       // written after the string
    QList<Segment> segments;
    bool openJump = false;  // written "[n-]": outside the subset

    // The definition; hex tokens are joined by `separator`.
    QString definition(const QString &separator = QStringLiteral(" ")) const
    {
        QString out = "        $" + id + " = ";
        if (text) {
            out += '"' + QString::fromLatin1(segments[0].bytes) + '"';
        } else {
            // Bytes 4D 5A, a jump of 2 to 5 and byte 90 become "{ 4D 5A [2-5] 90 }". Pairs within
            // one run of bytes are parted by a plain space; the separator comes only between
            // parts.
            QStringList parts;
            for (const Segment &s : segments) {
                switch (s.kind) {
                case Segment::Kind::bytes:
                    parts << QString::fromLatin1(s.bytes.toHex(' ').toUpper());
                    break;
                case Segment::Kind::any:
                    for (int i = 0; i < s.minimum; ++i)
                        parts << "??";
                    break;
                case Segment::Kind::jump:
                    if (openJump)
                        parts << QString("[%1-]").arg(s.minimum);
                    else if (s.minimum == s.maximum)
                        parts << QString("[%1]").arg(s.minimum);
                    else
                        parts << QString("[%1-%2]").arg(s.minimum).arg(s.maximum);
                    break;
                }
            }
            out += "{ " + parts.join(separator) + " }";
        }
        // Exactly one space goes before the modifier; scatteredRule() relies on that when it cuts
        // the modifier off again.
        if (!modifier.isEmpty())
            out += ' ' + modifier;
        return out;
    }

    // Bytes that the string matches, jumps and wildcards filled at random.
    QByteArray instance(QRandomGenerator &rng) const
    {
        QByteArray out;
        for (const Segment &s : segments) {
            switch (s.kind) {
            case Segment::Kind::bytes:
                out += s.bytes;
                break;
            case Segment::Kind::any:
            case Segment::Kind::jump: {
                // bounded() excludes its limit, so the 1 added makes the maximum reachable: a jump
                // of 2 to 5 adds 0 to 3 to 2.
                const int n = s.kind == Segment::Kind::any ? s.minimum : s.minimum + rng.bounded(s.maximum - s.minimum + 1);
                for (int i = 0; i < n; ++i)
                    out += char(rng.bounded(256));
                break;
            }
            }
        }
        return out;
    }
};

enum class Form { allOfThem, anyOfThem, singles, countOf, headerAndAll, hashOnly, hashAndAny };

// The plan of one rule, which the three layouts turn into text. It is filled in two passes:
// hashFile is chosen with the rest, but hashClause stays empty until the files' contents are
// final.
struct RuleSpec
{
    // The letter "r" and a number; the layouts drop the first letter to write the description, so
    // "r12" becomes "Family 12".
    QString name;
    std::optional<FileKind> kind; // the file-type clause
    QString sizeClause;
    QList<StringSpec> strings;    // the header string, if any, first
    bool header = false;          // the first string is matched at 0
    Form form = Form::allOfThem;
    int count = 1;
    QString unsupportedClause;    // a clause outside the subset, joined to the rest
    int hashFile = -1;            // digest clause over this file
    QString hashClause;
    bool supported = true;
};

// These names must equal those of the private rules in preamble(), because conditions refer to
// them. A plain file has no such rule.
const char *typeName(FileKind kind)
{
    switch (kind) {
    case FileKind::macho: return "Macho";
    case FileKind::dylib: return "Dylib";
    case FileKind::pe: return "PE";
    case FileKind::shebang: return "Shebang";
    case FileKind::jxa: return "OSACompiledJXA";
    case FileKind::plain: return "";
    }
    return "";
}

QByteArray randomBytes(QRandomGenerator &rng, int n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (char &c : out)
        c = char(rng.bounded(256));
    return out;
}

QByteArray randomText(QRandomGenerator &rng, int n)
{
    // Braces, slashes and stars too: none of them may end a rule or start a comment.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_{}/* ";
    QByteArray out;
    // The subtraction leaves out the terminating null that sizeof counts. The set has no quote or
    // backslash, so the text can stand between quotes unescaped, and no dollar sign, which
    // scatteredRule() depends on when it replaces "$id = ".
    for (int i = 0; i < n; ++i)
        out += letters[rng.bounded(int(sizeof letters) - 1)];
    return out;
}

StringSpec randomString(QRandomGenerator &rng, const QString &id)
{
    StringSpec s;
    s.id = id;
    const int shape = rng.bounded(10);
    // Of ten shapes, three give text of 4 to 9 characters, two give 3 to 8 plain bytes, and five
    // give runs of bytes with wildcards or jumps between them.
    if (shape < 3) {
        s.text = true;
        s.segments = {Segment{Segment::Kind::bytes, randomText(rng, 4 + rng.bounded(6)), 0, 0}};
    } else if (shape < 5) {
        s.segments = {Segment{Segment::Kind::bytes, randomBytes(rng, 3 + rng.bounded(6)), 0, 0}};
    } else {
        const int runs = 2 + rng.bounded(3);
        // Gaps are added only before a later run, so the string starts and ends with plain bytes,
        // as YARA demands of jumps.
        for (int r = 0; r < runs; ++r) {
            if (r > 0) {
                if (rng.bounded(3) == 0) {
                    s.segments.append(Segment{Segment::Kind::any, {}, 1 + rng.bounded(2), 0});
                } else {
                    // The lower end is 0 to 5. With 3, the jump is either fixed, "[3]", or has an
                    // upper end from 4 to 15.
                    const int mn = rng.bounded(6);
                    // A fixed jump of 0 is not written: the rule engine refuses "[0]".
                    const int mx = rng.bounded(3) == 0 && mn > 0 ? mn : mn + 1 + rng.bounded(12);
                    s.segments.append(Segment{Segment::Kind::jump, {}, mn, mx});
                }
            }
            s.segments.append(Segment{Segment::Kind::bytes, randomBytes(rng, 1 + rng.bounded(4)), 0, 0});
        }
    }
    // A private string still counts in the condition; YARA only keeps it out of the reported
    // strings.
    if (rng.bounded(8) == 0)
        s.modifier = "private";
    return s;
}

QByteArray header(FileKind kind, QRandomGenerator &rng)
{
    switch (kind) {
    case FileKind::macho: {
        static const quint32 magics[] = {0xFEEDFACE, 0xFEEDFACF, 0xCEFAEDFE, 0xCFFAEDFE, 0xCAFEBABE, 0xBEBAFECA};
        const quint32 magic = magics[rng.bounded(6)];
        QByteArray h(16, '\0');
        // Writes the magic with its highest byte first, so that uint32be(0) in preamble() reads
        // back the same number.
        for (int i = 0; i < 4; ++i)
            h[i] = char(magic >> (24 - 8 * i));
        // These two magics mark little-endian files, where the low byte of the type field at 12 to
        // 15 comes first; in the other order it comes last. A type of 6 makes the file satisfy the
        // Dylib rule as well as Macho, if the magic is one that Dylib accepts.
        const bool little = magic == 0xCEFAEDFE || magic == 0xCFFAEDFE;
        const char type = rng.bounded(3) == 0 ? 6 : 2;
        h[little ? 12 : 15] = type;
        return h;
    }
    case FileKind::dylib:
        return QByteArray::fromHex("cffaedfe07000001030000000600000000");
    case FileKind::pe:
        // The length is given because the bytes include a zero, which would otherwise end the
        // array early.
        return QByteArray("MZ\x90\x00", 4);
    case FileKind::shebang:
        return QByteArray("#!/bin/sh\n");
    case FileKind::jxa:
        return QByteArray("JsOsaDAS");
    case FileKind::plain:
        return {};
    }
    return {};
}

StringSpec headerString(FileKind kind, QRandomGenerator &rng)
{
    StringSpec s;
    // The id is outside the "a0", "a1" series, so "$a*" in a condition does not take in the
    // header.
    s.id = "h";
    switch (kind) {
    case FileKind::macho:
    case FileKind::dylib:
        // This is one of the six magics that header() can write, so a macho file may pass the type
        // clause and still fail "$h at 0".
        s.segments = {Segment{Segment::Kind::bytes, QByteArray::fromHex("cffaedfe"), 0, 0}};
        break;
    case FileKind::pe:
        s.text = true;
        s.segments = {Segment{Segment::Kind::bytes, "MZ", 0, 0}};
        break;
    case FileKind::shebang:
        s.text = true;
        s.segments = {Segment{Segment::Kind::bytes, "#!/bin/", 0, 0}};
        break;
    case FileKind::jxa:
        s.text = true;
        s.segments = {Segment{Segment::Kind::bytes, "JsOsaDAS", 0, 0}};
        break;
    case FileKind::plain:
        s.segments = {Segment{Segment::Kind::bytes, randomBytes(rng, 3), 0, 0},
                      Segment{Segment::Kind::any, {}, 1, 0},
                      Segment{Segment::Kind::bytes, randomBytes(rng, 2), 0, 0}};
        break;
    }
    return s;
}

QString sizeClause(QRandomGenerator &rng, qint64 typicalSize)
{
    static const char *ops[] = {"<", "<=", ">", ">="};
    // The value runs from 1 to just under twice the given size, so the clause can come out either
    // way. In KB it is rounded down: 3000 becomes 2KB, which means 2048 bytes.
    const qint64 value = std::max<qint64>(1, qint64(rng.bounded(double(2 * typicalSize))));
    if (value >= 1024 && rng.bounded(2) == 0)
        return QString("filesize %1 %2KB").arg(ops[rng.bounded(4)]).arg(value / 1024);
    return QString("filesize %1 %2").arg(ops[rng.bounded(4)]).arg(value);
}

QString conditionOf(const RuleSpec &r, const QString &separator = QStringLiteral(" and "))
{
    QStringList clauses;
    if (r.kind)
        clauses << typeName(*r.kind);
    if (!r.sizeClause.isEmpty())
        clauses << r.sizeClause;
    if (!r.hashClause.isEmpty())
        clauses << r.hashClause;
    QStringList ids;
    for (const StringSpec &s : r.strings)
        ids << "$" + s.id;
    // Each form that has strings refers to all of them, because YARA refuses a rule with an
    // unreferenced string.
    switch (r.form) {
    case Form::allOfThem:
        clauses << "all of them";
        break;
    case Form::anyOfThem:
        clauses << "any of them";
        break;
    case Form::singles:
        // Adds one clause for each string, as in "$a0 and $a1".
        clauses << ids;
        break;
    case Form::countOf:
        clauses << QString("%1 of ($a*)").arg(r.count);
        break;
    case Form::headerAndAll:
        clauses << "$h at 0" << "all of ($a*)";
        break;
    // The digest clause was added above, and such a rule has no strings to mention.
    case Form::hashOnly:
        break;
    case Form::hashAndAny:
        clauses << "any of ($a*)";
        break;
    }
    if (!r.unsupportedClause.isEmpty())
        clauses << r.unsupportedClause;
    return clauses.join(separator);
}

QString multiLineRule(const RuleSpec &r)
{
    QString text = "rule " + r.name + "\n{\n    meta:\n        description = \"Family " + r.name.mid(1) + "\"\n";
    // A rule without strings must leave the section out, since YARA does not accept an empty one.
    if (!r.strings.isEmpty()) {
        text += "    strings:\n";
        for (const StringSpec &s : r.strings)
            text += s.definition() + '\n';
    }
    text += "    condition:\n        " + conditionOf(r) + "\n}\n\n";
    return text;
}

// Ends without a line break; generate() decides whether the next rule goes on the same line.
QString oneLineRule(const RuleSpec &r)
{
    QString text = "rule " + r.name + " { meta: description = \"Family " + r.name.mid(1) + "\"";
    if (!r.strings.isEmpty()) {
        text += " strings:";
        for (const StringSpec &s : r.strings)
            text += ' ' + s.definition().trimmed();
    }
    return text + " condition: " + conditionOf(r) + " }";
}

// Puts comments, quotes and braces wherever the syntax allows, so that a reader that counts braces
// or searches for "rule" without tracking strings and comments goes wrong. The rule's meaning
// stays the same as in the other layouts.
QString scatteredRule(const RuleSpec &r, int index)
{
    QString text;
    // The rules in these comments do not exist for the engine and must not be found. They come
    // before rules 0, 7, 14 and so on.
    if (index % 7 == 0)
        text += "// rule commented" + r.name + " { condition: true }\n/* rule alsoCommented" + r.name
              + " { strings: $a = \"x\" condition: $a } */ ";
    // The decoy is a real rule, with braces and comment marks inside a regular expression and a
    // string. Being private, it is not reported as a match.
    if (index % 5 == 0)
        text += "private rule decoy" + r.name + " { strings: $r = /a{2,3}b\\}\\/c\\{/is $t = \"}{// /*\" "
                "condition: $r or $t }\n";
    text += "rule " + r.name + " /* { \" */\n{ meta : author = \"x } { // y /* z\" version = -2 flagged = true\n"
            "  description = /* } */ \"Family " + r.name.mid(1) + "\" // }\n";
    if (!r.strings.isEmpty()) {
        text += "strings /* } */ :";
        for (const StringSpec &s : r.strings) {
            // The line break after "// {" ends that comment; without it the next hex token would
            // be swallowed.
            QString definition = s.definition(QStringLiteral(" /* } */\n// {\n "));
            if (!s.modifier.isEmpty()) {
                // Removes the modifier and the one space that definition() put before it.
                definition.chop(s.modifier.size() + 1);
                definition += "\n    " + s.modifier; // on the next line
            }
            text += definition.trimmed().replace("$" + s.id + " = ", "$" + s.id + " /* = } */ =") + " // } {\n";
        }
    }
    // Nothing follows the closing brace, so the next rule may start right behind it.
    text += "condition\n:\n" + conditionOf(r, QStringLiteral(" /* or } */ and\n// not }\n ")) + "}";
    return text;
}

} // namespace

QString preamble()
{
    // The import is needed by the digest clauses, and the type rules stand first because YARA
    // conditions can refer only to rules already defined. They are private, so they stay out of
    // the match output. The last one tests "JsOsaDAS" as two numbers of four bytes, "JsOs" and
    // "aDAS".
    return QStringLiteral(
        "import \"hash\"\n\n"
        "private rule Macho\n{\n    condition:\n"
        "        uint32be(0) == 0xFEEDFACE or uint32be(0) == 0xFEEDFACF or uint32be(0) == 0xCEFAEDFE or\n"
        "        uint32be(0) == 0xCFFAEDFE or uint32be(0) == 0xCAFEBABE or uint32be(0) == 0xBEBAFECA\n}\n\n"
        "private rule PE\n{\n    condition:\n        uint16be(0) == 0x4D5A\n}\n\n"
        "private rule Dylib\n{\n    condition:\n"
        "        ((uint32be(0) == 0xFEEDFACE or uint32be(0) == 0xFEEDFACF) and uint32be(12) == 6) or\n"
        "        ((uint32be(0) == 0xCEFAEDFE or uint32be(0) == 0xCFFAEDFE) and uint32(12) == 6)\n}\n\n"
        "private rule Shebang\n{\n    condition:\n        uint16be(0) == 0x2321\n}\n\n"
        "private rule OSACompiledJXA\n{\n    condition:\n"
        "        uint32be(0) == 0x4A734F73 and uint32be(4) == 0x61444153\n}\n\n");
}

Corpus generate(const QString &folder, const Options &options)
{
    // Every draw moves this generator on, so adding, removing or reordering one changes all that
    // follows for a given seed.
    QRandomGenerator rng(options.seed);
    Corpus corpus;
    corpus.filesFolder = folder + "/files";
    corpus.rulesPath = folder + "/rules.yara";
    QDir().mkpath(corpus.filesFolder);

    // Ends up as the largest file size; starting at 1 keeps the range in sizeClause() from being
    // empty when there are no files.
    qint64 typicalSize = 1;
    for (const CorpusFile &f : options.files)
        typicalSize = std::max(typicalSize, f.size);

    // The rules' strings first: the files are built to contain some of them.
    static const FileKind kinds[] = {FileKind::macho, FileKind::dylib, FileKind::pe, FileKind::shebang, FileKind::jxa};
    QList<RuleSpec> rules;
    for (int i = 0; i < options.rules; ++i) {
        RuleSpec r;
        r.name = QString("r%1").arg(i);
        if (rng.bounded(100) < 70)
            r.kind = kinds[rng.bounded(5)];
        if (rng.bounded(100) < 35)
            r.sizeClause = sizeClause(rng, typicalSize);
        const int form = rng.bounded(100);
        // The limits are cumulative: 30 in 100 rules are allOfThem, 15 each are anyOfThem,
        // singles, countOf and headerAndAll, and 5 each are hashOnly and hashAndAny. A draw of 62
        // gives countOf.
        r.form = form < 30 ? Form::allOfThem : form < 45 ? Form::anyOfThem : form < 60 ? Form::singles
               : form < 75 ? Form::countOf : form < 90 ? Form::headerAndAll : form < 95 ? Form::hashOnly : Form::hashAndAny;
        if (r.form == Form::headerAndAll) {
            r.header = true;
            // The header must be the first string, because the planting loop below treats index 0
            // as the header.
            r.strings.append(headerString(r.kind.value_or(FileKind::plain), rng));
        }
        if (r.form != Form::hashOnly) {
            const int n = 1 + rng.bounded(4);
            for (int s = 0; s < n; ++s)
                r.strings.append(randomString(rng, QString("a%1").arg(s)));
        }
        // The count stays between 1 and the number of strings, so the clause can be met.
        if (r.form == Form::countOf)
            r.count = 1 + rng.bounded(int(r.strings.size()));
        if (r.form == Form::hashOnly || r.form == Form::hashAndAny)
            r.hashFile = options.files.isEmpty() ? -1 : rng.bounded(int(options.files.size()));

        // Some rules step outside the subset, each in a way the rule engine accepts.
        if (rng.bounded(100) < options.unsupportedPercent && !r.strings.isEmpty()) {
            r.supported = false;
            // The cases that change a string take the last one. A header is always followed by at
            // least one other string, so it is never the one replaced.
            switch (rng.bounded(5)) {
            case 0:
                r.unsupportedClause = "uint16(0) != 0";
                break;
            case 1:
                r.unsupportedClause = QString("(%1 or filesize > 0)").arg("$" + r.strings.last().id);
                break;
            case 2: {
                StringSpec &s = r.strings.last();
                s.text = true;
                s.segments = {Segment{Segment::Kind::bytes, randomText(rng, 5), 0, 0}};
                s.modifier = "nocase";
                break;
            }
            case 3: {
                StringSpec &s = r.strings.last();
                s.text = false;
                s.modifier.clear();
                // Written as "[2-]", while instance() uses the equal ends below and plants a gap
                // of exactly 2 bytes, which the open jump accepts.
                s.openJump = true;
                s.segments = {Segment{Segment::Kind::bytes, randomBytes(rng, 2), 0, 0},
                              Segment{Segment::Kind::jump, {}, 2, 2},
                              Segment{Segment::Kind::bytes, randomBytes(rng, 2), 0, 0}};
                break;
            }
            default:
                r.unsupportedClause = QString("#%1 >= 1").arg(r.strings.last().id);
                break;
            }
        }
        rules.append(r);
    }

    // Files: a header for their kind, random bytes, and the strings of a few rules.
    QList<QByteArray> contents;
    for (int f = 0; f < options.files.size(); ++f) {
        const CorpusFile &wanted = options.files[f];
        QByteArray bytes(wanted.size, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        // fillRange() writes whole 32-bit words; this fills the rest. Of 10 bytes, two words cover
        // 8 and the loop sets the last 2.
        for (qsizetype i = bytes.size() / 4 * 4; i < bytes.size(); ++i)
            bytes[i] = char(rng.bounded(256));
        const QByteArray head = header(wanted.kind, rng);
        // A file shorter than its header gets only the front part, and the file's size does not
        // change.
        bytes.replace(0, std::min(head.size(), bytes.size()), head.left(bytes.size()));
        // Planting starts behind the header and never before offset 16, so it cannot alter the
        // magic or the type field that the preamble's rules read.
        const qint64 protectedBytes = std::max<qint64>(head.size(), 16);
        bool headerPlanted = false;
        for (const RuleSpec &r : std::as_const(rules)) {
            if (rng.bounded(100) >= options.plantedPercent)
                continue;
            for (int s = 0; s < r.strings.size(); ++s) {
                const StringSpec &string = r.strings[s];
                if (r.header && s == 0) {
                    // A plain file can take one rule's own header at its start.
                    if (wanted.kind == FileKind::plain && !headerPlanted) {
                        const QByteArray instance = string.instance(rng);
                        if (instance.size() <= bytes.size())
                            bytes.replace(0, instance.size(), instance);
                        headerPlanted = true;
                    }
                    // A header elsewhere in the file would not satisfy "at 0", so it is never
                    // planted at a random place.
                    continue;
                }
                if (rng.bounded(5) == 0)
                    continue; // some strings missing, so that "all" and "N of" can fail
                const QByteArray instance = string.instance(rng);
                // Counts the possible starts. With 100 bytes, 16 protected and an instance of 8,
                // room is 76, so the start is 16 to 91 and the instance ends within the file.
                const qint64 room = bytes.size() - protectedBytes - instance.size();
                if (room <= 0)
                    continue;
                const qint64 at = protectedBytes + qint64(rng.bounded(double(room)));
                // May overwrite an instance planted earlier, so planting makes a match likely but
                // does not prove one.
                bytes.replace(at, instance.size(), instance);
            }
        }
        contents.append(bytes);
        const QString path = corpus.filesFolder + QString("/f%1").arg(f, 3, 10, QChar('0'));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        corpus.files.append(path);
    }

    // Digest clauses over the files as they now are, lower-case as the rule engine writes them.
    for (RuleSpec &r : rules) {
        if (r.hashFile < 0)
            continue;
        const QByteArray &bytes = contents[r.hashFile];
        static const char *names[] = {"md5", "sha1", "sha256"};
        // The number picks both the name and the FileDigest algorithm, so the table must keep the
        // order of that enum.
        const int algorithm = rng.bounded(3);
        qint64 offset = 0;
        QString length = "filesize";
        QByteArrayView range = bytes;
        if (rng.bounded(2) == 0 && bytes.size() > 8) {
            // The offset lies in the first half and the length ends within the file, each limited
            // to 1 MiB. For 100 bytes and an offset of 40, the length is 1 to 60.
            offset = rng.bounded(int(std::min<qint64>(bytes.size() / 2, 1 << 20)));
            const qint64 n = 1 + rng.bounded(int(std::min<qint64>(bytes.size() - offset, 1 << 20)));
            length = QString::number(n);
            range = range.sliced(offset, n);
        }
        r.hashClause = QString("hash.%1(%2, %3) == \"%4\"")
                           .arg(names[algorithm]).arg(offset).arg(length)
                           .arg(FileDigest::hexOfBytes(FileDigest::Algorithm(algorithm), range));
    }

    QString text = preamble();
    for (int i = 0; i < rules.size(); ++i) {
        const RuleSpec &r = rules[i];
        switch (options.layout) {
        case Layout::multiLine:
            text += multiLineRule(r);
            break;
        case Layout::oneLine:
            // Every third rule is followed by a space only, so rule 3 shares a line with rule 2.
            text += oneLineRule(r) + (i % 3 == 2 ? " " : "\n");
            break;
        case Layout::scattered:
            text += scatteredRule(r, i);
            break;
        }
        if (r.supported)
            corpus.supportedRules.append(r.name);
    }
    corpus.ruleText = text;
    QFile file(corpus.rulesPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return corpus;
}

QString describe(const XProtect::BytePattern &pattern)
{
    using Kind = XProtect::BytePattern::Token::Kind;
    QStringList parts;
    for (const auto &t : pattern.tokens) {
        switch (t.kind) {
        case Kind::byte:
            parts << QString::asprintf("%02x", t.value);
            break;
        case Kind::anyByte:
            parts << "??";
            break;
        case Kind::gap:
            // Both ends are written even when they are equal, so a fixed jump of 4 reads "[4-4]".
            parts << QString("[%1-%2]").arg(t.minimum).arg(t.maximum);
            break;
        }
    }
    return parts.join(' ');
}

QString describe(const XProtect::Rule &r)
{
    using namespace XProtect;
    // Read by enum value, so the order must follow XProtect's FileType, which is not the order of
    // the kinds in generate().
    static const char *typeNames[] = {"macho", "pe", "dylib", "shebang", "jxa"};
    QStringList parts{r.name, r.description};
    if (r.minSize)
        parts << QString("min %1").arg(*r.minSize);
    if (r.maxSize)
        parts << QString("max %1").arg(*r.maxSize);
    for (FileType t : r.fileTypes)
        parts << typeNames[int(t)];
    for (const HashCheck &h : r.hashes) {
        static const char *names[] = {"md5", "sha1", "sha256"};
        // Offset and length are joined by a plus; "0+*" stands for a digest without a given
        // length.
        parts << QString("%1 %2+%3 %4").arg(names[int(h.algorithm)]).arg(h.offset)
                     .arg(h.length ? QString::number(*h.length) : "*").arg(h.digest);
    }
    for (const Group &g : r.groups) {
        // A group that needs two of its strings reads "2 of(a0,a1)". The ids keep their stored
        // order, so the same group in another order gives a different text.
        const QString mode = g.mode == Group::Mode::all ? "all" : g.mode == Group::Mode::any ? "any" : QString("%1 of").arg(g.count);
        parts << mode + "(" + g.ids.join(',') + ")";
    }
    for (const QString &id : r.atZero)
        parts << "at0 " + id;
    for (const QString &id : r.singles)
        parts << "has " + id;
    QStringList strings;
    for (auto it = r.patterns.cbegin(); it != r.patterns.cend(); ++it)
        strings << it.key() + "=" + describe(it.value());
    if (!strings.isEmpty())
        parts << strings.join(' ');
    return parts.join("; ");
}

QSet<QString> parseMatches(const QByteArray &output)
{
    QSet<QString> matches;
    for (const QByteArray &line : output.split('\n')) {
        // Splits at the first space only, so a path with spaces stays whole: "r12 /tmp/my
        // files/f003" becomes "r12", a tab and the path. Lines without a space, such as the empty
        // one after the last line break, are passed over.
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            matches.insert(QString::fromUtf8(line.left(space)) + '\t' + QString::fromUtf8(line.mid(space + 1)));
    }
    return matches;
}

} // namespace RuleCorpus
