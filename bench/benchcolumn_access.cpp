// glib.h before mdbtools.h, which includes it inside extern "C" when libmdb is built with glib.
#ifdef VEDARY_LIBMDB_GLIB
#include <glib.h>
#endif
#include "benchcolumn.h"

#include <mdbtools.h>

namespace bench {

int readAccessColumn(const char *path, std::u16string &text, std::vector<std::uint32_t> &ends)
{
    MdbHandle *mdb = mdb_open(path, MDB_NOFLAGS);
    if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE))
        return 1;
    char name[] = "glossary";
    char column[] = "slovo";
    MdbTableDef *table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    if (!table)
        return 1;
    mdb_read_columns(table);
    mdb_rewind_table(table);
    std::vector<char> value(MDB_BIND_SIZE);
    int length = 0;
    if (mdb_bind_column_by_name(table, column, value.data(), &length) < 0)
        return 1;
    while (mdb_fetch_row(table)) {
        appendUtf16(text, reinterpret_cast<const unsigned char *>(value.data()), std::size_t(length));
        ends.push_back(std::uint32_t(text.size()));
    }
    mdb_free_tabledef(table);
    mdb_close(mdb);
    return 0;
}

} // namespace bench
