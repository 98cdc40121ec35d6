/*
 * Runs the program's launch steps and its tray icon with two pop-up panels, a menu and a detail
 * panel beside or over it. Clicks on the icon and calls from the panels' views arrive here, change
 * the selection or the pinned state, and show, move or hide the windows. m_env supplies screen,
 * focus and timer functions, and m_services the outside work. Losing the focus closes the panels
 * after a delay, and m_focusGeneration cancels such a check when the panels were opened or closed
 * meanwhile. Stored settings feed the title, the panel height and the pinned state.
 */
#include "app/AppDelegate.h"

#include "app/AppShell.h"
#include "app/FrameLog.h"
#include "app/PanelPlacement.h"
#include "app/StatusItem.h"
#include "app/StatusTitle.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

using MonitorDetailState::Monitor;

namespace {

// Set by the constructor and cleared by the destructor if it still points to that object, so
// current() can return null.
AppDelegate *currentDelegate = nullptr;

bool storedBool(const char *key, bool fallback)
{
    // value_or applies when nothing is stored; a stored false is returned as false even if the
    // fallback is true.
    return UserDefaults::standard().boolValue(QString::fromLatin1(key)).value_or(fallback);
}

bool storedCompact()
{
    return storedBool("app.menuBarCompact", false);
}

} // namespace

// Fills m_env with the real screen, focus and timer functions but starts nothing; the tray icon
// and the services wait for applicationDidFinishLaunching().
AppDelegate::AppDelegate(QQmlEngine *engine, LaunchServices services, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_services(std::move(services))
{
    m_isPinned = storedBool("app.menuBarPinned", false);

    m_env.postDelayed = [this](int ms, std::function<void()> work) {
        // With this as the timer's context, work still waiting is dropped when the delegate is
        // destroyed.
        QTimer::singleShot(ms, this, std::move(work));
    };
    m_env.iconGeometry = [this] { return m_statusItem ? m_statusItem->geometry() : QRect(); };
    // Prefers the screen under the middle of the tray icon. An icon without a valid place, or one
    // on no screen, falls back to the primary screen, and with no screen at all the result is an
    // empty rectangle.
    m_env.screenArea = [this] {
        QScreen *screen = nullptr;
        const QRect icon = m_env.iconGeometry();
        if (icon.isValid())
            screen = QGuiApplication::screenAt(icon.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    };
    m_env.keyWindow = [] { return QGuiApplication::focusWindow(); };
    m_env.trayAvailable = [] { return StatusItem::trayAvailable(); };
    currentDelegate = this;
}

// The panels are created without a parent and marked as owned by C++, so they are deleted here. A
// panel that was never opened is a null pointer, which delete accepts.
AppDelegate::~AppDelegate()
{
    disconnect(m_statusObserver);
    disconnect(m_defaultsObserver);
    delete m_detailPanel.data();
    delete m_menuPanel.data();
    if (currentDelegate == this)
        currentDelegate = nullptr;
}

AppDelegate *AppDelegate::current()
{
    return currentDelegate;
}

// --- Launch and termination ---------------------------------------------------------

void AppDelegate::runStep(const char *name, const std::function<void()> &step)
{
    // The observer hears the name before the step runs, while FrameLog gets its mark after the
    // step has finished.
    if (m_stepObserver)
        m_stepObserver(QString::fromLatin1(name));
    step();
    FrameLog::mark(name);
}

// Runs the launch steps in a fixed order, once per delegate. The tray icon comes before the
// monitor subscription, since refreshStatusTitle() does nothing until the icon exists.
void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    // Set before the first step, so a call that comes back in from one of the steps returns at
    // once.
    m_launched = true;

    runStep("dockPresence", [this] { applyDockPresence(false); });
    runStep("statusItem", [this] { setUpStatusItem(); });
    runStep("systemMonitor", [this] {
        if (m_services.startSystemMonitor)
            m_services.startSystemMonitor();
    });
    runStep("monitorSubscription", [this] {
        if (!m_services.subscribeToMonitor)
            return;
        // The signal comes before the new sample is stored: read it on the next turn.
        QPointer<AppDelegate> self(this);
        m_statusObserver = m_services.subscribeToMonitor(this, [self] {
            // The subscription may fire often, but the title is redrawn from a later turn of the
            // event loop; the weak pointer is tested again there because the delegate may be gone
            // by then.
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->refreshStatusTitle();
            });
        });
    });
    runStep("defaultsObserver", [this] { observeDefaults(); });
    runStep("mainWindowStyling", [this] {
        // Waits for the next turn of the event loop, because styleMainWindow() looks through the
        // top-level windows that exist when it runs.
        QTimer::singleShot(0, this, [this] { styleMainWindow(); });
    });
    runStep("demoData", [this] {
        if (storedBool("demo.mode", false) && m_services.seedDemoShredQueue)
            m_services.seedDemoShredQueue();
    });
    runStep("scheduledScanAndUpdates", [this] {
        if (m_services.startScheduledScan)
            m_services.startScheduledScan();
        if (m_services.checkForUpdatesIfDue)
            m_services.checkForUpdatesIfDue();
    });
    runStep("malwareMonitor", [this] {
        const AppSettings &settings = AppSettings::shared();
        // Both settings must be on: a user who switched scanning off gets no monitor, even if the
        // monitor's own setting is still true.
        if (settings.malwareScanningEnabled() && settings.malwareMonitorEnabled() && m_services.startMalwareMonitor)
            m_services.startMalwareMonitor();
    });
}

