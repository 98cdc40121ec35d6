#pragma once

#include "settings/LocalizedText.h"

#include <QList>
#include <QString>
#include <QUuid>

// One add-on found in the user's extension folders.
struct ExtensionItem
{
    QUuid id;         // new at every scan
    QString name;     // the entry's name without its extension
    QString kind;     // one of the kind texts below
    QString path;
    qint64 sizeBytes = 0;
    // For a browser extension: the browser it belongs to ("Firefox", "LibreWolf",
    // "Chromium", "Google Chrome"…); empty for every other kind.
    QString browser;
};

// The kinds of the Linux places: a browser's extension (Firefox and its forks, the
// Chromium family), an extension of the desktop shell (GNOME Shell, Plasma widgets,
// Cinnamon spices) and an extension or script of the file manager. Plug-ins in
// ~/.mozilla/plugins are of the kind "Internet Plug-In".
inline const QString firefoxExtensionKind = QStringLiteral("Firefox Extension");
inline const QString chromiumExtensionKind = QStringLiteral("Chromium Extension");
inline const QString desktopExtensionKind = QStringLiteral("Desktop Shell Extension");
inline const QString fileManagerExtensionKind = QStringLiteral("File Manager Extension");

// Lists every entry of the user's Safari extensions, preference panes, internet plug-ins
// and Spotlight importers folders (below ~/Library), hidden ones included, then the
// add-ons a Linux desktop keeps in the user's home: the extensions of each Firefox and
// Chromium-family profile (named as the browser names them), the desktop shell's
// extensions, ~/.mozilla/plugins and the file manager's extensions and scripts. Each is
// measured on disk; largest first, equal sizes in the order found. Folders that cannot
// be listed give nothing; a manifest that cannot be read gives the folder's own name.
// Blocking: run it off the main thread.
QList<ExtensionItem> scanExtensions();
// The same below a given home folder.
QList<ExtensionItem> scanExtensions(const QString &home);

// The text key of a kind's description ("ext.desc.safari" …); empty for any other text.
QString extensionKindDescriptionKey(const QString &kind);
// The text key of a kind's own name ("ext.kind.chromium" …); empty for any other text.
QString extensionKindTitleKey(const QString &kind);
// What a kind is, in the user's language; any other text comes back unchanged.
QString extensionKindDescription(const QString &kind);

// Why an entry cannot be moved to the Trash now, as a text for the user; empty when it
// can. A Firefox-family extension waits until its browser is closed (the processes are
// asked through the system sources); a Chromium-family extension is removed in the
// browser, which keeps its own signed list of them.
LocalizedText extensionRemovalRefusal(const ExtensionItem &item);

// The name a Chromium extension's manifest gives (a "__MSG_name__" looked up in the
// default locale's messages); empty when there is none. `folder` holds manifest.json.
QString chromiumExtensionName(const QString &folder);

// The display name of an entry: its last component without the extension; a name that
// begins with a dot and has no other dot stays whole.
QString extensionDisplayName(const QString &fileName);
