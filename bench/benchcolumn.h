#pragma once

// The terms of a glossary read through the engine's own C API, nothing else: every value of the
// column slovo appended to one UTF-16 buffer, ends[i] the end of the i-th. The floors of the
// start-up benchmark read them so. Each returns 0 when the whole column was read.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

int readSqliteColumn(const char *path, std::u16string &text, std::vector<std::uint32_t> &ends);
int readAccessColumn(const char *path, std::u16string &text, std::vector<std::uint32_t> &ends);

// UTF-8 to UTF-16, appended; the engines hand over valid UTF-8.
void appendUtf16(std::u16string &out, const unsigned char *s, std::size_t n);

} // namespace bench