// With a tray, closing the last window ends the program just when app.keepInMenuBar is stored as
// false; a setting that was never stored keeps it running.
bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const
{
    // Without a tray the program would linger with nothing on screen.
    if (m_env.trayAvailable && !m_env.trayAvailable())
        return true;
    const std::optional<bool> keep = UserDefaults::standard().boolValue(QStringLiteral("app.keepInMenuBar"));
    return keep.has_value() && !*keep;
}

void AppDelegate::applicationWillTerminate()
{
    // Fan control is handed back to "auto" if this program is boosting the fans at exit; otherwise
    // nothing is written. Each service is tested first because a caller may leave it unset.
    if (m_services.fanBoosting && m_services.fanBoosting() && m_services.writeFanControl)
        m_services.writeFanControl(QStringLiteral("auto"), 0, 0);
}

void AppDelegate::applyDockPresence(bool onlyWhenDifferent)
{
    // There is no dock icon to hide on this platform; the choice is kept so that the
    // rest of the program sees the same state as where it has one.
    const std::optional<bool> keep = UserDefaults::standard().boolValue(QStringLiteral("app.keepInDock"));
    // A setting that was never stored counts as yes: accessory needs an explicit false.
    const ActivationPolicy wanted = (keep.has_value() && !*keep) ? ActivationPolicy::accessory : ActivationPolicy::regular;
    if (onlyWhenDifferent && wanted == m_activationPolicy)
        return;
    m_activationPolicy = wanted;
}

void AppDelegate::observeDefaults()
{
    QPointer<AppDelegate> self(this);
    // Queued, so the handler runs from the event loop and not inside the call that changed the
    // setting.
    m_defaultsObserver = connect(&UserDefaults::standard(), &UserDefaults::changed, this, [self](const QString &key) {
        if (self)
            self->defaultsChanged(key);
    }, Qt::QueuedConnection);
}

// The title is refreshed for any key, since its metric is itself a stored setting.
void AppDelegate::defaultsChanged(const QString &key)
{
    refreshStatusTitle();
    // An empty key names no single setting, so it is treated as a possible change of language.
    if (m_statusItem && (key.isEmpty() || key == QLatin1String("app.language")))
        m_statusItem->retranslate();
    if (menuPanelVisible()) {
        const bool compact = storedCompact();
        const int wanted = PanelPlacement::menuHeightFor(compact);
        // A difference of one pixel is tolerated, so a height that was merely rounded does not
        // start an animation.
        if (qAbs(m_menuPanel->height() - wanted) > 1)
            resizeMenuPanel(compact);
    }
    applyDockPresence(true);
}

