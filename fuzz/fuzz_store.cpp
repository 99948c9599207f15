// Any bytes as a glossary file "glos" in a folder of the target's own, read the whole way the viewer reads it: the
// connection and the table set up by the program's own settings, the table opened with its
// two typed fields, every term enumerated through the dataset, then lookups of terms seen
// (by the row remembered for them and, with a stale row, by the search) and of a term that
// is not there.
//
// What is read goes on to what the user sees, offscreen: the terms fill the sorted list, which a
// few type-ahead keys then search; each definition found is shown by the definition pane; each
// error is laid out in the error box.
//
// Every input must end in a value or an Exception, never a crash, a hang or runaway memory;
// and what is read must agree with itself: the enumeration yields exactly the row count, the
// list holds every term, a lookup of an enumerated term finds that very row and the pane holds
// its definition exactly, and a missing term finds nothing.
// A disagreement aborts, so libFuzzer keeps the input.

#include "db/ado.h"
#include "support/errors.h"
#include "glossary.h"
#include "termlist/russiancollator.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"
#include "widgets/tmessageform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace {

QTemporaryDir *workDir = nullptr;

[[noreturn]] void disagree(const char *what, const QString &term)
{
    std::fprintf(stderr, "glossary read disagrees with itself: %s (term \"%s\")\n", what, qUtf8Printable(term));
    std::abort();
}

struct Seen
{
    QString term;
    db::RowKey key;
    int occurrence; // among the rows with the same term, in enumeration order
};

// The program's data components, as its main window has them, with the list and the pane.
struct Components
{
    glossary::Reader reader{workDir->filePath(glossary::DefaultFile)};
    TADOTable *table = reader.ADOTable1;
    TWideStringField *term = reader.ADOTable1slovo;
    TADOQuery *query = reader.ADOQuery1;
    TListBox list;
    TDBMemo pane;

    Components()
    {
        list.resize(200, 300);
        list.setCollation(std::make_unique<RussianCollator>());
        list.setSorted(true);
        pane.resize(300, 200);
        pane.setDataSource(reader.DataSource1);
        pane.setDataField(glossary::DefinitionColumn);
    }
};

// The error box as the user would see it, laid out and painted but not waited for.
void showError(const Exception &error)
{
    TMessageForm box(QStringLiteral("Ведарий"), error.message(), TMsgDlgType::mtError);
    box.adjustSize();
    box.grab();
}

// One lookup as a click on the list makes it. Returns the key of the row it made current,
// or nothing when the query holds no row; a store error is the user's error box.
std::optional<db::RowKey> lookup(TADOQuery &query, const TDBMemo &pane, const Seen &seen, db::RowKey hint)
{
    glossary::lookupTerm(query, seen.term, seen.occurrence, hint);
    if (!query.HasRecord())
        return std::nullopt;
    const QString term = query.FieldByName(glossary::TermColumn)->AsString();
    if (term != seen.term)
        disagree("a lookup made another term current", seen.term);
    // What the pane shows and gives out is the definition exactly.
    if (pane.Text() != query.FieldByName(glossary::DefinitionColumn)->AsString())
        disagree("the pane does not hold the definition", seen.term);
    return query.Bookmark();
}

void readGlossary()
{
    Components c;
    c.reader.open();

    QList<Seen> seen;
    QHash<QString, int> occurrences;
    const std::int64_t count = c.table->RecordCount();
    c.list.items().BeginUpdate();
    try {
        glossary::enumerateTerms(*c.table, *c.term, [&](QStringView view, db::RowKey key) {
            const QString term = view.toString();
            seen.append({term, key, occurrences[term]++});
            c.list.items().AddObject(view, key);
        });
    } catch (...) {
        c.list.items().EndUpdate();
        throw;
    }
    c.list.items().EndUpdate();
    if (std::int64_t(seen.size()) != count)
        disagree("the enumeration did not yield the row count", QString::number(count));
    if (!c.table->Eof())
        disagree("rows are left after the row count", QString::number(count));
    if (c.list.items().Count() != seen.size())
        disagree("the list does not hold every term", QString::number(seen.size()));
    c.list.grab();
    // Type-ahead: the first characters of a few terms.
    for (qsizetype i = 0; i < seen.size() && i < 3; ++i) {
        if (seen.at(i).term.isEmpty())
            continue;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, seen.at(i).term.left(1));
        QCoreApplication::sendEvent(&c.list, &key);
        if (c.list.ItemIndex() >= c.list.items().Count())
            disagree("type-ahead selected an item past the list's end", seen.at(i).term);
    }

    // A few terms from the front and the back, so that a long list does not make every input slow.
    QList<qsizetype> picks;
    for (qsizetype i = 0; i < seen.size() && i < 6; ++i)
        picks.append(i);
    for (qsizetype i = std::max<qsizetype>(6, seen.size() - 2); i < seen.size(); ++i)
        picks.append(i);

    for (qsizetype i : picks) {
        const Seen &s = seen.at(i);
        try {
            // The remembered row.
            if (lookup(*c.query, c.pane, s, s.key) != s.key)
                disagree("the remembered row was not found", s.term);
            // A row remembered wrongly: another term's row, or none at all. The search finds
            // the row of the term; only a key that, in a damaged file, also holds a row of this
            // term is taken as it stands, as a remembered row is.
            const Seen &next = seen.at((i + 1) % seen.size());
            const db::RowKey stale = next.term != s.term ? next.key : db::RowKey(-1);
            const std::optional<db::RowKey> found = lookup(*c.query, c.pane, s, stale);
            if (found != s.key && found != stale)
                disagree("the search did not find the row of the term", s.term);
        } catch (const Exception &error) {
            // The error box; the window stays up and the next click tries again.
            showError(error);
        }
    }

    // A term the glossary does not hold finds nothing, whatever row is remembered.
    QString missing = QStringLiteral("\u0001нет");
    while (occurrences.contains(missing))
        missing += QLatin1Char('!');
    try {
        if (lookup(*c.query, c.pane, {missing, 0, 0}, seen.isEmpty() ? 0 : seen.constFirst().key))
            disagree("a missing term was found", missing);
    } catch (const Exception &) {}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    // The list, the pane and the box are widgets: an application object, offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    new QApplication(qtArgc, qtArgv);
    workDir = new QTemporaryDir;
    if (!workDir->isValid()) {
        std::fprintf(stderr, "cannot make a folder for the inputs\n");
        std::exit(1);
    }
    // A protected input is tried with the passwords of the protected seeds, one after another, so
    // that their checks, decryption and the pages behind them are reached; then none is given.
    glossary::setPasswordSource([attempt = 0](bool wrongBefore) mutable -> std::optional<platform::SecretBytes> {
        static const char16_t *const passwords[] = {u"password", u"1234567890", u"Test123", u"alligator3", u"tika"};
        attempt = wrongBefore ? attempt + 1 : 0;
        if (attempt >= int(std::size(passwords)))
            return std::nullopt;
        const std::u16string_view password = passwords[attempt];
        return platform::SecretBytes(reinterpret_cast<const unsigned char *>(password.data()), password.size() * 2);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    {
        QFile file(workDir->filePath(glossary::DefaultFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        readGlossary();
    } catch (const Exception &error) {
        // A clear refusal of the file is the right end for most inputs, told in the box.
        showError(error);
    }
    return 0;
}
