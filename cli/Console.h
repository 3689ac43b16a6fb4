// Standard output and error of the command-line programs, with every write checked.
//
// Output goes through stdio's stdout (buffered); the first failure of a write or a flush is
// kept with its reason, so that a full disk or a closed pipe ends the run with status 1 and a
// message instead of output silently lost. SIGPIPE is ignored by qzv-script (see main.cpp):
// a closed pipe is the write error EPIPE.
#pragma once

#include <QString>

#include <string_view>

namespace qzv {

// Writes AText to standard output; false when this or any earlier write or flush failed (later
// writes are then not tried).
bool writeOutput(std::string_view AText);
bool writeOutput(const QString& AText); // as UTF-8

// Flushes standard output; false when it or any earlier write failed.
bool flushOutput();

// Whether standard output failed, and why ("No space left on device"); empty while it has not.
bool outputFailed();
QString outputError();

// Writes ALine and a line break to standard error, after flushing standard output so that the
// two streams read in order on a terminal. A failure is kept too (errorStreamFailed), though
// nothing can report it.
void writeErrorLine(const QString& ALine);
bool errorStreamFailed();

// The end of a run that would exit with AStatus: flushes both streams. When standard output
// failed and AStatus is 0, says so on standard error ("PROGRAM: error: cannot write to standard
// output: REASON") and returns 1; a failed standard error makes a 0 status 1 as well. Any other
// status is returned as it is: its error line is already written.
int finishConsole(int AStatus, const QString& AProgram);

} // namespace qzv
