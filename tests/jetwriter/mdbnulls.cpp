// mdbnulls <file> <table>: for each row, one letter per column, N where libmdb (mdbtools)
// finds the cell NULL and V where it finds a value. mdbtools' own tools print NULL and ""
// alike, so the writer's tests ask the library directly. (For a Boolean column the letter
// is its value's bit: V for true.)

#ifdef VEDARY_LIBMDB_GLIB
#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#endif
#include <mdbtools.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CloseMdb
{
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
struct FreeTable
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};

constexpr int kOffsetMask = 0x1FFF; // the flag bits of a row offset are not part of it

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: mdbnulls <file> <table>\n", stderr);
        return 2;
    }
    std::unique_ptr<MdbHandle, CloseMdb> mdb(mdb_open(argv[1], MDB_NOFLAGS));
    if (!mdb) {
        std::fprintf(stderr, "mdbnulls: %s: cannot open\n", argv[1]);
        return 1;
    }
    std::string name = argv[2];
    std::unique_ptr<MdbTableDef, FreeTable> table(mdb_read_table_by_name(mdb.get(), name.data(), MDB_TABLE));
    if (!table || !mdb_read_columns(table.get())) {
        std::fprintf(stderr, "mdbnulls: %s: no table %s\n", argv[1], argv[2]);
        return 1;
    }
    mdb_rewind_table(table.get());
    std::vector<MdbField> fields(table->num_cols);
    while (mdb_fetch_row(table.get())) {
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb.get(), int(table->cur_row) - 1, &start, &size) != 0
            || mdb_crack_row(table.get(), start & kOffsetMask, size, fields.data()) < 0) {
            std::fprintf(stderr, "mdbnulls: %s: a row does not crack\n", argv[1]);
            return 1;
        }
        std::string line;
        for (const MdbField &field : fields)
            line += field.is_null ? 'N' : 'V';
        std::puts(line.c_str());
    }
    return 0;
}
