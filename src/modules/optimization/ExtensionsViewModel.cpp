/*
 * Runs a scan and a move to the Trash through replaceable functions in m_services. startScan()
 * clears the notice, raises the busy flag and calls scan(), whose completion callback marks a
 * result and lowers the flag. remove() asks for a refusal first, then hands the row to
 * RemovalService and reports through m_notice and m_lastRemoval. The rows live in m_list, which
 * the item getters read directly, so no second copy has to be kept in step.
 */
#include "modules/optimization/ExtensionsViewModel.h"

#include "engine/RemovalService.h"
#include "engine/Reveal.h"
#include "settings/DemoMode.h"
#include "engine/TrashUndo.h"
#include "modules/optimization/ExtensionsListModel.h"
#include "navigation/ViewModelRegistry.h"
#include "settings/Localization.h"
#include "settings/Texts.h"


namespace {

// `refusal` stays unset here, so remove() falls back to extensionRemovalRefusal().
ExtensionsViewModel::Services systemServices()
{
    ExtensionsViewModel::Services services;
    services.scan = [] { return scanExtensions(); };
    services.moveToTrash = [](const QString &path) {
        return TrashUndo::moveToTrash(path, QStringLiteral("module.Extensions"));
    };
    services.reveal = [](const QString &path) { revealInFinder(path); };
    return services;
}

} // namespace

ExtensionsViewModel::ExtensionsViewModel(QObject *parent)
    : ExtensionsViewModel(systemServices(), parent)
{
}

ExtensionsViewModel::ExtensionsViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_list(new ExtensionsListModel(this))
{
    connect(m_list, &ExtensionsListModel::countChanged, this, &ExtensionsViewModel::itemsChanged);
    // The notice is rendered when read: a change of language shows it in the new one.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (!m_notice.isEmpty())
            emit noticeChanged();
    });
}

void ExtensionsViewModel::registerModule()
{
    ViewModelRegistry::registerFactory(Module::extensions,
                                       [](QObject *parent) -> QObject * { return new ExtensionsViewModel(parent); });
}

QList<ExtensionItem> ExtensionsViewModel::items() const
{
    return m_list->items();
}

int ExtensionsViewModel::itemCount() const
{
    return m_list->rowCount();
}

QVariantList ExtensionsViewModel::zelvieItems() const
{
    QVariantList out;
    for (const ExtensionItem &item : m_list->items()) {
        // The kind's text goes out under both "kind" and "category". The id is left out, so an
        // entry of this list alone is not enough to call remove() or reveal().
        out.append(QVariantMap{{QStringLiteral("name"), item.name},
                               {QStringLiteral("sizeBytes"), item.sizeBytes},
                               {QStringLiteral("kind"), item.kind},
                               {QStringLiteral("category"), item.kind},
                               {QStringLiteral("path"), item.path}});
    }
    return out;
}

void ExtensionsViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

void ExtensionsViewModel::setNotice(const LocalizedText &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void ExtensionsViewModel::startScan()
{
    // A second press during a scan returns here, before the notice is cleared.
    if (m_isScanning)
        return;
    setNotice({});
    setScanning(true);
    scan();
}

// Called directly, this leaves the notice alone and does not raise the busy flag; the callback's
// setScanning(false) then emits nothing if the flag was already down.
QFuture<void> ExtensionsViewModel::scan()
{
    return m_list->scanInto(m_services.scan, [this] {
        // Sent for every new result: the assistant takes it as "results changed".
        m_hasScanned = true;
        emit hasScannedChanged();
        setScanning(false);
    });
}

bool ExtensionsViewModel::remove(const QString &itemId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return false;
    const ExtensionItem *item = m_list->find(itemId);
    if (!item)
        return false;
    const LocalizedText refusal = m_services.refusal ? m_services.refusal(*item) : extensionRemovalRefusal(*item);
    // Set even when empty, so that a message from an earlier attempt goes away before this one is
    // tried.
    setNotice(refusal);
    if (!refusal.isEmpty())
        return false;
    // Copied before the move, because moveRow works on the list that `item` points into and the
    // pointer may not outlive it.
    const QString name = item->name;
    const bool moved = RemovalService::moveRow(*m_list, itemId, {item->path, item->name},
                                               QStringLiteral("module.Extensions"), m_services.moveToTrash, &m_lastRemoval);
    // Sent after a failed move as well; a refusal has returned before this point.
    emit lastRemovalChanged();
    // A move refused is said, never an empty notice.
    if (!moved && m_list->find(itemId))
        setNotice(LocalizedText(QStringLiteral("ext.refuse.moveFailed"), {name}));
    return moved;
}

void ExtensionsViewModel::reveal(const QString &itemId)
{
    if (const ExtensionItem *item = m_list->find(itemId); item && m_services.reveal)
        m_services.reveal(item->path);
}
