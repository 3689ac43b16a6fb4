// qzv-edit: opens a file in the edit view on its own, to try the editor and to take pictures.
//
//   qzv-edit [--dark] [--scheme Pascal|VBScript|JScript] [--grab OUT.png [--size WxH]] FILE
//
// --grab paints the view off screen into a PNG and exits (use QT_QPA_PLATFORM=offscreen).
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>
#include <editor/view/QZVSedView.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyleFactory>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Tries the folder next to the executable, then the share folder of an installed tree, then the
// source tree's path fixed at build time, and returns the first that holds Default.xml. The result
// is empty when none does, and main hands it to the parser all the same. It needs the application
// object to exist, because applicationDirPath() depends on it.
QString findSchemes()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& dir : {here + u"/data/schemes"_s, here + u"/../share/qzv/schemes"_s, QStringLiteral(QZV_SOURCE_DATA_DIR "/schemes")})
        if (QFileInfo::exists(dir + u"/Default.xml"_s))
            return dir;
    return {};
}

// Each setColor() call here names no colour group, so the colour applies to active, inactive and
// disabled widgets alike. Roles that are not set keep the values of a default-constructed palette.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::Text, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::ButtonText, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ToolTipText, QColor(0xdc, 0xdc, 0xdc));
    return p;
}

