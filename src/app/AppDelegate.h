#pragma once

#include "app/LaunchServices.h"
#include "menubar/MenuBarSelection.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

#include <QQuickWindow>
class QWindow;
class StatusItem;

// The part of the application that is not a window: it runs the launch sequence, owns
// the status item and the two menu-bar panels (the pop-up and the detail panel beside
// it), and answers the two questions of quitting.
//
// The panels' QML content reaches it as `host`: the pop-up's view calls
// host.onSelect("cpu"), host.onClose(), host.onPinChange(b) and host.onCompactChange(b);
// the detail panel's view calls host.onDetailClose().
class AppDelegate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one delegate.")

    Q_PROPERTY(bool pinned READ isPinned NOTIFY pinnedChanged)

public:
    // What the delegate needs of its surroundings; tests replace parts of it.
    struct Environment
    {
        // Runs `work` on the main thread after `ms` milliseconds.
        std::function<void(int ms, std::function<void()> work)> postDelayed;
        // The available area of the screen the status icon is on (else the primary
        // screen's; empty without a screen).
        std::function<QRect()> screenArea;
        // Where the status icon is; empty when unknown.
        std::function<QRect()> iconGeometry;
        // The window that has the keyboard focus.
        std::function<QWindow *()> keyWindow;
        // Whether the desktop has a tray for the status item.
        std::function<bool()> trayAvailable;
    };

    enum class ActivationPolicy { regular, accessory };

    static constexpr qint64 reopenGuardMs = 250;
    static constexpr int focusLossDelayMs = 120;
    static constexpr int detailSlideMs = 160;
    static constexpr int compactResizeMs = 180;

    explicit AppDelegate(QQmlEngine *engine, LaunchServices services = LaunchServices::production(),
                         QObject *parent = nullptr);
    ~AppDelegate() override;

    Environment &environment() { return m_env; }

    // The single delegate of the running program (null before it exists).
    static AppDelegate *current();

    // --- Launch and termination -------------------------------------------------
    // The launch sequence, once, on the main thread.
    void applicationDidFinishLaunching();
    // True only when "app.keepInMenuBar" is stored as false, or when there is no tray
    // to stay in.
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    // Returns boosted fans to automatic control.
    void applicationWillTerminate();
    // Called for every launch step by name before it runs (tests record the order).
    void setStepObserver(std::function<void(const QString &)> observer) { m_stepObserver = std::move(observer); }

    ActivationPolicy activationPolicy() const { return m_activationPolicy; }

    // --- Status item --------------------------------------------------------------
    void setUpStatusItem();
    void refreshStatusTitle();
    StatusItem *statusItem() const { return m_statusItem.get(); }

    // --- Panels ------------------------------------------------------------------
    Q_INVOKABLE void toggleMenuBarPanel();
    void showMenuPanel();
    void closePanels();
    void setPinned(bool pinned);
    void resizeMenuPanel(bool compact);
    void toggleSection(MonitorDetailState::Monitor monitor);
    void showDetailPanel();

    // The pop-up view's callbacks.
    Q_INVOKABLE void onSelect(const QString &monitor);
    Q_INVOKABLE void onClose();
    Q_INVOKABLE void onPinChange(bool pinned);
    Q_INVOKABLE void onCompactChange(bool compact);
    // The detail view's close control.
    Q_INVOKABLE void onDetailClose();
    // Esc in a panel: in the detail panel it closes that one, in the pop-up both.
    Q_INVOKABLE void onEscape(QWindow *panel);

    // The lost-focus rules, run when a panel stops being the key window.
    void menuPanelResignedKey();
    void detailPanelResignedKey();

    QQuickWindow *menuPanel() const { return m_menuPanel; }
    QQuickWindow *detailPanel() const { return m_detailPanel; }
    bool menuPanelVisible() const;
    bool detailPanelVisible() const;
    MenuBarSelection &menuSelection() { return m_menuSelection; }
    qint64 focusGeneration() const { return m_focusGeneration; }
    bool isPinned() const { return m_isPinned; }
    std::optional<QDateTime> lastPanelClose() const { return m_lastPanelClose; }
    // How many times the pop-up's content was built (once per opening).
    int menuContentBuilds() const { return m_menuContentBuilds; }

Q_SIGNALS:
    void pinnedChanged();

private:
    void runStep(const char *name, const std::function<void()> &step);
    void applyDockPresence(bool onlyWhenDifferent);
    void observeDefaults();
    void styleMainWindow();
    void defaultsChanged(const QString &key);
    QQuickWindow *createPanel(const QString &contentView, int width, int height);
    void hideDetailPanel();
    void animateFrame(QWindow *window, const QRect &from, const QRect &to, int ms, bool easeInOut);
    QRect area() const;

    QQmlEngine *m_engine = nullptr;
    LaunchServices m_services;
    Environment m_env;
    std::function<void(const QString &)> m_stepObserver;
    bool m_launched = false;
    ActivationPolicy m_activationPolicy = ActivationPolicy::regular;

    // Fields in the order the delegate keeps them.
    std::unique_ptr<StatusItem> m_statusItem;
    QPointer<QQuickWindow> m_menuPanel;
    QPointer<QQuickWindow> m_detailPanel;
    bool m_detailHostingBuilt = false;
    MenuBarSelection m_menuSelection;
    qint64 m_focusGeneration = 0;
    bool m_isPinned = false;
    std::optional<QDateTime> m_lastPanelClose;
    QMetaObject::Connection m_statusObserver;
    QMetaObject::Connection m_defaultsObserver;

    int m_menuContentBuilds = 0;
};
