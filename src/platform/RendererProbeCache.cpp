/*
 * Remembers probe answers in a small JSON file under the SHA-256 of a text that describes the
 * graphics driver. driverIdentity() builds that text from a Sources value, which systemSources()
 * fills for the running machine; answerFor() and remember() take the text and hash it themselves.
 * The object holds only the file's path, and both methods read the file afresh on each call. A
 * missing, oversized or foreign file counts as an empty list, so a lookup finds nothing and the
 * next remember() starts over.
 */
#include "platform/RendererProbeCache.h"

#include "platform/Folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

const QLatin1String programKey("program");
const QLatin1String programName("Brinmoor");
const QLatin1String layoutKey("layout");
// A file with another number reads as empty, so changing this drops the stored answers at once.
constexpr int layout = 1;
const QLatin1String answersKey("answers");
const QLatin1String driverKey("driver");
const QLatin1String contextKey("context");
const QLatin1String rendererKey("renderer");

// The variables that change which driver answers, or how it is reached.
const char *const steeringVariables[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "QT_XCB_GL_INTEGRATION", "QT_OPENGL",
    "LIBGL_ALWAYS_SOFTWARE", "LIBGL_ALWAYS_INDIRECT", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE", "DRI_PRIME",
    "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES", "__NV_PRIME_RENDER_OFFLOAD", "LD_LIBRARY_PATH",
    "LD_PRELOAD",
};

// The libraries an OpenGL context loads: the dispatchers, the vendors' GLX and EGL
// libraries, Mesa's drivers and NVIDIA's cores.
bool isGraphicsLibrary(std::string_view name)
{
    // Searched anywhere in the name so that versioned files count: "libGL.so.1" goes on to the
    // prefixes, "libGL.a" does not.
    if (name.find(".so") == std::string_view::npos)
        return false;
    // The dots matter: "libGL." takes libGL.so.1 but not libGLU.so.1, while "libGLX" without one
    // also takes libGLX_mesa.so.0.
    for (std::string_view prefix : {"libGL.", "libGLX", "libEGL", "libGLdispatch.", "libgallium", "libnvidia-glcore.",
                                    "libnvidia-eglcore.", "libvulkan_"}) {
        if (name.substr(0, prefix.size()) == prefix)
            return true;
    }
    return name.find("_dri.so") != std::string_view::npos;
}

// The graphics libraries of one folder, in name order (one pass over a large folder).
QStringList graphicsLibraries(const QString &folder)
{
    QStringList names;
    // A folder that does not exist gives an empty list, so driverIdentity() can try dri/ below
    // each folder without checking first.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        if (isGraphicsLibrary(entry->d_name))
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    // readdir() promises no order; unsorted, the same libraries could give a different identity
    // and a needless probe.
    names.sort();
    return names;
}

// An unreadable file gives an empty value, so a module without a version file still adds
// "version=" to its line.
QByteArray firstLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readLine(512).trimmed();
}

// A file by what changes when it is replaced: its size, modification time and inode.
QByteArray fileFacts(const QString &path)
{
    // stat() follows links, so the facts are those of the file a library link leads to, and
    // pointing the link at another file changes the identity.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("missing");
    return QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
         + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + QByteArray::number(quint64(st.st_ino));
}

// The key has 64 hex digits however long the identity is. Only this key is stored, not the
// environment values that went into it.
QByteArray hexKey(const QByteArray &identity)
{
    return QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex();
}

QJsonArray storedAnswers(const QString &file)
{
    // The size is checked before anything is loaded. Broken JSON gives an empty object, which then
    // fails the program and layout test.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 256 * 1024)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    const QJsonObject root = doc.object();
    if (root.value(programKey).toString() != programName || root.value(layoutKey).toInt() != layout)
        return {};
    return root.value(answersKey).toArray();
}

} // namespace

RendererProbeCache::Sources RendererProbeCache::systemSources()
{
    Sources s;
    s.environment = QProcessEnvironment::systemEnvironment();
    // The order of these folders is part of the identity, as the libraries are listed folder by
    // folder; reordering them makes every stored key miss once.
    for (const char *folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib",
                               "/usr/local/lib"}) {
        if (QFileInfo(QString::fromLatin1(folder)).isDir())
            s.libraryFolders << QString::fromLatin1(folder);
    }
    utsname name{};
    if (::uname(&name) == 0)
        s.kernelRelease = QString::fromLatin1(name.release);
    return s;
}

