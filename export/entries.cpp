#include "entries.h"

#include "outputfile.h"
#include "system.h"
#include "termlist/russiancollator.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace exporting {

Definitions::Definitions(const QString &output)
    : m_output(output)
    , m_fd(sys::createUnnamed(QFileInfo(output).absolutePath()))
{
    if (m_fd < 0)
        throw writeError(output, errno);
    m_pending.reserve(PieceSize);
}

Definitions::~Definitions()
{
    sys::closeFile(m_fd);
}

void Definitions::append(std::optional<QByteArrayView> utf8)
{
    m_null.push_back(!utf8);
    if (utf8 && !utf8->isEmpty()) {
        const auto size = std::size_t(utf8->size());
        if (m_pending.size() + size > PieceSize)
            flush();
        if (size >= PieceSize)
            writeOut(utf8->data(), size);
        else
            m_pending.insert(m_pending.end(), utf8->data(), utf8->data() + size);
        m_size += size;
    }
    m_ends.push_back(m_size);
}

void Definitions::finishAppending()
{
    flush();
    std::vector<char>().swap(m_pending);
}

void Definitions::flush()
{
    writeOut(m_pending.data(), m_pending.size());
    m_pending.clear();
}

void Definitions::writeOut(const char *bytes, std::size_t size)
{
    writeAll(m_fd, bytes, size, m_output);
}

std::string_view Definitions::read(std::uint64_t at, std::size_t size)
{
    // A megabyte at least; a huge definition's buffer goes with the next one of usual size.
    if (m_read.size() < size || m_read.size() > std::max(size, PieceSize) * 4)
        std::vector<char>(std::max(size, PieceSize)).swap(m_read);
    const std::int64_t n = sys::readAt(m_fd, m_read.data(), size, at);
    if (n != std::int64_t(size))
        throw writeError(m_output, n < 0 ? errno : EIO);
    return {m_read.data(), size};
}

std::optional<std::string_view> Definitions::at(std::size_t row)
{
    if (m_null[row])
        return std::nullopt;
    const std::uint64_t start = startOf(row);
    return read(start, std::size_t(m_ends[row] - start));
}

Entries::Entries(const QString &output)
    : definitions(output)
{
    terms.setCollation(std::make_unique<RussianCollator>());
    terms.setSorted(true);
}

void Entries::sort()
{
    definitions.finishAppending();
    terms.EndUpdate();
    m_rows.resize(std::size_t(terms.Count()));
    for (int i = 0; i < terms.Count(); ++i)
        m_rows[std::size_t(i)] = std::uint32_t(terms.Objects(i));
}

} // namespace exporting
