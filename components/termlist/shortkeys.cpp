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

// The queue holds one batch for each maker, and keeps the buffers of as many and one more.
// Where the system has fewer threads to give, fewer makers start, and the batches that wait for
// the missing ones are made by finish().
ShortKeyMaker::ShortKeyMaker(const Collation &collation, size_t threads)
    : m_queue(threads, threads + 1)
{
    m_workers.reserve(threads);
    try {
        for (size_t t = 0; t < threads; ++t) {
            std::jthread maker = startThread([this, own = std::shared_ptr<Collation>(collation.clone())] {
                while (std::optional<Task> task = m_queue.take())
                    make(*task, *own);
            });
            if (!maker.joinable())
                break;
            m_workers.push_back(std::move(maker));
        }
    } catch (...) {
        m_queue.stop(); // the makers started end before they are joined, as this object goes unmade
        throw;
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
    return std::move(m_keys);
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
