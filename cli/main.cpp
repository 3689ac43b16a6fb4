// qzv-script: compiles and runs a script file on the command line, without a display.
#include "Console.h"
#include "DebugRun.h"
#include "ErrorMessage.h"
#include "FormCommands.h"
#include "Highlight.h"
#include "InputFile.h"
#include "ScriptRun.h"

#include <editor/QZVSedDocument.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <optional>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// The statuses the help text promises. main starts from this one and passes the final value
// through finishConsole.
constexpr int kExitOk = 0;
// Also returned for an unreadable file, bad bytes in the script and an extension that names no
// language: runScript finds these only after parseOptions has accepted the command line.
constexpr int kExitError = 1; // the script failed: compile error, unhandled exception
constexpr int kExitUsage = 2; // the command line was wrong

// Written out verbatim for --help. The raw literal ends at the first closing parenthesis directly
// followed by a double quote, so the text must never contain that pair.
const char kHelp[] = R"(Usage: qzv-script [--language pascal|vb] [--break LINE ...] [--debug] FILE
                  [--call NAME [ARG...]]
       qzv-script --highlight FILE [--scheme NAME] [--format html|ansi]
       qzv-script --convert-form IN OUT [--text|--binary]
       qzv-script --show-form FILE [--screenshot PNG]
       qzv-script PROJECT.xml [--exec STATEMENT ...] [--screenshot PNG]
                  [--timeout SECONDS]

Compiles FILE and runs its main code in a fresh machine; with --highlight, prints
FILE coloured as the code editor shows it instead. A project file (.xml, as the
studio saves it) runs as in the studio: every code unit's main code in project
order, then the first form built from its form file and shown, in the project's
language (Pascal or NativeVb).

Options:
  --language pascal|vb  the script's dialect; without it the extension decides:
                        .pas and .sct are Pascal, .vbs is VB
  --call NAME [ARG...]  after the main code, call the global procedure or function
                        NAME with the ARGs as string arguments; a function's result
                        is printed on its own line. Everything after NAME is an ARG.
  --break LINE          a breakpoint on LINE (counted from 1); repeatable. Options
                        for the last --break: --break-if EXPR (stop only where EXPR
                        is True), --break-pass N (stop on every Nth pass),
                        --break-log TEXT (log TEXT when reached), --break-nostop
                        (log only). The debugger's log goes to standard error.
  --debug               at every stop print the call stack and the variables of
                        the innermost frame to standard error; the script goes on
  --highlight FILE      print FILE coloured by a syntax scheme and the "Default"
                        attributes, without running it
  --scheme NAME         the scheme for --highlight: Pascal, VBScript or JScript;
                        without it the extension decides (.pas and .sct Pascal,
                        .vbs VBScript, .js JScript)
  --format html|ansi    --highlight output: a complete HTML document (the default)
                        or text with 24-bit colour escape sequences for a terminal,
                        where the file's control characters show as ^X (ESC ^[,
                        DEL ^?) and only tabs and line breaks stay as they are
  --convert-form IN OUT convert a form file between its text and binary forms by
                        syntax alone (any well-formed form file converts); text
                        becomes binary and binary text unless --text or --binary
                        names the output; binary output is the bare component
                        stream ("TPF0" first), a resource header on IN is skipped
  --show-form FILE      load a form file onto live controls and show it, on the
                        offscreen platform when there is no display; without
                        --screenshot it runs until the form is closed. Done by
                        qzv-form, which must sit in the folder of qzv-script
  --screenshot PNG      with --show-form or a project: write a picture of the
                        (main) form and end; a project's picture is taken after
                        its --exec statements
  --exec STATEMENT      with a project: after the start, run STATEMENT in the main
                        form's script (the first code unit's when there is no
                        form), e.g. --exec "Button1.Click"; repeatable, in order,
                        with the events each one causes handled before the next
  --timeout SECONDS     with a project: end the run with an error when it has not
                        ended by then, an endless loop in a script included
  --help                show this text

