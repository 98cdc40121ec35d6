/*
 * Keeps the application's settings in memory and in the user defaults. The constructor fills the
 * fields from the stored keys, or from a default where a key gives no usable value, and from then
 * on the getters answer from memory. Most setters go through assign(), which updates the field,
 * writes the key and sends the change signal, in that order. Two properties differ: launchAtLogin
 * takes its state from the login-item service and loginItemError lives in memory only. One object
 * is shared by C++ and QML through shared() and create().
 */
#include "settings/AppSettings.h"

#include "platform/LoginItemService.h"
#include "platform/UserDefaults.h"
#include "settings/SystemServices.h"

namespace {

// A plain pointer and not a static object inside shared(), so that resetShared() can delete the
// store and the next shared() can build another from the defaults as they then stand.
AppSettings *sharedInstance = nullptr;

// Keys are ASCII literals, so the Latin-1 conversion loses nothing.
void writeKey(const char *key, const QVariant &value)
{
    UserDefaults::standard().setValue(QString::fromLatin1(key), value);
}

// Turns a field's value into the form the defaults keep. The general case wraps the value
// unchanged; a type that needs another stored form gets a specialization below, which assign()
// picks by the field's type.
template <class T>
QVariant toStored(const T &value)
{
    return QVariant::fromValue(value);
}
// The theme is stored as its raw text and not as the enum's number, because the constructor reads
// "app.theme" back as text through appThemeFromRawValue().
template <>
QVariant toStored<AppTheme>(const AppTheme &value)
{
    return appThemeRawValue(value);
}
template <>
QVariant toStored<QDateTime>(const QDateTime &value)
{
    return value.isValid() ? QVariant(value) : QVariant(); // no date removes the key
}

} // namespace

// Inverse of appThemeFromRawValue(); the two lists of texts must stay equal, or a stored theme
// falls back to dark at the next start.
QString appThemeRawValue(AppTheme theme)
{
    switch (theme) {
    case AppTheme::system:
        return QStringLiteral("System");
    case AppTheme::light:
        return QStringLiteral("Light");
    case AppTheme::dark:
        // Dark leaves the switch for the common return, so the function has a result on every
        // path, also for a number outside the enum.
        break;
    }
    return QStringLiteral("Dark");
}

std::optional<AppTheme> appThemeFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("System"))
        return AppTheme::system;
    if (raw == QLatin1String("Light"))
        return AppTheme::light;
    if (raw == QLatin1String("Dark"))
        return AppTheme::dark;
    return std::nullopt;
}

// Used as the default when no category list is stored. The texts are themselves what is stored, so
// renaming one would orphan it in lists already saved. setScheduledCategories() does not check
// against this list.
QStringList AppSettings::allScheduledCategories()
{
    return {QStringLiteral("userCache"), QStringLiteral("browserCache"), QStringLiteral("logs"),
            QStringLiteral("trash"),     QStringLiteral("dmgInstallers"), QStringLiteral("appState"),
            QStringLiteral("xcodeCaches"), QStringLiteral("iosBackups"), QStringLiteral("toolCaches"),
            QStringLiteral("cloudCache"), QStringLiteral("aiData")};
}

// The first call reads the defaults and may also write to them (see the constructor), so the
// defaults must be in place before it.
AppSettings &AppSettings::shared()
{
    if (!sharedInstance)
        sharedInstance = new AppSettings();
    return *sharedInstance;
}

// The factory Qt calls for a QML singleton. It hands out the same object as shared(), so both
// sides see the same values and signals.
AppSettings *AppSettings::create(QQmlEngine *, QJSEngine *)
{
    AppSettings *settings = &shared();
    // Without this the QML engine could delete the object when it is torn down, leaving
    // sharedInstance pointing at freed memory.
    QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
    return settings;
}

// References and pointers obtained from shared() or create() before this call are invalid after
// it.
void AppSettings::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

