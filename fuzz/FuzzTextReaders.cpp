// The readers of text formats other programs write: desktop entries, systemd units and
// their drop-ins, key files, property lists, the desktop's usage records, dpkg's
// records and the browsers' add-on lists and manifests.
#include "FuzzEntries.h"
#include "FuzzScratch.h"

#include "engine/DesktopEntryFormat.h"
#include "engine/KeyFile.h"
#include "engine/PropertyList.h"
#include "modules/applications/DesktopEntries.h"
#include "modules/optimization/ExtensionScanner.h"
#include "modules/optimization/OptimizationScanner.h"
#include "modules/protection/StartupItemJudge.h"
#include "platform/AppUsageSource.h"
#include "platform/PackageDatabase.h"

#include <QDir>

#include <algorithm>

namespace {

// Puts the same bytes through the parsers as text and then as a file. Most results are dropped,
// since a crash or a sanitizer report is what those calls can yield; the hiding copy at the end is
// the one result that is judged.
void desktopEntry(const QByteArray &data)
{
    // The plain parse supplies the values for the steps below, while the unescaped variant is
    // merely run on the same input.
    const QHash<QString, QString> group = DesktopEntryFormat::parseGroup(data);
    DesktopEntryFormat::parseGroupUnescaped(data);
    // The three Exec readers get the value just as parseGroup returned it, and an input without
    // that key skips them.
    if (const auto exec = group.find(QStringLiteral("Exec")); exec != group.end()) {
        DesktopEntryFormat::execArguments(*exec);
        DesktopEntryFormat::execProgram(*exec);
        DesktopEntryFormat::execCommand(*exec);
    }
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        DesktopEntryFormat::unescapeString(it.value());
        // The split takes no notice of a backslash before the semicolon, so "a\;b" gives "a\" and
        // "b", and unescapeListElement also meets an element that ends in a lone backslash. Empty
        // elements are kept: "a;" gives "a" and "".
        for (const QString &element : it.value().split(QLatin1Char(';')))
            DesktopEntryFormat::unescapeListElement(element);
    }
    // The callback does nothing, as walking the lines is the whole test here.
    DesktopEntryFormat::forEachGroupLine(data, QStringLiteral("Desktop Action new"), [](const QString &) {});
    DesktopEntryFormat::localizedValue(data, QStringLiteral("Name"), QStringLiteral("de_DE.UTF-8"));
    DesktopEntryFormat::localizedName(data);
    DesktopEntries::parseGroup(data);
    DesktopEntries::localizedValue(data, QStringLiteral("Comment"), QStringLiteral("pt_BR"));

    // Read as a file, as the menus and the startup items read it.
    FuzzScratch::fresh();
    const QString path = FuzzScratch::write(QStringLiteral("applications/x.desktop"), data);
    DesktopEntries::readEntry(path);
    StartupItemJudge::startupPrograms(path);

    // The hiding copy must hide: read back, its group says Hidden=true.
    const QByteArray hidden = OptimizationScanner::hiddenCopy(data);
    // A missing key reads as an empty string, so a copy that lost its Hidden line fails here just
    // like one with another value.
    if (DesktopEntryFormat::parseGroup(hidden).value(QStringLiteral("Hidden")) != QLatin1String("true"))
        FuzzEntries::violated("desktop_entry", QStringLiteral("the hiding copy does not read as hidden"));
}

// A unit, then its drop-ins.
void unitFile(const QByteArray &data)
{
    // The first part is the unit and the others are its drop-ins. first() needs a list that is not
    // empty, and the reference it gives stays good as long as parts does.
    const QList<QByteArray> parts = FuzzScratch::split(data, 4);
    const QByteArray &unit = parts.first();
    DesktopEntryFormat::unitCommand(unit);
    DesktopEntryFormat::unitProgram(unit);
    for (const QString &value : DesktopEntryFormat::unitValues(unit, QStringLiteral("ExecStartPre")))
        DesktopEntryFormat::unitCommandWords(value);
    // This gets all the parts together, unlike the calls above, which see the unit alone.
    const QList<DesktopEntryFormat::UnitCommand> commands
        = DesktopEntryFormat::unitCommands(parts, QStringLiteral("ExecStart"));
    for (const DesktopEntryFormat::UnitCommand &command : commands) {
        // source is taken as an index into parts: with three parts, 0 to 2 pass and 3 is a
        // violation. A command must also carry at least one word, its program.
        if (command.source < 0 || command.source >= parts.size() || command.words.isEmpty())
            FuzzEntries::violated("unit_file", QStringLiteral("a command names no text or no program"));
    }

    FuzzScratch::fresh();
    const QString path = FuzzScratch::write(QStringLiteral("units/x.service"), unit);
    // Starts at 1 because part 0 is already written as the unit. Three parts give 1-drop.conf and
    // 2-drop.conf; a single part gives no drop-in.
    for (qsizetype i = 1; i < parts.size(); ++i)
        FuzzScratch::write(QStringLiteral("units/x.service.d/%1-drop.conf").arg(i), parts.at(i));
    StartupItemJudge::startupPrograms(path);
    // Here the path is the drop-in folder itself and not a unit file.
    StartupItemJudge::startupPrograms(path + QStringLiteral(".d"));
}