Files are read whole: only regular files of at most 64 MiB (a device, a pipe or a
folder is refused). A script is UTF-8, or what its byte order mark names (UTF-8,
UTF-16 or UTF-32, either byte order); bad bytes are an error at their line.

Schemes are read from the data folder: $QZV_DATA_DIR when set, else data/ next
to or above the program, else the source tree it was built from.

The script's ShowMessage and MsgBox (and any message box of the host) write their
text and a newline to standard output; MsgBox returns vbOK (1). InputQuery and
InputBox read one line (at most 64 MiB) from standard input; at its end
InputQuery returns False and InputBox Empty.

A project runs until its main form is closed; on the offscreen platform (no
display), and for a project without a form, it ends after its --exec statements.
It reads only the files the project names: a missing unit file or a form file
that does not load is an error naming that file, before any script runs.
Nothing is written to the project's files.

Exit status: 0 when the script ran to its end, 1 on a compile error, an
exception the script did not handle or output that could not be written (a full
disk, a closed pipe: the write that fails raises EInOutError in the script), 2
for a wrong command line. The error is one line on standard error:
  FILE:LINE:COLUMN: error: MESSAGE
with line and column counted from 1.

Exception classes the scripts can name, raise and catch: Exception, EAbort,
EOutOfMemory, EConvertError, EInvalidCast, EInvalidPointer, EStackOverflow,
EIntError, EDivByZero, ERangeError, EIntOverflow, EMathError, EInvalidOp,
EZeroDivide, EOverflow, EUnderflow, EVariantError, EOleSysError, EOleException,
EAssertionFailed, EInOutError, EListError, EComponentError.
`raise Exception.Create('text')`; `on E: EConvertError do ShowMessage(E.Message)`;
`if E is EIntError then ...`; a raised string is an Exception with that message.
)";

// The dialects a command line can name; runScript maps them to TQZVScriptLanguage, where Vb
// becomes slNativeVb.
enum class Language { Pascal, Vb };

// What parseOptions gathers from the command line; main picks the action from Help and Highlight,
// and runScript turns the rest into TScriptRunOptions.
struct Options {
    QString File;
    // Empty when --language was not given, which leaves the choice to the file's extension in
    // runScript.
    std::optional<Language> Lang;
    std::optional<QString> CallName;
    QStringList CallArgs;
    bool Help = false;
    bool Highlight = false;
    // Its scheme and format are set while the arguments are read; its file is filled in only after
    // the loop, from File.
    THighlightOptions HighlightOptions;
    TDebugRunOptions Debug;
};

// Matches without regard to case, so VB and vb are the same. Any other word, the extension vbs
// included, gives no value, and parseOptions reports it as an unknown language.
std::optional<Language> languageNamed(const QString& AName)
{
    if (AName.compare(u"pascal"_s, Qt::CaseInsensitive) == 0)
        return Language::Pascal;
    if (AName.compare(u"vb"_s, Qt::CaseInsensitive) == 0)
        return Language::Vb;
    return std::nullopt;
}

