/*
 * Gives the screen's options and states their text: parallel lists pair a case name with the shown
 * text at the same position, and two switches name the states and the kinds of removal. The view
 * model casts an enum value to an index to read a name, and caseIndex() turns a name back into an
 * index that is cast to the enum. So a position in a list is a case's number, and lists and enums
 * have to keep the same order and length.
 */
#include "modules/applications/UninstallerNames.h"

namespace UninstallerNames {

// Updates sits at index 1 here and in modeNames, so Mode(1) has to be the updates case; a new mode
// goes to the same position in both lists and in the enum.
const QStringList modeRaw{QStringLiteral("Apps"), QStringLiteral("Updates"), QStringLiteral("Installers"),
                          QStringLiteral("Leftovers")};
const QStringList modeNames{QStringLiteral("apps"), QStringLiteral("updates"), QStringLiteral("installers"),
                            QStringLiteral("leftovers")};
const QStringList filterRaw{QStringLiteral("All"), QStringLiteral("App Store"), QStringLiteral("Downloaded")};
const QStringList filterNames{QStringLiteral("all"), QStringLiteral("appStore"), QStringLiteral("downloaded")};
const QStringList sortRaw{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Install Date"),
                          QStringLiteral("Last Used")};
const QStringList sortNames{QStringLiteral("name"), QStringLiteral("size"), QStringLiteral("installDate"),
                            QStringLiteral("lastUsed")};
const QStringList leftoverSortRaw{QStringLiteral("Size"), QStringLiteral("Name")};
const QStringList leftoverSortNames{QStringLiteral("size"), QStringLiteral("name")};
const QStringList leftoverFilterRaw{QStringLiteral("All"), QStringLiteral("AI apps"), QStringLiteral("Other")};
const QStringList leftoverFilterNames{QStringLiteral("all"), QStringLiteral("ai"), QStringLiteral("other")};

// Case names are tried first, then the shown texts, by exact and case-sensitive match. With the
// sort lists, "installDate" is found at 2 in names; "Install Date" misses there and is found at 2
// in raw. A miss in both gives -1.
int caseIndex(const QString &name, const QStringList &names, const QStringList &raw)
{
    const int i = int(names.indexOf(name));
    return i >= 0 ? i : int(raw.indexOf(name));
}

// The switch has no default, so a compiler can warn when a new state lacks a name; a value outside
// the enum gets an empty string.
QString stateName(UninstallerViewModel::State state)
{
    using State = UninstallerViewModel::State;
    switch (state) {
    case State::idle: return QStringLiteral("idle");
    case State::loading: return QStringLiteral("loading");
    case State::ready: return QStringLiteral("ready");
    case State::uninstalling: return QStringLiteral("uninstalling");
    }
    return {};
}

QString removalName(UninstallerViewModel::Removal removal)
{
    using Removal = UninstallerViewModel::Removal;
    switch (removal) {
    case Removal::system: return QStringLiteral("system");
    case Removal::packaged: return QStringLiteral("packaged");
    case Removal::snap: return QStringLiteral("snap");
    case Removal::bundle: return QStringLiteral("bundle");
    case Removal::flatpak: return QStringLiteral("flatpak");
    case Removal::program: return QStringLiteral("program");
    case Removal::launcher: return QStringLiteral("launcher");
    case Removal::ownCopy: return QStringLiteral("ownCopy");
    }
    return {};
}

} // namespace UninstallerNames
