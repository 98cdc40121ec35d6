#pragma once

#include "modules/protection/MalwareScanner.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The heuristic for the items that start programs: launch agents' and daemons' property
// lists, and on Linux the autostart entries and systemd units with their drop-ins. Each
// function is the one MalwareScanner publishes under the same name; see there.
namespace StartupItemJudge {

// Largest property list read.
constexpr qint64 maximumPropertyListBytes = 1024 * 1024;
// Largest autostart entry, unit or drop-in read.
constexpr qint64 maximumStartupItemBytes = 512 * 1024;

// A property list's value when it is a text.
std::optional<QString> stringValue(const QVariant &value);

std::optional<QString> launchItemReason(const QString &plistPath, MalwareScanner::SignedCache &signedCache);
bool isSigned(const QString &programPath, MalwareScanner::SignedCache &cache);

std::optional<QStringList> startupCommand(const QString &itemPath);
std::optional<QString> startupProgram(const QString &itemPath);
QString commandProgram(const QStringList &command);
QList<MalwareScanner::StartupProgram> startupPrograms(const QString &itemPath);
MalwareScanner::StartupVerdict judgeStartupProgram(const QString &program);
QList<QPair<QString, QString>> startupItemReasons(const QString &itemPath);

} // namespace StartupItemJudge
