#pragma once

// The reviewable text form of a glossary, from which fixture and sample databases are built:
//
//   # a comment (any line starting with '#' that is not a term line)
//   ## term
//   definition line 1
//   definition line 2
//
// A line starting with "## " starts a term; the rest of the line is the term, exactly. The
// lines after it, up to the next term, are its definition, joined with "\n", with leading
// and trailing blank lines dropped (so an absent definition is ""). Line ends may be CRLF;
// a leading U+FEFF is ignored.

#include <QList>
#include <QPair>
#include <QString>

// Throws std::runtime_error, naming the line, for text before the first term.
QList<QPair<QString, QString>> parseGlossaryText(const QString &text);
