/*
 * Turns what the app's pages have found into text for the assistant, in the current language.
 * pageFor() reads a view model's properties by name, converts lists of maps into typed items, and
 * picks the wording and default question for the module. moduleResults() runs it over the module
 * catalogue and keeps the pages that hold a result. Separately, a singleton created on first use
 * and also handed to QML stores one context and prompt and signals when either changes.
 */
#include "assistant/ZelvieContext.h"

#include "engine/ShredQueue.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QVariantMap>

namespace {
ZelvieContext *sharedInstance = nullptr;

QString text(const char *key, const QVariantList &args = {})
{
    return localized(QString::fromLatin1(key), args);
}

// The key's text with the list in place of its placeholder; an empty list reads "none".
QString withList(const char *key, const QStringList &entries, const QString &separator)
{
    const QString list = entries.isEmpty() ? ZelvieContextText::noneText() : entries.join(separator);
    return text(key, {list});
}

QStringList nameAndSize(const QList<ZelvieContextText::Item> &items)
{
    QStringList out;
    out.reserve(items.size());
    for (const auto &item : items)
        out.append(item.name + QStringLiteral(": ") + ZelvieContextText::sizeText(item.sizeBytes));
    return out;
}

} // namespace

// The object has no parent and lives until resetShared() deletes it, so a reference taken before
// that call must not be used after it.
ZelvieContext &ZelvieContext::shared()
{
    if (!sharedInstance)
        sharedInstance = new ZelvieContext();
    return *sharedInstance;
}

// A QML engine takes ownership of the singleton a factory returns and would delete it on shutdown,
// leaving sharedInstance dangling for C++ callers. CppOwnership lets the object outlive the
// engine.
ZelvieContext *ZelvieContext::create(QQmlEngine *, QJSEngine *)
{
    ZelvieContext *context = &shared();
    QQmlEngine::setObjectOwnership(context, QQmlEngine::CppOwnership);
    return context;
}

void ZelvieContext::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

