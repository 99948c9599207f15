#include "benchcolumn.h"

namespace bench {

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

} // namespace bench
