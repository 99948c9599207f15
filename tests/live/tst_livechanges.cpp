// Another program changes the glossary while the window is open: the list keeps what the start-up
// read (the enumeration runs once), and every lookup reads the file as it is at that moment.

#include "sqlitedamage.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"

#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using fixture::Entry;
using fixture::Store;

namespace {

// Something done to the file at "glos" by another program; throws std::runtime_error when it fails.
// What it returns is kept alive until the end of the test (a writer that stays connected).
using Action = std::function<std::shared_ptr<void>(const QString &glos)>;

const QList<Entry> Sample = {{"кот", "зверь"}, {"ключ", "родник"}, {"пёс", "друг"}, {"ёж", "иглы"}};

// A connection of another program, with no patience: a lock held by the viewer fails it at once.
std::shared_ptr<sqlite3> sqliteWriter(const QString &glos)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(glos.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::shared_ptr<sqlite3> db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw));
    return db;
}

void sqliteRun(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = std::string(sql) + ": " + (error ? error : "?");
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Another program runs the statements and exits.
Action sqliteChange(const char *sql)
{
    return [sql](const QString &glos) -> std::shared_ptr<void> {
        sqliteRun(sqliteWriter(glos).get(), sql);
        return nullptr;
    };
}

// Another program runs the statements and stays connected.
Action sqliteChangeAndStay(const char *sql)
{
    return [sql](const QString &glos) -> std::shared_ptr<void> {
        auto db = sqliteWriter(glos);
        sqliteRun(db.get(), sql);
        return db;
    };
}

Action nothing()
{
    return [](const QString &) -> std::shared_ptr<void> { return nullptr; };
}

Action both(const Action &first, const Action &second)
{
    return [first, second](const QString &glos) -> std::shared_ptr<void> {
        auto kept = first(glos);
        return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(kept, second(glos));
    };
}

Action sqliteDamage(fixture::SqliteDamage damage)
{
    return [damage](const QString &glos) -> std::shared_ptr<void> {
        fixture::damageSqlite(glos, damage);
        return nullptr;
    };
}

// The glossary moves into a folder of its own, and "glos" becomes a link to it.
Action linkedFromElsewhere()
{
    return [](const QString &glos) -> std::shared_ptr<void> {
        const QFileInfo info(glos);
        const QString real = info.dir().filePath(QStringLiteral("elsewhere/glossary.db"));
        if (!info.dir().mkdir(QStringLiteral("elsewhere")) || !QFile::rename(glos, real) || !QFile::link(real, glos))
            throw std::runtime_error("cannot link the glossary");
        return nullptr;
    };
}

// Another program writes these rows into the Access file: over the old bytes in place (the file
// keeps its inode and grows if it must), or into a new file renamed over the old one.
enum class Write { InPlace, SameSizeInPlace, Rename };

// Windows refuses to replace a file that is open, even when every handle on it shares deletion.
struct ReplaceRefused : std::runtime_error
{
    ReplaceRefused()
        : std::runtime_error("Windows does not replace a file that is open")
    {}
};

Action jetWrite(const QList<Entry> &rows, Write how)
{
    return [rows, how](const QString &glos) -> std::shared_ptr<void> {
        const QString next = glos + QStringLiteral(".next");
        fixture::writeGlossary(next, Store::Jet, rows);
        if (how == Write::Rename) {
#ifdef Q_OS_WIN
            // The C library's rename does not replace a file on Windows; another program replaces
            // it this way.
            const bool renamed = MoveFileExW(reinterpret_cast<const wchar_t *>(next.utf16()),
                                             reinterpret_cast<const wchar_t *>(glos.utf16()), MOVEFILE_REPLACE_EXISTING)
                                 != 0;
            if (!renamed && GetLastError() == ERROR_ACCESS_DENIED)
                throw ReplaceRefused();
#else
            const bool renamed =
                std::rename(QFile::encodeName(next).constData(), QFile::encodeName(glos).constData()) == 0;
#endif
            if (!renamed)
                throw std::runtime_error("cannot rename the new file over the glossary");
            return nullptr;
        }
        QFile source(next);
        QFile target(glos);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::ReadWrite))
            throw std::runtime_error("cannot open the files");
        const QByteArray bytes = source.readAll();
        if (how == Write::SameSizeInPlace && bytes.size() != target.size())
            throw std::runtime_error("the new file is not the size of the old");
        if (target.write(bytes) != bytes.size() || !target.resize(bytes.size()))
            throw std::runtime_error("cannot write the glossary");
        source.close();
        QFile::remove(next);
        return nullptr;
    };
}

// What files other than the glossary stand beside it.
Action expectBeside(const QStringList &names)
{
    return [names](const QString &glos) -> std::shared_ptr<void> {
        const QFileInfo info(glos);
        QStringList beside = info.dir().entryList(QDir::Files | QDir::Hidden);
        beside.removeAll(info.fileName());
        if (beside != names)
            throw std::runtime_error("beside the glossary: " + beside.join(' ').toStdString());
        return nullptr;
    };
}

