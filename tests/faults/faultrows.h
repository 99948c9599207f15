#pragma once

// The glossary the fault runs read: the same rows for the test that writes it and the program
// run under faults that checks what it shows.

#include "glossaryfixture.h"

namespace faults {

inline QList<fixture::Entry> rows(int count)
{
    QList<fixture::Entry> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("термин %1").arg(i, 5, 10, QLatin1Char('0')),
                     QStringLiteral("определение %1 ").arg(i).repeated(1 + i % 7)});
    return rows;
}

} // namespace faults
