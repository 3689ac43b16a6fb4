// qzv-script's form file commands: --convert-form here, --show-form handed to qzv-form.
#include "FormCommands.h"

#include "ErrorMessage.h"

#include <designer/QZVDsgModule.h>
#include <platform/rtl/RtlConsts.h>
#include <platform/rtl/Stream.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

} // namespace

// A regular file (or a new one) is written through a temporary file renamed into place; anything
// else (a pipe, a terminal, /dev/stdout, /dev/full) cannot be replaced — renaming over a device
// would replace the device — so it is written straight, unbuffered so that the write that fails
// says so, and its close is checked too.
QString writeFileBytes(const QString& AFileName, const QByteArray& ABytes, bool* ACreateFailed)
{
    const auto fail = [&](const QFileDevice& AFile, bool ACreating) {
        if (ACreateFailed)
            *ACreateFailed = ACreating;
        return AFile.errorString();
    };
    const QFileInfo target(AFileName);
    if (!target.exists() || target.isFile()) {
        QSaveFile file(AFileName);
        if (!file.open(QIODevice::WriteOnly))
            return fail(file, true);
        if (file.write(ABytes) != ABytes.size() || !file.commit())
            return fail(file, false);
        return {};
    }
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file, true);
    if (file.write(ABytes) != ABytes.size() || !file.flush())
        return fail(file, false);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(file, false);
    return {};
}

void writeOutputFile(const QString& AFileName, const QByteArray& ABytes)
{
    bool creating = false;
    const QString problem = writeFileBytes(AFileName, ABytes, &creating);
    if (problem.isEmpty())
        return;
    if (creating)
        throw EFCreateError(message(RtlMessage::FCreateError, AFileName, problem));
    throw EWriteError(message(RtlMessage::FWriteError, AFileName, problem));
}

namespace {

// Text in, binary out by default, and the other way round; --text or --binary names the output.
// The binary output is the bare component stream; a resource header on the input is skipped.
int convertForm(const FormOptions& AOptions)
{
    QString failedFile = AOptions.Input;
    try {
        // In memory whole, so that binary errors name the byte of the file (header included).
        TMemoryStream input;
        input.LoadFromFile(AOptions.Input);
        const TStreamOriginalFormat inputFormat = TestStreamFormat(input);
        const bool fromText = inputFormat == sofText || inputFormat == sofUTF8Text;
        const TStreamOriginalFormat outputFormat = AOptions.Format.value_or(fromText ? sofBinary : sofText);

        // Binary input goes through text in both directions: that checks it whole and gives
        // the canonical bytes, the same as the conversions give for text.
        TMemoryStream binary;
        TMemoryStream text;
        if (fromText) {
            ObjectTextToBinary(input, binary);
            binary.SetPosition(0);
            if (outputFormat != sofBinary)
                ObjectBinaryToText(binary, text);
        } else {
            SkipFormResourceHeader(input);
            ObjectBinaryToText(input, text);
            if (outputFormat == sofBinary) {
                text.SetPosition(0);
                ObjectTextToBinary(text, binary);
            }
        }
        const QByteArray result = outputFormat == sofBinary ? binary.Bytes() : text.Bytes();
        failedFile = AOptions.Output;
        writeOutputFile(AOptions.Output, result);
    } catch (...) {
        printFileError(failedFile, errorMessageOf(std::current_exception()));
        return kExitError;
    }
    return kExitOk;
}

// Replaces this process with qzv-form, found next to this program's own file and never through
// PATH, so that nothing else of that name can run in its place. argv[0] stays the program the
// user ran: qzv-form's errors and its application name then read as qzv-script's did when it
// showed forms itself. Returns only when qzv-form cannot be run.
int handToFormViewer(char** argv)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path viewer = self.parent_path() / QZV_FORM_VIEWER;
    int cause = error.value();
    if (!error) {
        std::cout.flush();
        ::execv(viewer.c_str(), argv);
        cause = errno;
    }
    printError(u"qzv-script: cannot run the form viewer %1 (--show-form and projects need it "
               u"next to qzv-script): %2"_s.arg(QString::fromLocal8Bit(viewer.c_str()),
                                        QString::fromLocal8Bit(std::strerror(cause))));
    return kExitUsage;
}

} // namespace

bool isProjectFile(const QString& AArg)
{
    return !AArg.startsWith(u'-') && AArg.endsWith(u".xml"_s, Qt::CaseInsensitive);
}

