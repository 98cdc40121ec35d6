#include "modules/optimization/ExtensionsViewModel.h"

#include "engine/Reveal.h"
#include "engine/TrashUndo.h"
#include "modules/optimization/ExtensionsListModel.h"
#include "navigation/ViewModelRegistry.h"
#include "settings/Localization.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

namespace {

ExtensionsViewModel::Services systemServices()
{
    ExtensionsViewModel::Services services;
    services.scan = [] { return scanExtensions(); };
    services.moveToTrash = [](const QString &path) {
        return TrashUndo::moveToTrash(path, localized(QStringLiteral("module.Extensions")));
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

void ExtensionsViewModel::startScan()
{
    if (m_isScanning)
        return;
    setScanning(true);
    scan();
}

QFuture<void> ExtensionsViewModel::scan()
{
    const quint64 token = ++m_scanToken;
    auto scanner = m_services.scan;
    QPointer<ExtensionsViewModel> self(this);
    return QtConcurrent::run([scanner] { return scanner ? scanner() : QList<ExtensionItem>(); })
        .then(this, [self, token](const QList<ExtensionItem> &found) {
            // A newer scan has started since: its result is the one to show.
            if (!self || token != self->m_scanToken)
                return;
            self->m_list->setItems(found);
            // Sent for every new result: the assistant takes it as "results changed".
            self->m_hasScanned = true;
            emit self->hasScannedChanged();
            self->setScanning(false);
        });
}

const ExtensionItem *ExtensionsViewModel::find(const QString &itemId) const
{
    const QUuid id = QUuid::fromString(itemId);
    for (const ExtensionItem &item : m_list->items())
        if (item.id == id)
            return &item;
    return nullptr;
}

bool ExtensionsViewModel::remove(const QString &itemId)
{
    const ExtensionItem *item = find(itemId);
    if (!item)
        return false;
    const QString path = item->path;
    const QUuid id = item->id;
    const bool moved = m_services.moveToTrash && m_services.moveToTrash(path);
    // An entry that could not be moved stays listed, unless it is gone anyway.
    if (!moved && (QFileInfo(path).exists() || QFileInfo(path).isSymLink()))
        return false;
    m_list->removeId(id);
    return moved;
}

void ExtensionsViewModel::reveal(const QString &itemId)
{
    if (const ExtensionItem *item = find(itemId); item && m_services.reveal)
        m_services.reveal(item->path);
}