// Loads the fields directly instead of through the setters, so that loading a default does not
// store it. The glass level and the last scan date are the two exceptions that write back.
AppSettings::AppSettings()
{
    const UserDefaults &d = UserDefaults::standard();
    auto boolean = [&d](const char *key, bool fallback) {
        return d.boolValue(QString::fromLatin1(key)).value_or(fallback);
    };
    auto number = [&d](const char *key, double fallback) {
        return d.doubleValue(QString::fromLatin1(key)).value_or(fallback);
    };
    auto text = [&d](const char *key, const QString &fallback) {
        return d.stringValue(QString::fromLatin1(key)).value_or(fallback);
    };

    m_playSounds = boolean("app.playSounds", true);
    m_keepInDock = boolean("app.keepInDock", true);
    // Two fallbacks in a row: a missing value becomes an empty text, which like an unknown one
    // matches no theme, and so ends as dark.
    m_theme = appThemeFromRawValue(text("app.theme", QString())).value_or(AppTheme::dark);
    m_windowTint = number("app.windowTint", 0.12);
    m_popupTint = number("app.popupTint", 0.12);
    m_menuBarMetric = text("app.menuBarMetric", QStringLiteral("icon"));
    m_menuBarCompact = boolean("app.menuBarCompact", false);
    m_malwareScanningEnabled = boolean("app.malwareScanning", true);
    m_malwareMonitorEnabled = boolean("app.malwareMonitor", true);
    m_malwareFeedURL = text("app.malwareFeedURL", QString());
    m_malwareXProtectEnabled = boolean("app.malwareXProtect", true);
    m_malwareQuarantineEnabled = boolean("app.malwareQuarantine", true);
    m_privacyIncludeLeftovers = boolean("app.privacyLeftovers", false);
    m_storeLookupsEnabled = boolean("app.storeLookups", true);
    m_zelvieAutoRecommend = boolean("app.zelvieAutoRecommend", false);
    m_notificationsEnabled = boolean("app.notifications", true);
    m_userName = text("app.userName", QString());
    m_saveHistory = boolean("app.saveHistory", true);
    m_onboarded = boolean("app.onboarded", false);
    m_keepInMenuBar = boolean("app.keepInMenuBar", true);
    m_language = text("app.language", QStringLiteral("system"));
    m_scheduledScanEnabled = boolean("app.scheduledScan", false);
    m_scheduledScanFrequency = text("app.scheduledScanFrequency", QStringLiteral("weekly"));
    m_popupClarity = number("app.popupClarity", 0.8);

    // The glass level is reset to its default once per defaults domain.
    if (boolean("app.glassV2", false) != true) {
        // Without the "app.glassV2" mark a stored level of, say, 0.4 is replaced by 0.85 and the
        // mark is set. From the next start on the other branch runs, and a level the user has
        // chosen since is kept.
        m_glass = 0.85;
        writeKey("app.glass", 0.85);
        // Written after the level, so the mark is not set before the reset value has been handed
        // to the defaults.
        writeKey("app.glassV2", true);
    } else {
        m_glass = number("app.glass", 0.85);
    }

    // Only a list that cannot be read gives all categories; the fallback is not written back.
    m_scheduledCategories = d.stringListValue(QStringLiteral("app.scheduledCategories")).value_or(allScheduledCategories());

    // The service is asked at each creation because no key holds this state. Any status other than
    // Enabled counts as off.
    m_launchAtLogin = LoginItemService::shared().status() == LoginItemService::Enabled;
    m_loginItemError = QString();

    // Assigned through the property, so a mistyped value is removed and a date kept.
    const auto last = d.dateValue(QStringLiteral("app.lastScheduledScan"));
    // Goes through assign(), so it writes or removes the key even at start. The signal reaches
    // nobody, since nothing can be connected while the constructor runs.
    setLastScheduledScan(last.value_or(QDateTime()));
}

// The common path of the stored properties. Field and value must have the same type T, which also
// selects the toStored() form. The member-function pointer names the signal to send.
template <class T>
void AppSettings::assign(T &field, const T &value, const char *key, void (AppSettings::*changed)())
{
    field = value;
    writeKey(key, toStored(value));
    // Sent last, so a handler finds the new value both in the getter and in the defaults. For
    // "app.language" this matters, as currentLanguage() reads the key and not this object.
    Q_EMIT(this->*changed)();
}

