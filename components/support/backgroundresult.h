#pragma once

// One result made on a thread of its own while its owner goes on: the shape of every piece of
// work the program starts for one answer (beside BatchQueue for a stream of them and parallelFor
// for work split among threads that the caller waits for). Its owner starts it, may stop it (the
// job is asked to stop through its stop token, and its result is dropped), waits for it, takes
// its result, or is told from its own thread's event loop once the result is there. The job
// touches only what it was given; it calls nothing of its owner's. All but the job runs on the
// owner's thread.

#include "support/threads.h"

#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

template <class T> class BackgroundResult
{
public:
    BackgroundResult() = default;
    // Stops a job still running and waits for it.
    ~BackgroundResult()
    {
        stop();
        wait();
    }
    BackgroundResult(const BackgroundResult &) = delete;
    BackgroundResult &operator=(const BackgroundResult &) = delete;

    // Starts job(std::stop_token) -> T on a thread of its own, once a job started before has been
    // stopped and waited for. With ready, ready() is called from the event loop of this thread
    // once the job has ended, unless its result was taken or stopped first: take() then has it at
    // once; it must not throw, as nothing may unwind through the event loop. False where no
    // thread could be started: nothing runs, and nothing is pending.
    template <class Job> bool start(Job &&job, std::function<void()> ready = {})
    {
        stop();
        wait();
        ++m_generation;
        m_ready = std::move(ready);
        if (m_ready && !m_context)
            m_context = std::make_unique<QObject>();
        QObject *const context = m_ready ? m_context.get() : nullptr;
        m_thread = startThread(
            [this, job = std::forward<Job>(job), generation = m_generation, context](std::stop_token stop) mutable {
                try {
                    m_value.emplace(job(std::move(stop)));
                } catch (...) {
                    m_failure = std::current_exception();
                }
                if (!context)
                    return;
                // A delivery that cannot be queued leaves the result to take().
                try {
                    QMetaObject::invokeMethod(
                        context, [this, generation] { deliver(generation); }, Qt::QueuedConnection);
                } catch (...) {}
            });
        m_pending = m_thread.joinable();
        return m_pending;
    }

    // A job was started whose result was neither taken nor stopped.
    bool pending() const { return m_pending; }

    // Asks the job to stop and drops its result, without waiting for it.
    void stop()
    {
        m_pending = false;
        m_thread.request_stop();
    }

    // Waits for the job to end (at once where none runs).
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (!m_pending) {
            m_value.reset();
            m_failure = nullptr;
        }
    }

    // Waits for the job and takes what it made: its value, or its exception thrown here. Nothing
    // where none is pending (none started, or taken or stopped already).
    std::optional<T> take()
    {
        wait();
        if (!m_pending)
            return std::nullopt;
        m_pending = false;
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        return std::exchange(m_value, std::nullopt);
    }

private:
    void deliver(std::uint64_t generation)
    {
        if (generation != m_generation || !m_pending)
            return;
        const std::function<void()> ready = m_ready; // ready() may start another job
        ready();
    }

    // Written by the job while its thread runs, read by the owner once it has been joined.
    std::optional<T> m_value;
    std::exception_ptr m_failure;

    bool m_pending = false;
    std::uint64_t m_generation = 0; // which job a delivery comes from
    std::function<void()> m_ready;
    std::unique_ptr<QObject> m_context; // of the owner's thread: deliveries queued to it go with it
    std::jthread m_thread;
};
