#pragma once

// The user's words for a failure that is not one of the program's own (errors.h): an exception
// of the standard library or of a library below, whose text is English and meant for developers.

#include <QString>

#include <exception>

// An Exception's message; for the others a sentence of their kind: memory, a system error by its
// number (a thread that cannot start, say), or an internal error.
QString failureText(const std::exception &failure);
