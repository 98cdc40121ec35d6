#pragma once

#include <QList>
#include <QString>
#include <QUuid>

// One add-on found in the user's extension folders.
struct ExtensionItem
{
    QUuid id;         // new at every scan
    QString name;     // the entry's name without its extension
    QString kind;     // "Safari Extension", "Preference Pane", "Internet Plug-In" or "Spotlight Importer"
    QString path;
    qint64 sizeBytes = 0;
};

// Lists every entry of the user's Safari extensions, preference panes, internet plug-ins
// and Spotlight importers folders (below ~/Library), hidden ones included, each measured
// on disk; largest first, equal sizes in the order found. Folders that cannot be listed
// give nothing. Blocking: run it off the main thread.
QList<ExtensionItem> scanExtensions();
// The same below a given home folder.
QList<ExtensionItem> scanExtensions(const QString &home);

// The text key of a kind's description ("ext.desc.safari" …); empty for any other text.
QString extensionKindDescriptionKey(const QString &kind);
// What a kind is, in the user's language; any other text comes back unchanged.
QString extensionKindDescription(const QString &kind);

// The display name of an entry: its last component without the extension; a name that
// begins with a dot and has no other dot stays whole.
QString extensionDisplayName(const QString &fileName);
