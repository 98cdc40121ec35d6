/*
 * Keeps a list of AI data locations, filled by a search or, in demo mode, by samples, and acts on
 * single rows: move to the Trash, reveal, list the first names inside. The rows live in the list
 * model alone; the total, the assistant's maps and the review prompt are derived from it at each
 * call. Row actions take an id and look the row up again, so an id that is no longer listed finds
 * nothing to act on. Searching, moving, revealing and copying go through the Services functions
 * given at construction.
 */
#include "modules/folders/AIDataViewModel.h"

#include "engine/RemovalQuestion.h"
#include "engine/RemovalService.h"

#include "engine/Reveal.h"
#include "engine/TrashUndo.h"
#include "modules/folders/AIDataListModel.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent>

namespace {

AIDataViewModel::Services systemServices()
{
    AIDataViewModel::Services services;
    services.scan = [] { return AIData::scan(); };
    services.moveToTrash = [](const QString &path) {
        return TrashUndo::moveToTrash(path, QStringLiteral("module.AI Data"));
    };
    services.reveal = [](const QString &path) { revealInFinder(path); };
    services.copyText = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(text);
        }
    };
    services.demoMode = [] { return DemoMode::isOn(); };
    return services;
}

} // namespace

AIDataViewModel::AIDataViewModel(QObject *parent)
    : AIDataViewModel(systemServices(), parent)
{
}

// In demo mode the samples are published here, before a caller can connect to any signal, so a new
// screen has to read them from the properties.
AIDataViewModel::AIDataViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_list(new AIDataListModel(this))
{
    connect(m_list, &AIDataListModel::countChanged, this, &AIDataViewModel::itemsChanged);
    m_copiedTimer.setSingleShot(true);
    m_copiedTimer.setInterval(2000);
    connect(&m_copiedTimer, &QTimer::timeout, this, [this] {
        m_copiedPrompt = false;
        emit copiedPromptChanged();
    });
    if (m_services.demoMode && m_services.demoMode())
        publish(demoItems());
}

void AIDataViewModel::registerModule(std::function<QList<AIDataItem>()> demoItems)
{
    // Holds its own copy of demoItems, so it can run long after registration. Both modules share
    // this factory, and each call builds a separate view model with its own list.
    const auto make = [demoItems](QObject *parent) -> QObject * {
        Services services = systemServices();
        services.demoItems = demoItems;
        return new AIDataViewModel(std::move(services), parent);
    };
    ViewModelRegistry::registerFactory(Module::aiData, make);
    ViewModelRegistry::registerFactory(Module::aiScanner, make);
}

QList<AIDataItem> AIDataViewModel::items() const
{
    return m_list->items();
}

int AIDataViewModel::itemCount() const
{
    return m_list->rowCount();
}

qint64 AIDataViewModel::totalBytes() const
{
    qint64 total = 0;
    // A negative size counts as zero: sizes of 500, -1 and 300 add up to 800, not 799.
    for (const AIDataItem &item : m_list->items())
        total += std::max<qint64>(0, item.sizeBytes);
    return total;
}

QVariantList AIDataViewModel::zelvieItems() const
{
    // The note and size go out as stored: the note untranslated, and a negative size not raised to
    // zero as it is in the total.
    QVariantList out;
    for (const AIDataItem &item : m_list->items())
        out.append(QVariantMap{{QStringLiteral("name"), item.name},
                               {QStringLiteral("sizeBytes"), item.sizeBytes},
                               {QStringLiteral("kind"), item.note},
                               {QStringLiteral("category"), QStringLiteral("aiData")},
                               {QStringLiteral("path"), item.path}});
    return out;
}

void AIDataViewModel::publish(const QList<AIDataItem> &items)
{
    // The list is filled before the signal, so whoever reacts to it reads the new rows.
    m_list->setItems(items);
    // Sent for every new result: the assistant takes it as "results changed".
    m_hasScanned = true;
    emit hasScannedChanged();
}

void AIDataViewModel::scan()
{
    if (m_services.demoMode && m_services.demoMode()) {
        publish(demoItems());
        return;
    }
    // A call during a running search is dropped, not queued.
    if (m_isScanning)
        return;
    m_isScanning = true;
    emit isScanningChanged();
    // hasScanned is set before isScanning falls, so a listener to isScanningChanged already sees
    // that a result exists.
    m_list->scanInto(m_services.scan, [this] {
        // Sent for every new result: the assistant takes it as "results changed".
        m_hasScanned = true;
        emit hasScannedChanged();
        m_isScanning = false;
        emit isScanningChanged();
    });
}

