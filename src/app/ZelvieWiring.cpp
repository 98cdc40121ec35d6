/*
 * Connects the selected module, the shared page context and the answer panel. A selection or
 * result change rebuilds the context through refreshContext; toggle, ask and resultsChanged then
 * send it to the engine, or let Smart Scan ask for itself. Finished engine answers are kept per
 * module in m_answers, and answerText picks what the panel shows. The context must be rebuilt
 * before a question is sent, because askEngine reads it from the shared ZelvieContext.
 */
#include "app/ZelvieWiring.h"

#include "app/MainWindowModel.h"
#include "assistant/AIRecommendation.h"
#include "assistant/AISettings.h"
#include "assistant/ZelvieContext.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"

#include <QMetaProperty>
#include <cmath>

namespace {

// The property whose change means "this module has new results".
const char *resultsProperty(Module module)
{
    // A null result means nothing is followed: followProperty accepts it and makes no connection,
    // so watch needs no special case for such modules.
    switch (module) {
    case Module::smartScan:
    case Module::applications:
    case Module::darudOrod:
        return "state";
    case Module::duplicates:
    case Module::largeFiles:
    case Module::optimization:
    case Module::privacy:
    case Module::aiData:
    case Module::extensions:
    case Module::mailPhoto:
        return "hasScanned";
    default:
        return nullptr; // AI Scanner, Clean Folders, Shredder and the assistant do not ask by themselves
    }
}

// The property whose change only rewrites the page's context.
const char *pageProperty(Module module)
{
    switch (module) {
    case Module::applications:
        return "mode";
    case Module::folderCleaner:
        return "zelvieItems";
    default:
        return nullptr;
    }
}

// Connects by property name through the meta-object, so view models of unrelated classes need no
// common base beyond QObject. Returns false and connects nothing when the name is null, unknown to
// the sender, or has no notify signal.
bool followProperty(QObject *sender, const char *property, QObject *receiver, const char *slot)
{
    if (!property)
        return false;
    const QMetaObject *meta = sender->metaObject();
    const int index = meta->indexOfProperty(property);
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return false;
    // The slot is looked up at run time by its text, so the strings passed in by watch must match
    // the slot's signature exactly, parentheses included. Both slots take no arguments, which fits
    // a notify signal with or without parameters.
    const int slotIndex = receiver->metaObject()->indexOfSlot(slot);
    return QMetaObject::connect(sender, meta->property(index).notifySignalIndex(), receiver, slotIndex);
}

} // namespace

// The window is the Qt parent, so this object is deleted with it and m_window can be a plain
// pointer. The engine is in turn a child of this object.
ZelvieWiring::ZelvieWiring(MainWindowModel *window)
    : QObject(window)
    , m_window(window)
    , m_engine(new AIRecommendation(this))
{
    // The panel asks one question at a time; an earlier answer still on its way when
    // a newer question goes out is neither shown nor booked.
    m_engine->setNewestOnly(true);
    // The panel's changing properties share panelChanged as their notify signal, so each source
    // they are computed from has to be forwarded here or QML keeps showing the old value.
    connect(m_engine, &AIRecommendation::textChanged, this, &ZelvieWiring::panelChanged);
    connect(m_engine, &AIRecommendation::isLoadingChanged, this, &ZelvieWiring::panelChanged);
    connect(m_engine, &AIRecommendation::streamingChanged, this, &ZelvieWiring::panelChanged);
    connect(m_engine, &AIRecommendation::streamingSecondsChanged, this, &ZelvieWiring::panelChanged);
    connect(window, &MainWindowModel::selectionChanged, this, &ZelvieWiring::panelChanged);
    connect(window, &MainWindowModel::contextRefreshRequested, this, &ZelvieWiring::refreshContext);
    connect(&AISettings::shared(), &AISettings::providerChanged, this, &ZelvieWiring::panelChanged);
}

ZelvieWiring::~ZelvieWiring() = default;

SmartScanViewModel *ZelvieWiring::smartScan() const
{
    return qobject_cast<SmartScanViewModel *>(m_window->viewModel(Module::smartScan));
}

