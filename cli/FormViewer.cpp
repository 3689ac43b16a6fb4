// qzv-form: qzv-script's --show-form, a form file loaded through the designed module onto live
// controls, and qzv-script's saved projects, run on live forms (ProjectRun.h). It is a program
// of its own because it alone needs Qt's widgets: linked into qzv-script they made every script
// run load Qt Gui, Widgets and the thirty-odd libraries below them, most of the runner's
// start-up time. qzv-script hands it the command line unchanged.
#include "Console.h"
#include "ErrorMessage.h"
#include "FormCommands.h"
#include "PictureFile.h"
#include "ProjectRun.h"

#include <designer/QZVDsgModule.h>
#include <platform/rtl/Stream.h>
#include <platform/vcl/Forms.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <csignal>
#include <iostream>
#include <memory>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

const char kHelp[] = R"(Usage: qzv-form --show-form FILE [--screenshot PNG]
       qzv-form PROJECT.xml [--exec STATEMENT ...] [--screenshot PNG] [--timeout SECONDS]

Loads a form file onto live controls and shows it, on the offscreen platform when
there is no display; without --screenshot it runs until the form is closed. With
--screenshot PNG it writes a picture of the form and ends. Runs a saved project
the same way. qzv-script runs this program for its --show-form and its projects;
qzv-script --help tells more.
)";

// Loads the form through a designed module (event properties become handler names, as the
// runner's forms get them before their scripts bind them), shows it and, with --screenshot,
// grabs its window to a picture and ends; without, runs until the form is closed.
int showForm(const FormOptions& AOptions)
{
    RegisterVclClasses();
    const auto form = std::make_unique<TForm>(nullptr);
    TQZVModule module(nullptr);
    module.SetRoot(form.get());
    // Refused while reading: making tens of thousands of components first took minutes.
    module.SetMaxLoadComponents(MaxFormControls);
    try {
        TFileStream input(AOptions.Input, fmOpenRead | fmShareDenyWrite);
        module.LoadFromStream(input);
    } catch (...) {
        printFileError(AOptions.Input, errorMessageOf(std::current_exception()));
        return kExitError;
    }
    if (const QString reason = FormTooLargeReason(*form); !reason.isEmpty()) {
        printError(u"%1: error: %2"_s.arg(AOptions.Input, reason));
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
    if (const QString problem = writePictureFile(picture, AOptions.Output); !problem.isEmpty()) {
        printError(u"%1: error: cannot write the picture: %2"_s.arg(AOptions.Output, problem));
        return kExitError;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::cout << kHelp;
        return kExitOk;
    }
    // Named as run: qzv-script when it handed over its command line.
    const QString program = args.isEmpty() ? u"qzv-form"_s : QFileInfo(args.first()).fileName();
    FormOptions options;
    QString problem = parseFormOptions(args, options);
    if (problem.isEmpty() && options.What != FormCommand::Show && options.What != FormCommand::Project)
        problem = u"this program only shows forms and runs projects: --show-form FILE or PROJECT.xml"_s;
    if (!problem.isEmpty()) {
        printError(u"%1: %2 (see --help)"_s.arg(program, problem));
        return kExitUsage;
    }
    // Without a display the form is drawn on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (options.What == FormCommand::Project) {
        // A script's output reaches a closed pipe as a write error, as in qzv-script.
        std::signal(SIGPIPE, SIG_IGN);
        return finishConsole(runProject(options), program);
    }
    return showForm(options);
}