// Finds the main window, first by an object name containing "main", then as the first ordinary
// window: neither panel, no tool window, pop-up or tooltip, and not attached to another window. If
// none fits, nothing is changed.
void AppDelegate::styleMainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    QWindow *main = nullptr;
    for (QWindow *w : windows) {
        if (w->objectName().contains(QLatin1String("main"))) {
            main = w;
            break;
        }
    }
    if (!main) {
        for (QWindow *w : windows) {
            const Qt::WindowType type = w->type();
            if (w != m_menuPanel && w != m_detailPanel && type != Qt::Tool && type != Qt::Popup && type != Qt::ToolTip
                && !w->transientParent()) {
                main = w;
                break;
            }
        }
    }
    if (!main)
        return;
    // Resized first, because the centring below works with the geometry of the window.
    main->resize(1100, 680);
    bool onScreen = false;
    for (QScreen *screen : QGuiApplication::screens()) {
        // Any overlap with a screen's usable area counts as on screen, so a window that is partly
        // outside keeps its place.
        if (screen->availableGeometry().intersects(main->frameGeometry())) {
            onScreen = true;
            break;
        }
    }
    if (!onScreen) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = main->geometry();
            frame.moveCenter(screen->availableGeometry().center());
            main->setPosition(frame.topLeft());
        }
    }
}

// --- Status item --------------------------------------------------------------------

void AppDelegate::setUpStatusItem()
{
    if (m_statusItem)
        return;
    m_statusItem = std::make_unique<StatusItem>();
    // Created even where there is no tray; the message below then tells where the same figures can
    // be found.
    m_statusItem->create();
    if (m_env.trayAvailable && !m_env.trayAvailable())
        qInfo("no system tray: the main window stays open, and the figures the tray icon shows (CPU, memory, "
              "storage) are on its Home page");
    connect(m_statusItem.get(), &StatusItem::clicked, this, &AppDelegate::toggleMenuBarPanel);
    connect(m_statusItem.get(), &StatusItem::openMainWindowRequested, this, [] {
        AppShell::shared().openMainWindow();
    });
    connect(m_statusItem.get(), &StatusItem::settingsRequested, this, [] { AppShell::shared().openSettings(); });
    connect(m_statusItem.get(), &StatusItem::quitRequested, this, [] { QCoreApplication::quit(); });
    // Gives the icon its title now instead of waiting for the first monitor signal.
    refreshStatusTitle();
}

void AppDelegate::refreshStatusTitle()
{
    if (!m_statusItem || !m_statusItem->exists())
        return;
    // Without a stored metric the title is worked out for "icon".
    const QString metric =
        UserDefaults::standard().stringValue(QStringLiteral("app.menuBarMetric")).value_or(QStringLiteral("icon"));
    m_statusItem->setTitle(statusTitle(metric, currentStatusFigures()));
}

// --- Panels -------------------------------------------------------------------------

bool AppDelegate::menuPanelVisible() const
{
    return m_menuPanel && m_menuPanel->isVisible();
}

bool AppDelegate::detailPanelVisible() const
{
    return m_detailPanel && m_detailPanel->isVisible();
}

QRect AppDelegate::area() const
{
    return m_env.screenArea ? m_env.screenArea() : QRect();
}

