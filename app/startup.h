#pragma once

// The program's entry: builds the application and the main window, runs the message loop and
// returns the exit status: 0 after a normal end, 1 when the main window could not be built. A
// test may call it with a TApplication of its own already made.
//
// The command line is read for one thing, "[--] [FILE]": FILE is the glossary to open, "glos" in
// the working directory when none is named; a name that starts with "-" comes after "--". Every
// other argument is passed over, Qt's options included, which Qt never sees. The arguments are in
// the system's 8-bit encoding, which for the Windows program is UTF-8 (its manifest says so), so
// that any file name comes through whole.
int VedaryMain(int argc, char **argv);