// Messages of failures that the user sees in a box (or on standard error when grabbing).
void report(const QString& AText, bool ABox)
{
    // A box would wait for a click that nobody makes in an off-screen run, so grabbing passes
    // false. The text goes through "%s" so that a percent sign in a message or path is not taken
    // as a format.
    if (ABox)
        QMessageBox::warning(nullptr, u"qzv-edit"_s, AText);
    else
        qWarning("%s", qPrintable(AText));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"qzv-edit"_s);
    QCommandLineParser cli;
    cli.setApplicationDescription(u"Opens a file in the studio's code editor."_s);
    cli.addHelpOption();
    cli.addOption({u"dark"_s, u"Use a dark palette."_s});
    cli.addOption({u"scheme"_s, u"Syntax scheme (Pascal, VBScript, JScript)."_s, u"name"_s, u"Pascal"_s});
    cli.addOption({u"grab"_s, u"Paint the view into a PNG file and exit."_s, u"file"_s});
    cli.addOption({u"size"_s, u"Window size for --grab."_s, u"WxH"_s, u"900x600"_s});
    cli.addPositionalArgument(u"file"_s, u"The file to open."_s);
    // Does not return for --help or for an unknown option: it prints its text and ends the
    // process.
    cli.process(app);
    const bool grab = cli.isSet(u"grab"_s);
    // Fusion draws from the palette, while native styles may ignore parts of it, so the style is
    // switched along with the colours.
    if (cli.isSet(u"dark"_s)) {
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setPalette(darkPalette());
    }

    // The document and the parser are declared before the window and so destroyed after it. The
    // view, a child of the window, holds pointers to the document and must go first.
    TQZVEditDocument doc;
    TQZVEditParser parser;
    const QString schemes = findSchemes();
    parser.SetSchemesDir(schemes);
    // A scheme that fails to load is reported but does not stop the program, even when grabbing.
    try {
        parser.LoadSchemeDoc(cli.value(u"scheme"_s), u"Default"_s);
    } catch (const Exception& e) {
        report(e.Message(), !grab);
    }
    const QStringList files = cli.positionalArguments();
    QString fileName = files.value(0);
    if (!fileName.isEmpty()) {
        try {
            doc.LoadFromFileDetect(fileName);
        } catch (const Exception& e) {
            report(e.Message(), !grab);
            // A picture without the requested file would be useless, so grabbing ends with status
            // 1. An interactive run goes on to open the window.
            if (grab)
                return 1;
        }
    }
    doc.SetParser(&parser);

    QMainWindow window;
    auto* view = new TQZVEditView(&window);
    view->SetDocument(&doc);
    window.setCentralWidget(view);
    QObject::connect(view, &TQZVEditView::BreakpointClicked, view, &TQZVEditView::ToggleBreakpoint);
    auto showCaret = [&] {
        const TQZVTextPos pos = view->Caret();
        window.statusBar()->showMessage(QCoreApplication::translate("qzv-edit", "Line %1, column %2%3")
                                            .arg(pos.Line + 1)
                                            .arg(pos.Col + 1)
                                            .arg(view->Settings().testFlag(TQZVViewSetting::vsOverwrite) ? u"  OVR"_s : QString()));
    };
    QObject::connect(view, &TQZVEditView::CaretMoved, &window, showCaret);
    window.setWindowTitle(fileName.isEmpty() ? u"qzv-edit"_s : QFileInfo(fileName).fileName() + u" - qzv-edit"_s);

    QMenu* file = window.menuBar()->addMenu(QCoreApplication::translate("qzv-edit", "&File"));
    file->addAction(QCoreApplication::translate("qzv-edit", "&Save"), QKeySequence::Save, &window, [&] {
        // Exceptions are caught inside each such handler because Qt does not support letting them
        // pass through its event loop.
        try {
            if (!fileName.isEmpty())
                doc.SaveToFile(fileName);
        } catch (const Exception& e) {
            report(e.Message(), true);
        }
    });
    file->addAction(QCoreApplication::translate("qzv-edit", "&Quit"), QKeySequence::Quit, &window, &QWidget::close);
    QMenu* search = window.menuBar()->addMenu(QCoreApplication::translate("qzv-edit", "&Search"));
    // Prefills both the Find and the Replace prompts, but only Find stores into it. The handlers
    // hold it by reference, so it has to live until exec() returns.
    QString pattern;
    search->addAction(QCoreApplication::translate("qzv-edit", "&Find..."), QKeySequence::Find, &window, [&] {
        bool ok = false;
        const QString text = QInputDialog::getText(&window, u"Find"_s, u"Regular expression:"_s, QLineEdit::Normal, pattern, &ok);
        if (!ok || text.isEmpty())
            return;
        pattern = text;
        try {
            if (!view->Find(pattern, TQZVSearchOption::soRegExp))
                window.statusBar()->showMessage(u"Not found"_s);
        } catch (const Exception& e) {
            report(e.Message(), true);
        }
    });
    search->addAction(QCoreApplication::translate("qzv-edit", "Find &Next"), QKeySequence::FindNext, &window, [&] { view->FindNext(); });
    search->addAction(QCoreApplication::translate("qzv-edit", "&Replace All..."), QKeySequence::Replace, &window, [&] {
        bool ok = false;
        const QString what = QInputDialog::getText(&window, u"Replace"_s, u"Regular expression:"_s, QLineEdit::Normal, pattern, &ok);
        if (!ok || what.isEmpty())
            return;
        const QString with = QInputDialog::getText(&window, u"Replace"_s, u"Replace with ($1 for a group):"_s, QLineEdit::Normal, {}, &ok);
        // Only Cancel stops here. An empty replacement is accepted and passed on to ReplaceAll.
        if (!ok)
            return;
        try {
            window.statusBar()->showMessage(u"%1 replaced"_s.arg(view->ReplaceAll(what, with, TQZVSearchOption::soRegExp)));
        } catch (const Exception& e) {
            report(e.Message(), true);
        }
    });
    search->addAction(QCoreApplication::translate("qzv-edit", "&Go to Line..."), QKeySequence(Qt::CTRL | Qt::Key_G), &window, [&] {
        bool ok = false;
        // The prompt counts from one and is limited to the document's line count, while the view
        // counts from zero: entering 10 calls GoToLine(9).
        const int line = QInputDialog::getInt(&window, u"Go to Line"_s, u"Line:"_s, view->Caret().Line + 1, 1, doc.GetLinesCount(), 1, &ok);
        if (ok)
            view->GoToLine(line - 1);
    });

    // Width and height fall back separately when missing, not a number or not positive: "1200x"
    // gives 1200 by 600, and "abc" gives 900 by 600.
    const QStringList size = cli.value(u"size"_s).split(u'x');
    window.resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 900, size.value(1).toInt() > 0 ? size.value(1).toInt() : 600);
    if (grab) {
        // The window is shown and pending events are handled once so that layout is done before
        // the picture is taken; the event loop itself is never entered on this path.
        window.show();
        QCoreApplication::processEvents();
        // Only the view is painted, without the menu and status bars, so the picture can be
        // smaller than --size. The image format follows from the file's suffix, and a name without
        // a known one fails here.
        if (!view->grab().save(cli.value(u"grab"_s))) {
            report(u"Cannot write %1"_s.arg(cli.value(u"grab"_s)), false);
            return 1;
        }
        return 0;
    }
    window.show();
    view->setFocus();
    // Fills the status bar once by hand, so that it shows a position before the caret first moves.
    showCaret();
    return QApplication::exec();
}
