// vedary-export: hands a glossary the viewer reads on as SQLite, StarDict or TSV.

#include "command.h"
#include "entries.h"
#include "outputfile.h"
#include "progress.h"
#include "reader.h"
#include "writers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <sys/stat.h>

namespace {

using namespace exporting;

void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Refuses an output that is the glossary itself (under any name, through links too), a folder, what
// is no plain file, or a file already there without --force; and a folder that would not take the file, before anything
// is read.
void checkOutputs(const Command &command, const QStringList &outputs)
{
    struct stat input = {};
    const bool inputThere = ::stat(QFile::encodeName(command.glossary).constData(), &input) == 0;
    for (const QString &output : outputs) {
        struct stat info = {};
        if (::stat(QFile::encodeName(output).constData(), &info) == 0) {
            if (inputThere && info.st_dev == input.st_dev && info.st_ino == input.st_ino)
                throw EWriteError(QStringLiteral("Файл «%1» — это сам глоссарий «%2»; выгрузить глоссарий в него "
                                                 "нельзя")
                                      .arg(shown(output), shown(command.glossary)));
            if (S_ISDIR(info.st_mode))
                throw writeError(output, EISDIR);
        }
        // Only a plain file is ever replaced: never a device, a FIFO, nor a link (or what it leads to).
        if (::lstat(QFile::encodeName(output).constData(), &info) == 0) {
            if (!S_ISREG(info.st_mode))
                throw notAFile(output);
            if (!command.force)
                throw alreadyThere(output);
        }
        // The file's folder takes a new file: found now, not after reading a million rows.
        const OutputFile probe(output);
    }
}

void write(const Command &command, Entries &entries, Progress &progress)
{
    const QString output = QFileInfo(command.output).absoluteFilePath();
    switch (command.format) {
    case Format::Sqlite: writeSqlite(entries, output, progress); break;
    case Format::StarDict: writeStarDict(entries, output, progress); break;
    case Format::Tsv: writeTsv(entries, output, progress); break;
    }
}

int run(const Command &command)
{
    const QStringList outputs = outputFiles(command.format, QFileInfo(command.output).absoluteFilePath());
    setReplaceExisting(command.force);
    removeUnfinishedOnSignal();
    try {
        checkOutputs(command, outputs);
    } catch (const Exception &error) {
        print(stderr, QStringLiteral("vedary-export: %1\n").arg(error.message()));
        return 1;
    }

    Progress progress(!command.quiet);
    try {
        // The definitions wait beside the output, where there must be room for them anyway.
        Entries entries(outputs.first());
        readGlossary(command.glossary, entries, progress);
        write(command, entries, progress);
    } catch (const EWriteError &error) {
        progress.done();
        print(stderr, QStringLiteral("vedary-export: %1\n").arg(error.message()));
        return 1;
    } catch (const EStoreError &error) {
        progress.done();
        print(stderr, QStringLiteral("vedary-export: %1\n").arg(error.message()));
        return 1;
    } catch (const Exception &error) {
        // A field's error names the dataset, not the file: the file is named before it.
        progress.done();
        print(stderr,
              QStringLiteral("vedary-export: Файл глоссария «%1»: %2\n").arg(shown(command.glossary), error.message()));
        return 1;
    }
    progress.done();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Parsed parsed = parseArguments(QCoreApplication::arguments());
    if (!parsed.command) {
        print(parsed.status == 0 ? stdout : stderr, parsed.text);
        return parsed.status;
    }
    try {
        return run(*parsed.command);
    } catch (const std::bad_alloc &) {
        print(stderr, QStringLiteral("vedary-export: не хватает памяти\n"));
        return 1;
    }
}
