#pragma once

// How the program gives memory back to the system: the one place that decides it.
//
// A million terms take their largest blocks of memory at start-up: the list's arrays, the rows
// read, the sort's keys. Those blocks are wanted back as soon as they are freed, not held in the
// heap for a reuse that never comes. Two calls do that, both glibc's and nothing elsewhere:
// - returnLargeBlocksAtOnce(), once before anything is allocated: blocks of 128 KiB and more are
//   mapped on their own and unmapped when freed. Without it glibc raises its mapping threshold at
//   the first such free, and the large blocks after it stay in the heap.
// - trimFreedMemory(), after a phase that freed many blocks below that size (the sort's keys, an
//   index's scratch): the heap's free pages go back.
// Growing arrays (widgets/podarray.h) grow with realloc, which moves a mapped block by remapping
// its pages: a buffer of many megabytes never holds its old and new copies at once.

#ifdef __GLIBC__
#include <malloc.h>
#endif

inline void returnLargeBlocksAtOnce()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

inline void trimFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