bool AIDataViewModel::moveToTrash(const QString &itemId)
{
    // Demo mode shows samples: the sample leaves the list, nothing on this disk is
    // touched or recorded.
    if (m_services.demoMode && m_services.demoMode())
        return m_list->removeAfterMove(itemId, [](const QString &) { return true; });
    const AIDataItem *item = m_list->find(itemId);
    if (!item)
        return false;
    // Path and name are handed over as values because item points into the list, which the move
    // may change; item must not be used after this call.
    const bool moved = RemovalService::moveRow(*m_list, itemId, {item->path, item->name},
                                               QStringLiteral("module.AI Data"), m_services.moveToTrash, &m_lastRemoval);
    // Sent after a failed move too; only an unknown id returns without it.
    emit lastRemovalChanged();
    return moved;
}

QVariantMap AIDataViewModel::removalQuestion(const QString &itemId) const
{
    const AIDataItem *item = m_list->find(itemId);
    if (!item)
        return {};
    return RemovalQuestion::forView(RemovalPlan::make(QList<RemovalPlan::Item>{{item->path, item->name}}, {}));
}

void AIDataViewModel::reveal(const QString &itemId)
{
    if (const AIDataItem *item = m_list->find(itemId); item && m_services.reveal)
        m_services.reveal(item->path);
}

QStringList AIDataViewModel::firstNames(const QString &folder, int limit)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The limit is tested first, so a huge folder is read only as far as needed. Names come in
    // directory order, unsorted; a missing or unreadable folder gives an empty list.
    while (names.size() < limit && it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    return names;
}

void AIDataViewModel::loadContents(const QString &itemId)
{
    const AIDataItem *item = m_list->find(itemId);
    // Raised even for an unknown id, so a listing still under way for an earlier row is dropped.
    // If row A takes token 1 and row B then takes 2, A's late answer no longer matches.
    const quint64 token = ++m_contentsToken;
    m_contentsId = itemId;
    m_contents.clear();
    // Stays false until the names arrive, which tells an empty folder from one still being read.
    m_contentsLoaded = false;
    emit contentsChanged();
    if (!item)
        return;
    // The worker gets its own copy of the path, since the row behind item may leave the list
    // meanwhile.
    const QString path = item->path;
    QPointer<AIDataViewModel> self(this);
    QtConcurrent::run([path] { return firstNames(path, contentsLimit); })
        .then(this, [self, token](const QStringList &names) {
            // Only the listing asked for last is shown.
            if (!self || token != self->m_contentsToken)
                return;
            self->m_contents = names;
            self->m_contentsLoaded = true;
            emit self->contentsChanged();
        });
}

QString AIDataViewModel::abbreviatedPath(const QString &path) { return Folders::homeRelative(path); }

QString AIDataViewModel::noteText(const QString &note)
{
    // The notes of the locations' table are "<program>", or "<program> <what>".
    static const struct
    {
        const char *suffix;
        const char *key;
    } kinds[] = {
        {" models", "aidata.note.models"}, {" cache", "aidata.note.cache"}, {" logs", "aidata.note.logs"},
        {" app", "aidata.note.app"},       {" apps", "aidata.note.apps"},
        {" — projects & config", "aidata.note.projects"},
    };
    // "Tool models" ends with " models", so "Tool" is put into the translated text. A note that is
    // nothing but a suffix, or has no known one, comes back unchanged.
    for (const auto &kind : kinds) {
        // Read as UTF-8 because one suffix holds a long dash; as Latin-1 it would never match.
        const QString suffix = QString::fromUtf8(kind.suffix);
        if (note.size() > suffix.size() && note.endsWith(suffix))
            return localized(QString::fromLatin1(kind.key), {note.left(note.size() - suffix.size())});
    }
    return note;
}

QString AIDataViewModel::reviewPrompt() const
{
    QStringList lines;
    // Uses the stored note, so only the surrounding text is translated.
    for (const AIDataItem &item : m_list->items())
        lines.append(QStringLiteral("- %1 — %2 — %3")
                         .arg(item.note, byteCountText(item.sizeBytes), abbreviatedPath(item.path)));
    return localized(QStringLiteral("aiscanner.prompt.text"), {lines.join(QLatin1Char('\n'))});
}

void AIDataViewModel::copyReviewPrompt()
{
    if (m_services.copyText)
        m_services.copyText(reviewPrompt());
    // A later copy starts the "Copied" time afresh.
    m_copiedTimer.start();
    // Announced only when the mark appears. A second copy 1.5 seconds after the first sends no
    // signal and moves the end from 2 to 3.5 seconds.
    if (!m_copiedPrompt) {
        m_copiedPrompt = true;
        emit copiedPromptChanged();
    }
}
