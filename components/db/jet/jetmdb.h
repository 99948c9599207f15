#pragma once

// libmdb's header, for the files that call it. A libmdb built with glib includes glib.h inside
// extern "C", where glib's C++ templates do not compile: glib.h must come first. Built without
// glib (as for Windows), mdbtools.h brings its own stand-ins.

#include "db/jet/jetfile.h"

#ifdef VEDARY_LIBMDB_GLIB
#include <glib.h>
#endif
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