// Called on each context refresh, so m_watched makes sure that a view model is connected only
// once; a second round of connections would run the slots twice per change.
void ZelvieWiring::watch(Module module)
{
    QObject *vm = m_window->viewModel(module);
    if (!vm || m_watched.contains(vm))
        return;
    m_watched.insert(vm);
    // Dropping the pointer on destruction matters because a later view model may get the same
    // address and would otherwise be taken as already watched.
    connect(vm, &QObject::destroyed, this, [this, vm] { m_watched.remove(vm); });
    followProperty(vm, resultsProperty(module), this, "onModuleResultsChanged()");
    followProperty(vm, pageProperty(module), this, "onPageDataChanged()");
    if (auto *smart = qobject_cast<SmartScanViewModel *>(vm)) {
        connect(smart, &SmartScanViewModel::aiRecommendationChanged, this, &ZelvieWiring::panelChanged);
        connect(smart, &SmartScanViewModel::isLoadingAIChanged, this, &ZelvieWiring::panelChanged);
    }
}

void ZelvieWiring::refreshContext()
{
    const Module module = m_window->selection();
    QObject *vm = nullptr;
    // These pages are described without a view model: pageFor gets a null pointer and nothing is
    // watched.
    if (module != Module::home && module != Module::assistant && module != Module::shredder) {
        watch(module);
        vm = m_window->viewModel(module);
    }
    const ZelviePage page = ZelvieContextText::pageFor(module, vm);
    ZelvieContext &shared = ZelvieContext::shared();
    shared.setContext(page.context);
    shared.setPrompt(page.prompt);
}

void ZelvieWiring::onPageDataChanged()
{
    // Only the page in view may rewrite the shared context; a change in a module in the background
    // is ignored. This relies on sender(), which is set only while the slot runs from a signal, so
    // a direct call would do nothing.
    if (QObject *vm = m_window->viewModel(m_window->selection()); vm && vm == sender())
        refreshContext();
}

void ZelvieWiring::onModuleResultsChanged()
{
    resultsChanged();
}

void ZelvieWiring::askEngine(Module module, const QString &prompt)
{
    // The answer belongs to the module it was asked on, even when the user has moved on.
    QPointer<ZelvieWiring> self(this);
    // The engine calls back only for a successful answer that no newer request has replaced. After
    // a failure m_answers therefore keeps what it had, and with the assistant switched off nothing
    // is sent at all.
    m_engine->recommend(ZelvieContext::shared().context(), prompt, [self, module](const QString &answer) {
        if (!self)
            return;
        self->m_answers.insert(module, answer);
        Q_EMIT self->panelChanged();
    });
}

void ZelvieWiring::toggle()
{
    if (m_window->zelviePanelShown()) {
        m_window->setZelviePanelShown(false);
        return;
    }
    // The prompt and hasContext below are read from the shared context, so it has to match the
    // selected page first.
    refreshContext();
    m_window->setZelviePanelShown(true);
    const Module module = m_window->selection();
    const ZelvieContext &shared = ZelvieContext::shared();
    if (module == Module::smartScan) {
        SmartScanViewModel *smart = smartScan();
        // Without scan items there is nothing to ask about, so a hint is stored as the answer;
        // answerText shows it until Smart Scan has a recommendation of its own.
        if (smart && smart->itemCount() > 0)
            smart->askAI();
        else
            m_answers.insert(module, localized(QStringLiteral("zelvie.emptyScan")));
    } else if (shared.hasContext()) {
        // The module's earlier answer stays in view until the new one replaces it.
        askEngine(module, shared.prompt());
    } else {
        m_answers.insert(module, localized(QStringLiteral("zelvie.emptyContext")));
    }
    Q_EMIT panelChanged();
}

// Uses the user's words in place of the page's standard prompt, with the shared context as it was
// last built. The question is stored per module so that initialQuestion can give it back when the
// user returns to that page.
void ZelvieWiring::ask(const QString &question)
{
    const Module module = m_window->selection();
    m_questions.insert(module, question);
    if (module == Module::smartScan) {
        // Smart Scan asks its own standard question about its results.
        if (SmartScanViewModel *smart = smartScan())
            smart->askAI();
    } else {
        // answerText prefers a stored answer to streamed text, so the old one must go for the new
        // answer to be seen while it arrives.
        m_answers.remove(module);
        askEngine(module, question);
    }
    Q_EMIT panelChanged();
}

