// The text the runner prints for an error of any kind, and where it prints it.
#pragma once

#include <QString>

#include <exception>

namespace qzv {

// The message of our exceptions, what() of the standard ones, else "unknown error".
QString errorMessageOf(const std::exception_ptr& AError);

// Writes one error line to standard error, after whatever the script already wrote to standard
// output, so the two streams read in order on a terminal.
void printError(const QString& ALine);

} // namespace qzv
