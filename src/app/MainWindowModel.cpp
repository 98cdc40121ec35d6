/*
 * Holds the main window's state and carries out what the sidebar, the command palette and the
 * router ask of it. Router requests arrive as flags, which the on... slots consume and clear;
 * palette entries go through run(), and both end in the same setters that the window uses. View
 * models are created on first demand and kept per module. Volume and freed-space figures are
 * copied from their shared stores whenever those signal, with demo mode replacing the volume only
 * as it is read. The window calls appeared() once it can act on requests, because that replays the
 * pending ones.
 */
#include "app/MainWindowModel.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUsage.h"
#include "app/HomeDashboard.h"
#include "app/ZelvieWiring.h"
#include "assistant/AssistantViewModel.h"
#include "monitor/VolumeFigures.h"
#include "navigation/AppRouter.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/MemoryRelease.h"

#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"
#include "settings/AppSettings.h"
#include "settings/Texts.h"
#include "ui/Theme.h"

namespace {

const QString sidebarKey = QStringLiteral("app.sidebarExpanded");

} // namespace

MainWindowModel::MainWindowModel(QObject *parent)
    : QObject(parent)
    , m_palette(this)
{
    m_zelvie = new ZelvieWiring(this);
    EmptyTrashConfirmation::Services trash;
    // The replaceable functions are tested at each call, not here, so one that is set after
    // construction is still used.
    trash.measure = [this] { return measureTrash ? measureTrash() : trashUsageInBackground(); };
    // Nothing is shown either way; the service records what it freed. It runs off the
    // main thread so that a large Trash never freezes the window.
    trash.empty = [this] {
        if (emptyTrash)
            emptyTrash();
        else
            emptyTrashInBackground();
    };
    m_emptyConfirmation = new EmptyTrashConfirmation(std::move(trash), this);
    // Nothing stored means expanded. The palette gets the same value at once because it keeps its
    // own copy of the state.
    m_sidebarExpanded = UserDefaults::standard().boolValue(sidebarKey).value_or(true);
    m_palette.setSidebarExpanded(m_sidebarExpanded);
    AppRouter &router = AppRouter::shared();
    connect(&router, &AppRouter::requestedModuleChanged, this, &MainWindowModel::onRequestedModule);
    connect(&router, &AppRouter::showPaletteChanged, this, &MainWindowModel::onShowPalette);
    connect(&router, &AppRouter::requestZelvieChanged, this, &MainWindowModel::onRequestZelvie);
    connect(&router, &AppRouter::showSettingsChanged, this, &MainWindowModel::onShowSettings);
    connect(Texts::shared(), &Texts::languageChanged, &m_palette, &CommandPalette::rebuild);
    // The entries' tints follow the appearance.
    Theme &theme = Theme::shared();
    m_palette.setDark(theme.dark());
    connect(&theme, &Theme::appearanceChanged, this, [this] { m_palette.setDark(Theme::shared().dark()); });
    ProgressTracker &tracker = ProgressTracker::shared();
    // Read once here because the signal reports only later changes.
    m_totalFreed = double(tracker.totalFreed());
    connect(&tracker, &ProgressTracker::totalFreedChanged, this,
            [this] { setTotalFreed(double(ProgressTracker::shared().totalFreed())); });
    // The footer, its ring and its tooltip show the one store's figures, as they move.
    VolumeFigures &figures = VolumeFigures::shared();
    connect(&figures, &VolumeFigures::changed, this, &MainWindowModel::followVolumeFigures);
    if (figures.known())
        followVolumeFigures();
    // Demo mode switches the sidebar's volume between the sample and this machine's.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key.isEmpty() || key == DemoMode::modeKey)
            Q_EMIT volumeChanged();
    });
}

MainWindowModel::~MainWindowModel() = default;

void MainWindowModel::setSelection(Module module)
{
    // Choosing the current module again skips the change signal and the memory release, but still
    // asks for a context refresh below.
    if (m_selection != module) {
        m_selection = module;
        Q_EMIT selectionChanged();
        // The screen left has let go of what it showed: give it back to the system.
        MemoryRelease::soon();
        if (module == Module::assistant)
            playDemoQuestion();
    }
    Q_EMIT contextRefreshRequested();
}

void MainWindowModel::playDemoQuestion()
{
    // Plays at most once per model. The flag is set only after the scene has matched, so a call
    // made under another scene does not use up the one showing.
    if (!DemoMode::isOn() || m_showcaseAIDone)
        return;
    // The prefix test is case-sensitive: "AI…" plays nothing.
    const QString scene = DemoMode::scene();
    if (!scene.startsWith(QLatin1String("ai")))
        return;
    m_showcaseAIDone = true;
    // "ai-video" also passes the prefix test above and is the one scene that adds a second
    // question.
    const bool second = scene == QLatin1String("ai-video");
    Timers::singleShot(demoFirstQuestionMs, this, [this, second] {
        askAssistant(QStringLiteral("What can I safely delete from my scan?"));
        // Started from inside the first timer, so its delay counts from the first question and the
        // order of the two is fixed.
        if (second)
            Timers::singleShot(demoSecondQuestionMs, this,
                               [this] { askAssistant(QStringLiteral("And what should I keep?")); });
    });
}