// Reads the command line; an error text when it cannot be read.
QString parseOptions(const QStringList& AArgs, Options& AOptions)
{
    // Remembers that --format was given whatever value it named, so that --format html without
    // --highlight is refused too. A scheme needs no such flag, since a non-empty name shows it.
    bool hasFormat = false;
    // Index 0 is the program's name. A branch that takes a value first checks that one follows,
    // then moves i onto it, so the loop's own step goes past it; a value that starts with a dash
    // is still taken as the value.
    for (qsizetype i = 1; i < AArgs.size(); ++i) {
        const QString& arg = AArgs[i];
        if (arg == u"--help"_s || arg == u"-h"_s) {
            // Reading goes on after --help, so a later mistake on the same line is still reported
            // instead of the help being shown.
            AOptions.Help = true;
        } else if (arg == u"--language"_s || arg.startsWith(u"--language="_s)) {
            QString name;
            // Both --language vb and --language=vb work. With the equals form the name is
            // everything after the first equals sign; --language= yields an empty name, which is
            // refused below as unknown.
            if (arg.contains(u'='))
                name = arg.mid(arg.indexOf(u'=') + 1);
            else if (i + 1 < AArgs.size())
                name = AArgs[++i];
            else
                return u"--language needs a value (pascal or vb)"_s;
            AOptions.Lang = languageNamed(name);
            if (!AOptions.Lang)
                return u"unknown language '%1' (pascal or vb)"_s.arg(name);
        } else if (arg == u"--highlight"_s) {
            if (i + 1 >= AArgs.size())
                return u"--highlight needs a file"_s;
            AOptions.Highlight = true;
            // Tested before i moves, so i + 1 is still the new file in the message. It catches a
            // file named ahead of --highlight; one named after it ends in the last branch of this
            // chain.
            if (!AOptions.File.isEmpty())
                return u"more than one file given ('%1', '%2')"_s.arg(AOptions.File, AArgs[i + 1]);
            AOptions.File = AArgs[++i];
        } else if (arg == u"--scheme"_s) {
            if (i + 1 >= AArgs.size())
                return u"--scheme needs a scheme name"_s;
            AOptions.HighlightOptions.Scheme = AArgs[++i];
        } else if (arg == u"--format"_s) {
            if (i + 1 >= AArgs.size())
                return u"--format needs a value (html or ansi)"_s;
            hasFormat = true;
            // The condition moves i onto the value, so the message below reads the same argument
            // with plain i.
            if (!highlightFormatNamed(AArgs[++i], AOptions.HighlightOptions.Format))
                return u"unknown format '%1' (html or ansi)"_s.arg(AArgs[i]);
        } else if (arg == u"--call"_s) {
            if (i + 1 >= AArgs.size())
                return u"--call needs a procedure name"_s;
            AOptions.CallName = AArgs[++i];
            // i already stands on the name, so the arguments start one further. For qzv-script
            // a.pas --call Add 1 2, i goes from 2 to 3 and mid(4) gives 1 and 2.
            AOptions.CallArgs = AArgs.mid(i + 1);
            // Nothing after the name is read as an option, so the script file and all options must
            // come before --call; with --call Add a.pas alone, a.pas becomes an argument and no
            // file is found.
            break;
        } else if (QString error; const int taken = TakeDebugOption(AArgs, i, AOptions.Debug, error)) {
            // A zero result means the argument is no debug option and goes on to the branches
            // below; a negative one means it failed, with the reason in error.
            if (taken < 0)
                return error;
        } else if (arg.startsWith(u'-') && arg != u"-"_s) {
            // Must stay behind TakeDebugOption, or the debug options would be refused here as
            // unknown. A lone dash is not an option and counts as a file name.
            return u"unknown option '%1'"_s.arg(arg);
        } else if (AOptions.File.isEmpty()) {
            AOptions.File = arg;
        } else {
            return u"more than one script file given ('%1', '%2')"_s.arg(AOptions.File, arg);
        }
    }
    // The checks from here on wait for the whole line, so the order of the options does not
    // matter. Only --help excuses a missing file.
    if (!AOptions.Help && AOptions.File.isEmpty())
        return u"no script file given"_s;
    const bool highlightOnly = !AOptions.HighlightOptions.Scheme.isEmpty() || hasFormat;
    if (AOptions.Highlight && (AOptions.Lang || AOptions.CallName || AOptions.Debug.Wanted()))
        return u"--highlight does not run the script: no --language, --call, --break or --debug with it"_s;
    if (!AOptions.Highlight && highlightOnly)
        return u"--scheme and --format go with --highlight"_s;
    AOptions.HighlightOptions.File = AOptions.File;
    // An empty text is success; main treats anything else as a usage error.
    return {};
}

// Names the encoding in runScript's message about bad bytes. Code pages not listed read as UTF-8,
// which a script without a byte order mark has to be.
QString codePageText(int ACodePage)
{
    switch (ACodePage) {
    case codepage::Utf16LE: return u"UTF-16 LE"_s;
    case codepage::Utf16BE: return u"UTF-16 BE"_s;
    case codepage::Utf32LE: return u"UTF-32 LE"_s;
    case codepage::Utf32BE: return u"UTF-32 BE"_s;
    default: return u"UTF-8"_s;
    }
}