void ZelvieWiring::close()
{
    m_window->setZelviePanelShown(false);
}

// Works on the selected module. The old answer described the old results, so it goes even when no
// new question follows.
void ZelvieWiring::resultsChanged()
{
    const Module module = m_window->selection();
    m_answers.remove(module);
    refreshContext();
    const QString context = ZelvieContext::shared().context();
    // Only the last context asked about is remembered, across all modules: contexts A, A, B lead
    // to two questions, and A after B is asked again. An empty context is never sent.
    if (AppSettings::shared().zelvieAutoRecommend() && !context.isEmpty() && context != m_lastAutoContext) {
        // Recorded before the question goes out and not undone on failure, so a failed request is
        // not repeated automatically for the same context.
        m_lastAutoContext = context;
        m_window->setZelviePanelShown(true);
        if (module == Module::smartScan) {
            if (SmartScanViewModel *smart = smartScan())
                smart->askAI();
        } else {
            askEngine(module, ZelvieContext::shared().prompt());
        }
    }
    Q_EMIT panelChanged();
}

std::optional<QString> ZelvieWiring::storedAnswer(Module module) const
{
    // Tests for the key first, because a stored empty text counts as an answer while a missing
    // entry does not.
    if (!m_answers.contains(module))
        return std::nullopt;
    return m_answers.value(module);
}

std::optional<QString> ZelvieWiring::answerText() const
{
    const Module module = m_window->selection();
    if (module == Module::smartScan) {
        // Smart Scan's own answer; before there is one, the hint stored for the page.
        if (SmartScanViewModel *smart = smartScan(); smart && smart->hasAiRecommendation())
            return smart->aiRecommendation();
        return storedAnswer(module);
    }
    // A stored answer comes first, so after toggle the earlier one hides the partial text until
    // askEngine's callback replaces it.
    if (const auto stored = storedAnswer(module))
        return stored;
    // An empty stream counts as no answer yet, which keeps hasAnswer false until the first words
    // arrive.
    if (isLoading() && !m_engine->streamingTextOrEmpty().isEmpty())
        return m_engine->streamingText();
    return std::nullopt;
}

// Smart Scan runs its own request, so its busy state comes from its view model and not from this
// window's engine.
bool ZelvieWiring::isLoading() const
{
    if (m_window->selection() == Module::smartScan) {
        SmartScanViewModel *smart = smartScan();
        return smart && smart->isLoadingAI();
    }
    return m_engine->isLoading();
}

std::optional<QString> ZelvieWiring::statusText() const
{
    return liveStatus(isLoading(), AISettings::shared().provider() == AIProviderType::apple,
                      m_engine->streamingSeconds(), m_engine->streamingUsage());
}

std::optional<QString> ZelvieWiring::initialQuestion() const
{
    const Module module = m_window->selection();
    if (!m_questions.contains(module))
        return std::nullopt;
    return m_questions.value(module);
}

// Takes all its inputs as arguments and so can be checked without a window or a running request.
std::optional<QString> ZelvieWiring::liveStatus(bool loading, bool onDevice, double seconds,
                                                const std::optional<ChatUsage> &usage)
{
    if (!loading || !onDevice)
        return std::nullopt;
    const qint64 whole = std::llround(seconds); // halves away from zero
    // Counts that add up to zero are treated as not yet known and give the seconds line. With 120
    // in and 30 out the text is "120 in · 30 out"; 12.5 seconds become 13.
    if (usage && usage->inputTokens + usage->outputTokens > 0) {
        const QString tokens = QStringLiteral("%1 in · %2 out").arg(usage->inputTokens).arg(usage->outputTokens);
        return localized(QStringLiteral("zelvie.liveStatus"), {tokens, whole});
    }
    return localized(QStringLiteral("zelvie.liveSeconds"), {whole});
}
