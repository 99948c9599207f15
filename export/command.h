#pragma once

// The command line of vedary-export: what to read, what to write, and how.

#include "writers.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace exporting {

struct Command
{
    Format format = Format::Sqlite;
    bool force = false;
    bool quiet = false;
    bool passwordStdin = false; // a protected glossary's password is the first line of stdin
    QString glossary;
    QString output;
};

// What the arguments ask for: a command to run, or a text to print and the exit status to end with
// (the help and the version with 0, a usage error with 2).
struct Parsed
{
    std::optional<Command> command;
    QString text;
    int status = 0;
};

Parsed parseArguments(const QStringList &arguments);

// The format an output's extension names (.sqlite, .sqlite3, .db; .ifo; .tsv), if any.
std::optional<Format> formatOfName(const QString &output);

QString usage();

} // namespace exporting