void MainWindowModel::askAssistant(const QString &question)
{
    // This creates the assistant's view model if no screen has asked for it yet. A missing or
    // differently typed one gives null, and the question is dropped.
    auto *chat = qobject_cast<AssistantViewModel *>(viewModel(Module::assistant));
    if (!chat)
        return;
    chat->setInput(question);
    chat->send();
}

void MainWindowModel::setSelectionRaw(const QString &raw)
{
    if (const auto module = Modules::fromRawValue(raw))
        setSelection(*module);
}

void MainWindowModel::setSidebarExpanded(bool expanded)
{
    // Stored before the equality check, so even a choice equal to the current state is written and
    // no longer rests on the default.
    UserDefaults::standard().setValue(sidebarKey, expanded);
    if (m_sidebarExpanded == expanded)
        return;
    m_sidebarExpanded = expanded;
    // The palette is brought up to date before the signal, so listeners find both in the same
    // state.
    m_palette.setSidebarExpanded(expanded);
    Q_EMIT sidebarExpandedChanged();
}

void MainWindowModel::toggleSidebar() { setSidebarExpanded(!m_sidebarExpanded); }

void MainWindowModel::setShowSuccess(bool show)
{
    if (m_showSuccess == show)
        return;
    m_showSuccess = show;
    Q_EMIT showSuccessChanged();
}

void MainWindowModel::setShowOnboarding(bool show)
{
    if (m_showOnboarding == show)
        return;
    m_showOnboarding = show;
    Q_EMIT showOnboardingChanged();
}

void MainWindowModel::setPaletteShown(bool shown)
{
    if (m_paletteShown == shown)
        return;
    m_paletteShown = shown;
    Q_EMIT paletteShownChanged();
}

void MainWindowModel::setZelviePanelShown(bool shown)
{
    if (m_zelviePanelShown == shown)
        return;
    m_zelviePanelShown = shown;
    Q_EMIT zelviePanelShownChanged();
}

void MainWindowModel::toggleZelviePanel() { m_zelvie->toggle(); }

void MainWindowModel::hoverEntered(const QString &raw)
{
    const auto module = Modules::fromRawValue(raw);
    if (!module || m_hovered == module)
        return;
    m_hovered = module;
    Q_EMIT hoveredModuleChanged();
}

// Enter and leave events can overlap between rows: when B is entered before A is left, m_hovered
// is already B, the late call for A does not match, and B stays highlighted.
void MainWindowModel::hoverLeft(const QString &raw)
{
    // Only when the pointer has not already entered another row.
    if (!m_hovered || Modules::rawValue(*m_hovered) != raw)
        return;
    m_hovered.reset();
    Q_EMIT hoveredModuleChanged();
}

QObject *MainWindowModel::viewModel(const QString &raw)
{
    const auto module = Modules::fromRawValue(raw);
    return module ? viewModel(*module) : nullptr;
}

QObject *MainWindowModel::viewModel(Module module)
{
    // Every caller gets the same object for a module, so a screen keeps its state when the user
    // leaves it and returns.
    if (QObject *existing = m_viewModels.value(module))
        return existing;
    QObject *vm = ViewModelRegistry::create(module, this);
    // A failed creation is not cached, so the next request tries again.
    if (!vm)
        return nullptr;
    // QML can receive this object through the raw-value overload; explicit C++ ownership keeps its
    // garbage collector from deleting what m_viewModels still holds.
    QQmlEngine::setObjectOwnership(vm, QQmlEngine::CppOwnership);
    m_viewModels.insert(module, vm);
    return vm;
}

void MainWindowModel::appeared()
{
    // The monitor keeps the figures fresh; before its first sample the volume is read
    // once, off the main thread (a hung mount must not freeze the window).
    if (!VolumeFigures::shared().known())
        VolumeFigures::shared().refresh();
    Q_EMIT contextRefreshRequested();
    // A window that opens on the assistant never passes through the change branch of
    // setSelection(), so the demo question is triggered here.
    if (m_selection == Module::assistant)
        playDemoQuestion();
    if (!AppSettings::shared().onboarded())
        setShowOnboarding(true);
    // A request raised before the window existed is acted on now.
    AppRouter::shared().replayPending();
}

