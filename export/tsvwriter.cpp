#include "outputfile.h"
#include "writers.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace exporting {

namespace {

// Whether any of the eight bytes of word is a tab, newline, carriage return or backslash: a byte
// equal to c leaves a zero byte in word ^ c, which the subtraction finds.
bool anySpecial(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto zeroIn = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
    return (zeroIn(word ^ (ones * '\t')) | zeroIn(word ^ (ones * '\n')) | zeroIn(word ^ (ones * '\r'))
            | zeroIn(word ^ (ones * '\\')))
           != 0;
}

// Tab, newline, carriage return and backslash as \t \n \r \\; every other byte as it is, copied in
// runs, eight bytes looked at at a time.
void appendEscaped(std::string &line, std::string_view text)
{
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (!anySpecial(word)) {
                i += 8;
                continue;
            }
        }
        const char c = text[i];
        const char *escape = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : nullptr;
        if (escape) {
            line.append(text.data() + from, i - from);
            line.append(escape, 2);
            from = i + 1;
        }
        ++i;
    }
    line.append(text.data() + from, text.size() - from);
}

// How much of a line is kept before it is written: a huge definition passes through in pieces.
constexpr std::size_t LineKept = std::size_t(1) << 20;

} // namespace

void writeTsv(Entries &entries, const QString &output, Progress &progress)
{
    OutputFile file(output);
    file.write(QByteArrayLiteral("slovo\topredelenie\n"));
    std::string line;
    const int count = entries.count();
    for (int i = 0; i < count; ++i) {
        line.clear();
        const QByteArray term = entries.term(i).toUtf8();
        appendEscaped(line, std::string_view(term.constData(), std::size_t(term.size())));
        line += '\t';
        entries.definitionInPieces(i, [&](std::string_view piece) {
            appendEscaped(line, piece);
            if (line.size() >= LineKept) {
                file.write(line.data(), line.size());
                line.clear();
            }
        });
        line += '\n';
        file.write(line.data(), line.size());
        progress.written(i + 1, count);
    }
    file.finish();
    file.commit();
}

} // namespace exporting
