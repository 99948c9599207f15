#pragma once

// How many threads the program's work may take: the one place that decides it, for every part
// that runs work on other cores.

#include <QThread>

#include <algorithm>
#include <cstddef>
#include <limits>

// The threads that share work on items: one below 10,000 items, where starting threads costs more
// than it saves; else one a core, sixteen at most, as beyond that the memory, not the cores, sets
// the pace.
inline std::size_t threadsFor(std::size_t items)
{
    constexpr std::size_t MaxThreads = 16;
    return items < 10'000 ? 1 : std::clamp<std::size_t>(std::size_t(QThread::idealThreadCount()), 1, MaxThreads);
}

// The threads that may work beside the calling one for as long as it works itself: every other
// core of those a large piece of work takes; none on one core.
inline std::size_t helperThreads()
{
    return threadsFor(std::numeric_limits<std::size_t>::max()) - 1;
}
