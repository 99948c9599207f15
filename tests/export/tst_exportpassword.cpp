// vedary-export on a glossary protected with a password: the password read from standard input
// with --password-stdin or asked on the terminal (run under script(1), which gives it one), a
// wrong one and none refused, and the output written without any protection.

#include "jetwriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Password = QStringLiteral("Ключ-42");

struct Run
{
    int status = -1;
    QString out; // under script: the terminal's whole transcript
    QString err;
};

// Runs the program with the input; with a prompt given, the input is typed only once the program
// has shown it, as a user would.
Run run(const QString &program, const QStringList &arguments, const QByteArray &input, const QString &prompt = {})
{
    QProcess process;
    process.start(program, arguments);
    QByteArray shown;
    while (!prompt.isEmpty() && !QString::fromUtf8(shown).contains(prompt) && process.waitForReadyRead(10'000))
        shown += process.readAllStandardOutput();
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(shown + process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestExportPassword : public QObject
{
    Q_OBJECT

private slots:
    void password_data();
    void password();
};

void TestExportPassword::password_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // what stderr (or the terminal) says
    const QString unprotected = QStringLiteral("глоссарий защищён паролем, а записанный файл — нет");
    QTest::newRow("--password-stdin") << false << (Password + QStringLiteral("\n")).toUtf8() << 0 << unprotected;
    QTest::newRow("--password-stdin, a CR LF line end")
        << false << (Password + QStringLiteral("\r\nи дальше\n")).toUtf8() << 0 << unprotected;
    QTest::newRow("--password-stdin, a wrong one")
        << false << QByteArrayLiteral("ключ-42\n") << 1 << QStringLiteral("Неверный пароль.");
    QTest::newRow("--password-stdin, nothing given")
        << false << QByteArray() << 1 << QStringLiteral("защищена паролем, а пароль не введён");
    QTest::newRow("on the terminal") << true << (Password + QStringLiteral("\n")).toUtf8() << 0 << unprotected;
    QTest::newRow("on the terminal, Ctrl+C")
        << true << QByteArrayLiteral("\x03") << 1 << QStringLiteral("защищена паролем, а пароль не введён");
    QTest::newRow("on the terminal, a wrong one")
        << true << QByteArrayLiteral("Qwerty-13\n") << 1 << QStringLiteral("Неверный пароль.");
}

void TestExportPassword::password()
{
    QFETCH(bool, terminal);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString glossary = dir.filePath(QStringLiteral("glos"));
    jetwriter::Options options;
    options.databasePassword = Password;
    jetwriter::write(glossary, {jetwriter::glossaryTable({{QStringLiteral("ёж"), QStringLiteral("колючий")}})},
                     options);
    const QString output = dir.filePath(QStringLiteral("out.tsv"));

    Run r;
    if (terminal) {
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (script.isEmpty())
            QSKIP("script(1) is not installed");
        // script runs the export on a terminal of its own; its transcript is what the user saw, and
        // the terminal's settings after it show the echo back on.
        r = run(script,
                {QStringLiteral("-qec"),
                 QStringLiteral("'%1' --quiet '%2' '%3'; s=$?; stty -a; exit $s")
                     .arg(QStringLiteral(VEDARY_EXPORT), glossary, output),
                 QStringLiteral("/dev/null")},
                input, QStringLiteral("Пароль базы данных:"));
        QVERIFY2(r.out.contains(QStringLiteral(" echo ")) && !r.out.contains(QStringLiteral(" -echo ")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("Пароль базы данных:")), qPrintable(r.out));
        QVERIFY2(r.out.contains(said), qPrintable(r.out));
        QVERIFY2(!r.out.contains(QString::fromUtf8(input).trimmed()), qPrintable(r.out)); // the echo was off
    } else {
        r = run(QStringLiteral(VEDARY_EXPORT),
                {QStringLiteral("--quiet"), QStringLiteral("--password-stdin"), glossary, output}, input);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QCOMPARE(r.err.count(said), 1);
    }
    QCOMPARE(r.status, status);
    QFile out(output);
    QCOMPARE(out.exists(), status == 0);
    if (status == 0) {
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(out.readAll()), QStringLiteral("slovo\topredelenie\nёж\tколючий\n"));
    }
}

QTEST_GUILESS_MAIN(TestExportPassword)
#include "tst_exportpassword.moc"
