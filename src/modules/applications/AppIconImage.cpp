/*
 * Loads an application's icon in the background and paints it scaled to fit the item. A new path,
 * a new edge or the completion of the item leads to start(), which drops the old picture and runs
 * loadSource() on a small shared pool. The outcome, a decoded picture or a theme name, is posted
 * to the item's thread, where theme names are looked up and setImage() asks for a repaint. The
 * generation lets only the newest request set the picture, and the shared m_alive flag tells the
 * pool's side that the item is gone.
 */
#include "modules/applications/AppIconImage.h"

#include "modules/applications/AppEnumerator.h"
#include "modules/applications/AppFiles.h"
#include "modules/applications/DesktopEntries.h"
#include "engine/PropertyList.h"

#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 16 MiB. A larger file is not cut to this size but gives no bytes at all, and so no picture.
constexpr qint64 maximumIconBytes = 16 * 1024 * 1024;
const QString genericIcon = QStringLiteral("application-x-executable");

// One pool of two threads serves all items, so a long list does not start a thread for each icon.
// It is created at first use and never deleted; idle threads end after five seconds.
QThreadPool &iconPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// A regular file's bytes, never through a link at its own name, within the cap.
QByteArray readIconFile(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The type and size are
    // then taken from the open descriptor, so they belong to the very file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maximumIconBytes) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        // read() may deliver less than asked, so it repeats until the size from fstat() is
        // reached. A file that shrank meanwhile ends early, and the buffer is cut to what arrived.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    return bytes;
}

QImage decode(const QByteArray &bytes, int edge)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // An icon file holds several sizes: the first one at least as large as asked.
    QImage best;
    // With an edge of 64 and images 16, 32, 128 and 256 wide, best goes from 16 to 32 to 128 and
    // stays there. When none reaches the edge, the widest one is kept.
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        if (best.isNull() || (best.width() < edge && image.width() > best.width()))
            best = image;
    } while (reader.jumpToNextImage());
    if (best.isNull())
        return {};
    // Smaller pictures are scaled up too; the longer side becomes the edge.
    return best.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

AppIconImage::Source AppIconImage::loadSource(const QString &path, int edge)
{
    Source source;
    if (DesktopEntries::isDesktopApplication(path)) {
        std::optional<DesktopEntries::Entry> entry;
        // An entry file is read for its icon; for other desktop applications the bundle id serves
        // as the theme name.
        if (path.endsWith(QLatin1String(".desktop")))
            entry = DesktopEntries::readEntry(path);
        else if (const auto app = DesktopEntries::appInfo(path); app && app->bundleID)
            source.themeName = *app->bundleID;
        if (entry && entry->icon) {
            // An absolute path is decoded as a file here; anything else is passed on as a theme
            // name.
            if (entry->icon->startsWith(QLatin1Char('/')))
                source.image = decode(readIconFile(*entry->icon), edge);
            else
                source.themeName = *entry->icon;
        }
        return source;
    }
    if (const auto info = AppEnumerator::infoDictionary(path)) {
        // The name must be a single path component, because one such as "../x.icns" would lead out
        // of Contents/Resources. "Foo" is completed to "Foo.icns"; a name with an extension stays
        // as it is.
        if (auto name = PropertyList::stringValue(*info, QStringLiteral("CFBundleIconFile"));
            name && AppFiles::isPlainComponent(*name)) {
            if (AppFiles::pathExtension(*name).isEmpty())
                *name += QStringLiteral(".icns");
            source.image = decode(readIconFile(AppFiles::join(path, QStringLiteral("Contents/Resources/") + *name)), edge);
        }
    }
    return source;
}

AppIconImage::AppIconImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_alive(std::make_shared<std::atomic_bool>(true))
{
    setAntialiasing(true);
}

// Tasks on the pool hold their own reference to the flag, so it can still be read after the item
// is destroyed.
AppIconImage::~AppIconImage() { m_alive->store(false); }

void AppIconImage::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
    start();
}

void AppIconImage::setRequestedEdge(int edge)
{
    if (edge == m_edge || edge <= 0)
        return;
    m_edge = edge;
    // requestedEdge shares this notify signal with path.
    Q_EMIT pathChanged();
    start();
}

void AppIconImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // QML assigns the properties one by one while it builds the item; start() does nothing until
    // this is set, so they lead to a single load.
    m_complete = true;
    start();
}

void AppIconImage::setImage(const QImage &image)
{
    // ready() is derived from m_image, so it is read before the exchange and compared afterwards.
    // Replacing one picture with another emits nothing.
    const bool wasReady = ready();
    m_image = image;
    if (wasReady != ready())
        Q_EMIT readyChanged();
    update();
}

void AppIconImage::start()
{
    if (!m_complete)
        return;
    // Advanced before the test for an empty path, so a load for the former path cannot fill an
    // item that was cleared.
    const quint64 generation = ++m_generation;
    setImage({});
    if (m_path.isEmpty())
        return;
    const QString path = m_path;
    const int edge = m_edge;
    QPointer<AppIconImage> self(this);
    auto alive = m_alive;
    QFuture<Source> future = QtConcurrent::run(&iconPool(), [path, edge] { return loadSource(path, edge); });
    future.then([self, alive, generation, edge](const Source &source) {
        if (!alive->load())
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, edge, source] {
                if (!self || generation != self->m_generation)
                    return;
                if (!source.image.isNull()) {
                    self->setImage(source.image);
                    return;
                }
                // Theme icons are looked up here: pixmaps belong to the main thread.
                QIcon icon = source.themeName.isEmpty() ? QIcon() : QIcon::fromTheme(source.themeName);
                if (icon.isNull())
                    icon = QIcon::fromTheme(genericIcon);
                if (!icon.isNull())
                    self->setImage(icon.pixmap(edge, edge).toImage());
            },
            Qt::QueuedConnection);
    });
}

void AppIconImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the proportions and centres the picture: 64 by 32 in an item of 100 by 100 becomes 100
    // by 50, drawn from (0, 25).
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter->drawImage(target, m_image);
}
