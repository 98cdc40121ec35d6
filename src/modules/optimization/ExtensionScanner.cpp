#include "modules/optimization/ExtensionScanner.h"

#include "engine/FileScanner.h"
#include "platform/Folders.h"
#include "settings/Localization.h"

#include <QHash>

#include <QDir>

#include <algorithm>

QString extensionKindDescriptionKey(const QString &kind)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("Safari Extension"), QStringLiteral("ext.desc.safari")},
        {QStringLiteral("Preference Pane"), QStringLiteral("ext.desc.prefPane")},
        {QStringLiteral("Internet Plug-In"), QStringLiteral("ext.desc.plugin")},
        {QStringLiteral("Spotlight Importer"), QStringLiteral("ext.desc.importer")},
    };
    return keys.value(kind);
}

QString extensionKindDescription(const QString &kind)
{
    const QString key = extensionKindDescriptionKey(kind);
    return key.isEmpty() ? kind : localized(key);
}

QString extensionDisplayName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? fileName : fileName.left(dot);
}

QList<ExtensionItem> scanExtensions()
{
    return scanExtensions(Folders::home());
}

QList<ExtensionItem> scanExtensions(const QString &home)
{
    static const struct
    {
        const char *folder;
        const char *kind;
    } folders[] = {
        {"Safari/Extensions", "Safari Extension"},
        {"PreferencePanes", "Preference Pane"},
        {"Internet Plug-Ins", "Internet Plug-In"},
        {"Spotlight", "Spotlight Importer"},
    };
    QList<ExtensionItem> items;
    const QDir library(QDir(home).filePath(QStringLiteral("Library")));
    for (const auto &folder : folders) {
        // Every direct entry, hidden ones too; a link is listed but never followed.
        const QDir dir(library.filePath(QString::fromUtf8(folder.folder)));
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::NoSort);
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            items.append({QUuid::createUuid(), extensionDisplayName(name), QString::fromUtf8(folder.kind), path,
                          FileScanner::allocatedSize(path, false)});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ExtensionItem &a, const ExtensionItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}
