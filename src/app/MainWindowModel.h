#pragma once

#include "app/CommandPalette.h"
#include "app/ZelvieWiring.h"
#include "engine/EmptyTrashConfirmation.h"
#include "navigation/Module.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <algorithm>
#include <functional>

// The state of the main window that outlives a single screen: the selected module, the
// module view models (created once, on first need, kept for the window's life), the
// sidebar's expanded flag (kept in "app.sidebarExpanded"), the command palette, the
// sheets and the assistant's answer panel. It turns the router's three requests into
// changes of its own state.
class MainWindowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selection READ selectionRaw WRITE setSelectionRaw NOTIFY selectionChanged)
    Q_PROPERTY(QString hoveredModule READ hoveredModuleRaw NOTIFY hoveredModuleChanged)
    Q_PROPERTY(bool sidebarExpanded READ sidebarExpanded WRITE setSidebarExpanded NOTIFY sidebarExpandedChanged)
    Q_PROPERTY(bool showSuccess READ showSuccess WRITE setShowSuccess NOTIFY showSuccessChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(bool paletteShown READ paletteShown WRITE setPaletteShown NOTIFY paletteShownChanged)
    Q_PROPERTY(bool zelviePanelShown READ zelviePanelShown WRITE setZelviePanelShown NOTIFY zelviePanelShownChanged)
    Q_PROPERTY(CommandPalette *palette READ palette CONSTANT)
    // The question the palette's Empty Trash asks before anything is deleted.
    Q_PROPERTY(EmptyTrashConfirmation *emptyTrashConfirmation READ emptyTrashConfirmation CONSTANT)
    Q_PROPERTY(ZelvieWiring *zelvie READ zelvie CONSTANT)
    Q_PROPERTY(int paletteRevision READ paletteRevision NOTIFY paletteOpened)
    // The volume that holds the home folder, read when the window first appears.
    Q_PROPERTY(bool volumeKnown READ volumeKnown NOTIFY volumeChanged)
    Q_PROPERTY(double volumeTotal READ volumeTotal NOTIFY volumeChanged)
    Q_PROPERTY(double volumeFree READ volumeFree NOTIFY volumeChanged)
    // What the files take (df's "Used": blocks kept back for root are neither used nor free).
    Q_PROPERTY(double volumeUsed READ volumeUsed NOTIFY volumeChanged)
    Q_PROPERTY(double totalFreed READ totalFreed NOTIFY totalFreedChanged)

public:
    explicit MainWindowModel(QObject *parent = nullptr);
    ~MainWindowModel() override;

    Module selection() const { return m_selection; }
    void setSelection(Module module);
    QString selectionRaw() const { return Modules::rawValue(m_selection); }
    void setSelectionRaw(const QString &raw);

    std::optional<Module> hoveredModule() const { return m_hovered; }
    QString hoveredModuleRaw() const { return m_hovered ? Modules::rawValue(*m_hovered) : QString(); }

    bool sidebarExpanded() const { return m_sidebarExpanded; }
    void setSidebarExpanded(bool expanded);
    bool showSuccess() const { return m_showSuccess; }
    void setShowSuccess(bool show);
    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool show);
    bool paletteShown() const { return m_paletteShown; }
    void setPaletteShown(bool shown);
    bool zelviePanelShown() const { return m_zelviePanelShown; }
    void setZelviePanelShown(bool shown);
    CommandPalette *palette() { return &m_palette; }
    EmptyTrashConfirmation *emptyTrashConfirmation() const { return m_emptyConfirmation; }
    // In demo mode the sidebar shows the home page's sample volume, never this machine's.
    bool volumeKnown() const;
    double volumeTotal() const;
    double volumeFree() const;
    double volumeUsed() const;
    // used below 0: not known apart from total minus free.
    void setVolume(bool known, double total, double free, double used = -1);
    // Takes the home volume's figures from their store (VolumeFigures).
    void followVolumeFigures();
    double totalFreed() const { return m_totalFreed; }
    void setTotalFreed(double bytes);
    int paletteRevision() const { return m_paletteRevision; }

    // The view model of a module's screen, created on first request and kept; null for
    // home and for modules whose screen has none.
    Q_INVOKABLE QObject *viewModel(const QString &raw);
    QObject *viewModel(Module module);
    // The module's view model when this window has made it; null otherwise.
    QObject *existingViewModel(Module module) const { return m_viewModels.value(module); }

    // The steps of the window's first appearance.
    Q_INVOKABLE void appeared();

    // Demo mode's questions to the assistant, once per window: when the scene begins
    // with "ai", the first question 1.2 s from now; for "ai-video" a second one 9 s
    // after it. Runs whenever the assistant becomes the selected module.
    void playDemoQuestion();
    bool showcaseAIDone() const { return m_showcaseAIDone; }
    static constexpr int demoFirstQuestionMs = 1200;
    static constexpr int demoSecondQuestionMs = 9000;

    Q_INVOKABLE void toggleSidebar();
    // The settings window, as the footer's button and the palette open it.
    Q_INVOKABLE void requestSettings();
    Q_INVOKABLE void hoverEntered(const QString &raw);
    Q_INVOKABLE void hoverLeft(const QString &raw);

    // Palette: open (query emptied), run the first match (Return), run a row, close.
    Q_INVOKABLE void openPalette();
    Q_INVOKABLE void closePalette();
    Q_INVOKABLE bool submitPalette();
    Q_INVOKABLE void runPaletteItem(int row);

    // The assistant's answer panel, as the router's request toggles it: closes it, or
    // opens it and asks about the page.
    Q_INVOKABLE void toggleZelviePanel();
    ZelvieWiring *zelvie() const { return m_zelvie; }

    // Actions that reach outside the window; tests replace them. Without one, Settings
    // only signals, the Trash is measured and, once the user confirmed, emptied in the
    // background.
    std::function<void()> openSettings;
    std::function<QFuture<TrashUsage>()> measureTrash;
    std::function<void()> emptyTrash;

Q_SIGNALS:
    void selectionChanged();
    void hoveredModuleChanged();
    void sidebarExpandedChanged();
    void showSuccessChanged();
    void showOnboardingChanged();
    void paletteShownChanged();
    void paletteOpened();
    void zelviePanelShownChanged();
    // The assistant context should be rebuilt for the selected module.
    void contextRefreshRequested();
    void settingsRequested();
    void volumeChanged();
    void totalFreedChanged();

private:
    void onRequestedModule();
    void onShowPalette();
    void onRequestZelvie();
    void onShowSettings();
    void run(const CommandPalette::Item &item);
    void askAssistant(const QString &question);

    Module m_selection = Module::home;
    std::optional<Module> m_hovered;
    bool m_sidebarExpanded = true;
    bool m_showSuccess = false;
    bool m_showOnboarding = false;
    bool m_paletteShown = false;
    bool m_showcaseAIDone = false;
    bool m_zelviePanelShown = false;
    int m_paletteRevision = 0;
    bool m_volumeKnown = false;
    double m_volumeTotal = 0;
    double m_volumeFree = 0;
    double m_volumeUsed = -1;
    double m_totalFreed = 0;
    CommandPalette m_palette;
    ZelvieWiring *m_zelvie = nullptr;
    EmptyTrashConfirmation *m_emptyConfirmation = nullptr;
    QHash<Module, QPointer<QObject>> m_viewModels;
};
