// vedary-export: hands a glossary the viewer reads on as SQLite, StarDict or TSV.

#include "command.h"
#include "entries.h"
#include "outputfile.h"
#include "password.h"
#include "progress.h"
#include "platform/platform.h"
#include "reader.h"
#include "support/failuretext.h"
#include "system.h"
#include "writers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <optional>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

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
    const std::optional<platform::FileInfo> input = platform::fileInfo(command.glossary);
    for (const QString &output : outputs) {
        if (const std::optional<platform::FileInfo> info = platform::fileInfo(output)) {
            if (input && info->sameFile(*input))
                throw EWriteError(QStringLiteral("Файл «%1» — это сам глоссарий «%2»; выгрузить глоссарий в него "
                                                 "нельзя")
                                      .arg(shown(output), shown(command.glossary)));
            if (info->kind == platform::FileKind::Directory)
                throw writeError(output, EISDIR);
        }
        // Only a plain file is ever replaced: never a device, a FIFO, nor a link (or what it leads to).
        const QByteArray native = sys::nativePath(output);
        if (sys::exists(native.constData())) {
            if (!sys::isPlainFile(native.constData()))
                throw notAFile(output);
            if (!command.force)
                throw alreadyThere(output);
        }
        // The file's folder takes a new file: found now, not after reading a million rows.
        const OutputFile probe(output);
    }
}

#ifdef _WIN32
// What a console program stopped by Ctrl+C ends with.
constexpr int InterruptedStatus = int(STATUS_CONTROL_C_EXIT);
#else
constexpr int InterruptedStatus = 128 + 2;
#endif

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
    takePasswordFrom(command.passwordStdin);
    try {
        // The definitions wait beside the output, where there must be room for them anyway.
        Entries entries(outputs.first());
        readGlossary(command.glossary, entries, progress);
        write(command, entries, progress);
    } catch (const sys::Interrupted &) {
        // Asked to stop by an interruption, with every file of the run gone with the unwinding.
        progress.done();
        return InterruptedStatus;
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
    if (passwordWasAsked())
        print(stderr, QStringLiteral("vedary-export: глоссарий защищён паролем, а записанный файл — нет\n"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int status = 1;
    try {
        QCoreApplication app(argc, argv);
#ifdef _WIN32
        // The messages are UTF-8, which the console then shows as they are, and their lines end
        // as they do everywhere.
        SetConsoleOutputCP(CP_UTF8);
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
#endif
        const Parsed parsed = parseArguments(QCoreApplication::arguments());
        if (!parsed.command) {
            print(parsed.status == 0 ? stdout : stderr, parsed.text);
            return parsed.status;
        }
        status = run(*parsed.command);
    } catch (const std::bad_alloc &) {
        std::fputs("vedary-export: не хватает памяти\n", stderr);
    } catch (const std::exception &failure) {
        // A thread that cannot start, say: told in the user's words, not the library's.
        try {
            print(stderr, QStringLiteral("vedary-export: %1\n").arg(failureText(failure)));
        } catch (...) {
            std::fputs("vedary-export: не хватает памяти\n", stderr);
        }
    }
    sys::runEnded();
    return status;
}
