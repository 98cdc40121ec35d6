#include "modules/folders/MailPhotoViewModel.h"

#include "engine/ProtectedPaths.h"
#include "engine/Reveal.h"
#include "engine/TrashUndo.h"
#include "modules/folders/MailPhotoListModel.h"
#include "navigation/ViewModelRegistry.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

namespace {

MailPhotoViewModel::Services systemServices()
{
    MailPhotoViewModel::Services services;
    services.scan = [] { return scanMailAndPhotos(); };
    services.hasAccess = [] { return hasFullDiskAccess(); };
    services.moveToTrash = [](const QString &path) {
        return TrashUndo::moveToTrash(path, localized(QStringLiteral("module.Mail & Photos")));
    };
    services.reveal = [](const QString &path) { revealInFinder(path); };
    services.openAccessSettings = [] { openFullDiskAccessSettings(); };
    return services;
}

} // namespace

MailPhotoViewModel::MailPhotoViewModel(QObject *parent)
    : MailPhotoViewModel(systemServices(), parent)
{
}

MailPhotoViewModel::MailPhotoViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_list(new MailPhotoListModel(this))
{
    connect(m_list, &MailPhotoListModel::countChanged, this, &MailPhotoViewModel::itemsChanged);
}

void MailPhotoViewModel::registerModule()
{
    ViewModelRegistry::registerFactory(Module::mailPhoto,
                                       [](QObject *parent) -> QObject * { return new MailPhotoViewModel(parent); });
}

QList<MailPhotoItem> MailPhotoViewModel::items() const
{
    return m_list->items();
}

int MailPhotoViewModel::itemCount() const
{
    return m_list->rowCount();
}

QVariantList MailPhotoViewModel::zelvieItems() const
{
    QVariantList out;
    for (const MailPhotoItem &item : m_list->items()) {
        const QString kind = item.kind == MailPhotoItem::Kind::cache ? QStringLiteral("cache") : QStringLiteral("attachments");
        out.append(QVariantMap{{QStringLiteral("name"), item.name},
                               {QStringLiteral("sizeBytes"), item.sizeBytes},
                               {QStringLiteral("kind"), kind},
                               {QStringLiteral("category"), kind},
                               {QStringLiteral("path"), item.path}});
    }
    return out;
}

void MailPhotoViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

bool MailPhotoViewModel::startScan()
{
    if (m_services.hasAccess && !m_services.hasAccess())
        return false;
    if (m_isScanning)
        return true;
    setScanning(true);
    scan();
    return true;
}

QFuture<void> MailPhotoViewModel::scan()
{
    const quint64 token = ++m_scanToken;
    auto scanner = m_services.scan;
    QPointer<MailPhotoViewModel> self(this);
    return QtConcurrent::run([scanner] { return scanner ? scanner() : QList<MailPhotoItem>(); })
        .then(this, [self, token](const QList<MailPhotoItem> &found) {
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

const MailPhotoItem *MailPhotoViewModel::find(const QString &itemId) const
{
    const QUuid id = QUuid::fromString(itemId);
    for (const MailPhotoItem &item : m_list->items())
        if (item.id == id)
            return &item;
    return nullptr;
}

bool MailPhotoViewModel::remove(const QString &itemId)
{
    const MailPhotoItem *item = find(itemId);
    // Mail attachments are measured only: they never leave from here.
    if (!item || item->kind != MailPhotoItem::Kind::cache || isProtectedPath(item->path))
        return false;
    const QString path = item->path;
    const QUuid id = item->id;
    const bool moved = m_services.moveToTrash && m_services.moveToTrash(path);
    // A folder that could not be moved stays listed, unless it is gone anyway.
    if (!moved && (QFileInfo(path).exists() || QFileInfo(path).isSymLink()))
        return false;
    m_list->removeId(id);
    return moved;
}

void MailPhotoViewModel::reveal(const QString &itemId)
{
    if (const MailPhotoItem *item = find(itemId); item && m_services.reveal)
        m_services.reveal(item->path);
}

void MailPhotoViewModel::openAccessSettings()
{
    if (m_services.openAccessSettings)
        m_services.openAccessSettings();
}
