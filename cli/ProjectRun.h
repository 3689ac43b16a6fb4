// Running a saved project on the command line (qzv-script PROJECT.xml, carried out by qzv-form):
// the project runner starts it, the --exec statements run in the main form's script, and
// --screenshot pictures the main form.
#pragma once

namespace qzv {

struct FormOptions;

// Runs the project the options name and returns the exit status: 0 when it ran and ended, 1
// when it failed (one error line on standard error naming the file at fault), timed out or its
// output could not be written. Needs the QApplication.
int runProject(const FormOptions& AOptions);

} // namespace qzv
