/*
 * Declares the theme choice and the settings object that C++ and QML share. Each property has a
 * getter that returns a field, a setter and a change signal, so QML bindings follow changes made
 * from either side. Objects come only from shared() or create(), as the constructor is private. A
 * new stored setting needs its property, getter, setter, signal and field here, and a read and a
 * write with the same key in the implementation.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <optional>

// The appearance choice; raw values "System", "Light", "Dark".
enum class AppTheme { system, light, dark };
// Gives the text that is stored under "app.theme" and that QML sees as the theme property.
QString appThemeRawValue(AppTheme theme);
// The match is exact, including case: "Dark" gives dark, "dark" gives nothing. The caller chooses
// what nothing means: the constructor takes dark, setThemeRaw() keeps the present theme.
std::optional<AppTheme> appThemeFromRawValue(const QString &raw);

// The application's own settings. Each property mirrors one "app." key of the user
// defaults: read once when the store is created (a missing or mistyped value gives
// the default), written on every assignment, also of an unchanged value.
class AppSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool playSounds READ playSounds WRITE setPlaySounds NOTIFY playSoundsChanged)
    Q_PROPERTY(bool keepInDock READ keepInDock WRITE setKeepInDock NOTIFY keepInDockChanged)
    Q_PROPERTY(QString theme READ themeRaw WRITE setThemeRaw NOTIFY themeChanged)
    Q_PROPERTY(double glass READ glass WRITE setGlass NOTIFY glassChanged)
    Q_PROPERTY(double windowTint READ windowTint WRITE setWindowTint NOTIFY windowTintChanged)
    Q_PROPERTY(double popupTint READ popupTint WRITE setPopupTint NOTIFY popupTintChanged)
    Q_PROPERTY(QString menuBarMetric READ menuBarMetric WRITE setMenuBarMetric NOTIFY menuBarMetricChanged)
    Q_PROPERTY(bool menuBarCompact READ menuBarCompact WRITE setMenuBarCompact NOTIFY menuBarCompactChanged)
    Q_PROPERTY(bool malwareScanningEnabled READ malwareScanningEnabled WRITE setMalwareScanningEnabled NOTIFY malwareScanningEnabledChanged)
    Q_PROPERTY(bool malwareMonitorEnabled READ malwareMonitorEnabled WRITE setMalwareMonitorEnabled NOTIFY malwareMonitorEnabledChanged)
    Q_PROPERTY(QString malwareFeedURL READ malwareFeedURL WRITE setMalwareFeedURL NOTIFY malwareFeedURLChanged)
    Q_PROPERTY(bool malwareXProtectEnabled READ malwareXProtectEnabled WRITE setMalwareXProtectEnabled NOTIFY malwareXProtectEnabledChanged)
    Q_PROPERTY(bool malwareQuarantineEnabled READ malwareQuarantineEnabled WRITE setMalwareQuarantineEnabled NOTIFY malwareQuarantineEnabledChanged)
    Q_PROPERTY(bool privacyIncludeLeftovers READ privacyIncludeLeftovers WRITE setPrivacyIncludeLeftovers NOTIFY privacyIncludeLeftoversChanged)
    Q_PROPERTY(bool storeLookupsEnabled READ storeLookupsEnabled WRITE setStoreLookupsEnabled NOTIFY storeLookupsEnabledChanged)
    Q_PROPERTY(bool zelvieAutoRecommend READ zelvieAutoRecommend WRITE setZelvieAutoRecommend NOTIFY zelvieAutoRecommendChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled WRITE setNotificationsEnabled NOTIFY notificationsEnabledChanged)
    Q_PROPERTY(QStringList scheduledCategories READ scheduledCategories WRITE setScheduledCategories NOTIFY scheduledCategoriesChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(bool saveHistory READ saveHistory WRITE setSaveHistory NOTIFY saveHistoryChanged)
    Q_PROPERTY(bool onboarded READ onboarded WRITE setOnboarded NOTIFY onboardedChanged)
    Q_PROPERTY(bool keepInMenuBar READ keepInMenuBar WRITE setKeepInMenuBar NOTIFY keepInMenuBarChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QString loginItemError READ loginItemError WRITE setLoginItemError NOTIFY loginItemErrorChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool scheduledScanEnabled READ scheduledScanEnabled WRITE setScheduledScanEnabled NOTIFY scheduledScanEnabledChanged)
    Q_PROPERTY(QString scheduledScanFrequency READ scheduledScanFrequency WRITE setScheduledScanFrequency NOTIFY scheduledScanFrequencyChanged)
    Q_PROPERTY(QDateTime lastScheduledScan READ lastScheduledScan WRITE setLastScheduledScan NOTIFY lastScheduledScanChanged)
    Q_PROPERTY(double popupClarity READ popupClarity WRITE setPopupClarity NOTIFY popupClarityChanged)

public:
    // Creates the object on first use and returns the same one until resetShared().
    static AppSettings &shared();
    // Found by Qt by its name and signature because of QML_SINGLETON; neither may change. Both
    // arguments are unused.
    static AppSettings *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance so the next use creates it anew.
    static void resetShared();

    // The eleven junk-category raw values in their order.
    static QStringList allScheduledCategories();

    // The getters return the copy in memory. A key changed in the defaults by other means after
    // creation is not seen here.
    bool playSounds() const { return m_playSounds; }
    bool keepInDock() const { return m_keepInDock; }
    AppTheme theme() const { return m_theme; }
    // The text form of theme(), because the QML property is a string and AppTheme is not
    // registered with QML here.
    QString themeRaw() const { return appThemeRawValue(m_theme); }
    // Starts at 0.85 on the first run with a defaults domain, whatever was stored; later runs
    // return the stored level.
    double glass() const { return m_glass; }
    double windowTint() const { return m_windowTint; }
    double popupTint() const { return m_popupTint; }
    QString menuBarMetric() const { return m_menuBarMetric; }
    bool menuBarCompact() const { return m_menuBarCompact; }
    bool malwareScanningEnabled() const { return m_malwareScanningEnabled; }
    bool malwareMonitorEnabled() const { return m_malwareMonitorEnabled; }
    QString malwareFeedURL() const { return m_malwareFeedURL; }
    bool malwareXProtectEnabled() const { return m_malwareXProtectEnabled; }
    bool malwareQuarantineEnabled() const { return m_malwareQuarantineEnabled; }
    bool privacyIncludeLeftovers() const { return m_privacyIncludeLeftovers; }
    bool storeLookupsEnabled() const { return m_storeLookupsEnabled; }
    bool zelvieAutoRecommend() const { return m_zelvieAutoRecommend; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    // Holds the categories as raw texts, in the order they were set or stored; the initial default
    // is allScheduledCategories().
    QStringList scheduledCategories() const { return m_scheduledCategories; }
    QString userName() const { return m_userName; }
    bool saveHistory() const { return m_saveHistory; }
    bool onboarded() const { return m_onboarded; }
    bool keepInMenuBar() const { return m_keepInMenuBar; }
    // The state the service reported at creation, or the value last asked for through the setter,
    // even if the system refused it.
    bool launchAtLogin() const { return m_launchAtLogin; }
    // Empty (null) when there is no error.
    QString loginItemError() const { return m_loginItemError; }
    // Either "system" or a language code such as "de". currentLanguage() does not call this getter
    // but reads the same "app.language" key.
    QString language() const { return m_language; }
    bool scheduledScanEnabled() const { return m_scheduledScanEnabled; }
    QString scheduledScanFrequency() const { return m_scheduledScanFrequency; }
    // Invalid when absent.
    QDateTime lastScheduledScan() const { return m_lastScheduledScan; }
    double popupClarity() const { return m_popupClarity; }

    // The setters of stored properties write and signal on each call, with no comparison to the
    // old value.
    void setPlaySounds(bool v);
    void setKeepInDock(bool v);
    void setTheme(AppTheme v);
    // Ignores a text that is not one of the three raw values.
    void setThemeRaw(const QString &raw);
    // Neither this nor the tint and clarity setters limit the number; it is stored as given.
    void setGlass(double v);
    void setWindowTint(double v);
    void setPopupTint(double v);
    // Any text is accepted and stored, here as well as for the scan frequency and the language.
    void setMenuBarMetric(const QString &v);
    void setMenuBarCompact(bool v);
    void setMalwareScanningEnabled(bool v);
    void setMalwareMonitorEnabled(bool v);
    void setMalwareFeedURL(const QString &v);
    void setMalwareXProtectEnabled(bool v);
    void setMalwareQuarantineEnabled(bool v);
    void setPrivacyIncludeLeftovers(bool v);
    void setStoreLookupsEnabled(bool v);
    void setZelvieAutoRecommend(bool v);
    void setNotificationsEnabled(bool v);
    void setScheduledCategories(const QStringList &v);
    void setUserName(const QString &v);
    void setSaveHistory(bool v);
    void setOnboarded(bool v);
    void setKeepInMenuBar(bool v);
    // Writes no key. It calls the system only if the service's status differs from v, and the
    // outcome of that call lands in loginItemError.
    void setLaunchAtLogin(bool v);
    // Memory only, so a message does not survive a restart. An empty text clears it.
    void setLoginItemError(const QString &v);
    // A code without a text table is stored too; localized() then shows the English texts.
    void setLanguage(const QString &v);
    void setScheduledScanEnabled(bool v);
    void setScheduledScanFrequency(const QString &v);
    // An invalid date removes the key.
    void setLastScheduledScan(const QDateTime &v);
    void setPopupClarity(double v);

Q_SIGNALS:
    // The signals are also sent when a value is set to what it already was. A handler that sets
    // its own property again would therefore call itself without end.
    void playSoundsChanged();
    void keepInDockChanged();
    // Serves both views of the theme, the enum in C++ and the text in QML.
    void themeChanged();
    void glassChanged();
    void windowTintChanged();
    void popupTintChanged();
    void menuBarMetricChanged();
    void menuBarCompactChanged();
    void malwareScanningEnabledChanged();
    void malwareMonitorEnabledChanged();
    void malwareFeedURLChanged();
    void malwareXProtectEnabledChanged();
    void malwareQuarantineEnabledChanged();
    void privacyIncludeLeftoversChanged();
    void storeLookupsEnabledChanged();
    void zelvieAutoRecommendChanged();
    void notificationsEnabledChanged();
    void scheduledCategoriesChanged();
    void userNameChanged();
    void saveHistoryChanged();
    void onboardedChanged();
    void keepInMenuBarChanged();
    // Sent before the system is asked to change the login item, so a handler must not take it as
    // proof of success; loginItemErrorChanged follows if an attempt was made.
    void launchAtLoginChanged();
    void loginItemErrorChanged();
    // localized() is a plain function and announces nothing, so views showing its texts need this
    // signal to fetch them again.
    void languageChanged();
    void scheduledScanEnabledChanged();
    void scheduledScanFrequencyChanged();
    void lastScheduledScanChanged();
    void popupClarityChanged();

private:
    // Private, so that a second object with its own copies of the fields cannot arise beside the
    // shared one.
    AppSettings();
    // The body is in the implementation file, which works because only the setters there use the
    // template.
    template <class T>
    void assign(T &field, const T &value, const char *key, void (AppSettings::*changed)());

    // The constructor assigns each field again, so the defaults that take effect are the ones
    // written there. Change a default in both places to keep them equal.
    bool m_playSounds = true;
    bool m_keepInDock = true;
    AppTheme m_theme = AppTheme::dark;
    double m_glass = 0.85;
    double m_windowTint = 0.12;
    double m_popupTint = 0.12;
    QString m_menuBarMetric = QStringLiteral("icon");
    bool m_menuBarCompact = false;
    bool m_malwareScanningEnabled = true;
    bool m_malwareMonitorEnabled = true;
    QString m_malwareFeedURL;
    bool m_malwareXProtectEnabled = true;
    bool m_malwareQuarantineEnabled = true;
    bool m_privacyIncludeLeftovers = false;
    bool m_storeLookupsEnabled = true;
    bool m_zelvieAutoRecommend = false;
    bool m_notificationsEnabled = true;
    // No initial value here; the constructor fills in the stored list or all eleven categories.
    QStringList m_scheduledCategories;
    QString m_userName;
    bool m_saveHistory = true;
    bool m_onboarded = false;
    bool m_keepInMenuBar = true;
    bool m_launchAtLogin = false;
    // A null text stands for no error.
    QString m_loginItemError;
    QString m_language = QStringLiteral("system");
    bool m_scheduledScanEnabled = false;
    QString m_scheduledScanFrequency = QStringLiteral("weekly");
    // A default-built QDateTime is invalid, which is how "no scan yet" is held.
    QDateTime m_lastScheduledScan;
    double m_popupClarity = 0.8;
};
