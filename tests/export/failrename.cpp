// Loaded into vedary-export by the tests (LD_PRELOAD): the n-th rename that puts a file in place,
// n from VEDARY_TEST_FAIL_RENAME, fails with EIO; with VEDARY_TEST_NO_EXCHANGE set, no two files
// may change places (EINVAL), as on a system that cannot; every other rename is the system's own.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>

using Renameat2 = int (*)(int, const char *, int, const char *, unsigned int);

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    static int placed = 0;
    static Renameat2 real = nullptr;
    if (!real)
        real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
    const char *slash = std::strrchr(to, '/');
    const char *name = slash ? slash + 1 : to;
    if ((flags & RENAME_EXCHANGE) != 0 && std::getenv("VEDARY_TEST_NO_EXCHANGE")) {
        errno = EINVAL;
        return -1;
    }
    const char *failing = std::getenv("VEDARY_TEST_FAIL_RENAME");
    // Files are put in place under names of their own; temporary names begin with a dot.
    if (failing && name[0] != '.' && ++placed == std::atoi(failing)) {
        errno = EIO;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}
