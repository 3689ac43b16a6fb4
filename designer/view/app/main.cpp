// qzv-design: opens a form file in the designer, to try the surface by hand and to take
// pictures. The designed form is its own window, as in the classic floating designers; a
// small window holds the menus and the palette of the standard controls.
//
//   qzv-design [--dark] [--grab OUT.png] FORMFILE
//
// --grab paints the designed form with its whole selection into a PNG and exits (use
// QT_QPA_PLATFORM=offscreen).
#include <designer/QZVDsgModule.h>
#include <designer/QZVDsgObjects.h>
#include <platform/rtl/ServiceProvider.h>
#include <designer/view/QZVDsgDesigner.h>
#include <designer/view/QZVDsgServices.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/ActnList.h>
#include <platform/vcl/ExtCtrls.h>
#include <platform/vcl/Forms.h>
#include <platform/vcl/StdCtrls.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCommandLineParser>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QToolBar>

#include <memory>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Sets eight roles only. setColor without a colour group writes the active, inactive and disabled
// groups alike, so a separate look for disabled widgets would need its own calls.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::Text, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::ButtonText, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// The palette: the class the next click on the form inserts, dropped once it was inserted.
class Palette : public IQZVCompInsService {
public:
    // Both pointers are borrowed: the group belongs to the main window and the action to its tool
    // bar. They must be set before the object is registered as a service, because the methods use
    // them unchecked.
    QActionGroup* Group = nullptr;
    QAction* Pointer = nullptr;
    // AComponentClass is changed only when a class button is checked. With Pointer checked it
    // keeps what the caller put in. The button's text doubles as the class name given to GetClass,
    // so it must match a registered class exactly.
    void Inserting(TObject*, const TMetaClass*& AComponentClass) override
    {
        if (QAction* checked = Group->checkedAction(); checked && checked != Pointer)
            AComponentClass = GetClass(checked->text());
    }
    // The group is exclusive, so checking Pointer unchecks the class button: one click on a button
    // inserts one component.
    void Inserted(TQZVDesigner*) override { Pointer->setChecked(true); }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"qzv-design"_s);
    QCommandLineParser cli;
    cli.setApplicationDescription(u"Opens a form file in the studio's form designer."_s);
    cli.addHelpOption();
    cli.addOption({u"dark"_s, u"Use a dark palette."_s});
    cli.addOption({u"grab"_s, u"Paint the designed form into a PNG file and exit."_s, u"file"_s});
    cli.addPositionalArgument(u"formfile"_s, u"The form file (.sfm) to open."_s);
    cli.process(app);
    // showHelp ends the process with exit code 2 and does not return, so the first() below never
    // meets an empty list.
    if (cli.positionalArguments().size() != 1)
        cli.showHelp(2);
    if (cli.isSet(u"dark"_s)) {
        // Fusion draws with the application palette on every platform, while native styles may
        // ignore parts of it.
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setPalette(darkPalette());
    }
    // Must come before the form is loaded and before the palette is used, since both go from class
    // names to classes.
    RegisterVclClasses();
    const bool grab = cli.isSet(u"grab"_s);
    QString fileName = cli.positionalArguments().first();

    // The form stays owned here; the module only gets a raw pointer to it. Each way out below
    // therefore calls SetRoot(nullptr) before the two are destroyed.
    auto form = std::make_unique<TForm>(nullptr);
    auto module = std::make_unique<TQZVModule>(nullptr);
    module->SetRoot(form.get());
    try {
        module->LoadFromFile(fileName);
    } catch (const Exception& e) {
        // With --grab nobody may be there to close a dialog, so the message goes to the log. It is
        // passed through "%s" because a percent sign in it would otherwise be read as a format.
        if (grab)
            qWarning("%s", qPrintable(e.Message()));
        else
            QMessageBox::critical(nullptr, u"qzv-design"_s, e.Message());
        module->SetRoot(nullptr);
        return 1;
    }
    // Locals are destroyed in reverse order, so the designer goes first, while the selection, the
    // provider, the module and the form it was given still exist. Keep it declared after them.
    TQZVServiceProvider provider(nullptr);
    TQZVDesignObjects selection(nullptr);
    TQZVDesigner designer(nullptr);
    designer.SetServiceProvider(&provider);
    designer.SetModule(module.get());
    designer.SetSelection(&selection);
    designer.SetShowNonvisualComponents(true);
    designer.SetShowComponentCaptions(true);
    // Designing first: a form shown live takes its window's place as its Left and Top.
    designer.SetActive(true);
    form->Handle()->show();

    if (grab) {
        designer.SelectAll();
        // save takes the image format from the file suffix and returns false when that is unknown
        // or the file cannot be written; the exit code is then 1.
        const bool saved = form->Handle()->grab().save(cli.value(u"grab"_s));
        designer.SetActive(false);
        module->SetRoot(nullptr);
        return saved ? 0 : 1;
    }

    QMainWindow window;
    // The handlers set on the designer hold references to locals such as window, which is
    // destroyed before the designer. The designer is made inactive at the end of main while they
    // are still alive.
    designer.OnError = [&](TObject*, const QString& AMessage) {
        QMessageBox::warning(&window, u"qzv-design"_s, AMessage);
    };
    // Reads fileName by reference, so a Save As shows at once. A modified "a.sfm" gives the form
    // the title "a.sfm *" and this window "a.sfm * - qzv-design".
    const auto updateTitle = [&] {
        const QString title = QFileInfo(fileName).fileName() + (designer.Modified() ? u" *"_s : QString());
        window.setWindowTitle(title + u" - qzv-design"_s);
        form->Handle()->setWindowTitle(title);
    };
    designer.OnChange = [&](TObject*) { updateTitle(); };
    // Menu commands that touch the form go through here, because an exception must not pass
    // through Qt's event loop. The title is refreshed after a failure too, as the command may have
    // changed something before it threw.
    const auto run = [&](const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const Exception& e) {
            QMessageBox::warning(&window, u"qzv-design"_s, e.Message());
        }
        updateTitle();
    };
    // The order matters: when SaveToFile throws, fileName and the save point stay as they were, so
    // the form still counts as modified and keeps its old name.
    const auto save = [&](const QString& AName) {
        run([&] {
            module->SaveToFile(AName, sofText);
            fileName = AName;
            designer.SetSavePoint();
        });
    };

    QMenu* file = window.menuBar()->addMenu(u"&File"_s);
    file->addAction(u"&Save"_s, QKeySequence::Save, [&] { save(fileName); });
    file->addAction(u"Save &As..."_s, QKeySequence::SaveAs, [&] {
        const QString name = QFileDialog::getSaveFileName(&window, u"Save form"_s, fileName, u"Forms (*.sfm)"_s);
        // The name is empty when the dialog was cancelled.
        if (!name.isEmpty())
            save(name);
    });
    file->addSeparator();
    file->addAction(u"&Quit"_s, QKeySequence::Quit, &window, &QWidget::close);
    QMenu* edit = window.menuBar()->addMenu(u"&Edit"_s);
    QAction* undo = edit->addAction(u"&Undo"_s, [&] { run([&] { designer.Undo(); }); });
    QAction* redo = edit->addAction(u"&Redo"_s, [&] { run([&] { designer.Redo(); }); });
    edit->addSeparator();
    QAction* cut = edit->addAction(u"Cu&t"_s, [&] { run([&] { designer.CutToClipboard(); }); });
    QAction* copy = edit->addAction(u"&Copy"_s, [&] { run([&] { designer.CopyToClipboard(); }); });
    QAction* paste = edit->addAction(u"&Paste"_s, [&] { run([&] { designer.PasteFromClipboard(); }); });
    QAction* remove = edit->addAction(u"&Delete"_s, [&] { run([&] { designer.DeleteSelectedComponents(); }); });
    edit->addAction(u"Select &All"_s, [&] { run([&] { designer.SelectAll(); }); });
    edit->addSeparator();
    edit->addAction(u"Align to &Grid"_s, [&] { run([&] { designer.AlignSelectedToGrid(); }); });
    edit->addAction(u"Bring to &Front"_s, [&] { run([&] { designer.BringSelectedToFront(); }); });
    edit->addAction(u"Send to &Back"_s, [&] { run([&] { designer.SendSelectedToBack(); }); });
    // The states are worked out only when the menu opens. That is enough because these actions
    // have no shortcuts: nothing can trigger them while their state is stale.
    QObject::connect(edit, &QMenu::aboutToShow, [&] {
        undo->setEnabled(designer.History().CanUndo());
        undo->setText(u"&Undo "_s + designer.History().UndoLabel());
        redo->setEnabled(designer.History().CanRedo());
        redo->setText(u"&Redo "_s + designer.History().RedoLabel());
        cut->setEnabled(designer.CanCutToClipboard());
        copy->setEnabled(designer.CanCopyToClipboard());
        paste->setEnabled(designer.CanPasteFromClipboard());
        // A selection that can be copied but not cut still leaves Delete enabled.
        remove->setEnabled(designer.CanCutToClipboard() || designer.CanCopyToClipboard());
    });
    QMenu* align = window.menuBar()->addMenu(u"&Align"_s);
    // Each row moves the selection along one axis and passes atNoChanges for the other.
    const struct {
        const char16_t* Text;
        TQZVDesignerAlignType Horizontal, Vertical;
    } alignments[] = {
        {u"Align left edges", atLeftTop, atNoChanges},
        {u"Align horizontal centers", atCenter, atNoChanges},
        {u"Center horizontally in window", atCenterInWindow, atNoChanges},
        {u"Space equally, horizontally", atSpaceEqually, atNoChanges},
        {u"Align right edges", atRightBottom, atNoChanges},
        {u"Align tops", atNoChanges, atLeftTop},
        {u"Align vertical centers", atNoChanges, atCenter},
        {u"Center vertically in window", atNoChanges, atCenterInWindow},
        {u"Space equally, vertically", atNoChanges, atSpaceEqually},
        {u"Align bottoms", atNoChanges, atRightBottom},
    };
    // The two alignments are captured by value because the loop variable is gone when the action
    // fires; designer and run live until main returns and can be captured by reference.
    for (const auto& a : alignments)
        align->addAction(QString::fromUtf16(a.Text), [&designer, &run, h = a.Horizontal, v = a.Vertical] {
            run([&] { designer.AlignSelected(h, v); });
        });

    QToolBar* bar = window.addToolBar(u"Standard"_s);
    Palette palette;
    palette.Group = new QActionGroup(&window);
    palette.Pointer = bar->addAction(u"Pointer"_s);
    // These texts are looked up as class names when a component is inserted, so they cannot be
    // translated or shortened.
    for (const char16_t* name : {u"TLabel", u"TEdit", u"TMemo", u"TButton", u"TCheckBox", u"TRadioButton",
                                 u"TListBox", u"TComboBox", u"TGroupBox", u"TRadioGroup", u"TPanel", u"TActionList"})
        palette.Group->addAction(bar->addAction(QString::fromUtf16(name)))->setCheckable(true);
    palette.Group->addAction(palette.Pointer)->setCheckable(true);
    // Starts with no class chosen, so a click on the form selects until a button is pressed.
    palette.Pointer->setChecked(true);
    // The provider gets a pointer to a local, which is why it is unregistered before main returns.
    provider.Services().RegisterService<IQZVCompInsService>(&palette);
    window.statusBar()->showMessage(u"Ctrl+Z undo, Ctrl+Shift+Z redo, arrows select, Ctrl+arrows move, Shift+arrows size"_s);
    designer.OnDragHint = [&](TObject*, const QString& AHint) { window.statusBar()->showMessage(AHint); };
    updateTitle();
    window.resize(900, 120);
    window.show();
    // The window shown last would otherwise cover the designed form.
    form->Handle()->raise();
    const int result = app.exec();
    provider.Services().UnregisterService(&palette);
    designer.SetActive(false);
    module->SetRoot(nullptr);
    return result;
}