void MainWindowModel::openPalette()
{
    // The old query is cleared before the palette shows, so it opens on the unfiltered entries.
    m_palette.setQuery(QString());
    setPaletteShown(true);
    // Counted and signalled even when the palette is already open, a case in which
    // setPaletteShown() stays silent.
    ++m_paletteRevision;
    Q_EMIT paletteOpened();
}

void MainWindowModel::closePalette() { setPaletteShown(false); }

bool MainWindowModel::submitPalette()
{
    // run() may change the palette, for instance through setSidebarExpanded(), so the chosen item
    // is taken from a local list that outlives the change.
    const QList<CommandPalette::Item> items = m_palette.items();
    if (items.isEmpty())
        return false;
    run(items.first());
    setPaletteShown(false);
    // True means an entry was run and the palette closed; with no match it returns false and the
    // palette stays open.
    return true;
}

void MainWindowModel::runPaletteItem(int row)
{
    const QList<CommandPalette::Item> items = m_palette.items();
    // The row comes from outside and may no longer fit the current entries; one out of range does
    // nothing and leaves the palette open.
    if (row < 0 || row >= items.size())
        return;
    run(items.at(row));
    setPaletteShown(false);
}

void MainWindowModel::run(const CommandPalette::Item &item)
{
    switch (item.kind) {
    case CommandPalette::OpenModule:
        setSelectionRaw(item.module);
        break;
    case CommandPalette::Settings:
        requestSettings();
        break;
    case CommandPalette::EmptyTrash:
        // Emptying cannot be taken back: the window asks first, with the Trash's size.
        m_emptyConfirmation->ask();
        break;
    case CommandPalette::ToggleSidebar:
        toggleSidebar();
        break;
    }
}

void MainWindowModel::onRequestedModule()
{
    AppRouter &router = AppRouter::shared();
    const auto module = router.requestedModule();
    if (!module)
        return;
    // Cleared before acting, so if the change brings this slot back in, it finds no module and
    // returns.
    router.setRequestedModule(std::nullopt);
    setSelection(*module);
}

void MainWindowModel::onShowPalette()
{
    AppRouter &router = AppRouter::shared();
    if (!router.showPalette())
        return;
    openPalette();
    router.setShowPalette(false);
}

void MainWindowModel::onRequestZelvie()
{
    AppRouter &router = AppRouter::shared();
    // The slot also has to cope with the flag going back to false; without this test, clearing it
    // could toggle the panel a second time.
    if (!router.requestZelvie())
        return;
    router.setRequestZelvie(false);
    toggleZelviePanel();
}

void MainWindowModel::onShowSettings()
{
    AppRouter &router = AppRouter::shared();
    if (!router.showSettings())
        return;
    router.setShowSettings(false);
    requestSettings();
}

void MainWindowModel::requestSettings()
{
    // The function is optional and does not replace the signal: when it is set, both happen.
    if (openSettings)
        openSettings();
    Q_EMIT settingsRequested();
}

bool MainWindowModel::volumeKnown() const
{
    return DemoMode::isOn() || m_volumeKnown;
}

double MainWindowModel::volumeTotal() const
{
    // The three demo figures agree: 412.4 billion bytes free at a used share of 0.5876 give 587.6
    // billion used and 1000 billion in total.
    return DemoMode::isOn() ? HomeDashboardDemo::demoTotalBytes : m_volumeTotal;
}

double MainWindowModel::volumeFree() const
{
    return DemoMode::isOn() ? HomeDashboardDemo::demoFreeBytes : m_volumeFree;
}

double MainWindowModel::volumeUsed() const
{
    if (DemoMode::isOn())
        return HomeDashboardDemo::demoUsedBytes;
    // A negative m_volumeUsed means no separate figure, so total minus free is used, held at 0
    // should free exceed total.
    return m_volumeUsed >= 0 ? m_volumeUsed : std::max(0.0, m_volumeTotal - m_volumeFree);
}

void MainWindowModel::setVolume(bool known, double total, double free, double used)
{
    // Stored in demo mode as well, though the getters hide it then, so the machine's figures are
    // ready when demo mode ends. The signal goes out without comparing old and new.
    m_volumeKnown = known;
    m_volumeTotal = total;
    m_volumeFree = free;
    m_volumeUsed = used;
    Q_EMIT volumeChanged();
}

void MainWindowModel::followVolumeFigures()
{
    // Figures that are not known leave the last volume in place instead of blanking the footer.
    const VolumeFigures &figures = VolumeFigures::shared();
    if (figures.known())
        setVolume(true, figures.totalBytes(), figures.freeBytes(), figures.usedBytes());
}

void MainWindowModel::setTotalFreed(double bytes)
{
    // Exact comparison is enough here: the tracker's value is converted the same way each time, so
    // an unchanged total compares equal and sends no signal.
    if (m_totalFreed == bytes)
        return;
    m_totalFreed = bytes;
    Q_EMIT totalFreedChanged();
}
