#include "settings/Texts.h"

#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QTimer>

Texts::Texts()
{
    m_language = currentLanguage();
    watchDefaults();
}

// Follows the standard defaults, also when that store is replaced (tests reset it):
// the new one is picked up on the next turn, outside the old one's teardown.
void Texts::watchDefaults()
{
    UserDefaults *defaults = &UserDefaults::standard();
    connect(defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (!key.isEmpty() && key != QLatin1String("app.language"))
            return;
        refreshLanguage();
    });
    connect(defaults, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            watchDefaults();
            refreshLanguage();
        });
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
