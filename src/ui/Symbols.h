#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// The one table of symbols. Screens name symbols the way the design names them
// ("scope", "broom.fill", "viewfinder.circle"); each name maps to a glyph of the
// Material Icons font that Debian installs (fonts-material-design-icons-iconfont).
// The font is loaded from the system's font folder, never shipped with the program.
//
// In QML draw a symbol with `SymbolIcon { name: "scope" }`. A name missing from the
// table draws nothing and warns; the test suite checks that every symbol name in the
// sources is in the table. Write symbol names where that check looks: in QML as
// values of properties called `symbol`, `systemImage`, `icon`, `iconName`,
// `symbolName` or the `name` of a SymbolIcon; in C++ returned or listed by a function
// or table whose name ends in "icon"/"symbol" (`icon()`, `kindSymbol()`, `iconFor()`,
// `symbolTable[]`).
class Symbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    static Symbols &shared();
    static Symbols *create(QQmlEngine *, QJSEngine *);

    static QString fontPath();
    // The family of the loaded icon font; empty when the font is not installed.
    static QString fontFamily();
    static bool available() { return !fontFamily().isEmpty(); }

    // The glyph text of a symbol name; empty for an unknown name.
    Q_INVOKABLE static QString glyph(const QString &name);
    Q_INVOKABLE static bool has(const QString &name);
    static char32_t codepoint(const QString &name);
    static QStringList names();

private:
    Symbols() = default;
    static const QHash<QString, char32_t> &table();
};
