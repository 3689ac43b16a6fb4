// The form file commands of the command-line runner: --convert-form (text and binary forms, by
// syntax alone) runs in qzv-script; --show-form (live controls) and running a saved project
// (PROJECT.xml: live forms and their scripts) run in qzv-form beside it.
#pragma once

#include <platform/rtl/ObjectText.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace qzv {

enum class FormCommand { None, Convert, Show, Project };

struct FormOptions {
    FormCommand What = FormCommand::None;
    QString Input;         // the form file, or the project file
    QString Output;        // --convert-form's OUT, --show-form's and a project's --screenshot
    std::optional<TStreamOriginalFormat> Format;
    QStringList Execs;     // a project's --exec statements, in order
    std::optional<double> Timeout; // a project's --timeout, in seconds
};

// Whether AArg names a project file rather than a script (the project file's extension).
bool isProjectFile(const QString& AArg);

// Reads a command line that names a form command (AArgs[0] is the program); an error text when
// it cannot be read.
QString parseFormOptions(const QStringList& AArgs, FormOptions& AOptions);

// Writes an output file whole: a regular file is replaced through a temporary file renamed into
// place, so a failed write leaves the old one; a device or pipe is written straight. Raises
// EFCreateError or EWriteError naming the file and the system's reason.
void writeOutputFile(const QString& AFileName, const QByteArray& ABytes);
// The same write, giving the system's reason instead of raising (empty when written);
// ACreateFailed, when given, says whether the file could not even be opened.
QString writeFileBytes(const QString& AFileName, const QByteArray& ABytes,
                       bool* ACreateFailed = nullptr);

// Prints FILE:LINE: error: MESSAGE, the line taken from the reader's " on line N".
void printFileError(const QString& AFile, const QString& AMessage);

// qzv-script's entry: runs the form command the command line names and returns the exit
// status; nothing when it names none (or asks for --help), so that the caller goes on with its
// own options. --show-form and projects are handed to qzv-form, which alone links the widgets,
// so that script runs never load Qt's GUI libraries; call it before any application object
// exists.
std::optional<int> runFormCommand(int argc, char** argv);

} // namespace qzv
