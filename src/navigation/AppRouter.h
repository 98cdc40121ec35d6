#pragma once

#include "navigation/Module.h"

#include <QObject>
#include <QQmlEngine>
#include <optional>

// The shared navigation requests to the main window: a module to show, the command
// palette, the assistant's answer panel and the settings window. A request is an edge, not a
// state: a raiser sets a property, the main window acts on the change and puts the
// property back (no module, false), so the next request of the same kind is a change
// again. Nothing but the main window clears a request.
//
// In QML the requested module is its raw value ("Smart Scan"), "" for none.
class AppRouter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString requestedModule READ requestedModuleRaw WRITE setRequestedModuleRaw NOTIFY requestedModuleChanged)
    Q_PROPERTY(bool showPalette READ showPalette WRITE setShowPalette NOTIFY showPaletteChanged)
    Q_PROPERTY(bool requestZelvie READ requestZelvie WRITE setRequestZelvie NOTIFY requestZelvieChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)

public:
    static AppRouter &shared();
    static AppRouter *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance so the next use creates it anew.
    static void resetShared();

    std::optional<Module> requestedModule() const { return m_requestedModule; }
    void setRequestedModule(std::optional<Module> module);
    QString requestedModuleRaw() const;
    // "" clears the request; a text that is no module's raw value changes nothing.
    void setRequestedModuleRaw(const QString &raw);

    bool showPalette() const { return m_showPalette; }
    void setShowPalette(bool show);

    bool requestZelvie() const { return m_requestZelvie; }
    void setRequestZelvie(bool request);

    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);

    // For the main window once its content exists: announces every request that is
    // already pending again (as a change), so a request raised before the window was
    // built is acted on instead of waiting for the next one.
    Q_INVOKABLE void replayPending();

Q_SIGNALS:
    void requestedModuleChanged();
    void showPaletteChanged();
    void requestZelvieChanged();
    void showSettingsChanged();

private:
    AppRouter() = default;

    std::optional<Module> m_requestedModule;
    bool m_showPalette = false;
    bool m_requestZelvie = false;
    bool m_showSettings = false;
};
