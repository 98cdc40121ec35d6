#pragma once

#include <QList>
#include <QString>
#include <optional>

// Names a listening process for the servers list from its command name and its
// ports: media servers, home automation, download and sync tools, local AI model
// servers, databases, monitoring, remote access and the usual developer runtimes.
// Pure functions of their arguments; safe on any thread.
namespace LocalServiceCatalog {

struct Info
{
    QString name; // display name
    QString icon; // symbol name

    friend bool operator==(const Info &, const Info &) = default;
};

// A known service by its command name; else, for a developer runtime, the service
// of the first of `ports` (in the order given) that the port table knows, else the
// runtime's own name. None for anything else: a port alone never names a process.
std::optional<Info> info(const QString &command, const QList<int> &ports);

// True when the command is one of the developer runtimes (python, node, go, ...).
bool isRuntime(const QString &command);

} // namespace LocalServiceCatalog