// An open menu is closed and a closed one opened, except just after a loss of focus has closed it.
void AppDelegate::toggleMenuBarPanel()
{
    if (menuPanelVisible()) {
        closePanels();
        // Closing by the icon also unpins. The stored value has to change too, because
        // showMenuPanel() reads it again at the next opening.
        if (m_isPinned) {
            UserDefaults::standard().setBool(QStringLiteral("app.menuBarPinned"), false);
            setPinned(false);
        }
        return;
    }
    // menuPanelResignedKey() stamps m_lastPanelClose. A click within reopenGuardMs of that stamp
    // is ignored, or the press that closed the menu would open it again.
    if (m_lastPanelClose && m_lastPanelClose->msecsTo(Clock::now()) < reopenGuardMs)
        return; // the click that took the focus away already closed it
    showMenuPanel();
}

// Builds a panel window around the named view and leaves it hidden for the caller to place.
// Returns null without an engine or when the QML fails, so callers test the result.
QQuickWindow *AppDelegate::createPanel(const QString &contentView, int width, int height)
{
    if (!m_engine)
        return nullptr;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Brinmoor/MenuBarPanelWindow.qml")));
    QObject *object = component.createWithInitialProperties({
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("contentSource"), AppShell::viewUrl(contentView)},
        {QStringLiteral("host"), QVariant::fromValue<QObject *>(this)},
        {QStringLiteral("selection"), QVariant::fromValue<QObject *>(&m_menuSelection)},
    });
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qWarning("AppDelegate: the menu-bar panel could not be built: %s", qPrintable(component.errorString()));
        // object is null if creation failed, or something other than a window; delete copes with
        // both.
        delete object;
        return nullptr;
    }
    // Keeps the QML engine's garbage collector from deleting the window; the destructor does that.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

// Leaves the selection alone: callers that close the section clear it themselves.
void AppDelegate::hideDetailPanel()
{
    if (!m_detailPanel)
        return;
    // Read before hide(), because a hidden window is no longer the active one.
    const bool wasKey = m_detailPanel->isActive();
    m_detailPanel->hide();
    m_detailPanel->setOpacity(1.0);
    // The pop-up takes the keys back (Esc closes it next).
    if (wasKey && menuPanelVisible())
        m_menuPanel->requestActivate();
}

// Opens the menu with no section chosen. The window is built at the first opening and reused
// afterwards; if building fails, the next opening tries again.
void AppDelegate::showMenuPanel()
{
    if (!m_statusItem)
        return;
    hideDetailPanel();
    m_menuSelection.setSection(std::nullopt);
    // Cancels focus checks still waiting from before: one armed at generation 4 finds 5 when it
    // fires and returns, so it cannot close the menu just opened.
    ++m_focusGeneration;

    if (!m_menuPanel) {
        m_menuPanel = createPanel(QStringLiteral("MenuBarView"), PanelPlacement::menuWidth, PanelPlacement::menuHeight);
        if (!m_menuPanel)
            return;
        m_menuPanel->setObjectName(QStringLiteral("menuBarPanel"));
        QPointer<AppDelegate> self(this);
        connect(m_menuPanel.data(), &QWindow::activeChanged, this, [self] {
            if (self && self->m_menuPanel && !self->m_menuPanel->isActive())
                self->menuPanelResignedKey();
        });
    }

    // A fresh view at every opening, so it starts with fresh transient state.
    QMetaObject::invokeMethod(m_menuPanel, "rebuild");
    ++m_menuContentBuilds;

    const bool compact = storedCompact();
    const QRect icon = m_env.iconGeometry ? m_env.iconGeometry() : QRect();
    m_menuPanel->setGeometry(PanelPlacement::menuPanelFrame(area(), icon, compact));
    // Done once the window exists, so that the stored pinned state reaches its property before it
    // is shown.
    setPinned(storedBool("app.menuBarPinned", false));
    m_menuPanel->show();
    m_menuPanel->raise();
    m_menuPanel->requestActivate();
}

void AppDelegate::closePanels()
{
    // A focus check armed earlier finds another number and leaves the panels alone, even if they
    // are opened again before it fires.
    ++m_focusGeneration;
    hideDetailPanel();
    m_menuSelection.setSection(std::nullopt);
    if (m_menuPanel)
        m_menuPanel->hide();
}

