// The floor the viewer's start-up is measured against: a program that does nothing but read
// every term of the glossary through the engine's own C API into one UTF-16 buffer, and exits.
//
//   bench_floor sqlite|access FILE
//
// Prints the number of terms and of UTF-16 code units read.

#include "benchcolumn.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::u16string text;
    std::vector<std::uint32_t> ends;
    const int rc = std::strcmp(argv[1], "sqlite") == 0 ? bench::readSqliteColumn(argv[2], text, ends)
                                                       : bench::readAccessColumn(argv[2], text, ends);
    std::printf("terms %zu units %zu\ndone 1\n", ends.size(), text.size());
    return rc;
}
