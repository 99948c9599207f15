#pragma once

// Where vedary-export takes the password of a glossary protected with one: from the terminal,
// asked with echo off, when standard input is one; from one line of standard input with
// --password-stdin. Never from the command line or the environment.

namespace exporting {

// Sets the glossary's password source for the readings to come. A wrong password ends the
// reading with «Неверный пароль.»: a script is not asked again.
void takePasswordFrom(bool standardInput);

// Whether a password was asked for: the glossary read was protected.
bool passwordWasAsked();

} // namespace exporting