// Checks two rules of KeyFile: its output is stable when read and written again, and a list that
// was set comes back element for element.
void keyFile(const QByteArray &data)
{
    const KeyFile file = KeyFile::parse(data);
    // The last group is a null string, so the lookups are also tried with a group that has no
    // name.
    for (const QString &group : {QStringLiteral("Context"), QStringLiteral("Session Bus Policy"),
                                 QStringLiteral("Environment"), QString()}) {
        file.hasGroup(group);
        file.value(group, QStringLiteral("filesystems"));
        file.list(group, QStringLiteral("filesystems"));
    }
    // Written back and read again, a file says the same.
    const QByteArray once = file.toBytes();
    // The two written forms are compared with each other and not with the input. The first writing
    // may differ from data without a violation; the second must match the first byte for byte.
    const QByteArray twice = KeyFile::parse(once).toBytes();
    if (once != twice)
        FuzzEntries::violated("key_file", QStringLiteral("a key file written back reads differently"));

    // The edit goes to a copy that still holds whatever the input contained, so the list has to
    // survive among fuzzed groups and keys.
    KeyFile changed = file;
    // The second element holds a semicolon on purpose. Were the list joined and split at bare
    // semicolons, three elements would come back, "!home", "xdg-download" and "ro", and the
    // comparison below would fail.
    changed.setList(QStringLiteral("Context"), QStringLiteral("filesystems"),
                    {QStringLiteral("!home"), QStringLiteral("xdg-download;ro")});
    const KeyFile back = KeyFile::parse(changed.toBytes());
    if (back.list(QStringLiteral("Context"), QStringLiteral("filesystems"))
        != QStringList{QStringLiteral("!home"), QStringLiteral("xdg-download;ro")})
        FuzzEntries::violated("key_file", QStringLiteral("a list set does not read back"));
}

// Input that does not parse is no violation, but a value that did parse must be readable again
// after encoding.
void propertyList(const QByteArray &data)
{
    const std::optional<QVariant> value = PropertyList::parse(data);
    if (value) {
        // What was read writes out in both forms, and each reads again.
        for (PropertyList::Format format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
            // An empty result is let pass, so encode may decline a value in either format. Bytes
            // it does return have to parse, though the value read back is not compared with the
            // first.
            const QByteArray written = PropertyList::encode(*value, format);
            if (!written.isEmpty() && !PropertyList::parse(written))
                FuzzEntries::violated("property_list", QStringLiteral("a property list written out does not read"));
        }
        // toMap() on another type would give an empty map, so the lookup runs just for a list
        // whose root is a dictionary.
        if (value->typeId() == QMetaType::QVariantMap)
            PropertyList::stringValue(value->toMap(), QStringLiteral("Label"));
    }
    FuzzScratch::fresh();
    // Runs even when the parse above refused the data, so the file reader meets broken input too.
    PropertyList::readDictionary(FuzzScratch::write(QStringLiteral("x.plist"), data));
}

// GNOME Shell's state and the recent-files list, then both read from a data folder.
void usageRecords(const QByteArray &data)
{
    // Both parsers first get the whole input; the halves are used further down, for the files.
    UsageRecords::parseShellState(data);
    if (const auto recent = UsageRecords::parseRecentlyUsed(data)) {
        for (const UsageRecords::RecentApplication &app : *recent)
            UsageRecords::programName(app.program);
    }
    // If the split yields a single part, first() and last() are the same bytes and both files
    // receive them.
    const QList<QByteArray> parts = FuzzScratch::split(data, 2);
    // The "/share" here has to match the "share/" that starts both names written below, or read()
    // would look in a folder without them.
    const QString dataHome = FuzzScratch::fresh() + QStringLiteral("/share");
    FuzzScratch::write(QStringLiteral("share/gnome-shell/application_state"), parts.first());
    FuzzScratch::write(QStringLiteral("share/recently-used.xbel"), parts.last());
    const UsageRecords::Records records = UsageRecords::read(dataHome);
    // The keys take three shapes: the path of a desktop entry, its bare id and the path of a
    // program.
    UsageRecords::lookup(records, {QStringLiteral("/usr/share/applications/org.gnome.Calculator.desktop"),
                                   QStringLiteral("org.gnome.Calculator"), QStringLiteral("/usr/bin/firefox")});
}

