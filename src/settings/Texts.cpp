/*
 * Serves the screens' texts in the language in use. A single object keeps the last language it saw
 * and compares it with the current one whenever a relevant user default changes; only a real
 * difference raises languageChanged, on which bindings rebuild. The lookups and formatters keep no
 * state of their own and hand the work to the localization functions after turning QML's values
 * into the types these take.
 */
#include "settings/Texts.h"

#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/LocalizedText.h"
#include "settings/RelativeDate.h"

#include <QJSValue>


Texts::Texts()
{
    m_language = currentLanguage();
    watchDefaults();
}

// The standard defaults object lives for the whole process (a reset reads it anew in
// place), so one connection follows every change of "app.language".
void Texts::watchDefaults()
{
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // An empty key names no single setting, so it passes the filter and the language is read
        // again, just as for "app.language".
        if (!key.isEmpty() && key != QLatin1String("app.language"))
            return;
        refreshLanguage();
    });
}

// Compares languages, not stored values, so a write that leaves the language as it was signals
// nothing. The field is set before the signal, since its handlers read language() at once.
void Texts::refreshLanguage()
{
    const QString now = currentLanguage();
    if (now != m_language) {
        m_language = now;
        Q_EMIT languageChanged();
    }
}

Texts *Texts::shared()
{
    static Texts *instance = new Texts();
    return instance;
}

Texts *Texts::create(QQmlEngine *, QJSEngine *)
{
    Texts *texts = shared();
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

QString Texts::language() const { return m_language; }
QString Texts::localeName() const { return localizationLocale().name(); }

QString Texts::t(const QString &key, const QVariantList &args) const { return localized(key, args); }

// A QML number arrives as a double; the cast drops the fraction, so 1536.9 is shown as 1536 bytes.
QString Texts::bytes(double count) const { return byteCountText(qint64(count)); }

QString Texts::render(const QVariant &text) const
{
    // An object built in QML script can arrive wrapped as a QJSValue, which fromVariant would get
    // unopened; toVariant() turns it into plain maps and lists first.
    const QVariant data = text.metaType() == QMetaType::fromType<QJSValue>() ? text.value<QJSValue>().toVariant() : text;
    return LocalizedText::fromVariant(data).text();
}

QString Texts::relativeDate(const QVariant &date, const QString &style) const
{
    const QDateTime when = date.toDateTime();
    const RelativeDateStyle s = style == QLatin1String("named")         ? RelativeDateStyle::named
                                : style == QLatin1String("abbreviated") ? RelativeDateStyle::abbreviated
                                                                        : RelativeDateStyle::numeric;
    return relativeDateOrDash(date.isValid() ? when : QDateTime(), s);
}

QString Texts::shortDate(const QVariant &date) const { return abbreviatedDateText(date.toDateTime()); }

QString Texts::oneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QChar(0x2028))
        && !text.contains(QChar(0x2029)))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Skipping the CR leaves the LF to write the one sign: "a\r\nb" gives "a⏎b", while a CR
        // without an LF after it gets its own sign below.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF is one break
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029))
            out.append(QChar(0x23CE));
        else
            out.append(c);
    }
    return out;
}
