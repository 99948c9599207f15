#pragma once

// A whole glossary read for handing on: the terms as the list orders them, each with its row's
// number in the store's order, in memory as the viewer holds them; the definitions by that number,
// on the disk.

#include "termlist/tstrings.h"

#include <QString>

#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <optional>
#include <string_view>
#include <vector>

namespace exporting {

// The definitions of the rows read, each written as it comes, UTF-8 (what every output format
// writes), to a file of their own with no name, beside the output, which goes with the program;
// memory holds only where each lies. Read back one at a time, in any order, whole or in pieces.
class Definitions
{
public:
    // The file in the folder of output, whose name the messages about it give.
    explicit Definitions(const QString &output);
    ~Definitions();
    Definitions(const Definitions &) = delete;
    Definitions &operator=(const Definitions &) = delete;

    // Keeps the next row's definition, UTF-8; std::nullopt is NULL.
    void append(std::optional<QByteArrayView> utf8);
    // Writes out what is kept back, once the last row is read.
    void finishAppending();
    std::size_t count() const { return m_null.size(); }
    bool isNull(std::size_t row) const { return m_null[row]; }
    // The row's definition whole, valid until the next call; std::nullopt for NULL.
    std::optional<std::string_view> at(std::size_t row);
    // The row's definition in pieces of at most a megabyte, in order; none for NULL or empty.
    template <typename Piece> void inPieces(std::size_t row, Piece &&piece)
    {
        const std::uint64_t end = m_ends[row];
        for (std::uint64_t at = startOf(row); at < end;) {
            const std::size_t size = std::size_t(std::min<std::uint64_t>(end - at, PieceSize));
            piece(read(at, size));
            at += size;
        }
    }

private:
    static constexpr std::size_t PieceSize = std::size_t(1) << 20;
    std::uint64_t startOf(std::size_t row) const { return row == 0 ? 0 : m_ends[row - 1]; }
    std::string_view read(std::uint64_t at, std::size_t size);
    void writeOut(const char *bytes, std::size_t size);
    void flush();

    QString m_output;
    int m_fd = -1;
    std::vector<std::uint64_t> m_ends; // where each row's definition ends in the file
    std::vector<bool> m_null;
    std::vector<char> m_pending; // written out a megabyte at a time
    std::uint64_t m_size = 0;    // bytes in the file and pending
    std::vector<char> m_read;    // what was read last
};

struct Entries
{
    // The definitions are kept beside output.
    explicit Entries(const QString &output);
    // Orders the entries by the list, once every row is read.
    void sort();
    // The list: every term in Russian alphabetical order, equal terms in the store's order; the
    // tag of each is its row's number among the rows read.
    TStrings terms;
    Definitions definitions;

    int count() const { return terms.Count(); }
    QStringView term(int index) const { return terms.view(index); }
    // Whether the index-th entry's term is NULL: the list shows it as an empty term and orders it
    // so, and the outputs that can tell the two apart keep it NULL.
    bool termIsNull(int index) const
    {
        return !m_nullTerms.empty()
               && std::binary_search(m_nullTerms.begin(), m_nullTerms.end(), m_rows[std::size_t(index)]);
    }
    // Marks the term of a row read as NULL, the rows in the order they are read.
    void markNullTerm(std::int64_t row) { m_nullTerms.push_back(std::uint32_t(row)); }
    // The definition of the index-th entry, whole, valid until the next one is asked for.
    std::optional<std::string_view> definition(int index) { return definitions.at(row(index)); }
    // The same in pieces of at most a megabyte; none for NULL or an empty definition.
    template <typename Piece> void definitionInPieces(int index, Piece &&piece)
    {
        definitions.inPieces(row(index), std::forward<Piece>(piece));
    }

private:
    std::size_t row(int index) const { return m_rows[std::size_t(index)]; }

    std::vector<std::uint32_t> m_rows;      // the row of each entry, in list order
    std::vector<std::uint32_t> m_nullTerms; // the rows whose term is NULL, ascending; seldom any
};

} // namespace exporting
