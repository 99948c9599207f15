#include "termlist/shortkeys.h"

#include "support/threads.h"

std::uint64_t *ShortKeys::batch(size_t b)
{
    const size_t block = b * Batch / BlockItems;
    if (blocks.size() <= block)
        blocks.resize(block + 1);
    if (!blocks[block])
        blocks[block] = std::make_unique_for_overwrite<std::uint64_t[]>(BlockItems);
    return blocks[block].get() + b * Batch % BlockItems;
}

// The queue holds one batch for each maker to be, and keeps the buffers of as many and one
// more. Where the system has fewer threads to give, fewer makers start, and the batches that wait
// for the missing ones are made by finish().
ShortKeyMaker::ShortKeyMaker(const Collation &collation, size_t threads)
    : m_collation(collation)
    , m_queue(0, 1)
{
    try {
        grow(threads);
    } catch (...) {
        m_queue.stop(); // the makers started end before they are joined, as this object goes unmade
        throw;
    }
}

void ShortKeyMaker::grow(size_t threads)
{
    if (m_refused || m_workers.size() >= threads)
        return;
    m_workers.reserve(threads);
    m_queue.widen(threads, threads + 1);
    while (m_workers.size() < threads) {
        std::jthread maker = startThread([this, own = std::shared_ptr<Collation>(m_collation.clone())] {
            // Nothing leaves a maker's thread: what it fails at ends it, and finish() tells it.
            try {
                while (std::optional<Task> task = m_queue.take())
                    make(*task, *own);
            } catch (...) {
                failed(std::current_exception());
            }
        });
        if (!maker.joinable()) {
            m_refused = true; // the system has no more to give: not asked again
            return;
        }
        m_workers.push_back(std::move(maker));
    }
}

ShortKeyMaker::~ShortKeyMaker()
{
    m_queue.stop();
}

ShortKeys ShortKeyMaker::finish(const Collation &collation)
{
    m_queue.close();
    while (std::optional<Task> task = m_queue.take())
        make(*task, collation);
    m_workers.clear(); // each maker ends once the queue is empty
    if (m_failure)
        std::rethrow_exception(m_failure);
    return std::move(m_keys);
}

void ShortKeyMaker::failed(std::exception_ptr failure)
{
    const std::scoped_lock lock(m_failureMutex);
    if (!m_failure)
        m_failure = std::move(failure);
}

// Makes the task's keys and gives its buffers back for another batch.
void ShortKeyMaker::make(Task &task, const Collation &collation)
{
    const Texts &t = task.texts;
    std::uint32_t start = 0;
    for (size_t i = 0; i < t.ends.size(); ++i) {
        task.keys[i] = collation.shortKey(QStringView(t.text.data() + start, qsizetype(t.ends[i] - start)));
        start = t.ends[i];
    }
    m_queue.giveBack(std::move(task));
}
