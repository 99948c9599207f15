#pragma once

// The rows a dataset moves through, one current row at a time, whatever holds them: a cursor read
// to its end as the dataset opens, a forward-only cursor read as the dataset moves, or rows read
// already. A source starts on its first row, where there is one, and moves only forward.

#include "db/store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace db {

class RowSource
{
public:
    RowSource() = default;
    RowSource(const RowSource &) = delete;
    RowSource &operator=(const RowSource &) = delete;
    RowSource(RowSource &&) = delete;
    RowSource &operator=(RowSource &&) = delete;
    virtual ~RowSource() = default;

    // The exact number of rows, the one that could not be read included; -1 where the number is
    // known only at the last row.
    virtual std::int64_t count() const = 0;
    // Whether there is a current row.
    virtual bool onRow() const = 0;
    // Moves onto the next row, or past the last; whether it is on a row then. A row that cannot
    // be read is an error thrown, after which onRow() says where the source stands.
    virtual bool next() = 0;
    // Where the current row lies in its store; only on a row.
    virtual RowKey key() const = 0;

    // The value at `index` among those read with the rows, of the current row (on a row only);
    // std::nullopt for NULL. The view lasts until the source moves.
    virtual std::optional<QStringView> value(int index) const = 0;
    // The same value as UTF-8, valid until the source moves or buffer changes: the store's own
    // bytes where the source has them, else the text converted into buffer.
    virtual std::optional<QByteArrayView> utf8(int index, QByteArray &buffer) const
    {
        const std::optional<QStringView> text = value(index);
        if (!text)
            return std::nullopt;
        buffer = text->toUtf8();
        return QByteArrayView(buffer);
    }
    // The value at `index` among those read by the row's key only when asked for; none unless
    // the source has such values.
    virtual std::optional<QStringView> deferredValue(int /*index*/) const { return std::nullopt; }
};

// Every row of the cursor, read now (readrows.cpp). A failure on the first row is thrown; a later
// one is kept and thrown when the source moves onto the row that could not be read.
std::unique_ptr<RowSource> readRows(RowCursor &cursor);
// The cursor's rows read one at a time as the source moves, its first row now (streamrows.cpp).
std::unique_ptr<RowSource> streamRows(std::unique_ptr<RowCursor> cursor);
// Rows read already (givenrows.cpp).
std::unique_ptr<RowSource> givenRows(QList<Row> rows);

// How a value left out of the rows is read: by the row's key and the value's place among those
// left out.
using DeferredRead = std::function<Value(RowKey key, int index)>;
// The rows of `rows`, with values read by each row's key when first asked for (deferredrows.cpp).
std::unique_ptr<RowSource> withDeferredValues(std::unique_ptr<RowSource> rows, DeferredRead read);

} // namespace db
