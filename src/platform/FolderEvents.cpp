/*
 * Reports changes to a folder's entries through inotify, with one callback for each batch. watch()
 * opens a separate non-blocking descriptor per folder and passes it to an InotifyWatch, whose
 * notifier calls drain() from the event loop. drain() empties the descriptor before it calls back,
 * so a burst of events costs one call. The watch owns the descriptor from then on, and closing it
 * ends the kernel's watch.
 */
#include "platform/FolderEvents.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

BRINMOOR_DEFAULT_SERVICE(FolderEvents, InotifyFolderEvents)

namespace {

// IN_ONLYDIR is no event: it makes inotify_add_watch() fail on anything but a folder, so watch()
// then returns null.
constexpr uint32_t watchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR;

class InotifyWatch : public FolderWatch
{
public:
    InotifyWatch(const QString &folder, int fd, std::function<void()> onChange)
        : m_folder(folder), m_fd(fd), m_onChange(std::move(onChange)), m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { drain(); });
    }

    ~InotifyWatch() override
    {
        // Switched off first, so that the notifier never polls a closed descriptor number.
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

    QString folder() const override { return m_folder; }

private:
    // Reads every event that is waiting and reports them as one change.
    void drain()
    {
        alignas(struct inotify_event) char buffer[16 * 1024];
        bool changed = false;
        bool gone = false;
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                if (event->mask & IN_IGNORED)
                    gone = true; // the folder itself went away: its watch is over
                else
                    changed = true;
                // The name behind the header has a padded length: "a.txt" takes 16 bytes, so the
                // step is 16 + 16 = 32.
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
        if (gone)
            m_notifier.setEnabled(false);
        if (changed && m_onChange)
            m_onChange();
    }

    QString m_folder;
    int m_fd;
    std::function<void()> m_onChange;
    QSocketNotifier m_notifier;
};

} // namespace

std::unique_ptr<FolderWatch> InotifyFolderEvents::watch(const QString &folder, std::function<void()> onChange)
{
    if (folder.isEmpty())
        return nullptr;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), watchedEvents) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(folder, fd, std::move(onChange));
}
