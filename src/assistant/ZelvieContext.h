#pragma once

#include "navigation/Module.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <functional>

struct ShredItem;

// What the assistant should know about the page the user is looking at: the page's
// data as text and the question to ask about it by default. The main window writes
// both whenever it refreshes its view of the current page; nothing else does.
class ZelvieContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(bool hasContext READ hasContext NOTIFY contextChanged)

public:
    static ZelvieContext &shared();
    static ZelvieContext *create(QQmlEngine *, QJSEngine *);
    static void resetShared(); // tests only

    QString context() const { return m_context; }
    QString prompt() const { return m_prompt; }
    bool hasContext() const { return !m_context.isEmpty(); }
    void setContext(const QString &context);
    void setPrompt(const QString &prompt);

Q_SIGNALS:
    void contextChanged();
    void promptChanged();

private:
    ZelvieContext() = default;

    QString m_context;
    QString m_prompt = QStringLiteral("Review this and tell me what is safe to clean.");
};

// The assistant's view of one page: what is sent and the default question.
struct ZelviePage
{
    QString context;
    QString prompt;
};

// How each page is put into words for the assistant. The lists are capped, so a page
// never hands over more than a narrow panel's question needs.
namespace ZelvieContextText {

// The most files of Clean Folders and app permissions of Protection that are sent.
constexpr int folderLimit = 80;
constexpr int permissionLimit = 120;

// One found thing as a page lists it. `kind` is an extension's kind or a malware
// finding's kind; `category` the raw category of a Clean Folders file
// ("installer", "archive", "screenshot", "large").
struct Item
{
    QString name;
    qint64 sizeBytes = 0;
    QString kind;
    QString category;
    QString path;
};

struct Permission
{
    QString service;
    QString app;
    bool allowed = false;
};

// "0 KB" for nothing, else the file-style byte count.
QString sizeText(qint64 bytes);
// "none" in the current language.
QString noneText();

QString folders(const QList<Item> &items);
QString shredQueue(const QList<ShredItem> &items);
QString aiData(const QList<Item> &items);
QString extensions(const QList<Item> &items);
QString mailPhoto(const QList<Item> &items);
QString protection(const QList<Item> &malware, const QList<Item> &privacy, const QList<Permission> &permissions);

// The prompt of the Applications screen for its tab ("apps", "updates",
// "installers", "leftovers"; anything else counts as "apps").
QString applicationsPrompt(const QString &mode);

// The page of `module`, read from its view model's published values (null: no view
// model yet). Modules that explain their results publish them as:
//   `scanSummary` (Smart Scan) or `assistantSummary` (text; Applications, Darud Orod,
//   Large & Old Files, Duplicates, Optimization) and `mode` (Applications' tab);
//   `zelvieItems` (a list of maps with name, sizeBytes, kind, category, path: Clean
//   Folders, AI Data, AI Scanner, Extensions, Mail & Photos);
//   `zelvieMalware`, `zelviePrivacy` (such maps) and `zelviePermissions` (maps with
//   service, app, allowed) for Protection.
// The Shredder's page is the shared shred queue.
ZelviePage pageFor(Module module, const QObject *viewModel);

// What the chat knows of every module of a window: the page of each module that holds a
// last result, under the module's title, in the catalogue's order (empty when none
// does). A module holds one once its view model exists and has scanned (it publishes
// `hasScanned`, `hasScannedMalware`, `hasScannedSimilar` or `hasScannedLeftovers`), or,
// for one that publishes none of these, once its page says something (Smart Scan's
// "no scan has been run" says nothing). `viewModelOf` gives the window's view model of a
// module, or null; it never makes one.
QString moduleResults(const std::function<const QObject *(Module)> &viewModelOf);

// Items and permissions from such lists of maps.
QList<Item> itemsFrom(const QVariant &list);
QList<Permission> permissionsFrom(const QVariant &list);

} // namespace ZelvieContextText