// Changes the live state but stores nothing; callers that want it to last write the setting
// themselves.
void AppDelegate::setPinned(bool pinned)
{
    const bool changed = m_isPinned != pinned;
    m_isPinned = pinned;
    // Both panels stay above other windows either way; being pinned only keeps them
    // open when they lose the focus.
    for (QQuickWindow *panel : {m_menuPanel.data(), m_detailPanel.data()}) {
        // The property is set even if the state did not change, since a panel built later has not
        // received it yet. The signal below is sent just for a real change.
        if (panel)
            panel->setProperty("pinned", pinned);
    }
    if (changed)
        Q_EMIT pinnedChanged();
}

void AppDelegate::animateFrame(QWindow *window, const QRect &from, const QRect &to, int ms, bool easeInOut)
{
    // A child of the window, so it goes when the window goes; otherwise it deletes itself once it
    // stops.
    auto *animation = new QVariantAnimation(window);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ms);
    animation->setEasingCurve(easeInOut ? QEasingCurve::InOutQuad : QEasingCurve::OutCubic);
    QPointer<QWindow> target(window);
    connect(animation, &QVariantAnimation::valueChanged, window, [target](const QVariant &value) {
        if (target)
            target->setGeometry(value.toRect());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AppDelegate::resizeMenuPanel(bool compact)
{
    if (!menuPanelVisible())
        return;
    // Starts from where the panel is now and eases both ways to the new frame, so the change of
    // height is seen as one movement.
    const QRect from = m_menuPanel->geometry();
    const QRect to = PanelPlacement::resizedMenuPanelFrame(from, area(), compact);
    animateFrame(m_menuPanel, from, to, compactResizeMs, true);
}

// Choosing another monitor moves the open panel to it; choosing the one already shown closes the
// panel. The selection is set before showing, because the detail view takes its content from it.
void AppDelegate::toggleSection(Monitor monitor)
{
    if (m_menuSelection.section() != monitor) {
        m_menuSelection.setSection(monitor);
        showDetailPanel();
        return;
    }
    m_menuSelection.setSection(std::nullopt);
    hideDetailPanel();
}

void AppDelegate::showDetailPanel()
{
    // The detail panel is placed from the menu's geometry, so it needs a visible menu.
    if (!menuPanelVisible())
        return;
    if (!m_detailPanel) {
        m_detailPanel =
            createPanel(QStringLiteral("MenuBarDetailPanel"), PanelPlacement::detailWidth, PanelPlacement::detailHeight);
        if (!m_detailPanel)
            return;
        m_detailPanel->setObjectName(QStringLiteral("menuBarDetailPanel"));
        QPointer<AppDelegate> self(this);
        connect(m_detailPanel.data(), &QWindow::activeChanged, this, [self] {
            if (self && self->m_detailPanel && !self->m_detailPanel->isActive())
                self->detailPanelResignedKey();
        });
    }
    if (!m_detailHostingBuilt) {
        // Built once; the view follows the selection from then on.
        QMetaObject::invokeMethod(m_detailPanel, "rebuild");
        m_detailHostingBuilt = true;
    }

    const QRect target = PanelPlacement::detailPanelFrame(m_menuPanel->geometry(), area());
    // Passes the present state again: it sends no signal, but a detail panel just built gets its
    // pinned property.
    setPinned(m_isPinned);
    m_detailPanel->setOpacity(1.0);
    // An open panel is moved straight to its place without a slide, as when another monitor is
    // chosen.
    if (m_detailPanel->isVisible()) {
        m_detailPanel->setGeometry(target);
        m_detailPanel->raise();
        m_detailPanel->requestActivate();
        return;
    }
    if (PanelPlacement::detailCoversMenu(target, m_menuPanel->geometry())) {
        // Over the pop-up it opens in place: a slide would uncover a strip of it.
        m_detailPanel->setGeometry(target);
        m_detailPanel->show();
        m_detailPanel->raise();
        m_detailPanel->requestActivate();
        return;
    }
    // The slide begins ten pixels to the right: for a target at x = 400 it runs from 410 back to
    // 400.
    const QRect start = target.translated(10, 0);
    m_detailPanel->setGeometry(start);
    m_detailPanel->show();
    m_detailPanel->raise();
    m_detailPanel->requestActivate();
    animateFrame(m_detailPanel, start, target, detailSlideMs, false);
    QPointer<QQuickWindow> panel(m_detailPanel);
    // The weak pointer and the test for visibility leave a panel alone that was deleted or closed
    // during the slide.
    m_env.postDelayed(detailSlideMs, [panel, target] {
        // Ends in place even when the slide was cut short.
        if (panel && panel->isVisible())
            panel->setGeometry(target);
    });
}

void AppDelegate::onSelect(const QString &monitor)
{
    // A name that matches no monitor is ignored.
    if (const auto m = MonitorDetailState::fromRawValue(monitor))
        toggleSection(*m);
}

void AppDelegate::onClose()
{
    closePanels();
}

void AppDelegate::onPinChange(bool pinned)
{
    // Stored as well as applied, so the next showMenuPanel() reads the same choice.
    UserDefaults::standard().setBool(QStringLiteral("app.menuBarPinned"), pinned);
    setPinned(pinned);
    if (pinned && m_menuPanel) {
        m_menuPanel->raise();
        m_menuPanel->requestActivate();
    }
}

void AppDelegate::onCompactChange(bool compact)
{
    resizeMenuPanel(compact);
}

void AppDelegate::onDetailClose()
{
    // Clears the selection along with the panel, so choosing the same monitor next opens it again
    // and does not count as a second click.
    m_menuSelection.setSection(std::nullopt);
    hideDetailPanel();
}

// Esc closes one level: in the detail panel it closes that panel, in the menu it closes both. The
// test of panel keeps a null argument from matching a panel that was not built yet.
void AppDelegate::onEscape(QWindow *panel)
{
    if (panel && panel == m_detailPanel)
        onDetailClose();
    else if (panel && panel == m_menuPanel)
        closePanels();
}

// Closes the panels if the focus has really gone elsewhere. The decision is delayed, because while
// the focus passes from one panel to the other, neither may hold it for a moment.
void AppDelegate::menuPanelResignedKey()
{
    if (m_isPinned)
        return;
    const qint64 generation = m_focusGeneration;
    QPointer<AppDelegate> self(this);
    m_env.postDelayed(focusLossDelayMs, [self, generation] {
        // The state is tested again, since the user may have pinned, closed or reopened the panels
        // during the delay.
        if (!self || self->m_focusGeneration != generation || self->m_isPinned)
            return;
        QWindow *key = self->m_env.keyWindow ? self->m_env.keyWindow() : nullptr;
        // The focus moved to one of the two panels, so both stay open. With no focused window, key
        // is null and they close.
        if (key && (key == self->m_menuPanel || key == self->m_detailPanel))
            return;
        // Stamped before closing, for toggleMenuBarPanel() to recognise the click that caused it.
        self->m_lastPanelClose = Clock::now();
        self->closePanels();
    });
}

void AppDelegate::detailPanelResignedKey()
{
    // Hiding the detail panel also takes its focus away; the test for visibility keeps that from
    // closing the menu as well.
    if (!detailPanelVisible() || m_isPinned)
        return;
    const qint64 generation = m_focusGeneration;
    QPointer<AppDelegate> self(this);
    m_env.postDelayed(focusLossDelayMs, [self, generation] {
        if (!self || self->m_focusGeneration != generation || !self->detailPanelVisible() || self->m_isPinned)
            return;
        QWindow *key = self->m_env.keyWindow ? self->m_env.keyWindow() : nullptr;
        if (key && (key == self->m_menuPanel || key == self->m_detailPanel))
            return;
        self->closePanels();
    });
}