// Reads, decodes, picks the dialect and runs. Each step that fails prints its own error line and
// returns kExitError, so the caller only passes the status on.
int runScript(const Options& AOptions)
{
    QByteArray bytes;
    if (const QString problem = readInputFile(AOptions.File, bytes); !problem.isEmpty()) {
        printError(u"%1: error: %2"_s.arg(AOptions.File, problem));
        return kExitError;
    }
    // As the code editor reads a marked file; a zero byte is text the compiler judges.
    TQZVUnicodeText decoded = DecodeUnicodeText(bytes);
    // Negative when every byte decoded. Otherwise the script is refused before any of it is
    // compiled, with the position the decoder found.
    if (decoded.ErrorAt >= 0) {
        printError(u"%1:%2:%3: error: invalid %4 byte sequence near byte %5; a script without a "
                   "byte order mark must be UTF-8"_s.arg(AOptions.File)
                       .arg(decoded.ErrorLine)
                       .arg(decoded.ErrorColumn)
                       .arg(codePageText(decoded.CodePage))
                       .arg(decoded.ErrorAt));
        return kExitError;
    }

    // A named language wins over the extension: x.pas with --language vb runs as VB.
    std::optional<Language> language = AOptions.Lang;
    if (!language) {
        // Only the part after the last dot counts, in lower case, so Report.v2.PAS is Pascal.
        const QString suffix = QFileInfo(AOptions.File).suffix().toLower();
        if (suffix == u"pas"_s || suffix == u"sct"_s)
            language = Language::Pascal;
        else if (suffix == u"vbs"_s)
            language = Language::Vb;
    }
    if (!language) {
        printError(u"%1: error: unknown script language; name it with --language pascal|vb"_s.arg(
            AOptions.File));
        return kExitError;
    }
    TScriptRunOptions run;
    run.File = AOptions.File;
    run.Text = std::move(decoded.Text);
    run.Language = *language == Language::Vb ? TQZVScriptLanguage::slNativeVb
                                             : TQZVScriptLanguage::slPascal;
    run.CallName = AOptions.CallName;
    run.CallArgs = AOptions.CallArgs;
    // A named local, so that it lives until RunScript has returned; RunScript calls the setup it
    // hands out just before preparing the control.
    TDebugRun debug(AOptions.Debug, AOptions.File);
    return RunScript(run, debug.SetupProc()) ? kExitOk : kExitError;
}

} // namespace

int main(int argc, char** argv)
{
    // Form commands make their own application object, or hand the command line to qzv-form.
    if (const std::optional<int> status = runFormCommand(argc, argv))
        return *status;
    // A closed pipe on standard output is the write error EPIPE, reported like a full disk
    // (Console.h), instead of a silent death by signal: scripts run for their effects as much as
    // for their output, and one whose reader went away stops at the write with its finally
    // blocks run and a message saying why. Set after the form commands: qzv-form, which they
    // exec, keeps the default.
    std::signal(SIGPIPE, SIG_IGN);
    // Created only after runFormCommand has declined, because form commands make their own
    // application object and a process may have just one. It must exist before arguments() is
    // called below.
    QCoreApplication app(argc, argv);
    Options options;
    const QString problem = parseOptions(QCoreApplication::arguments(), options);
    if (!problem.isEmpty()) {
        printError(u"qzv-script: %1 (see --help)"_s.arg(problem));
        return kExitUsage;
    }
    int status = kExitOk;
    // Help comes first, so --help beside a script file prints the text and runs nothing.
    if (options.Help)
        writeOutput(std::string_view(kHelp));
    else if (options.Highlight)
        status = runHighlight(options.HighlightOptions);
    else
        status = runScript(options);
    // The results of writeOutput are not checked above; a write that failed is reported here, at
    // the end of the run.
    return finishConsole(status, u"qzv-script"_s);
}
