#pragma once

// The glossaries the benchmarks read: realistic terms and definitions from a fixed sequence,
// written once into a data folder and reused.

#include "glossaryfixture.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace bench {

// Bump when the generated glossaries change, so that stale ones are written again.
constexpr int FixtureVersion = 2;

// The letters the terms are made of.
inline const QString Letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");

// Terms in no order, some capitalised, of the lengths real glossaries have; definitions of 50 to
// 500 characters, as a real glossary's are.
QList<fixture::Entry> makeRows(int count);

// Where the glossary of that store and size lies in the data folder: <folder>/glos.
QString glossaryFolder(const QString &data, fixture::Store store, int count);
// Writes it there unless it is there already.
void ensureGlossary(const QString &folder, fixture::Store store, int count);

// What the benchmarks are asked on their command lines: --sizes N,N,... --stores sqlite,access
// --runs N --data DIR; any other "--name value" goes to other.
struct Options
{
    QList<int> sizes;
    QList<fixture::Store> stores{fixture::Store::Sqlite, fixture::Store::Jet};
    int runs = 1;
    QString data; // bench-data in the working directory unless given
};
void parseOptions(const QStringList &args, Options &options,
                  const std::function<void(const QString &name, const QString &value)> &other);

} // namespace bench
