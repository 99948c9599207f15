#include "readers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <utility>

namespace readers {

namespace {

// Fixed at compile time, so the tests find the script and its packages whatever directory they run
// in.
const QString kMdbReaderDir = QStringLiteral(VEDARY_SOURCE_DIR "/tests/support/mdbreader");

// A tool that fails here means the file is wrong: say which tool and what it printed.
Run runChecked(const QString &program, const QStringList &arguments)
{
    Run r = run(program, arguments);
    if (r.exitCode != 0)
        qWarning("%s %s: exit %d: %s", qPrintable(program), qPrintable(arguments.join(' ')), r.exitCode,
                 r.err.constData());
    return r;
}

// Dropping empty parts removes the one after the final line break, but also blank lines in
// between.
QStringList lines(const QByteArray &out)
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

// CSV as mdb-export writes it: fields in double quotes, quotes doubled, line breaks kept.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, two quotes stand for one and both are consumed here; a single one
            // ends the quoted part. So "a""b" is read as a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            // The exchange hands over the field and leaves it empty for the next one.
            row.append(std::exchange(field, {}));
        } else if (c == u'\n') {
            row.append(std::exchange(field, {}));
            rows.append(std::exchange(row, {}));
        } else {
            field += c;
        }
    }
    // Keeps a last row that has no line break after it.
    if (!field.isEmpty() || !row.isEmpty())
        rows.append(row << field);
    return rows;
}

} // namespace

// Qt's JSON parser decodes each string with QString::fromUtf8, which drops a leading U+FEFF;
// the writer's tests store texts that begin with one. Outside strings JSON has no such
// bytes, so they are turned into an escape the parser keeps.
QJsonDocument parseJson(QByteArray json, QJsonParseError *error)
{
    // The parameter is a copy, so the caller's bytes stay as they were.
    return QJsonDocument::fromJson(json.replace("\xEF\xBB\xBF", "\\ufeff"), error);
}

Run run(const QString &program, const QStringList &arguments)
{
    // Starts empty instead of copying the parent's environment, so settings on the tester's
    // machine do not change what the tools print. The UTF-8 locale matches the decoding done on
    // their output.
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH", "/usr/bin:/bin"));
    env.insert("LC_ALL", "C.UTF-8");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run r;
    // No process ran, so the error text comes from Qt and exitCode keeps its initial value.
    if (!process.waitForStarted()) {
        r.err = process.errorString().toUtf8();
        return r;
    }
    // -1 waits without a time limit; the default would give up on a slow tool after 30 seconds.
    process.waitForFinished(-1);
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    // A crashed process has no meaningful exit code; -1 makes runChecked report it.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return r;
}

QStringList mdbTables(const QString &file)
{
    // The -1 option prints one name per line, which is what lines splits on.
    return lines(runChecked("mdb-tables", {"-1", file}).out);
}

QMap<QString, QString> mdbSchemaColumns(const QString &file, const QString &table)
{
    const QString schema = QString::fromUtf8(runChecked("mdb-schema", {"-T", table, file, "access"}).out);
    // Captures the bracketed name and the type without its trailing comma or spaces: "[Name] Text
    // (50)," gives Name and "Text (50)".
    static const QRegularExpression column(QStringLiteral(R"(^\s*\[(.+)\]\s+(.+?),?\s*$)"));
    QMap<QString, QString> columns;
    bool inTable = false;
    for (const QString &line : schema.split(u'\n')) {
        // Column lines count from CREATE TABLE up to the closing ");", so bracketed names in other
        // statements are not taken for columns.
        if (line.startsWith(u"CREATE TABLE"))
            inTable = true;
        else if (inTable && line.startsWith(u");"))
            break;
        else if (const auto m = column.match(line); inTable && m.hasMatch())
            columns.insert(m.captured(1), m.captured(2));
    }
    return columns;
}

qint64 mdbCount(const QString &file, const QString &table)
{
    bool ok = false;
    const qint64 n = runChecked("mdb-count", {file, table}).out.trimmed().toLongLong(&ok);
    // -1 marks output that is not a number, to keep it apart from a count of 0.
    return ok ? n : -1;
}

QList<QJsonObject> mdbJson(const QString &file, const QString &table)
{
    QList<QJsonObject> rows;
    const Run r = runChecked("mdb-json", {file, table});
    // Raw line breaks can separate the objects because JSON strings hold theirs escaped.
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = parseJson(line, &error);
        if (!doc.isObject())
            qWarning("mdb-json printed a line that is not a JSON object: %s", qPrintable(error.errorString()));
        // A bad line still adds an empty object, so later rows keep their positions.
        rows.append(doc.object());
    }
    return rows;
}

QList<QStringList> mdbExport(const QString &file, const QString &table)
{
    // No option suppresses the header, so the first row holds the column names.
    return parseCsv(QString::fromUtf8(runChecked("mdb-export", {file, table}).out));
}

QStringList mdbNulls(const QString &file, const QString &table)
{
    return lines(runChecked(QStringLiteral(MDBNULLS_EXE), {file, table}).out);
}

QString asMdbtoolsShows(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        if (c.isSurrogate())
            c = u'?';
    }
    return shown;
}

// Returns the reason to skip, or nullopt when mdbReader can be run.
std::optional<QString> mdbReaderMissing()
{
    if (QStandardPaths::findExecutable("node").isEmpty())
        return QStringLiteral("mdbtools checks done; mdb-reader checks skipped: node is not installed");
    if (!QFileInfo::exists(kMdbReaderDir + "/node_modules/mdb-reader/package.json"))
        return QStringLiteral("mdbtools checks done; mdb-reader checks skipped: it is not installed "
                              "(run npm install in tests/support/mdbreader)");
    return std::nullopt;
}

QJsonObject mdbReader(const QString &file, const QString &password)
{
    QStringList arguments{kMdbReaderDir + "/check.mjs", file};
    if (!password.isEmpty())
        arguments.append(password);
    const Run r = runChecked("node", arguments);
    return parseJson(r.out).object();
}

} // namespace readers
