// makeico OUT.ico IN.png...: a Windows icon file holding the PNG images as they are, one entry
// each (the icon format takes PNG images whole since Windows Vista). Each image's size is read
// from its PNG header; 256 pixels and more is written as 0, as the format says.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

bool readFile(const char *path, Bytes &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::uint32_t be32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void le16(Bytes &out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void le32(Bytes &out, std::uint32_t value)
{
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: makeico OUT.ico IN.png...\n");
        return 2;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Bytes> images;
    Bytes header;
    le16(header, 0);
    le16(header, 1); // an icon
    le16(header, unsigned(argc - 2));
    std::uint32_t offset = 6 + 16 * std::uint32_t(argc - 2);
    for (int i = 2; i < argc; ++i) {
        Bytes png;
        // The signature, then the IHDR chunk: length, type, width, height.
        if (!readFile(argv[i], png) || png.size() < 24 || !std::equal(signature, signature + 8, png.begin())
            || std::string(png.begin() + 12, png.begin() + 16) != "IHDR") {
            std::fprintf(stderr, "makeico: %s is not a PNG image\n", argv[i]);
            return 1;
        }
        const std::uint32_t width = be32(png.data() + 16);
        const std::uint32_t height = be32(png.data() + 20);
        header.push_back(static_cast<unsigned char>(width >= 256 ? 0 : width));
        header.push_back(static_cast<unsigned char>(height >= 256 ? 0 : height));
        header.push_back(0); // no palette
        header.push_back(0);
        le16(header, 1);  // colour planes
        le16(header, 32); // bits a pixel
        le32(header, std::uint32_t(png.size()));
        le32(header, offset);
        offset += std::uint32_t(png.size());
        images.push_back(std::move(png));
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(header.data()), std::streamsize(header.size()));
    for (const Bytes &png : images)
        out.write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "makeico: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
