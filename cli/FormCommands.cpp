// qzv-script's form file commands: --convert-form and --show-form.
#include "FormCommands.h"

#include "ErrorMessage.h"

#include <designer/QZVDsgModule.h>
#include <platform/rtl/ObjectText.h>
#include <platform/rtl/RtlConsts.h>
#include <platform/rtl/Stream.h>
#include <platform/vcl/Forms.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QWidget>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

enum class Command { None, Convert, Show };

struct FormOptions {
    Command What = Command::None;
    QString Input;
    QString Output;        // --convert-form's OUT, --show-form's --screenshot
    std::optional<TStreamOriginalFormat> Format;
};

QString parseFormOptions(const QStringList& AArgs, FormOptions& AOptions)
{
    for (qsizetype i = 1; i < AArgs.size(); ++i) {
        const QString& arg = AArgs[i];
        if (arg == u"--convert-form"_s || arg == u"--show-form"_s) {
            if (AOptions.What != Command::None)
                return u"one form command at a time"_s;
            const bool convert = arg == u"--convert-form"_s;
            AOptions.What = convert ? Command::Convert : Command::Show;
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
        } else {
            return u"unknown argument '%1' for a form command"_s.arg(arg);
        }
    }
    if (AOptions.Format && AOptions.What != Command::Convert)
        return u"--text and --binary go with --convert-form"_s;
    if (AOptions.What == Command::Convert && AArgs.contains(u"--screenshot"_s))
        return u"--screenshot goes with --show-form"_s;
    return {};
}

// Prints FILE:LINE: error: MESSAGE. Messages of the text reader and of the component reader end
// in " on line N" (the run-time library's LineInfo text); that line moves to the front.
void printFileError(const QString& AFile, const QString& AMessage)
{
    static const QRegularExpression lineInfo(u"^(.*) on line (\\d+)$"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch match = lineInfo.match(AMessage); match.hasMatch())
        printError(u"%1:%2: error: %3"_s.arg(AFile, match.captured(2), match.captured(1)));
    else
        printError(u"%1: error: %2"_s.arg(AFile, AMessage));
}

void writeFile(const QString& AFileName, const QByteArray& ABytes)
{
    // Through a temporary file renamed into place: a failed write leaves the old file alone.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size() || !file.commit())
        throw EFCreateError(QString::fromUtf16(rtl_msg::FCreateError).arg(AFileName, file.errorString()));
}

// Text in, binary out by default, and the other way round; --text or --binary names the output.
// The binary output is the bare component stream; a resource header on the input is skipped.
int convertForm(const FormOptions& AOptions)
{
    QString failedFile = AOptions.Input;
    try {
        TFileStream input(AOptions.Input, fmOpenRead | fmShareDenyWrite);
        const TStreamOriginalFormat inputFormat = TestStreamFormat(input);
        const bool fromText = inputFormat == sofText || inputFormat == sofUTF8Text;
        const TStreamOriginalFormat outputFormat = AOptions.Format.value_or(fromText ? sofBinary : sofText);

        TMemoryStream binary;
        if (fromText) {
            ObjectTextToBinary(input, binary);
        } else {
            SkipFormResourceHeader(input);
            binary.CopyFrom(input, input.Size() - input.Position());
        }
        binary.SetPosition(0);
        // Binary input goes through text in both directions: that checks it whole and gives
        // the canonical bytes, the same as the conversions give for text.
        TMemoryStream text;
        if (!fromText || outputFormat != sofBinary)
            ObjectBinaryToText(binary, text);
        QByteArray result;
        if (outputFormat != sofBinary) {
            result = text.Bytes();
        } else if (fromText) {
            result = binary.Bytes();
        } else {
            text.SetPosition(0);
            TMemoryStream canonical;
            ObjectTextToBinary(text, canonical);
            result = canonical.Bytes();
        }
        failedFile = AOptions.Output;
        writeFile(AOptions.Output, result);
    } catch (...) {
        printFileError(failedFile, errorMessageOf(std::current_exception()));
        return kExitError;
    }
    return kExitOk;
}

// Loads the form through a designed module (event properties become handler names, as the
// runner's forms get them before their scripts bind them), shows it and, with --screenshot,
// grabs its window to a picture and ends; without, runs until the form is closed.
int showForm(const FormOptions& AOptions)
{
    RegisterVclClasses();
    const auto form = std::make_unique<TForm>(nullptr);
    TQZVModule module(nullptr);
    module.SetRoot(form.get());
    try {
        TFileStream input(AOptions.Input, fmOpenRead | fmShareDenyWrite);
        module.LoadFromStream(input);
    } catch (...) {
        printFileError(AOptions.Input, errorMessageOf(std::current_exception()));
        return kExitError;
    }
    form->Show();
    QApplication::processEvents();
    if (AOptions.Output.isEmpty()) {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            return kExitOk;  // nobody could see it
        return QApplication::exec();
    }
    const QImage picture = form->Handle()->grab().toImage();
    if (picture.isNull() || !picture.save(AOptions.Output)) {
        printError(u"%1: error: cannot write the picture"_s.arg(AOptions.Output));
        return kExitError;
    }
    return kExitOk;
}

} // namespace

std::optional<int> runFormCommand(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (!args.contains(u"--convert-form"_s) && !args.contains(u"--show-form"_s))
        return std::nullopt;
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s))
        return std::nullopt;

    FormOptions options;
    if (const QString problem = parseFormOptions(args, options); !problem.isEmpty()) {
        printError(u"qzv-script: %1 (see --help)"_s.arg(problem));
        return kExitUsage;
    }
    if (options.What == Command::Convert) {
        QCoreApplication app(argc, argv);
        return convertForm(options);
    }
    // Without a display the form is drawn on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return showForm(options);
}

} // namespace qzv
