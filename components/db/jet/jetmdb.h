#pragma once

// libmdb's header, for the files that call it. mdbtools.h includes glib.h inside
// extern "C", where glib's C++ templates do not compile: glib.h must come first.

#include "db/jet/jetfile.h"

#include <glib.h>
#include <mdbtools.h>

namespace db::jet {

struct MdbLink
{
    MdbLink() = default;
    MdbLink(const MdbLink &) = delete;
    MdbLink &operator=(const MdbLink &) = delete;
    ~MdbLink() { mdb_close(handle); } // mdb_close accepts NULL

    MdbHandle *handle = nullptr;
};

} // namespace db::jet
