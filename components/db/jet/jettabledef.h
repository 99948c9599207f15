#pragma once

// A table definition page, read through libmdb once its header has been checked here, so
// that libmdb meets only counts and pointers that fit the file.

#include "db/jet/jetrow.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace db::jet {

struct TableDef
{
    QString name;
    std::uint32_t page = 0;     // the definition page; its data pages name it as their owner
    bool hasVarColumns = false; // rows then carry a variable-offset table
    std::uint32_t usageMap = 0; // pointer to the owned-pages map
    QList<ColumnDef> columns;   // in column-number order
};

// Throws Corrupt.
TableDef readTableDef(JetFile &file, std::uint32_t page, const QString &name);

// The column of that name, compared the way Access compares names; -1 when there is none.
int columnIndex(const TableDef &table, const QString &name);

} // namespace db::jet
