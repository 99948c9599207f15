#include "termlist/shortkeys.h"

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
ShortKeyMaker::ShortKeyMaker(const Collation &collation, size_t threads)
    : m_queue(threads, threads + 1)
{
    for (size_t t = 0; t < threads; ++t)
        m_workers.emplace_back([this, own = std::shared_ptr<Collation>(collation.clone())] {
            while (std::optional<Task> task = m_queue.take())
                make(*task, *own);
        });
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
