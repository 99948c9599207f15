#include "outputfile.h"
#include "writers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace exporting {

namespace {

// The index's entries are ordered as StarDict's readers search them: bytes compared with ASCII
// letters folded to lower case, then, where that finds them equal, plainly.
int asciiFoldedCompare(std::string_view a, std::string_view b)
{
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (d != 0)
            return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool indexOrder(std::string_view a, std::string_view b)
{
    const int folded = asciiFoldedCompare(a, b);
    return folded != 0 ? folded < 0 : a < b; // std::string_view compares bytes as unsigned
}

// A headword is at most 255 bytes, and ends with a NUL byte: readers keep it in a buffer of 256.
constexpr std::size_t MaxWordBytes = 255;

// The headword of a term: its UTF-8, a NUL character taken as U+FFFD, cut at a character's start
// to fit. Whether it was cut is returned.
bool headword(QStringView term, std::string &word)
{
    QString text = term.toString();
    text.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    const QByteArray bytes = text.toUtf8();
    word.assign(bytes.constData(), std::size_t(bytes.size()));
    if (word.size() <= MaxWordBytes)
        return false;
    std::size_t end = MaxWordBytes;
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80)
        --end;
    word.resize(end);
    return true;
}

// The bytes of a term's headword before it is cut: one for ASCII, two up to U+07FF, four for a
// surrogate pair, three for every other UTF-16 unit (a lone surrogate and NUL too, which become
// U+FFFD).
std::size_t utf8Size(QStringView text)
{
    std::size_t size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != 0 && c < 0x80) {
            size += 1;
        } else if (c != 0 && c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            size += 4;
            ++i;
        } else {
            size += 3; // a NUL character too, written as U+FFFD
        }
    }
    return size;
}

EWriteError tooLarge(const QString &file)
{
    return EWriteError(QStringLiteral("Не удаётся записать файл «%1»: словарь StarDict не может быть больше 4 ГиБ")
                           .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
}

void appendBigEndian32(std::string &out, std::uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// The values of the .ifo are single lines.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString stemOf(const QString &output)
{
    return output.endsWith(QLatin1String(".ifo"), Qt::CaseInsensitive) ? output.chopped(4) : output;
}

} // namespace

QStringList outputFiles(Format format, const QString &output)
{
    if (format != Format::StarDict)
        return {output};
    const QString stem = stemOf(output);
    return {stem + QStringLiteral(".ifo"), stem + QStringLiteral(".idx"), stem + QStringLiteral(".dict")};
}

void writeStarDict(Entries &entries, const QString &output, Progress &progress)
{
    const QStringList names = outputFiles(Format::StarDict, output);
    OutputFile ifo(names.at(0));
    OutputFile idx(names.at(1));
    OutputFile dict(names.at(2));

    // A headword for every entry, in list order, in one block made once at its full size: grown
    // step by step it would take up to three times that while it moves.
    const int count = entries.count();
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += std::min(utf8Size(entries.term(i)), MaxWordBytes) + 1;
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        throw tooLarge(names.at(1));
    std::string words; // every headword, NUL-terminated
    words.reserve(bytes);
    std::vector<std::uint32_t> starts; // where each starts in words
    std::vector<bool> cut(static_cast<std::size_t>(count));
    starts.reserve(std::size_t(count));
    std::string word;
    for (int i = 0; i < count; ++i) {
        cut[std::size_t(i)] = headword(entries.term(i), word);
        starts.push_back(std::uint32_t(words.size()));
        words += word;
        words += '\0';
    }
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const auto wordOf = [&](int i) { return std::string_view(words.data() + starts[std::size_t(i)]); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return indexOrder(wordOf(a), wordOf(b)); });

    // One article for each headword, in index order. Readers find one article under a headword,
    // so the entries of a term that occurs more than once share one, numbered in list order. An
    // article is never empty: readers fail on an article of no bytes.
    std::uint32_t articles = 0;
    std::string entry;
    for (std::size_t first = 0, written = 0; first < order.size();) {
        const std::string_view headword = wordOf(order[first]);
        std::size_t last = first + 1;
        while (last < order.size() && wordOf(order[last]) == headword)
            ++last;
        const std::size_t at = dict.size();
        for (std::size_t k = first; k < last; ++k) {
            const int i = order[k];
            if (k > first)
                dict.write("\n\n", 2);
            if (last - first > 1)
                dict.write(QByteArray::number(qulonglong(k) - qulonglong(first) + 1) + ". ");
            if (cut[std::size_t(i)]) {
                // The whole term opens what the cut headword finds.
                dict.write(entries.term(i).toUtf8());
                dict.write("\n", 1);
            }
            entries.definitionInPieces(i, [&](std::string_view piece) { dict.write(piece.data(), piece.size()); });
            progress.written(std::int64_t(++written), count);
        }
        if (dict.size() == at)
            dict.write("\n", 1);
        const std::size_t end = dict.size();
        if (end > std::numeric_limits<std::uint32_t>::max())
            throw tooLarge(names.at(2));
        entry.assign(headword);
        entry += '\0';
        appendBigEndian32(entry, std::uint32_t(at));
        appendBigEndian32(entry, std::uint32_t(end - at));
        idx.write(entry.data(), entry.size());
        ++articles;
        first = last;
    }

    const QString bookname = oneLine(QFileInfo(stemOf(output)).fileName());
    ifo.write(QStringLiteral("StarDict's dict ifo file\nversion=2.4.2\nwordcount=%1\nidxfilesize=%2\nbookname=%3\n"
                             "sametypesequence=m\n")
                  .arg(articles)
                  .arg(idx.size())
                  .arg(bookname)
                  .toUtf8());
    dict.finish();
    idx.finish();
    ifo.finish();
    // The .ifo last: a reader looks for it first, and finds it only beside the other two.
    OutputFile::commitAll({&dict, &idx, &ifo});
}

} // namespace exporting
