#include "settings/Texts.h"

#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/RelativeDate.h"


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
        if (!key.isEmpty() && key != QLatin1String("app.language"))
            return;
        refreshLanguage();
    });
}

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

QString Texts::bytes(double count) const { return byteCountText(qint64(count)); }

QString Texts::relativeDate(const QVariant &date, const QString &style) const
{
    const QDateTime when = date.toDateTime();
    const RelativeDateStyle s = style == QLatin1String("named")         ? RelativeDateStyle::named
                                : style == QLatin1String("abbreviated") ? RelativeDateStyle::abbreviated
                                                                        : RelativeDateStyle::numeric;
    return relativeDateOrDash(date.isValid() ? when : QDateTime(), s);
}

QString Texts::shortDate(const QVariant &date) const { return abbreviatedDateText(date.toDateTime()); }
