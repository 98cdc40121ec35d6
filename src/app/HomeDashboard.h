#pragma once

#include <QObject>
#include <QQmlEngine>

// The home volume that demo mode shows, wherever the main window shows one.
namespace HomeDashboardDemo {
constexpr double demoFreeBytes = 412400000000.0;
constexpr double demoStorageFraction = 0.5876;
// Used and total that go with them.
constexpr double demoUsedBytes = demoFreeBytes * demoStorageFraction / (1.0 - demoStorageFraction);
constexpr double demoTotalBytes = demoUsedBytes + demoFreeBytes;
} // namespace HomeDashboardDemo

// What the home dashboard shows: the greeting, the three gauges (storage of the home
// volume, memory, CPU) and whether the Full Disk Access warning applies. One is made
// per page; it follows the monitor's samples and the home volume's figures.
// A gauge tells of a change only when what it shows changes: its text, or its ring by a
// whole percent. A sample that changes neither is not taken (the figures read stay those
// last shown), so an idle window is not redrawn every two seconds.
class HomeDashboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    Q_PROPERTY(bool demoMode READ demoMode NOTIFY accessChanged)
    Q_PROPERTY(QString storageValue READ storageValue NOTIFY storageChanged)
    Q_PROPERTY(double storageFraction READ storageFraction NOTIFY storageChanged)
    Q_PROPERTY(QString memoryValue READ memoryValue NOTIFY memoryChanged)
    Q_PROPERTY(double memoryFraction READ memoryFraction NOTIFY memoryChanged)
    Q_PROPERTY(QString cpuValue READ cpuValue NOTIFY cpuChanged)
    Q_PROPERTY(double cpuFraction READ cpuFraction NOTIFY cpuChanged)
    Q_PROPERTY(bool showAccessWarning READ showAccessWarning NOTIFY accessChanged)
    // Whether the warning offers "Grant Access": only where a settings pane grants it.
    Q_PROPERTY(bool canGrantAccess READ canGrantAccess NOTIFY accessChanged)
    // The assistant card's wording follows whether the assistant is switched on.
    Q_PROPERTY(bool aiEnabled READ aiEnabled NOTIFY aiEnabledChanged)
    Q_PROPERTY(QString assistantAction READ assistantAction NOTIFY aiEnabledChanged)
    Q_PROPERTY(QString assistantHelp READ assistantHelp NOTIFY aiEnabledChanged)

public:
    explicit HomeDashboard(QObject *parent = nullptr);

    static QString greetingFor(const QString &userName);
    // The drawn part of a ring: at least 1 %, at most the whole ring.
    Q_INVOKABLE static double ringFraction(double fraction);

    QString greeting() const;
    bool demoMode() const;
    QString storageValue() const;
    double storageFraction() const;
    QString memoryValue() const;
    double memoryFraction() const;
    QString cpuValue() const;
    double cpuFraction() const;
    bool showAccessWarning() const;
    static bool canGrantAccess();
    // "ai.enabled" as the assistant's settings read it: on unless stored as false.
    static bool readAiEnabled();
    bool aiEnabled() const { return m_aiEnabled; }
    QString assistantAction() const;
    QString assistantHelp() const;

    // The volume that holds the home folder; known = false when it could not be read.
    // usedBytes below 0: not known apart from total minus free.
    Q_INVOKABLE void setVolume(bool known, double totalBytes, double freeBytes, double usedBytes = -1);
    Q_INVOKABLE void setSample(double memoryUsed, double memoryTotal, double cpuUsage);
    // Re-evaluates demo mode and the access probe (the page calls this when it rebuilds).
    Q_INVOKABLE void refresh();
    // The page appeared: start the system monitor (nothing when it runs), follow its
    // samples and the home volume's figures (VolumeFigures).
    Q_INVOKABLE void appeared();
    // The warning's "Grant Access" button: opens the pane (nothing where there is none).
    Q_INVOKABLE void grantAccess();

Q_SIGNALS:
    void greetingChanged();
    void storageChanged();
    void memoryChanged();
    void cpuChanged();
    // Demo mode, the warning and its button.
    void accessChanged();
    void aiEnabledChanged();

private:
    // What the page shows, to tell which part a change touched.
    struct Shown
    {
        QString storageValue;
        int storageRing = 0;
        QString memoryValue;
        int memoryRing = 0;
        QString cpuValue;
        int cpuRing = 0;
        bool demo = false;
        bool warning = false;
        bool canGrant = false;
    };
    Shown shown() const;
    // Signals the parts that differ from what was last shown.
    void announce();

    bool m_volumeKnown = false;
    double m_total = 0;
    double m_free = 0;
    double m_used = -1;
    double m_memoryUsed = 0;
    double m_memoryTotal = 0;
    double m_cpu = 0;
    bool m_hasAccess = true;
    bool m_following = false;
    bool m_aiEnabled = true;
    Shown m_shown;
};
