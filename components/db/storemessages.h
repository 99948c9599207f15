#pragma once

// The errors every store driver raises, so that a file is named and its fault told in the same
// words whatever its format. The details are the drivers' own, about the file; a program may
// word the whole message its own way from the fault, the path, the detail and the doubt, with
// words of its own for the file and for what was read from it (faultMessage()).

#include "support/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace db::messages {

// The file as the user should see it: its full path.
inline QString shownName(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The file an error names: its absolute path, as the user named it (a link by its own name).
inline QString namedFile(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The words a message names the file and what was read from it with; a program gives its own
// for the kind of file it reads and what it reads from it.
struct FileWords
{
    QString file = QStringLiteral("Файл");
    QString inFile = QStringLiteral("В файле");
    QString whatWasRead = QStringLiteral("прочитанное"); // a neuter or masculine noun
};

// The whole message of a fault, in the given words.
inline QString faultMessage(StoreFault fault, const QString &path, const QString &detail, StoreDoubt doubt,
                            const FileWords &words = {})
{
    QString file = shownName(path);
    QString why = detail;
    if (doubt == StoreDoubt::Incomplete)
        why += QStringLiteral(", %1 может быть неполным").arg(words.whatWasRead);
    else if (doubt == StoreDoubt::IncompleteOrWrong)
        why += QStringLiteral(", %1 может быть неполным или неверным").arg(words.whatWasRead);
    switch (fault) {
    case StoreFault::NotFound: return QStringLiteral("%1 «%2» не найден").arg(words.file, file);
    case StoreFault::Unreadable: return QStringLiteral("%1 «%2» не удаётся прочитать: %3").arg(words.file, file, why);
    case StoreFault::Empty: return QStringLiteral("%1 «%2» пуст").arg(words.file, file);
    case StoreFault::UnknownFormat:
        return QStringLiteral("%1 «%2» не является базой данных SQLite или Access").arg(words.file, file);
    case StoreFault::Damaged: return QStringLiteral("%1 «%2» повреждён: %3").arg(words.file, file, why);
    case StoreFault::Unsupported: return QStringLiteral("%1 «%2» не поддерживается: %3").arg(words.file, file, why);
    case StoreFault::NoTable: return QStringLiteral("%1 «%2» нет таблицы «%3»").arg(words.inFile, file, detail);
    }
    return file;
}

inline EStoreError storeError(StoreFault fault, const QString &path, const QString &detail = {},
                              StoreDoubt doubt = StoreDoubt::None)
{
    const QString file = namedFile(path);
    return EStoreError(fault, file, detail, faultMessage(fault, file, detail, doubt), doubt);
}

inline EStoreError notFound(const QString &path)
{
    return storeError(StoreFault::NotFound, path);
}

inline EStoreError unreadable(const QString &path, const QString &why, StoreDoubt doubt = StoreDoubt::None)
{
    return storeError(StoreFault::Unreadable, path, why, doubt);
}

inline EStoreError empty(const QString &path)
{
    return storeError(StoreFault::Empty, path);
}

inline EStoreError unknownFormat(const QString &path)
{
    return storeError(StoreFault::UnknownFormat, path);
}

// what: a short Russian description of the damage, e.g. "страница 12 указывает за конец файла".
inline EStoreError damaged(const QString &path, const QString &what, StoreDoubt doubt = StoreDoubt::None)
{
    return storeError(StoreFault::Damaged, path, what, doubt);
}

inline EStoreError unsupported(const QString &path, const QString &what)
{
    return storeError(StoreFault::Unsupported, path, what);
}

inline EStoreError noTable(const QString &path, const QString &table)
{
    return storeError(StoreFault::NoTable, path, table);
}

} // namespace db::messages
