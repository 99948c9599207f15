#include "reader.h"

#include "db/ado.h"
#include "glossary.h"
#include "support/handlers.h"
#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>
#include <optional>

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

// While it lives, the working directory is a private folder whose "glos" is a link to the file:
// the viewer's connection then opens it as its own "glos", and its errors name the file itself.
class GlosFolder
{
public:
    explicit GlosFolder(const QString &file)
        : m_dir(QDir::temp().filePath(QStringLiteral("vedary-export-XXXXXX")))
        , m_previous(QDir::currentPath())
    {
        if (!m_dir.isValid())
            throw EDatabaseError(QStringLiteral("Не удаётся создать временную папку: %1").arg(m_dir.errorString()));
        const QString glos = m_dir.filePath(QStringLiteral("glos"));
        if (!QFile::link(QFileInfo(file).absoluteFilePath(), glos))
            throw EDatabaseError(QStringLiteral("Не удаётся создать ссылку на файл во временной папке «%1»")
                                     .arg(QDir::toNativeSeparators(m_dir.path())));
        m_linkRemoved.emplace(glos);
        QDir::setCurrent(m_dir.path());
    }
    ~GlosFolder() { QDir::setCurrent(m_previous); }
    GlosFolder(const GlosFolder &) = delete;
    GlosFolder &operator=(const GlosFolder &) = delete;

private:
    QTemporaryDir m_dir;
    // A signal ending the program removes the link and the folder too.
    RemovedOnSignal m_dirRemoved{m_dir.path()};
    std::optional<RemovedOnSignal> m_linkRemoved;
    QString m_previous;
};

} // namespace

void readGlossary(const QString &file, Entries &entries, Progress &progress)
{
    const GlosFolder folder(file);
    reported = nullptr;
    const handlers::ErrorHook previous = handlers::setErrorHook(keepReported);
    struct HookBack
    {
        handlers::ErrorHook hook;
        ~HookBack() { handlers::setErrorHook(hook); }
    } hookBack{previous};

    // The viewer's components, named as the viewer names them, since its messages name them.
    TADOConnection ADOConnection1;
    ADOConnection1.setObjectName(QStringLiteral("ADOConnection1"));
    TADOTable ADOTable1;
    ADOTable1.setObjectName(QStringLiteral("ADOTable1"));
    auto *ADOTable1slovo = new TWideStringField(&ADOTable1, glossary::TermColumn);
    ADOTable1slovo->setObjectName(QStringLiteral("ADOTable1slovo"));
    auto *ADOTable1opredelenie = new TMemoField(&ADOTable1, glossary::DefinitionColumn);
    ADOTable1opredelenie->setObjectName(QStringLiteral("ADOTable1opredelenie"));
    glossary::configureConnection(ADOConnection1);
    glossary::configureWholeTable(ADOTable1, ADOConnection1);

    glossary::loaded(ADOTable1, ADOConnection1);
    std::int64_t rows = 0;
    entries.terms.BeginUpdate();
    try {
        glossary::enumerateEntries(ADOTable1, *ADOTable1slovo, *ADOTable1opredelenie,
                                   [&](QStringView term, std::optional<QByteArrayView> definition, db::RowKey) {
                                       entries.terms.AddObject(term, rows);
                                       entries.definitions.append(definition);
                                       progress.read(++rows);
                                   });
    } catch (...) {
        entries.terms.EndUpdate();
        throw;
    }
    ADOTable1.Close();
    // The reading is over; what the check beside it finds is known before anything is written.
    ADOConnection1.WaitForChecks();
    ADOConnection1.Close();
    if (reported)
        std::rethrow_exception(std::exchange(reported, nullptr));
    progress.sorting();
    entries.sort();
}

} // namespace exporting
