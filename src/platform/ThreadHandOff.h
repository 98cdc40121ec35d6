#pragma once

// Work handed from one thread to another through Qt (a task put in a thread pool's
// queue, a call queued on another thread's event loop, a continuation of a future)
// changes hands inside Qt's library. The thread checker of the checked build
// (ThreadSanitizer, scripts/test --tsan) cannot look inside that library, so it would
// take the task's first read of what the handing thread wrote for a race. The helpers
// below tell it that the hand-over orders the two; in every other build they are the
// plain call into Qt and nothing more.
//
// How: the task is kept in one place on the heap; the handing thread marks it just
// before the call into Qt, and the call itself (where Qt copies the task into its own
// storage) is not looked at; the thread that runs the task, or lets it go unrun, takes
// the mark before it touches the task. Everything else stays in view: a task that
// reads what another thread writes without a lock is still a race.
//
//   ThreadHandOff::start(pool, [=] { ... });                  // QThreadPool::start
//   ThreadHandOff::waitForDone(pool);                         // QThreadPool::waitForDone
//   ThreadHandOff::post(context, [=] { ... });                // queued call on context's thread
//   QFuture<T> f = ThreadHandOff::run(&pool, [=] { ... });    // QtConcurrent::run
//   std::future<T> f = ThreadHandOff::submit(pool, [=] { ... }); // for a thread that waits
//   handOver(next, [&](auto c) { future.then([c](QFuture<T> f) mutable { c(f); }); });

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define BRINMOOR_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRINMOOR_THREAD_CHECKED 1
#endif
#endif

#ifdef BRINMOOR_THREAD_CHECKED
extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace ThreadHandOff {

#ifdef BRINMOOR_THREAD_CHECKED
// What this thread did so far happens before whatever thread next calls taking(token).
inline void handing(const void *token) { __tsan_release(const_cast<void *>(token)); }
inline void taking(const void *token) { __tsan_acquire(const_cast<void *>(token)); }

// While one lives, the checker does not look at this thread's reads and writes: the
// call into Qt that copies a task into Qt's storage.
class Unseen
{
public:
    Unseen() { __tsan_ignore_thread_begin(); }
    ~Unseen() { __tsan_ignore_thread_end(); }
    Unseen(const Unseen &) = delete;
    Unseen &operator=(const Unseen &) = delete;
};

// A task as Qt keeps it: a handle on the one copy of the task, which takes the mark
// before running it and before letting it go (the last handle destroys the task), and
// marks it again after the run for whichever thread lets it go.
template <class F>
class Carried
{
public:
    explicit Carried(std::shared_ptr<F> task) : m_task(std::move(task)) {}
    Carried(const Carried &) = default;
    Carried(Carried &&) noexcept = default;
    Carried &operator=(const Carried &) = default;
    Carried &operator=(Carried &&) noexcept = default;
    ~Carried()
    {
        if (m_task)
            taking(m_task.get());
    }

    template <class... Args>
    decltype(auto) operator()(Args &&...args)
    {
        taking(m_task.get());
        // Qt may let the task go on another thread (the one that handed it over drops
        // its hold last): what the run did happens before that.
        const HandBack back{m_task.get()};
        return (*m_task)(std::forward<Args>(args)...);
    }

private:
    struct HandBack
    {
        const void *token;
        ~HandBack() { handing(token); }
    };

    std::shared_ptr<F> m_task;
};

// Gives `task` to `give` (the call into Qt), marked as above; returns what give returns.
template <class F, class Give>
decltype(auto) handOver(F &&task, Give &&give)
{
    using Task = std::decay_t<F>;
    auto held = std::make_shared<Task>(std::forward<F>(task));
    handing(held.get());
    const Unseen unseen;
    return std::forward<Give>(give)(Carried<Task>(std::move(held)));
}
#else
inline void handing(const void *) {}
inline void taking(const void *) {}

template <class F, class Give>
decltype(auto) handOver(F &&task, Give &&give)
{
    return std::forward<Give>(give)(std::forward<F>(task));
}
#endif

// Runs `task` on one of `pool`'s threads (QThreadPool::start). Its end is marked for
// waitForDone(pool).
template <class F>
void start(QThreadPool &pool, F &&task)
{
#ifdef BRINMOOR_THREAD_CHECKED
    handOver(std::forward<F>(task), [&pool](auto &&carried) {
        pool.start([&pool, carried = std::forward<decltype(carried)>(carried)]() mutable {
            carried();
            handing(&pool);
        });
    });
#else
    pool.start(std::forward<F>(task));
#endif
}

// QThreadPool::waitForDone: what every task given to start() did happens before the
// return.
inline bool waitForDone(QThreadPool &pool, int msecs = -1)
{
    const bool done = pool.waitForDone(msecs);
    taking(&pool);
    return done;
}

// Calls `call` on `context`'s thread through its event queue, never inside this call,
// and not at all once `context` is gone (a queued QMetaObject::invokeMethod).
template <class F>
void post(QObject *context, F &&call)
{
    handOver(std::forward<F>(call), [context](auto &&carried) {
        QMetaObject::invokeMethod(context, std::forward<decltype(carried)>(carried), Qt::QueuedConnection);
    });
}

// QtConcurrent::run(pool, fn): the future's result comes back under the future's own
// lock, which the checker sees.
template <class F>
auto run(QThreadPool *pool, F &&fn)
{
    return handOver(std::forward<F>(fn), [pool](auto &&carried) {
        return QtConcurrent::run(pool, std::forward<decltype(carried)>(carried));
    });
}

// The same on Qt's global pool.
template <class F>
auto run(F &&fn)
{
    return run(QThreadPool::globalInstance(), std::forward<F>(fn));
}

// Runs `fn` on `pool` for a thread that waits for its result (get() or wait()). A
// standard future: its result and its end are handed over in view of the checker, where
// a QFuture's result store is kept and let go inside Qt.
template <class F>
std::future<std::invoke_result_t<std::decay_t<F> &>> submit(QThreadPool &pool, F &&fn)
{
    using Result = std::invoke_result_t<std::decay_t<F> &>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(fn));
    std::future<Result> result = task->get_future();
    start(pool, [task] { (*task)(); });
    return result;
}

} // namespace ThreadHandOff
