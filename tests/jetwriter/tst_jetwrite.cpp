// The glossary text format and the jetwrite tool that turns it into an Access file.

#include "expected.h"
#include "glossarytext.h"
#include "jetwriter.h"
#include "readers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Entries = QList<QPair<QString, QString>>;

class TestJetWrite : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void parsesGlossaryText_data();
    void parsesGlossaryText();
    void rejectsTextBeforeTheFirstTerm();
    void writesTheGlossary();
    void failsClearly_data();
    void failsClearly();

private:
    QString writeText(const QString &name, const QByteArray &content);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestJetWrite::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QString TestJetWrite::writeText(const QString &name, const QByteArray &content)
{
    QFile file(dir_->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestJetWrite::parsesGlossaryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Entries>("entries");
    QTest::newRow("empty") << QString() << Entries{};
    QTest::newRow("two terms") << u"## а\nопределение а\n## б\nопределение б\n"_s
                               << Entries{{u"а"_s, u"определение а"_s}, {u"б"_s, u"определение б"_s}};
    QTest::newRow("comments are skipped") << u"# file header\n## a\n# a note\nline\n"_s << Entries{{u"a"_s, u"line"_s}};
    QTest::newRow("outer blank lines trimmed, inner kept")
        << u"## a\n\n  \nl1\n\nl2\n\n\n"_s << Entries{{u"a"_s, u"l1\n\nl2"_s}};
    QTest::newRow("a term without definition") << u"## a\n## b\nx"_s << Entries{{u"a"_s, QString()}, {u"b"_s, u"x"_s}};
    QTest::newRow("CRLF line ends") << u"## a\r\nl1\r\nl2\r\n"_s << Entries{{u"a"_s, u"l1\nl2"_s}};
    QTest::newRow("the term is the rest of the line, exactly")
        << u"##  spaced term \nx"_s << Entries{{u" spaced term "_s, u"x"_s}};
    QTest::newRow("## without a space is a comment") << u"## a\n##b\n##\nx"_s << Entries{{u"a"_s, u"x"_s}};
    QTest::newRow("blank lines and a BOM before the first term")
        << QChar(0xFEFF) + u"\n\n## a\nb"_s << Entries{{u"a"_s, u"b"_s}};
}

void TestJetWrite::parsesGlossaryText()
{
    QFETCH(QString, text);
    QFETCH(Entries, entries);
    QCOMPARE(parseGlossaryText(text), entries);
}

void TestJetWrite::rejectsTextBeforeTheFirstTerm()
{
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseGlossaryText(u"#comment\n##typo\nstray\n## a\n"_s));
}

void TestJetWrite::writesTheGlossary()
{
    const QString source = u"# sample\n## Абажур\nКолпак для лампы.\n\n## Bob's 100%\nline one\nline two\n## пусто\n"_s;
    const QString input = writeText("glossary.txt", source.toUtf8());
    const QString output = dir_->filePath("glos");

    const readers::Run r = readers::run(JETWRITE_EXE, {input, output});
    QVERIFY2(r.exitCode == 0, r.err.constData());

    QList<QPair<jetwriter::Cell, jetwriter::Cell>> rows;
    for (const auto &[term, definition] : parseGlossaryText(source))
        rows.append({term, definition});
    const jetwriter::Table table = jetwriter::glossaryTable(rows);
    QCOMPARE(readers::mdbSchemaColumns(output, table.name), expected::mdbSchemaColumns(table));
    QCOMPARE(readers::mdbJson(output, table.name), expected::mdbJson(table));
    QCOMPARE(readers::mdbNulls(output, table.name), expected::mdbNulls(table));
}

void TestJetWrite::failsClearly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no arguments") << QStringList{} << 2 << u"usage: jetwrite"_s;
    QTest::newRow("missing input") << QStringList{u"missing.txt"_s, u"out.mdb"_s} << 1 << u"missing.txt"_s;
    QTest::newRow("text before the first term") << QStringList{u"stray.txt"_s, u"out.mdb"_s} << 1 << u"line 1"_s;
}

void TestJetWrite::failsClearly()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    writeText("stray.txt", "stray text\n## a\nb\n");
    for (QString &argument : arguments)
        argument = dir_->filePath(argument);

    const readers::Run r = readers::run(JETWRITE_EXE, arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY(!QFile::exists(dir_->filePath("out.mdb")));
}

QTEST_GUILESS_MAIN(TestJetWrite)
#include "tst_jetwrite.moc"