QString parseFormOptions(const QStringList& AArgs, FormOptions& AOptions)
{
    const auto setCommand = [&AOptions](FormCommand ACommand) {
        if (AOptions.What != FormCommand::None)
            return false;
        AOptions.What = ACommand;
        return true;
    };
    bool projectOption = false;
    for (qsizetype i = 1; i < AArgs.size(); ++i) {
        const QString& arg = AArgs[i];
        if (arg == u"--convert-form"_s || arg == u"--show-form"_s) {
            const bool convert = arg == u"--convert-form"_s;
            if (!setCommand(convert ? FormCommand::Convert : FormCommand::Show))
                return u"one form command or project at a time"_s;
            if (i + (convert ? 2 : 1) >= AArgs.size())
                return convert ? u"--convert-form needs an input and an output file"_s
                               : u"--show-form needs a form file"_s;
            AOptions.Input = AArgs[++i];
            if (convert)
                AOptions.Output = AArgs[++i];
        } else if (arg == u"--text"_s || arg == u"--binary"_s) {
            if (AOptions.Format)
                return u"--text and --binary exclude each other"_s;
            AOptions.Format = arg == u"--text"_s ? sofText : sofBinary;
        } else if (arg == u"--screenshot"_s) {
            if (i + 1 >= AArgs.size())
                return u"--screenshot needs a file name"_s;
            AOptions.Output = AArgs[++i];
            if (AOptions.Output.isEmpty())
                return u"--screenshot needs a file name"_s;
        } else if (arg == u"--exec"_s) {
            if (i + 1 >= AArgs.size())
                return u"--exec needs a statement"_s;
            AOptions.Execs << AArgs[++i];
            projectOption = true;
        } else if (arg == u"--timeout"_s) {
            bool ok = false;
            const double seconds = i + 1 < AArgs.size() ? AArgs[i + 1].toDouble(&ok) : 0;
            // More than a day is a mistake, and the timer's milliseconds must fit an int.
            if (!ok || !(seconds > 0) || seconds > 86400)
                return u"--timeout needs a number of seconds greater than 0 (at most 86400)"_s;
            ++i;
            AOptions.Timeout = seconds;
            projectOption = true;
        } else if (isProjectFile(arg)) {
            if (!setCommand(FormCommand::Project))
                return u"one form command or project at a time"_s;
            AOptions.Input = arg;
        } else if (!arg.startsWith(u'-') && (AOptions.What == FormCommand::None
                                               || AOptions.What == FormCommand::Project)) {
            return u"a project runs from its project file (.xml), not '%1'"_s.arg(arg);
        } else {
            return u"unknown argument '%1' for %2"_s.arg(
                arg, AOptions.What == FormCommand::Project ? u"a project"_s
                                                           : u"a form command"_s);
        }
    }
    if (AOptions.Format && AOptions.What != FormCommand::Convert)
        return u"--text and --binary go with --convert-form"_s;
    if (AOptions.What == FormCommand::Convert && AArgs.contains(u"--screenshot"_s))
        return u"--screenshot goes with --show-form or a project"_s;
    if (projectOption && AOptions.What != FormCommand::Project)
        return AOptions.What == FormCommand::None ? u"--exec and --timeout need a project file (.xml)"_s
                                                  : u"--exec and --timeout go with a project"_s;
    return {};
}

// Messages of the text reader and of the component reader end in " on line N" (the run-time
// library's LineInfo text); that line moves to the front.
void printFileError(const QString& AFile, const QString& AMessage)
{
    static const QRegularExpression lineInfo(u"^(.*) on line (\\d+)$"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch match = lineInfo.match(AMessage); match.hasMatch())
        printError(u"%1:%2: error: %3"_s.arg(AFile, match.captured(2), match.captured(1)));
    else
        printError(u"%1: error: %2"_s.arg(AFile, AMessage));
}

std::optional<int> runFormCommand(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s) || args.contains(u"--highlight"_s))
        return std::nullopt;
    // A project is recognised by its file: a script's file is never a .xml file. Values of the
    // script's options and --call's arguments are not files.
    bool project = false;
    for (qsizetype i = 1; i < args.size() && args[i] != u"--call"_s; ++i) {
        static const QStringList valueOptions = {u"--language"_s, u"--break"_s, u"--break-if"_s,
                                                 u"--break-pass"_s, u"--break-log"_s};
        if (valueOptions.contains(args[i]))
            ++i;
        else if (args[i] == u"--exec"_s || args[i] == u"--timeout"_s || isProjectFile(args[i]))
            project = true;
    }
    if (!project && !args.contains(u"--convert-form"_s) && !args.contains(u"--show-form"_s))
        return std::nullopt;

    FormOptions options;
    if (const QString problem = parseFormOptions(args, options); !problem.isEmpty()) {
        printError(u"qzv-script: %1 (see --help)"_s.arg(problem));
        return kExitUsage;
    }
    if (options.What == FormCommand::Show || options.What == FormCommand::Project)
        return handToFormViewer(argv);
    QCoreApplication app(argc, argv);
    return convertForm(options);
}

} // namespace qzv
