#pragma once

// How many threads the program's work may take: the one place that decides it, for every part
// that runs work on other cores. A piece of work gets threads in proportion to its size, so that
// a small one starts none (a thread costs more to start than it saves there, and on a busy
// machine every thread waits for a core), and never more than the cores the process may run on
// (its affinity: taskset, a container's share).

#include <QThread>

#include <algorithm>
#include <cstddef>

// The items one thread is given at least: below it, a thread's start and the splitting of the work
// cost more than the thread saves.
inline constexpr std::size_t ItemsPerThread = 32'768;

// The cores this process may run on, one at least (QThread reads the process's affinity).
inline std::size_t coresAvailable()
{
    return std::size_t(std::max(QThread::idealThreadCount(), 1));
}

// The threads that share work on items, the calling one among them: one for each ItemsPerThread
// items, one a core at most, and sixteen at most, as beyond that the memory, not the cores, sets
// the pace.
inline std::size_t threadsFor(std::size_t items)
{
    constexpr std::size_t MaxThreads = 16;
    return std::clamp<std::size_t>(items / ItemsPerThread, 1, std::min(coresAvailable(), MaxThreads));
}

// The threads that may work beside the calling one on work of items: threadsFor's, less the
// calling one; none for small work or on one core.
inline std::size_t helperThreads(std::size_t items)
{
    return threadsFor(items) - 1;
}