// In these one-line setters the key must be the one the constructor reads; a mismatch would lose
// the setting at the next start. Several keys differ from the property name, such as
// "app.malwareScanning" for malwareScanningEnabled.
void AppSettings::setPlaySounds(bool v) { assign(m_playSounds, v, "app.playSounds", &AppSettings::playSoundsChanged); }
void AppSettings::setKeepInDock(bool v) { assign(m_keepInDock, v, "app.keepInDock", &AppSettings::keepInDockChanged); }
void AppSettings::setTheme(AppTheme v) { assign(m_theme, v, "app.theme", &AppSettings::themeChanged); }
void AppSettings::setThemeRaw(const QString &raw)
{
    // An unknown text causes neither a write nor a signal, so the current theme stays.
    if (const auto theme = appThemeFromRawValue(raw))
        setTheme(*theme);
}
void AppSettings::setGlass(double v) { assign(m_glass, v, "app.glass", &AppSettings::glassChanged); }
void AppSettings::setWindowTint(double v) { assign(m_windowTint, v, "app.windowTint", &AppSettings::windowTintChanged); }
void AppSettings::setPopupTint(double v) { assign(m_popupTint, v, "app.popupTint", &AppSettings::popupTintChanged); }
void AppSettings::setMenuBarMetric(const QString &v) { assign(m_menuBarMetric, v, "app.menuBarMetric", &AppSettings::menuBarMetricChanged); }
void AppSettings::setMenuBarCompact(bool v) { assign(m_menuBarCompact, v, "app.menuBarCompact", &AppSettings::menuBarCompactChanged); }
void AppSettings::setMalwareScanningEnabled(bool v) { assign(m_malwareScanningEnabled, v, "app.malwareScanning", &AppSettings::malwareScanningEnabledChanged); }
void AppSettings::setMalwareMonitorEnabled(bool v) { assign(m_malwareMonitorEnabled, v, "app.malwareMonitor", &AppSettings::malwareMonitorEnabledChanged); }
void AppSettings::setMalwareFeedURL(const QString &v) { assign(m_malwareFeedURL, v, "app.malwareFeedURL", &AppSettings::malwareFeedURLChanged); }
void AppSettings::setMalwareXProtectEnabled(bool v) { assign(m_malwareXProtectEnabled, v, "app.malwareXProtect", &AppSettings::malwareXProtectEnabledChanged); }
void AppSettings::setMalwareQuarantineEnabled(bool v) { assign(m_malwareQuarantineEnabled, v, "app.malwareQuarantine", &AppSettings::malwareQuarantineEnabledChanged); }
void AppSettings::setPrivacyIncludeLeftovers(bool v) { assign(m_privacyIncludeLeftovers, v, "app.privacyLeftovers", &AppSettings::privacyIncludeLeftoversChanged); }
void AppSettings::setStoreLookupsEnabled(bool v) { assign(m_storeLookupsEnabled, v, "app.storeLookups", &AppSettings::storeLookupsEnabledChanged); }
void AppSettings::setZelvieAutoRecommend(bool v) { assign(m_zelvieAutoRecommend, v, "app.zelvieAutoRecommend", &AppSettings::zelvieAutoRecommendChanged); }
void AppSettings::setNotificationsEnabled(bool v) { assign(m_notificationsEnabled, v, "app.notifications", &AppSettings::notificationsEnabledChanged); }
void AppSettings::setScheduledCategories(const QStringList &v) { assign(m_scheduledCategories, v, "app.scheduledCategories", &AppSettings::scheduledCategoriesChanged); }
void AppSettings::setUserName(const QString &v) { assign(m_userName, v, "app.userName", &AppSettings::userNameChanged); }
void AppSettings::setSaveHistory(bool v) { assign(m_saveHistory, v, "app.saveHistory", &AppSettings::saveHistoryChanged); }
void AppSettings::setOnboarded(bool v) { assign(m_onboarded, v, "app.onboarded", &AppSettings::onboardedChanged); }
void AppSettings::setKeepInMenuBar(bool v) { assign(m_keepInMenuBar, v, "app.keepInMenuBar", &AppSettings::keepInMenuBarChanged); }
void AppSettings::setLanguage(const QString &v) { assign(m_language, v, "app.language", &AppSettings::languageChanged); }
void AppSettings::setScheduledScanEnabled(bool v) { assign(m_scheduledScanEnabled, v, "app.scheduledScan", &AppSettings::scheduledScanEnabledChanged); }
void AppSettings::setScheduledScanFrequency(const QString &v) { assign(m_scheduledScanFrequency, v, "app.scheduledScanFrequency", &AppSettings::scheduledScanFrequencyChanged); }
void AppSettings::setLastScheduledScan(const QDateTime &v) { assign(m_lastScheduledScan, v, "app.lastScheduledScan", &AppSettings::lastScheduledScanChanged); }
void AppSettings::setPopupClarity(double v) { assign(m_popupClarity, v, "app.popupClarity", &AppSettings::popupClarityChanged); }

// Asks the service for the real state first, then shows the wanted value at once and calls on the
// system only when the two differ.
void AppSettings::setLaunchAtLogin(bool v)
{
    const bool enabled = LoginItemService::shared().status() == LoginItemService::Enabled;
    m_launchAtLogin = v;
    Q_EMIT launchAtLoginChanged();
    // Nothing to register or remove. A loginItemError from an earlier attempt is left as it is.
    if (v == enabled)
        return;
    // The leading :: selects the free function; without it the name would mean this method.
    const auto error = ::setLaunchAtLogin(v);
    // A success gives no error text and so clears an earlier message. After a failure
    // m_launchAtLogin still holds the wanted value; the message is what tells the user.
    setLoginItemError(error.value_or(QString()));
}

void AppSettings::setLoginItemError(const QString &v)
{
    m_loginItemError = v;
    Q_EMIT loginItemErrorChanged();
}