// The status file, then one package's file list.
void dpkgRecords(const QByteArray &data)
{
    const QList<QByteArray> parts = FuzzScratch::split(data, 2);
    const QMultiHash<QString, PackageDatabase::Package> installed = PackageDatabase::installedPackages(parts.first());
    for (const PackageDatabase::Package &package : installed) {
        // The size is optional: a package without one passes, and a size that is present must be
        // zero or more.
        if (package.installedBytes && *package.installedBytes < 0)
            FuzzEntries::violated("dpkg_records", QStringLiteral("a negative installed size"));
        PackageDatabase::versionWithoutEpoch(package.version);
    }

    // root stands in for the file system's top folder, so the files below keep dpkg's usual paths
    // beneath it.
    const QString root = FuzzScratch::fresh() + QStringLiteral("/root");
    FuzzScratch::write(QStringLiteral("root/var/lib/dpkg/status"), parts.first());
    FuzzScratch::write(QStringLiteral("root/var/lib/dpkg/info/hello.list"), parts.last());
    // dpkg names a list with or without the architecture, so the same bytes are stored under both
    // names and either lookup has a file to read.
    FuzzScratch::write(QStringLiteral("root/var/lib/dpkg/info/hello:amd64.list"), parts.last());
    const QStringList files = PackageDatabase::packageFiles(root, QStringLiteral("hello"), QStringLiteral("amd64"));
    // Both are spellings of one file where /bin is a link to /usr/bin, which tries the matching of
    // merged folders.
    QSet<QString> wanted{QStringLiteral("/usr/bin/hello"), QStringLiteral("/bin/hello")};
    // Up to four paths from the fuzzed list join the two fixed ones, so ownership() is asked about
    // names the list really holds. The limit keeps wanted at six paths or fewer, however long the
    // list is.
    for (qsizetype i = 0; i < std::min<qsizetype>(files.size(), 4); ++i) {
        wanted.insert(files.at(i));
        PackageDatabase::mergedUsrAlias(files.at(i));
    }
    const PackageDatabase::Ownership owned = PackageDatabase::ownership(root, wanted);
    for (auto it = owned.owners.cbegin(); it != owned.owners.cend(); ++it) {
        // Rule between the two results: a path that has an owner must also be among the listed
        // ones. The reverse is not asked for.
        if (!owned.listed.contains(it.key()))
            FuzzEntries::violated("dpkg_records", QStringLiteral("an owner for a path no list names"));
    }
    PackageDatabase::listed(root, wanted);
}

// A home with one Firefox profile (profiles.ini, extensions.json), one Chromium
// extension (manifest.json, its messages) and one shell extension (metadata.json).
void browserAddons(const QByteArray &data)
{
    const QList<QByteArray> parts = FuzzScratch::split(data, 5);
    // A part the split did not yield becomes an empty array. With two parts, the files for parts 2
    // to 4 are still written, but empty, so the folder layout is the same for each input.
    auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QByteArray(); };
    const QString home = FuzzScratch::fresh() + QStringLiteral("/home");
    FuzzScratch::write(QStringLiteral("home/.mozilla/firefox/profiles.ini"), part(0));
    FuzzScratch::write(QStringLiteral("home/.mozilla/firefox/abc.default/extensions.json"), part(1));
    // The content is fixed, so the package file exists whatever the input says about it.
    FuzzScratch::write(QStringLiteral("home/.mozilla/firefox/abc.default/extensions/addon@example.org.xpi"), "PK");
    // Relative to the scratch folder, for the two writes; the last call of this function puts the
    // folder in front to get the full path.
    const QString chromium = QStringLiteral("home/.config/chromium/Default/Extensions/"
                                            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/1.0_0");
    FuzzScratch::write(chromium + QStringLiteral("/manifest.json"), part(2));
    FuzzScratch::write(chromium + QStringLiteral("/_locales/en/messages.json"), part(3));
    FuzzScratch::write(QStringLiteral("home/.local/share/gnome-shell/extensions/x@example.org/metadata.json"),
                       part(4));
    // The Plasma widget shares its bytes with the shell extension, so one part exercises both
    // metadata readers.
    FuzzScratch::write(QStringLiteral("home/.local/share/plasma/plasmoids/org.example.x/metadata.json"), part(4));
    for (const ExtensionItem &item : scanExtensions(home)) {
        // Both tests are needed. A path of home + "/../x" starts with the home yet leads out of
        // it, and differs from its cleaned form; the slash after home keeps a neighbour such as
        // "/home2" from passing as a match.
        if (item.path != QDir::cleanPath(item.path) || !item.path.startsWith(home + QLatin1Char('/')))
            FuzzEntries::violated("browser_addons", QStringLiteral("an add-on outside the home: ") + item.path);
    }
    chromiumExtensionName(FuzzScratch::folder() + QLatin1Char('/') + chromium);
}

} // namespace

namespace FuzzEntries {

// Each name pairs with its function and is repeated in that function's violated() calls, so the
// two are to be changed together.
QList<Entry> textReaders()
{
    return {
        {"desktop_entry", desktopEntry}, {"unit_file", unitFile},       {"key_file", keyFile},
        {"property_list", propertyList}, {"usage_records", usageRecords}, {"dpkg_records", dpkgRecords},
        {"browser_addons", browserAddons},
    };
}

} // namespace FuzzEntries
