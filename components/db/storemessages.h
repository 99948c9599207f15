#pragma once

// The messages every store driver raises, so that a glossary file is named and its fault
// told in the same words whatever its format.

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace db::messages {

// The file as the user should see it: its full path. For a link, the path it points to, found
// or not: that is the file the user chose when a launcher links it under the name opened.
inline QString shownName(const QString &path)
{
    const QFileInfo info(path);
    return QDir::toNativeSeparators(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
}

inline EStoreError notFound(const QString &path)
{
    return EStoreError(QStringLiteral("Файл глоссария «%1» не найден").arg(shownName(path)));
}

inline EStoreError unreadable(const QString &path, const QString &why)
{
    return EStoreError(QStringLiteral("Файл глоссария «%1» не удаётся прочитать: %2").arg(shownName(path), why));
}

inline EStoreError empty(const QString &path)
{
    return EStoreError(QStringLiteral("Файл глоссария «%1» пуст").arg(shownName(path)));
}

inline EStoreError unknownFormat(const QString &path)
{
    return EStoreError(
        QStringLiteral("Файл глоссария «%1» не является базой данных SQLite или Access").arg(shownName(path)));
}

// what: a short Russian description of the damage, e.g. "страница 12 указывает за конец файла".
inline EStoreError damaged(const QString &path, const QString &what)
{
    return EStoreError(QStringLiteral("Файл глоссария «%1» повреждён: %2").arg(shownName(path), what));
}

inline EStoreError unsupported(const QString &path, const QString &what)
{
    return EStoreError(QStringLiteral("Файл глоссария «%1» не поддерживается: %2").arg(shownName(path), what));
}

inline EStoreError noTable(const QString &path, const QString &table)
{
    return EStoreError(QStringLiteral("В файле глоссария «%1» нет таблицы «%2»").arg(shownName(path), table));
}

} // namespace db::messages
