/*
 * Builds texts that stay unrendered until text() is called, and turns them into plain maps and
 * back. The three kinds share m_key and m_args, whose meaning depends on m_kind, so text(),
 * toVariant() and isEmpty() look at the kind first. Nested texts and byte counts travel inside
 * QVariant arguments and are told apart by their exact type. On the way back, fromData() and
 * argumentFromData() call each other, one level deeper for each nested text.
 */
#include "settings/LocalizedText.h"

#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QVariantMap>

namespace {

// A byte count among the arguments: its own type, so an ordinary number is never taken
// for one.
struct ByteCountArgument
{
    qint64 bytes = 0;
    // Lets QVariant compare two byte counts by value, which the comparison of m_args in
    // LocalizedText's own operator== relies on.
    bool operator==(const ByteCountArgument &) const = default;
};

// The names of the plain-data form.
const QString keyName = QStringLiteral("key");
const QString argsName = QStringLiteral("args");
const QString plainName = QStringLiteral("plain");
const QString partsName = QStringLiteral("parts");
const QString separatorName = QStringLiteral("separator");
const QString bytesName = QStringLiteral("bytes");

// Nested texts deeper than this are cut off: data that comes back from a screen is
// never trusted to be as shallow as what was sent.
constexpr int deepest = 16;

} // namespace

// Has to stand at global scope, so the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(ByteCountArgument)

namespace {

bool isText(const QVariant &v) { return v.metaType() == QMetaType::fromType<LocalizedText>(); }
bool isBytes(const QVariant &v) { return v.metaType() == QMetaType::fromType<ByteCountArgument>(); }

LocalizedText fromData(const QVariant &data, int depth);

QVariant argumentFromData(const QVariant &arg, int depth)
{
    if (arg.metaType().id() != QMetaType::QVariantMap)
        return arg;
    const QVariantMap map = arg.toMap();
    // A byte count is recognised only here, as an argument: the same map given to fromData() holds
    // none of the names it looks for and would become an empty text.
    if (map.contains(bytesName))
        return LocalizedText::bytesArgument(map.value(bytesName).toLongLong());
    return fromData(arg, depth + 1).asArgument();
}

LocalizedText fromData(const QVariant &data, int depth)
{
    // This also ends the recursion. A text at depth 17 comes back empty: as a part it is then
    // dropped by joined(), but as an argument it keeps its place and renders as nothing, so the
    // later placeholders do not shift.
    if (depth > deepest || data.metaType().id() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = data.toMap();
    if (map.contains(plainName))
        return LocalizedText::plain(map.value(plainName).toString());
    if (map.contains(partsName)) {
        QList<LocalizedText> parts;
        for (const QVariant &part : map.value(partsName).toList())
            parts.append(fromData(part, depth + 1));
        return LocalizedText::joined(parts, map.value(separatorName).toString());
    }
    QVariantList args;
    for (const QVariant &arg : map.value(argsName).toList())
        args.append(argumentFromData(arg, depth));
    return LocalizedText(map.value(keyName).toString(), args);
}

} // namespace

LocalizedText::LocalizedText(const QString &key, const QVariantList &args)
    : m_key(key)
    , m_args(args)
{
}

LocalizedText LocalizedText::plain(const QString &text)
{
    LocalizedText t;
    t.m_kind = Kind::plain;
    t.m_key = text;
    return t;
}

LocalizedText LocalizedText::named(const QString &keyOrText)
{
    // The English column alone decides, as it is the one localized() falls back to when the
    // current language lacks the key.
    if (TextTable::table().value(QStringLiteral("en")).contains(keyOrText))
        return LocalizedText(keyOrText);
    return plain(keyOrText);
}

LocalizedText LocalizedText::joined(const QList<LocalizedText> &parts, const QString &separator)
{
    LocalizedText t;
    t.m_kind = Kind::joined;
    t.m_key = separator;
    // Empty parts are left out so that no separator is doubled: "A", an empty text and "C" joined
    // with ", " read "A, C".
    for (const LocalizedText &part : parts)
        if (!part.isEmpty())
            t.m_args.append(part.asArgument());
    return t;
}

QVariant LocalizedText::bytesArgument(qint64 bytes) { return QVariant::fromValue(ByteCountArgument{bytes}); }

QVariant LocalizedText::asArgument() const { return QVariant::fromValue(*this); }

bool LocalizedText::isEmpty() const
{
    // In a joined text m_key is the separator, which tells nothing about whether there are parts.
    return m_kind == Kind::joined ? m_args.isEmpty() : m_key.isEmpty();
}

QString LocalizedText::text() const
{
    switch (m_kind) {
    case Kind::plain:
        return m_key;
    case Kind::joined: {
        QStringList parts;
        for (const QVariant &part : m_args)
            parts.append(part.value<LocalizedText>().text());
        return parts.join(m_key);
    }
    case Kind::keyed:
        break;
    }
    if (m_key.isEmpty())
        return QString();
    QVariantList rendered;
    rendered.reserve(m_args.size());
    // One value is appended for each argument, in the same order, because localized() matches
    // placeholders to arguments by position.
    for (const QVariant &arg : m_args) {
        if (isText(arg))
            rendered.append(arg.value<LocalizedText>().text());
        else if (isBytes(arg))
            rendered.append(byteCountText(arg.value<ByteCountArgument>().bytes));
        else
            rendered.append(arg);
    }
    return localized(m_key, rendered);
}

QVariant LocalizedText::toVariant() const
{
    const auto argumentData = [](const QVariant &arg) -> QVariant {
        if (isText(arg))
            return arg.value<LocalizedText>().toVariant();
        if (isBytes(arg))
            return QVariantMap{{bytesName, arg.value<ByteCountArgument>().bytes}};
        return arg;
    };
    switch (m_kind) {
    case Kind::plain:
        return QVariantMap{{plainName, m_key}};
    case Kind::joined: {
        QVariantList parts;
        for (const QVariant &part : m_args)
            parts.append(argumentData(part));
        return QVariantMap{{partsName, parts}, {separatorName, m_key}};
    }
    case Kind::keyed:
        break;
    }
    QVariantList args;
    for (const QVariant &arg : m_args)
        args.append(argumentData(arg));
    return QVariantMap{{keyName, m_key}, {argsName, args}};
}

LocalizedText LocalizedText::fromVariant(const QVariant &data) { return fromData(data, 0); }