QByteArray RendererProbeCache::driverIdentity(const Sources &sources)
{
    QByteArrayList lines;
    lines << "kernel " + sources.kernelRelease.toUtf8();

    // The kernel's graphics devices: cards and render nodes, their drivers and devices.
    static const QRegularExpression node(QStringLiteral("^(card|renderD)[0-9]+$"));
    const QDir drm(sources.sysRoot + QStringLiteral("/class/drm"));
    for (const QString &entry : drm.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // The pattern is anchored at both ends: card0 and renderD128 pass, a connector such as
        // card0-HDMI-A-1 does not.
        if (!node.match(entry).hasMatch())
            continue;
        const QString device = drm.filePath(entry) + QStringLiteral("/device");
        // The driver entry is a link whose last path segment is the driver's name, for example
        // "i915". Without such a link the name is empty.
        const QString driver = QFileInfo(device + QStringLiteral("/driver")).symLinkTarget().section(QLatin1Char('/'), -1);
        const QString module = sources.sysRoot + QStringLiteral("/module/") + driver;
        lines << "drm " + entry.toUtf8() + " driver=" + driver.toUtf8()
                     + " vendor=" + firstLine(device + QStringLiteral("/vendor"))
                     + " device=" + firstLine(device + QStringLiteral("/device"))
                     + " version=" + firstLine(module + QStringLiteral("/version"))
                     + " srcversion=" + firstLine(module + QStringLiteral("/srcversion"));
    }
    const QByteArray nvidia = firstLine(sources.procRoot + QStringLiteral("/driver/nvidia/version"));
    if (!nvidia.isEmpty())
        lines << "nvidia " + nvidia;

    // The libraries' files, with those of each folder's dri/ below it.
    for (const QString &folder : sources.libraryFolders) {
        for (const QString &sub : {folder, folder + QStringLiteral("/dri")}) {
            for (const QString &name : graphicsLibraries(sub)) {
                const QString path = sub + QLatin1Char('/') + name;
                lines << "lib " + QFile::encodeName(path) + ' ' + fileFacts(path);
            }
        }
    }

    for (const char *variable : steeringVariables) {
        const QString name = QString::fromLatin1(variable);
        // Tested with contains() so that a variable set to nothing differs from one that is not
        // set: the first adds a line such as "DRI_PRIME=", the second adds none.
        if (sources.environment.contains(name))
            lines << "env " + QByteArray(variable) + '=' + sources.environment.value(name).toUtf8();
    }
    return lines.join('\n') + '\n';
}

RendererProbeCache::RendererProbeCache(QString filePath)
    : m_file(std::move(filePath))
{
}

QString RendererProbeCache::defaultFile()
{
    return Folders::programCacheFolder() + QStringLiteral("/renderer-probe.json");
}

// Two levels of "none" must stay apart. An empty outer value means the driver is unknown and
// should be probed; an outer value holding an empty Answer means a probe found that no context
// could be made.
std::optional<RendererProbeCache::Answer> RendererProbeCache::answerFor(const QByteArray &identity) const
{
    const QString key = QString::fromLatin1(hexKey(identity));
    for (const QJsonValue &value : storedAnswers(m_file)) {
        const QJsonObject entry = value.toObject();
        if (entry.value(driverKey).toString() != key)
            continue;
        const QJsonValue context = entry.value(contextKey);
        const QJsonValue renderer = entry.value(rendererKey);
        // The first entry with the key settles the lookup: when it is malformed the search ends as
        // unknown, and the next remember() replaces it.
        if (!context.isBool() || (context.toBool() && !renderer.isString()))
            return std::nullopt; // not an answer this program wrote
        if (!context.toBool())
            return Answer();
        return Answer(renderer.toString());
    }
    return std::nullopt;
}

bool RendererProbeCache::remember(const QByteArray &identity, const Answer &answer)
{
    const QString key = QString::fromLatin1(hexKey(identity));
    QJsonObject entry{{driverKey, key}, {contextKey, answer.has_value()}};
    if (answer)
        entry.insert(rendererKey, answer->left(512));
    // The new entry goes first and at most seven others follow. With eight other drivers stored,
    // the last one drops out. A lookup does not change the order.
    QJsonArray answers{entry};
    for (const QJsonValue &value : storedAnswers(m_file)) {
        if (answers.size() >= kept)
            break;
        const QJsonObject other = value.toObject();
        // Leaves out the older answer for this key, along with entries that have no text key.
        if (other.value(driverKey).isString() && other.value(driverKey).toString() != key)
            answers.append(other);
    }
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QFileInfo(folder).isDir() && !Folders::makePrivateFolder(folder))
        return false;
    // QSaveFile writes to a temporary file that commit() renames into place. A failed write makes
    // commit() return false, so the result of write() needs no check of its own.
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject root{{programKey, programName}, {layoutKey, layout}, {answersKey, answers}};
    out.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    return out.commit();
}
