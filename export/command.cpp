#include "command.h"

namespace exporting {

namespace {

// Matches exactly, so TSV in capitals is unknown here, while formatOfName ignores case.
std::optional<Format> formatNamed(const QString &name)
{
    if (name == QLatin1String("sqlite"))
        return Format::Sqlite;
    if (name == QLatin1String("stardict"))
        return Format::StarDict;
    if (name == QLatin1String("tsv"))
        return Format::Tsv;
    return std::nullopt;
}

// Leaves the command empty, which is how the caller knows there is nothing to run.
Parsed usageError(const QString &what)
{
    return {std::nullopt, QStringLiteral("vedary-export: %1\n%2").arg(what, usage()), 2};
}

} // namespace

QString usage()
{
    return QStringLiteral("Использование: vedary-export [--format sqlite|stardict|tsv] [--force] [--quiet] "
                          "[--password-stdin] ГЛОССАРИЙ ФАЙЛ\n");
}

std::optional<Format> formatOfName(const QString &output)
{
    // Lower-cased for the comparison only: Words.SQLITE3 gives Sqlite, and the output keeps its
    // name as typed.
    const QString name = output.toLower();
    for (const char *suffix : {".sqlite", ".sqlite3", ".db"})
        if (name.endsWith(QLatin1String(suffix)))
            return Format::Sqlite;
    if (name.endsWith(QLatin1String(".ifo")))
        return Format::StarDict;
    if (name.endsWith(QLatin1String(".tsv")))
        return Format::Tsv;
    return std::nullopt;
}

Parsed parseArguments(const QStringList &arguments)
{
    Command command;
    std::optional<Format> format;
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!options || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            files.append(a);
        } else if (a == QLatin1String("--")) {
            options = false;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return {std::nullopt,
                    usage()
                        + QStringLiteral(
                            "Выгружает глоссарий, который читает Ведарий (Access или SQLite), в новый файл.\n\n"
                            "  --format ФОРМАТ  sqlite, stardict или tsv; без него — по расширению ФАЙЛА\n"
                            "                   (.sqlite, .sqlite3, .db; .ifo; .tsv)\n"
                            "  --force          заменить уже существующий ФАЙЛ\n"
                            "  --quiet          не показывать ход работы\n"
                            "  --password-stdin пароль защищённого глоссария — первая строка стандартного\n"
                            "                   ввода (без него пароль спрашивается в терминале)\n"
                            "  --help           эта справка\n"
                            "  --version        версия программы\n\n"
                            "Коды завершения: 0 — готово, 1 — глоссарий не прочитан или файл не записан,\n"
                            "2 — ошибка в командной строке. Подробнее: man vedary-export\n"),
                    0};
        } else if (a == QLatin1String("--version")) {
            return {std::nullopt, QStringLiteral("vedary-export %1\n").arg(QStringLiteral(VEDARY_VERSION)), 0};
        } else if (a == QLatin1String("--force")) {
            command.force = true;
        } else if (a == QLatin1String("--password-stdin")) {
            command.passwordStdin = true;
        } else if (a == QLatin1String("--quiet") || a == QLatin1String("-q")) {
            command.quiet = true;
        } else if (a == QLatin1String("--format") || a.startsWith(QLatin1String("--format="))) {
            QString name;
            if (a == QLatin1String("--format")) {
                if (++i >= arguments.size())
                    return usageError(QStringLiteral("после --format нужен формат: sqlite, stardict или tsv"));
                name = arguments.at(i);
            } else {
                name = a.mid(int(qstrlen("--format=")));
            }
            format = formatNamed(name);
            if (!format)
                return usageError(QStringLiteral("неизвестный формат «%1»: нужен sqlite, stardict или tsv").arg(name));
        } else {
            return usageError(QStringLiteral("неизвестный параметр «%1»").arg(a));
        }
    }
    if (files.size() != 2)
        return usageError(files.size() < 2 ? QStringLiteral("нужны два файла: глоссарий и файл, в который выгрузить")
                                           : QStringLiteral("лишний аргумент «%1»").arg(files.at(2)));
    command.glossary = files.at(0);
    command.output = files.at(1);
    if (!format)
        format = formatOfName(command.output);
    if (!format)
        return usageError(QStringLiteral("по имени «%1» не понять формат: укажите --format sqlite, stardict или tsv")
                              .arg(command.output));
    command.format = *format;
    return {command, {}, 0};
}

} // namespace exporting
