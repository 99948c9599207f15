#pragma once

// Whole pages of memory of their own, for SecretBytes: one implementation per system.

#include <cstddef>

namespace platform::detail {

// size bytes rounded up to whole pages (mapped tells how many), zero-filled, locked in memory where
// the system lets the process lock them and left out of core dumps; nullptr when none can be had.
void *mapLockedPages(std::size_t size, std::size_t &mapped);
// Wipes and gives back what mapLockedPages gave.
void unmapLockedPages(void *pages, std::size_t mapped);

} // namespace platform::detail