// Equal text emits nothing, so a refresh without news leaves QML bindings alone. contextChanged()
// also serves hasContext, which is derived from the same string.
void ZelvieContext::setContext(const QString &context)
{
    if (context == m_context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

void ZelvieContext::setPrompt(const QString &prompt)
{
    if (prompt == m_prompt)
        return;
    m_prompt = prompt;
    Q_EMIT promptChanged();
}

namespace ZelvieContextText {

QString sizeText(qint64 bytes)
{
    return bytes == 0 ? QStringLiteral("0 KB") : byteCountText(bytes);
}

QString noneText()
{
    return text("zelvie.context.none");
}

// Keeps the first 80 items in the order given, so the caller's order decides which are sent; a
// shorter list passes whole. A category other than the three tested, an empty one included, gets
// the title for large files.
QString folders(const QList<Item> &items)
{
    QStringList lines;
    for (const Item &item : items.mid(0, folderLimit)) {
        QString title;
        if (item.category == QLatin1String("installer"))
            title = text("folders.category.installers");
        else if (item.category == QLatin1String("archive"))
            title = text("folders.category.archives");
        else if (item.category == QLatin1String("screenshot"))
            title = text("folders.category.screenshots");
        else
            title = text("folders.category.large");
        lines.append(item.name + QStringLiteral(" [") + title + QStringLiteral("]: ") + sizeText(item.sizeBytes)
                     + QStringLiteral(" \u2014 ") + item.path);
    }
    return withList("zelvie.context.folders", lines, QStringLiteral("\n"));
}

// ShredItem is a type of its own, so nameAndSize() cannot take it; the entries are built here in
// the same "name: size" form.
QString shredQueue(const QList<ShredItem> &items)
{
    QStringList entries;
    for (const ShredItem &item : items)
        entries.append(item.name + QStringLiteral(": ") + sizeText(item.sizeBytes));
    return withList("zelvie.context.shredQueue", entries, QStringLiteral(", "));
}

QString aiData(const QList<Item> &items)
{
    return withList("zelvie.context.aiData", nameAndSize(items), QStringLiteral(", "));
}

QString extensions(const QList<Item> &items)
{
    QStringList entries;
    for (const Item &item : items)
        entries.append(item.name + QStringLiteral(" (") + item.kind + QStringLiteral("): ") + sizeText(item.sizeBytes));
    return withList("zelvie.context.extensions", entries, QStringLiteral(", "));
}

QString mailPhoto(const QList<Item> &items)
{
    return withList("zelvie.context.mailPhoto", nameAndSize(items), QStringLiteral(", "));
}

QString protection(const QList<Item> &malware, const QList<Item> &privacy, const QList<Permission> &permissions)
{
    QStringList findings;
    for (const Item &item : malware)
        findings.append(item.name + QStringLiteral(" (") + item.kind + QStringLiteral(")"));
    QStringList lines;
    for (const Permission &p : permissions.mid(0, permissionLimit))
        lines.append(p.service + QStringLiteral(": ") + p.app + QStringLiteral(" \u2014 ")
                     + text(p.allowed ? "zelvie.context.allowed" : "zelvie.context.denied"));
    // The parts keep a fixed order and are present even when nothing was found, with the "none"
    // text in place of a list, so an empty result is stated rather than left out.
    return QStringList{
        withList("zelvie.context.malware", findings, QStringLiteral(", ")),
        withList("zelvie.context.privacy", nameAndSize(privacy), QStringLiteral(", ")),
        text("zelvie.context.permissions"),
        lines.isEmpty() ? noneText() : lines.join(QLatin1Char('\n')),
    }.join(QLatin1Char('\n'));
}

QString applicationsPrompt(const QString &mode)
{
    if (mode == QLatin1String("updates"))
        return text("zelvie.prompt.updates");
    if (mode == QLatin1String("installers"))
        return text("zelvie.prompt.installers");
    if (mode == QLatin1String("leftovers"))
        return text("zelvie.prompt.leftovers");
    // An empty mode ends here too, which is what pageFor() passes when there is no view model.
    return text("zelvie.prompt.apps");
}

// A value that is not a list gives no items. A key missing from a map reads as an empty string or
// a size of 0, so an incomplete map still yields an item.
QList<Item> itemsFrom(const QVariant &list)
{
    QList<Item> out;
    for (const QVariant &entry : list.toList()) {
        const QVariantMap map = entry.toMap();
        // Sizes come from another part of the program; a negative one counts as none.
        out.append(Item{map.value("name").toString(), std::max<qint64>(0, map.value("sizeBytes").toLongLong()),
                        map.value("kind").toString(), map.value("category").toString(),
                        map.value("path").toString()});
    }
    return out;
}

// A map without "allowed" reads as false, so protection() words that permission as denied.
QList<Permission> permissionsFrom(const QVariant &list)
{
    QList<Permission> out;
    for (const QVariant &entry : list.toList()) {
        const QVariantMap map = entry.toMap();
        out.append(Permission{map.value("service").toString(), map.value("app").toString(),
                              map.value("allowed").toBool()});
    }
    return out;
}

ZelviePage pageFor(Module module, const QObject *vm)
{
    // A null view model, or a property it does not have, gives an invalid QVariant, which converts
    // to an empty string or list. pageFor() therefore works without a view model, and
    // holdsResult() depends on that.
    auto value = [vm](const char *name) { return vm ? vm->property(name) : QVariant(); };
    auto summary = [&](const char *promptKey) {
        return ZelviePage{value("assistantSummary").toString(), text(promptKey)};
    };
    // With no default branch, a compiler can warn when a new Module value is not handled here. The
    // return after the switch covers a value outside the enumerators.
    switch (module) {
    case Module::home:
    case Module::assistant:
        return {QString(), text("zelvie.prompt.default")};
    case Module::folderCleaner:
        return {folders(itemsFrom(value("zelvieItems"))), text("zelvie.prompt.folders")};
    case Module::smartScan:
        return {value("scanSummary").toString(), text("zelvie.prompt.smartScan")};
    case Module::applications:
        return {value("assistantSummary").toString(), applicationsPrompt(value("mode").toString())};
    case Module::darudOrod:
        return summary("zelvie.prompt.darudOrod");
    case Module::largeFiles:
        return summary("zelvie.prompt.largeFiles.rank");
    case Module::shredder:
        // Reads the shared queue and ignores vm, so this page is the same with or without a view
        // model.
        return {shredQueue(ShredQueue::shared().items()), text("zelvie.prompt.shredder")};
    case Module::duplicates:
        return summary("zelvie.prompt.duplicates");
    case Module::aiData:
    case Module::aiScanner:
        return {aiData(itemsFrom(value("zelvieItems"))), text("zelvie.prompt.aiData")};
    case Module::privacy:
        return {protection(itemsFrom(value("zelvieMalware")), itemsFrom(value("zelviePrivacy")),
                           permissionsFrom(value("zelviePermissions"))),
                text("zelvie.prompt.privacy")};
    case Module::extensions:
        return {extensions(itemsFrom(value("zelvieItems"))), text("zelvie.prompt.extensions")};
    case Module::optimization:
        return summary("zelvie.prompt.optimization");
    case Module::mailPhoto:
        return {mailPhoto(itemsFrom(value("zelvieItems"))), text("zelvie.prompt.mailPhoto")};
    }
    return {QString(), text("zelvie.prompt.default")};
}

namespace {

// Whether a module's view model holds a result to tell of.
bool holdsResult(Module module, const QObject *vm, const QString &page)
{
    // These names must match the view models' property names exactly, as they are looked up as
    // strings. A module that reports its scan under another name needs an entry here, or its page
    // text alone decides.
    static const char *const scannedFlags[] = {"hasScanned", "hasScannedMalware", "hasScannedSimilar",
                                               "hasScannedLeftovers"};
    bool publishesFlags = false;
    for (const char *flag : scannedFlags) {
        // An invalid value means the property does not exist, which is different from a flag that
        // is false. One true flag is enough: hasScanned false with hasScannedSimilar true still
        // counts as a result.
        const QVariant value = vm->property(flag);
        if (!value.isValid())
            continue;
        publishesFlags = true;
        if (value.toBool())
            return true;
    }
    // Flags that exist but are all false mean no scan has been made, so text on the page, such as
    // a list reading "none", is not taken for a finding.
    if (publishesFlags)
        return false;
    // Without flags the text itself decides. Building the page for a null view model gives its
    // wording when there is no data, so a page made from an empty item list matches it and is left
    // out.
    return !page.trimmed().isEmpty() && page != pageFor(module, nullptr).context
           && page != text("smart.noScan");
}

} // namespace

QString moduleResults(const std::function<const QObject *(Module)> &viewModelOf)
{
    QStringList parts;
    for (Module module : Modules::allCases()) {
        // Home and the chat find nothing; the shred queue is a list to act on, not a finding.
        if (module == Module::home || module == Module::assistant || module == Module::shredder)
            continue;
        // Calling an empty std::function would throw, so one is treated as a window without view
        // models and the result is an empty string.
        const QObject *vm = viewModelOf ? viewModelOf(module) : nullptr;
        if (!vm)
            continue;
        const QString page = pageFor(module, vm).context;
        if (holdsResult(module, vm, page))
            parts.append(Modules::title(module) + QStringLiteral(":\n") + page);
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace ZelvieContextText
