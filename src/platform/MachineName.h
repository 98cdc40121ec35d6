#pragma once

#include "platform/Service.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// What the machine is called: its processor's marketing name and the computer's name.
// Blocking (files and D-Bus); call off the main thread.
class MachineName
{
public:
    virtual ~MachineName() = default;
    // The processor's name from /proc/cpuinfo ("model name"), else the device tree's
    // model (boards without that line); none when neither reads.
    virtual std::optional<QString> processorName() = 0;
    // The computer's pretty name from hostnamed, else its host name; none when both
    // are empty.
    virtual std::optional<QString> computerName() = 0;

    static MachineName &shared() { return Service<MachineName>::get(); }
};
BRINMOOR_DECLARE_SERVICE(MachineName)

class LinuxMachineName : public MachineName
{
public:
    using PrettyHostnameReader = std::function<std::optional<QString>()>;
    using HostnameReader = std::function<QString()>;

    // Files are read below `root`; the real root also asks hostnamed on the system bus.
    explicit LinuxMachineName(const QString &root = QStringLiteral("/"));

    void setPrettyHostnameReader(PrettyHostnameReader reader) { m_pretty = std::move(reader); }
    void setHostnameReader(HostnameReader reader) { m_hostname = std::move(reader); }

    std::optional<QString> processorName() override;
    std::optional<QString> computerName() override;

private:
    QString m_root;
    PrettyHostnameReader m_pretty;
    HostnameReader m_hostname;
};

namespace MachineNameParse {
// The first "model name" value of /proc/cpuinfo, trimmed; none when absent or empty.
std::optional<QString> cpuinfoModel(const QByteArray &cpuinfo);
// A device-tree model: the bytes before the first zero byte, as UTF-8, trimmed.
std::optional<QString> deviceTreeModel(const QByteArray &model);
} // namespace MachineNameParse
