#pragma once

// The program's entry: builds the application and the main window, runs the message loop and
// returns the exit status: 0 after a normal end, 1 when the main window could not be built.
// The command line is not read. A test may call it with a TApplication of its own already made.
int VedaryMain(int argc, char **argv);