struct Window
{
    testkit::WorkingFolder folder;
    testkit::BoxCloser boxes;
    std::unique_ptr<TForm1> form;

    QString glos() const { return folder.path(QStringLiteral("glos")); }

    void open()
    {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    QStringList terms() const
    {
        QStringList all;
        for (int i = 0; i < form->ListBox1->items().Count(); ++i)
            all.append(form->ListBox1->items().Strings(i));
        all.sort();
        return all;
    }

    // Clicks the term in the list and returns what the pane then shows.
    QString lookup(const QString &term)
    {
        TListBox *list = form->ListBox1;
        for (int i = 0; i < list->items().Count(); ++i) {
            if (list->items().Strings(i) != term)
                continue;
            list->scrollTo(list->model()->index(i, 0));
            const QRect rect = list->visualRect(list->model()->index(i, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            return form->DBMemo1->toPlainText();
        }
        return QStringLiteral("(not in the list)");
    }
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(fixture::Store)

class TestLiveChanges : public QObject
{
    Q_OBJECT

private slots:
    void anotherProgramChangesTheGlossary_data();
    void anotherProgramChangesTheGlossary();
};

void TestLiveChanges::anotherProgramChangesTheGlossary_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QList<Entry>>("rows");
    QTest::addColumn<Action>("before"); // done to the file before the window opens
    QTest::addColumn<QStringList>("shownAtStart");
    QTest::addColumn<QStringList>("boxesAtStart"); // the start of each error box's text
    QTest::addColumn<Action>("change");            // done by another program while the window is open
    QTest::addColumn<QString>("term");             // clicked after the change
    QTest::addColumn<QString>("shown");            // what the pane then shows

    const QStringList all = sorted({"кот", "ключ", "пёс", "ёж"});
    QTest::newRow("sqlite, rollback journal: a definition updated")
        << Store::Sqlite << Sample << sqliteChange("PRAGMA journal_mode = DELETE") << all << QStringList()
        << sqliteChange("UPDATE glossary SET opredelenie = 'хищник' WHERE slovo = 'кот'") << "кот"
        << "хищник";
    QTest::newRow("sqlite, truncated journal: a definition updated")
        << Store::Sqlite << Sample << sqliteChange("PRAGMA journal_mode = TRUNCATE") << all << QStringList()
        << sqliteChange(
               "PRAGMA journal_mode = TRUNCATE; UPDATE glossary SET opredelenie = 'хищник' WHERE slovo = 'кот'")
        << "кот"
        << "хищник";
    QTest::newRow("sqlite, persistent journal: a definition updated")
        << Store::Sqlite << Sample << sqliteChange("PRAGMA journal_mode = PERSIST") << all << QStringList()
        << sqliteChange("PRAGMA journal_mode = PERSIST; UPDATE glossary SET opredelenie = 'хищник' WHERE slovo = 'кот'")
        << "кот"
        << "хищник";
    // The writer's WAL is copied back into the file and deleted when it exits.
    QTest::newRow("sqlite, WAL: the writer updates and exits")
        << Store::Sqlite << Sample << sqliteChange("PRAGMA journal_mode = WAL") << all << QStringList()
        << both(sqliteChange("UPDATE glossary SET opredelenie = 'хищник' WHERE slovo = 'кот'"), expectBeside({}))
        << "кот"
        << "хищник";
    QTest::newRow("sqlite, WAL: the writer updates and stays")
        << Store::Sqlite << Sample << sqliteChange("PRAGMA journal_mode = WAL") << all << QStringList()
        << sqliteChangeAndStay("UPDATE glossary SET opredelenie = 'хищник' WHERE slovo = 'кот'") << "кот"
        << "хищник";
    // The WAL stands beside the file the link points to.
    QTest::newRow("sqlite, WAL, the glossary a link: the writer updates and stays")
        << Store::Sqlite << Sample << both(sqliteChange("PRAGMA journal_mode = WAL"), linkedFromElsewhere()) << all
        << QStringList() << sqliteChangeAndStay("UPDATE glossary SET opredelenie = 'хищник' WHERE slovo = 'кот'")
        << "кот"
        << "хищник";
    QTest::newRow("sqlite, WAL: two writers one after the other")
        << Store::Sqlite << Sample << sqliteChange("PRAGMA journal_mode = WAL") << all << QStringList()
        << both(sqliteChange("UPDATE glossary SET opredelenie = 'первый' WHERE slovo = 'кот'"),
                sqliteChangeAndStay("UPDATE glossary SET opredelenie = 'второй' WHERE slovo = 'кот'"))
        << "кот"
        << "второй";
    QTest::newRow("sqlite: a term removed after start-up stays listed and shows nothing")
        << Store::Sqlite << Sample << nothing() << all << QStringList()
        << sqliteChange("DELETE FROM glossary WHERE slovo = 'пёс'") << "пёс"
        << "";
    QTest::newRow("sqlite: a term added after start-up is not listed")
        << Store::Sqlite << Sample << nothing() << all << QStringList()
        << sqliteChange("INSERT INTO glossary VALUES ('волк', 'тоже зверь')") << "волк"
        << "(not in the list)";

    // "хищен" is as long as "зверь", so that a rewrite keeps every row where it was.
    const auto with = [](QList<Entry> rows, const QString &cat, int more, const QString &added = QString()) {
        rows[0].definition = cat;
        for (int i = 0; i < more; ++i)
            rows.append({QStringLiteral("термин %1").arg(i), QStringLiteral("определение %1").arg(i)});
        if (!added.isEmpty())
            rows.append({added, QStringLiteral("тоже зверь")});
        return rows;
    };
    QTest::newRow("access: rewritten in place, the same size")
        << Store::Jet << Sample << nothing() << all << QStringList()
        << jetWrite(with(Sample, "хищен", 0), Write::SameSizeInPlace) << "кот"
        << "хищен";
    QTest::newRow("access: grown in place by new pages and rows")
        << Store::Jet << Sample << nothing() << all << QStringList()
        << jetWrite(with(Sample, "хищник", 3000), Write::InPlace) << "кот"
        << "хищник";
    QTest::newRow("access: replaced by a new file renamed over it")
        << Store::Jet << Sample << nothing() << all << QStringList()
        << jetWrite(with(Sample, "хищник", 0), Write::Rename) << "кот"
        << "хищник";
    QTest::newRow("access: a term removed after start-up stays listed and shows nothing")
        << Store::Jet << Sample << nothing() << all << QStringList()
        << jetWrite({Sample[0], Sample[1], Sample[3]}, Write::Rename) << "пёс"
        << "";
    QTest::newRow("access: a term added after start-up is not listed")
        << Store::Jet << Sample << nothing() << all << QStringList()
        << jetWrite(with(Sample, "зверь", 3000, "волк"), Write::InPlace) << "волк"
        << "(not in the list)";

    // The fill stops at a damaged page near the end; the viewer must not keep the file locked.
    QList<Entry> damaged = Sample;
    for (int i = 0; i < 40; ++i)
        damaged.append({QStringLiteral("слово %1").arg(i), QStringLiteral("определение %1").arg(i).repeated(20)});
    damaged.append({QStringLiteral("длинное").repeated(800), "хвост"});
    QTest::newRow("sqlite: after a fill that failed part-way another program can write")
        << Store::Sqlite << damaged << sqliteDamage(fixture::SqliteDamage::BrokenOverflowLink) << QStringList()
        << QStringList({"Файл глоссария «%1» повреждён"})
        << sqliteChange("BEGIN IMMEDIATE; UPDATE glossary SET opredelenie = 'хищник' WHERE rowid = 1; COMMIT") << "кот"
        << "хищник";
}

void TestLiveChanges::anotherProgramChangesTheGlossary()
{
    QFETCH(Store, store);
    QFETCH(QList<Entry>, rows);
    QFETCH(Action, before);
    QFETCH(QStringList, shownAtStart);
    QFETCH(QStringList, boxesAtStart);
    QFETCH(Action, change);
    QFETCH(QString, term);
    QFETCH(QString, shown);
#ifdef Q_OS_WIN
    if (QByteArray(QTest::currentDataTag()).contains("a link"))
        QSKIP("QFile::link makes a Windows shortcut (.lnk), which programs do not open as the file");
#endif

    Window w;
    w.folder.writeGlos(store, rows);
    std::shared_ptr<void> keptBefore;
    std::shared_ptr<void> keptAfter;
    try {
        keptBefore = before(w.glos());
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    w.open();
    if (!boxesAtStart.isEmpty()) {
        QTRY_COMPARE(w.boxes.seen().size(), boxesAtStart.size());
        for (int i = 0; i < boxesAtStart.size(); ++i)
            QVERIFY2(w.boxes.seen().at(i).text.startsWith(boxesAtStart.at(i).arg(QDir::toNativeSeparators(w.glos()))),
                     qPrintable(w.boxes.seen().at(i).text));
        w.boxes.clear();
    }
    const QStringList atStart = w.terms();
    if (!shownAtStart.isEmpty())
        QCOMPARE(atStart, shownAtStart);

    try {
        keptAfter = change(w.glos());
    } catch (const ReplaceRefused &e) {
        QSKIP(e.what());
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(w.lookup(term), shown);
    // Whatever changed, the list is the one the start-up read.
    QCOMPARE(w.terms(), atStart);
    QVERIFY2(w.boxes.seen().isEmpty(), qPrintable(w.boxes.seen().value(0).text));
}

VEDARY_TEST_MAIN(TestLiveChanges)
#include "tst_livechanges.moc"
