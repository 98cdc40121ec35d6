#include "settings/LocalizedText.h"

#include "settings/ByteCount.h"
#include "settings/Localization.h"

namespace {

// A byte count among the arguments: its own type, so an ordinary number is never taken
// for one.
struct ByteCountArgument
{
    qint64 bytes = 0;
    bool operator==(const ByteCountArgument &) const = default;
};

} // namespace

Q_DECLARE_METATYPE(ByteCountArgument)

LocalizedText::LocalizedText(const QString &key, const QVariantList &args)
    : m_key(key)
    , m_args(args)
{
}

QVariant LocalizedText::bytesArgument(qint64 bytes) { return QVariant::fromValue(ByteCountArgument{bytes}); }

QVariant LocalizedText::asArgument() const { return QVariant::fromValue(*this); }

QString LocalizedText::text() const
{
    if (m_key.isEmpty())
        return QString();
    QVariantList rendered;
    rendered.reserve(m_args.size());
    for (const QVariant &arg : m_args) {
        if (arg.metaType() == QMetaType::fromType<LocalizedText>())
            rendered.append(arg.value<LocalizedText>().text());
        else if (arg.metaType() == QMetaType::fromType<ByteCountArgument>())
            rendered.append(byteCountText(arg.value<ByteCountArgument>().bytes));
        else
            rendered.append(arg);
    }
    return localized(m_key, rendered);
}
