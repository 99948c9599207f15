#include "reader.h"

#include "db/ado.h"
#include "glossary.h"
#include "support/handlers.h"

#include <exception>

namespace exporting {

namespace {

// Damage reported beside the reading reaches the handlers' error hook: kept here until the
// reading asks for it.
std::exception_ptr reported;

void keepReported(std::exception_ptr error)
{
    if (!reported)
        reported = std::move(error);
}

} // namespace

void readGlossary(const QString &file, Entries &entries, Progress &progress)
{
    reported = nullptr;
    const handlers::ErrorHook previous = handlers::setErrorHook(keepReported);
    struct HookBack
    {
        handlers::ErrorHook hook;
        ~HookBack() { handlers::setErrorHook(hook); }
    } hookBack{previous};

    // The viewer's components, named as the viewer names them, since its messages name them; the
    // file is read where it lies.
    glossary::Reader reader(file, nullptr, glossary::Reading::Whole);
    reader.open();
    std::int64_t rows = 0;
    entries.terms.BeginUpdate();
    try {
        glossary::enumerateEntries(*reader.ADOTable1, *reader.ADOTable1slovo, *reader.ADOTable1opredelenie,
                                   [&](QStringView term, std::optional<QByteArrayView> definition, db::RowKey) {
                                       entries.terms.AddObject(term, rows);
                                       if (reader.ADOTable1slovo->IsNull())
                                           entries.markNullTerm(rows);
                                       entries.definitions.append(definition);
                                       progress.read(++rows);
                                   });
    } catch (...) {
        entries.terms.EndUpdate();
        throw;
    }
    reader.ADOTable1->Close();
    // The reading is over; what the check beside it finds is known before anything is written.
    reader.ADOConnection1->WaitForChecks();
    reader.ADOConnection1->Close();
    if (reported)
        std::rethrow_exception(std::exchange(reported, nullptr));
    progress.sorting();
    entries.sort();
}

} // namespace exporting
