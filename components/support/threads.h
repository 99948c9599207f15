#pragma once

// The one way the program starts a thread. A system that has no thread to give (too many
// threads, no memory for another stack: std::system_error) is not an error the program stops
// for: the thread comes back not joinable, and the caller does with fewer threads or does the
// work itself. Nothing is thrown through an object half built, and no caller waits on a thread
// that was never started.

#include <system_error>
#include <thread>
#include <utility>

// Runs work(args...) on a thread of its own (work(stop_token, args...) where work takes the
// thread's stop token first, as std::jthread calls it); a thread that is not joinable where the
// system would not start one. The thread is stopped (request_stop) and joined when it goes.
// Anything but the refusal (std::bad_alloc copying the arguments) is thrown as it is.
template <class Work, class... Args> [[nodiscard]] std::jthread startThread(Work &&work, Args &&...args)
{
    try {
        return std::jthread(std::forward<Work>(work), std::forward<Args>(args)...);
    } catch (const std::system_error &) {
        return std::jthread();
    }
}
