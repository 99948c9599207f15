#pragma once

// Reads a glossary file whole, the way the viewer reads its "glos": the same connection, table
// and fields, the same refusals in the same words. Damage found anywhere on the way, also by the
// check beside the reading, is raised: a glossary is handed on whole or not at all.

#include "entries.h"
#include "progress.h"

#include <QString>

namespace exporting {

// Throws the viewer's own error (EStoreError naming the file, or a field's EDatabaseError).
void readGlossary(const QString &file, Entries &entries, Progress &progress);

} // namespace exporting
