/*
 * Backs the Mail & Photos screen with the folder scan, the move to the Trash and the system's
 * access settings. startScan() checks access, raises the scanning flag and hands over to scan(),
 * whose result lands in the list model; the counts and item lists given out are read back from
 * that model. remove() and reveal() take a row id and look the path up there, so a caller cannot
 * pass in a path of its own.
 */
#include "modules/folders/MailPhotoViewModel.h"

#include "engine/RemovalService.h"
#include "engine/ProtectedPaths.h"
#include "settings/DemoMode.h"
#include "engine/Reveal.h"
#include "engine/TrashUndo.h"
#include "modules/folders/MailPhotoListModel.h"
#include "navigation/ViewModelRegistry.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"


namespace {

MailPhotoViewModel::Services systemServices()
{
    MailPhotoViewModel::Services services;
    // scanMailAndPhotos is overloaded, so its bare name would be ambiguous here; the lambda picks
    // the form without arguments.
    services.scan = [] { return scanMailAndPhotos(); };
    services.hasAccess = [] { return hasFullDiskAccess(); };
    services.moveToTrash = [](const QString &path) {
        return TrashUndo::moveToTrash(path, QStringLiteral("module.Mail & Photos"));
    };
    services.reveal = [](const QString &path) { revealInFinder(path); };
    services.openAccessSettings = [] { openFullDiskAccessSettings(); };
    services.hasAccessSettings = [] { return canOpenFullDiskAccessSettings(); };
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
    // itemCount and zelvieItems both notify through itemsChanged, so this relay is what makes
    // bindings read them again.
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
    // An unset hasAccess counts as access granted. The check comes before the running-scan test,
    // so false always means no access, and a press during a scan gives true.
    if (m_services.hasAccess && !m_services.hasAccess())
        return false;
    if (m_isScanning)
        return true;
    // Raised here because scan() only lowers the flag: a direct call to scan() runs without
    // isScanning turning true.
    setScanning(true);
    scan();
    return true;
}

QFuture<void> MailPhotoViewModel::scan()
{
    return m_list->scanInto(m_services.scan, [this] {
        // Sent for every new result: the assistant takes it as "results changed".
        m_hasScanned = true;
        emit hasScannedChanged();
        // Lowered last, so whoever reacts to the end of the scan already finds hasScanned true.
        setScanning(false);
    });
}

bool MailPhotoViewModel::remove(const QString &itemId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return false;
    const MailPhotoItem *item = m_list->find(itemId);
    // Mail attachments are measured only: they never leave from here.
    if (!item || item->kind != MailPhotoItem::Kind::cache || isProtectedPath(item->path))
        return false;
    // The outcome is written through the pointer to m_lastRemoval, so the signal follows whether
    // or not the move worked; the early returns above keep the previous outcome and send nothing.
    const bool moved = RemovalService::moveRow(*m_list, itemId, {item->path, item->name},
                                               QStringLiteral("module.Mail & Photos"), m_services.moveToTrash, &m_lastRemoval);
    emit lastRemovalChanged();
    return moved;
}

void MailPhotoViewModel::reveal(const QString &itemId)
{
    if (const MailPhotoItem *item = m_list->find(itemId); item && m_services.reveal)
        m_services.reveal(item->path);
}

void MailPhotoViewModel::openAccessSettings()
{
    // An unset hasAccessSettings makes offersAccessSettings() false, so the call then does
    // nothing.
    if (offersAccessSettings() && m_services.openAccessSettings)
        m_services.openAccessSettings();
}
