#pragma once

// The errors every store driver raises, so that a file is named and its fault told in the same
// words whatever its format. The details are the drivers' own, about the file; a program may
// word the whole message its own way from the fault, the path and the detail.

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace db::messages {

// The file as the user should see it: its full path.
inline QString shownName(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The file an error names: its absolute path; for a link, the path it points to, found or not,
// as that is the file the user chose when a launcher links it under the name opened.
inline QString namedFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

// The store's own wording of a fault.
inline QString storeMessage(StoreFault fault, const QString &path, const QString &detail)
{
    QString file = shownName(path);
    switch (fault) {
    case StoreFault::NotFound: return QStringLiteral("Файл «%1» не найден").arg(file);
    case StoreFault::Unreadable: return QStringLiteral("Файл «%1» не удаётся прочитать: %2").arg(file, detail);
    case StoreFault::Empty: return QStringLiteral("Файл «%1» пуст").arg(file);
    case StoreFault::UnknownFormat:
        return QStringLiteral("Файл «%1» не является базой данных SQLite или Access").arg(file);
    case StoreFault::Damaged: return QStringLiteral("Файл «%1» повреждён: %2").arg(file, detail);
    case StoreFault::Unsupported: return QStringLiteral("Файл «%1» не поддерживается: %2").arg(file, detail);
    case StoreFault::NoTable: return QStringLiteral("В файле «%1» нет таблицы «%2»").arg(file, detail);
    }
    return file;
}

inline EStoreError storeError(StoreFault fault, const QString &path, const QString &detail = {})
{
    const QString file = namedFile(path);
    return EStoreError(fault, file, detail, storeMessage(fault, file, detail));
}

inline EStoreError notFound(const QString &path)
{
    return storeError(StoreFault::NotFound, path);
}

inline EStoreError unreadable(const QString &path, const QString &why)
{
    return storeError(StoreFault::Unreadable, path, why);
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
inline EStoreError damaged(const QString &path, const QString &what)
{
    return storeError(StoreFault::Damaged, path, what);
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
