#pragma once

// The file chooser of the launcher's first start: started with no file named and no ~/glos,
// vedary-open asks for a glossary instead of failing.

#include <QString>

class QFileDialog;

namespace chooser {

// The dialog: Access and SQLite glossaries, starting in the home folder, or at the file picked
// last time when there is one; `sample`, when it names a file, is one button away.
// Non-native, so that it looks and behaves the same on every desktop.
QFileDialog *makeDialog(const QString &home, const QString &lastPick, const QString &sample);

// The file picked last time, kept in the user's config folder (empty when none, or when it is
// gone), and keeping a new pick there.
QString lastPick();
void rememberPick(const QString &file);

// The file the dialog was accepted with; empty when it was not.
QString picked(const QFileDialog &dialog);

// Shows the dialog; returns the file picked, or an empty string when the user cancelled.
QString choose(const QString &sample);

} // namespace chooser
