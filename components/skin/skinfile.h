#pragma once

// Reads one file of a skin: only a regular file (links followed) and only up to a limit, so that
// a device, a pipe or a folder in its place is an unusable skin rather than a read without end.

#include <QByteArray>
#include <QString>

#include <optional>

std::optional<QByteArray> readSkinFile(const QString &path, qint64 limit, QString *error);
