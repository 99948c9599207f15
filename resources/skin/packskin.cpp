// Packs the files of a skin folder into a deflated ZIP whose bytes depend on the files alone:
// every entry is stamped with one fixed time and carries no extra fields, so that two builds
// of the program embed the same archive.
//   packskin <archive> <folder> <file>...

#include <zip.h>

#include <cstdio>
#include <ctime>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE FOLDER FILE...\n", argv[0]);
        return 2;
    }
    // 2000-01-01 00:00:00 UTC.
    constexpr std::time_t stamp = 946684800;
    int error = 0;
    zip_t *archive = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "%s: cannot create %s (libzip error %d)\n", argv[0], argv[1], error);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string path = std::string(argv[2]) + "/" + argv[i];
        zip_source_t *source = zip_source_file(archive, path.c_str(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(archive, argv[i], source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            std::fprintf(stderr, "%s: cannot add %s: %s\n", argv[0], path.c_str(), zip_strerror(archive));
            zip_discard(archive);
            return 1;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
        zip_file_set_mtime(archive, zip_uint64_t(index), stamp, 0);
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0100644u << 16);
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    return 0;
}
