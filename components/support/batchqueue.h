#pragma once

// A bounded queue of batches between threads, the one way the program hands work from one
// thread to another: a producer fills batches and pushes them, consumers take them, and emptied
// batches come back to be filled again, so that their memory is allocated once.
//
// A push either waits for room (push) or declines when the queue is full (offer), for a producer
// that has something better to do than wait. close() says no more batches come: takers get what
// waits, then nothing. stop() ends everything at once: what waits is dropped, and every push and
// take returns. No thread is started here and no handler is ever called: whoever owns the
// threads stops the queue before joining them.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <class Batch> class BatchQueue
{
public:
    // At most capacity batches wait; at most spares emptied ones are kept for reuse.
    BatchQueue(std::size_t capacity, std::size_t spares)
        : m_capacity(capacity)
        , m_spares(spares)
    {}
    BatchQueue(const BatchQueue &) = delete;
    BatchQueue &operator=(const BatchQueue &) = delete;

    // From now on at most capacity batches wait, and spares emptied ones are kept: for takers
    // that grow in number. A push waiting for room is let through where there is room now.
    void widen(std::size_t capacity, std::size_t spares)
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_capacity = std::max(m_capacity, capacity);
            m_spares = std::max(m_spares, spares);
        }
        m_hasRoom.notify_all();
    }

    // Waits for room and queues the batch; false, the batch dropped, once stopped.
    bool push(Batch &&batch)
    {
        {
            std::unique_lock lock(m_mutex);
            m_hasRoom.wait(lock, [&] { return m_stopped || m_waiting.size() < m_capacity; });
            if (m_stopped)
                return false;
            m_waiting.push_back(std::move(batch));
        }
        m_hasBatch.notify_one();
        return true;
    }

    // Queues a batch if there is room now: fill(Batch &) fills one (a batch given back where there
    // is one) outside the lock first. False, with fill never called, when the queue is full or
    // stopped. For one producer: the room found is still there once the batch is filled.
    template <class Fill> bool offer(const Fill &fill)
    {
        Batch batch;
        {
            const std::scoped_lock lock(m_mutex);
            if (m_stopped || m_waiting.size() >= m_capacity)
                return false;
            batch = takeSpare();
        }
        fill(batch);
        {
            const std::scoped_lock lock(m_mutex);
            if (m_stopped)
                return false;
            m_waiting.push_back(std::move(batch));
        }
        m_hasBatch.notify_one();
        return true;
    }

    // The next batch, once there is one; none once stopped, or once closed with nothing waiting.
    std::optional<Batch> take()
    {
        std::optional<Batch> batch;
        {
            std::unique_lock lock(m_mutex);
            m_hasBatch.wait(lock, [&] { return m_stopped || m_closed || !m_waiting.empty(); });
            if (m_stopped || m_waiting.empty())
                return std::nullopt;
            batch.emplace(std::move(m_waiting.front()));
            m_waiting.pop_front();
        }
        m_hasRoom.notify_one();
        return batch;
    }

    // Keeps a batch its taker is done with, emptied by it, for the producer to fill again.
    void giveBack(Batch &&batch)
    {
        const std::scoped_lock lock(m_mutex);
        if (m_spare.size() < m_spares)
            m_spare.push_back(std::move(batch));
    }

    // A batch given back, or a new one.
    Batch spare()
    {
        const std::scoped_lock lock(m_mutex);
        return takeSpare();
    }

    // No more batches come.
    void close()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_closed = true;
        }
        m_hasBatch.notify_all();
    }

    // Ends now: what waits is dropped. Allocates nothing (not even an empty deque, which takes
    // memory), so that an owner's destructor may stop it.
    void stop()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_stopped = true;
            m_waiting.clear();
        }
        m_hasBatch.notify_all();
        m_hasRoom.notify_all();
    }

private:
    Batch takeSpare()
    {
        if (m_spare.empty())
            return Batch();
        Batch batch = std::move(m_spare.back());
        m_spare.pop_back();
        return batch;
    }

    std::size_t m_capacity;
    std::size_t m_spares;
    std::mutex m_mutex;
    std::condition_variable m_hasBatch; // takers wait on it
    std::condition_variable m_hasRoom;  // a waiting push waits on it
    std::deque<Batch> m_waiting;
    std::vector<Batch> m_spare;
    bool m_closed = false;
    bool m_stopped = false;
};
