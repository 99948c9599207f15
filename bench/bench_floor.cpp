// The floor the viewer's start-up is measured against: a program that does nothing but read
// every term of the glossary through the engine's own C API into one UTF-16 buffer, and exits.
//
//   bench_floor sqlite|access FILE
//
// Prints the number of terms and of UTF-16 code units read.

// glib.h before mdbtools.h, which includes it inside extern "C" when libmdb is built with glib.
#ifdef VEDARY_LIBMDB_GLIB
#include <glib.h>
#endif
#include <mdbtools.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// UTF-8 to UTF-16, appended; the engines hand over valid UTF-8.
void appendUtf16(std::u16string &out, const unsigned char *s, std::size_t n)
{
    const std::size_t at = out.size();
    out.resize(at + n);
    char16_t *d = out.data() + at;
    for (std::size_t i = 0; i < n;) {
        std::uint32_t c = s[i];
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        ++i;
        for (int k = 0; k < extra && i < n; ++k, ++i)
            c = c << 6 | (s[i] & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            *d++ = char16_t(0xD800 + (c >> 10));
            *d++ = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            *d++ = char16_t(c);
        }
    }
    out.resize(std::size_t(d - out.data()));
}

int readSqlite(const char *path, std::u16string &text, std::vector<std::uint32_t> &ends)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT slovo FROM glossary", -1, &stmt, nullptr) != SQLITE_OK)
        return 1;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        appendUtf16(text, sqlite3_column_text(stmt, 0), std::size_t(sqlite3_column_bytes(stmt, 0)));
        ends.push_back(std::uint32_t(text.size()));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rc == SQLITE_DONE ? 0 : 1;
}

int readAccess(const char *path, std::u16string &text, std::vector<std::uint32_t> &ends)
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::u16string text;
    std::vector<std::uint32_t> ends;
    const int rc =
        std::strcmp(argv[1], "sqlite") == 0 ? readSqlite(argv[2], text, ends) : readAccess(argv[2], text, ends);
    std::printf("terms %zu units %zu\ndone 1\n", ends.size(), text.size());
    return rc;
}
