/* Force-included (gcc -include) into every source of the Windows build of libmdb: its stdio calls
 * on the database's stream go to the functions of readingstreams_windows.cpp, which serve the
 * streams made by platform::readingStream from their callbacks and hand any other stream to the
 * C runtime. These are all the calls libmdb 1.0.1 makes on mdb->f->stream. */
#ifndef VEDARY_MDBSTDIO_H
#define VEDARY_MDBSTDIO_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif
size_t vedary_mdb_fread(void *buffer, size_t size, size_t count, FILE *stream);
int vedary_mdb_fseeko(FILE *stream, long long offset, int whence);
long long vedary_mdb_ftello(FILE *stream);
int vedary_mdb_ferror(FILE *stream);
int vedary_mdb_fclose(FILE *stream);
#ifdef __cplusplus
}
#endif

#ifndef VEDARY_MDBSTDIO_IMPLEMENTATION
#undef fread
#undef fseeko
#undef ftello
#undef ferror
#undef fclose
#define fread vedary_mdb_fread
#define fseeko vedary_mdb_fseeko
#define ftello vedary_mdb_ftello
#define ferror vedary_mdb_ferror
#define fclose vedary_mdb_fclose
#endif

#endif
