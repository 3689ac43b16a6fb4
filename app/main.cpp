// qzv-studio: the scripting studio.
//
//   qzv-studio [--look NAME] [--screenshot OUT.png] [PROJECT.xml]
//
// --screenshot writes a picture of the main window once it is idle and exits (use
// QT_QPA_PLATFORM=offscreen to take it without a display).
#include <studio/QZVStdStyles.h>
#include <studio/d_frmMain.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

using namespace qzv;
using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"qzv"_s);
    QApplication::setApplicationName(u"qzv-studio"_s);
    QApplication::setApplicationDisplayName(u"QZV Studio"_s);

    QCommandLineParser cli;
    cli.setApplicationDescription(u"The QZV scripting studio."_s);
    cli.addHelpOption();
    // Not "--style": QApplication takes that one for Qt's own styles before we see it.
    cli.addOption({u"look"_s, u"The look to start with (see the Style box)."_s, u"name"_s,
                   QString::fromUtf16(kSapphireKamri)});
    cli.addOption({u"screenshot"_s, u"Write a picture of the main window once idle, then exit."_s,
                   u"file"_s});
    cli.addPositionalArgument(u"project"_s, u"A project file to open."_s, u"[PROJECT.xml]"_s);
    cli.process(app);

    if (!applyStudioStyle(cli.value(u"look"_s))) {
        std::fprintf(stderr, "qzv-studio: unknown look '%s'\n", qPrintable(cli.value(u"look"_s)));
        applyStudioStyle(QString::fromUtf16(kSapphireKamri));
    }
    TfrmMain window(findStudioPaths(QCoreApplication::applicationDirPath(),
                                    QStringLiteral(QZV_SOURCE_DATA_DIR)));
    const QStringList projects = cli.positionalArguments();
    // A project named on the command line replaces the new project the first showing makes.
    if (!projects.isEmpty() && !window.OpenProject(projects.first()) && cli.isSet(u"screenshot"_s))
        return 1;
    window.show();
    if (cli.isSet(u"screenshot"_s)) {
        const QString file = cli.value(u"screenshot"_s);
        if (!window.GrabWhenIdle().save(file)) {
            std::fprintf(stderr, "qzv-studio: cannot write %s\n", qPrintable(file));
            return 1;
        }
        return 0;
    }
    return QApplication::exec();
}
