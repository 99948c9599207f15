#pragma once

// While a RefusedThreads lives, the system starts no new thread: every thread's stack is made
// larger than the address space, so that the C library cannot map it and refuses the thread as
// it refuses one beyond the system's limit (EAGAIN). Only where the C library lets a program set
// the stack of the threads it starts (glibc); elsewhere possible() is false and nothing changes.

#include <cstddef> // and with it, where it is glibc, the C library's features

#if defined(__GLIBC__)
#include <pthread.h>
#endif

class RefusedThreads
{
public:
#if defined(__GLIBC__)
    static constexpr bool possible()
    {
        return true;
    }
    RefusedThreads()
    {
        pthread_getattr_default_np(&m_saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~RefusedThreads()
    {
        pthread_setattr_default_np(&m_saved);
        pthread_attr_destroy(&m_saved);
    }

private:
    pthread_attr_t m_saved{};
#else
    static constexpr bool possible()
    {
        return false;
    }
    RefusedThreads() = default;
    ~RefusedThreads() {} // a destructor of its own: one that refuses nothing is still used
#endif
public:
    RefusedThreads(const RefusedThreads &) = delete;
    RefusedThreads &operator=(const RefusedThreads &) = delete;
};
