#pragma once

#include "navigation/Module.h"

#include <QObject>
#include <QStringList>
#include <optional>

class InstanceClaim;

// The program's one copy per session as the application sees it. The command line may
// name a module to show ("--module smartscan") or ask for the settings; the first copy
// shows what its own command line asks for once its window exists, and what every later
// start hands it (its main window brought forward, then the module), while a later start
// hands its command line over and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        std::optional<Module> module;
        bool settings = false;
        // A module name that names no module (the main window alone comes forward).
        QString unknownModule;
    };

    // The arguments without the program's name. A module is named by its name in any
    // case, with or without its spaces and signs ("Smart Scan", "smartscan",
    // "large-old-files").
    static Request parse(const QStringList &arguments);
    static std::optional<Module> moduleNamed(const QString &name);

    // Empty `claim`: the session's own (the session bus, else the runtime folder's lock).
    explicit SingleInstance(InstanceClaim *claim = nullptr, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process goes on (the first copy, or one that found no way to hand
    // over); false when another copy took the request and this one ends. Logs one line.
    bool start(const QStringList &arguments);
    // Shows what this copy's own command line asked for, once the main window exists.
    void applyOwnRequest();

    // Brings the main window forward and shows what `request` names.
    static void apply(const Request &request);

Q_SIGNALS:
    // A later start's request has been acted on (tests and the log).
    void handedOver(const QStringList &arguments);

private:
    InstanceClaim *m_claim;
    Request m_own;
};
