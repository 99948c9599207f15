// Loaded into vedary-export by the tests (LD_PRELOAD): the n-th rename or link that puts a file in
// place, n from VEDARY_TEST_FAIL_RENAME, fails with EIO; with VEDARY_TEST_NO_EXCHANGE set, no two files
// may change places (EINVAL), as on a system that cannot; every other rename is the system's own.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>

using Renameat2 = int (*)(int, const char *, int, const char *, unsigned int);
using Linkat = int (*)(int, const char *, int, const char *, int);

namespace {

// Whether the call that gives a file the name to is the one to fail: files are put in place under
// names of their own; temporary names begin with a dot.
bool failsNow(const char *to)
{
    static int placed = 0;
    const char *slash = std::strrchr(to, '/');
    const char *name = slash ? slash + 1 : to;
    const char *failing = std::getenv("VEDARY_TEST_FAIL_RENAME");
    if (failing && name[0] != '.' && ++placed == std::atoi(failing)) {
        errno = EIO;
        return true;
    }
    return false;
}

} // namespace

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    static Renameat2 real = nullptr;
    if (!real)
        real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
    if ((flags & RENAME_EXCHANGE) != 0 && std::getenv("VEDARY_TEST_NO_EXCHANGE")) {
        errno = EINVAL;
        return -1;
    }
    if (failsNow(to))
        return -1;
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    static Linkat real = nullptr;
    if (!real)
        real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    if (failsNow(to))
        return -1;
    return real(fromFolder, from, toFolder, to, flags);
}
