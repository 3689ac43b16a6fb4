// qzv-script's form file commands: --convert-form (text and binary forms, by syntax alone) and
// --show-form (a form file loaded through the designed module onto live controls).
#pragma once

#include <optional>

namespace qzv {

// Runs the form command the command line names and returns the exit status; nothing when it
// names none (or asks for --help), so that the caller goes on with its own options. It makes
// the Qt application object itself, a QApplication only for --show-form, so script runs stay
// headless; call it before any application object exists.
std::optional<int> runFormCommand(int argc, char** argv);

} // namespace qzv
