#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The OpenGL renderer probe's answers, remembered per driver in the program's cache
// folder, so that only the first start after a driver changes pays for the probe (a
// child process that loads the driver and makes a context: most of a second).
//
// A driver is told by what can be read without loading it: the kernel's graphics
// drivers (name, device, module version), the OpenGL and EGL libraries' files (a new
// version is a new file), the display the program talks to and the variables that steer
// the driver's choice. Nothing here opens the display or loads a library.
//
// The file holds a few answers, the last used first. One that cannot be read, is not
// this program's or is of another layout is ignored and written anew with the next
// answer.
class RendererProbeCache
{
public:
    // Where the driver's identity is read from; tests point it at a fixture tree.
    struct Sources
    {
        QString sysRoot = QStringLiteral("/sys");
        QString procRoot = QStringLiteral("/proc");
        // Folders holding the OpenGL, EGL and Mesa libraries (and their dri/ folders).
        QStringList libraryFolders;
        QProcessEnvironment environment;
        QString kernelRelease;
    };
    // This machine's: /sys, /proc, the multiarch and plain library folders, the process's
    // environment and uname's release.
    static Sources systemSources();

    // A text naming the driver as `sources` show it, one fact a line; equal texts: the
    // same driver, as far as can be told without loading it.
    static QByteArray driverIdentity(const Sources &sources);

    // A probe's answer: the renderer's name, or none when no OpenGL context could be made.
    using Answer = std::optional<QString>;

    // The cache in `filePath`; defaultFile() for the program's own.
    explicit RendererProbeCache(QString filePath);
    // <program cache folder>/renderer-probe.json
    static QString defaultFile();

    // The answer remembered for `identity`; no value when there is none.
    std::optional<Answer> answerFor(const QByteArray &identity) const;
    // Remembers `answer` for `identity` (replacing an older one, keeping a few other
    // drivers'), creating the folder as needed; false when the file could not be written.
    bool remember(const QByteArray &identity, const Answer &answer);

    // How many drivers' answers the file keeps.
    static constexpr int kept = 8;

private:
    QString m_file;
};
