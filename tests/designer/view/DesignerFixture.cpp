// The designed-form fixture of the designer surface tests.
#include "DesignerFixture.h"

#include <platform/rtl/Stream.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Fontconfig keeps its configuration until exit on purpose; its allocations are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this function by its fixed name and expects one suppression per line. A
    // leak is left out of the report when the pattern matches a module, file or function in its
    // allocation stack.
    return "leak:libfontconfig.so\n";
}

namespace qzv::dsgtest {

using namespace Qt::StringLiterals;

// Can be called any number of times: the static's initialiser runs on the first call only, so both
// the test fixtures and each Surface call it.
void initApplication()
{
    static const bool done = [] {
        // Never destroyed: Qt's GUI must not be torn down by exit handlers.
        static int argc = 1;
        // QApplication keeps references to argc and argv for as long as it lives, so these must be
        // statics and not locals of the lambda.
        static char name[] = "qzv_designer_view_test";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        RegisterVclClasses();
        return true;
    }();
    (void)done;
}

// The tests aim the mouse by these numbers and look components up by these names, so a change here
// moves their targets. Children are placed relative to their parent: Inner at 16,16 in Panel1 at
// 200,16 appears at 216,32 on the form.
const char* const SampleForm =
    "object Form1: TForm\r\n"
    "  Left = 0\r\n"
    "  Top = 0\r\n"
    "  Width = 400\r\n"
    "  Height = 300\r\n"
    "  Caption = 'Form1'\r\n"
    "  OnCreate = FormCreate\r\n"
    "  object Button1: TButton\r\n"
    "    Left = 16\r\n"
    "    Top = 16\r\n"
    "    Width = 75\r\n"
    "    Height = 25\r\n"
    "    TabOrder = 0\r\n"
    "    Caption = 'One'\r\n"
    "    OnClick = Button1Click\r\n"
    "  end\r\n"
    "  object Button2: TButton\r\n"
    "    Left = 16\r\n"
    "    Top = 56\r\n"
    "    Width = 75\r\n"
    "    Height = 25\r\n"
    "    TabOrder = 1\r\n"
    "    Caption = 'Two'\r\n"
    "  end\r\n"
    "  object Edit1: TEdit\r\n"
    "    Left = 16\r\n"
    "    Top = 96\r\n"
    "    Width = 121\r\n"
    "    Height = 23\r\n"
    "    TabOrder = 2\r\n"
    "    Text = 'text'\r\n"
    "  end\r\n"
    "  object Panel1: TPanel\r\n"
    "    Left = 200\r\n"
    "    Top = 16\r\n"
    "    Width = 160\r\n"
    "    Height = 120\r\n"
    "    TabOrder = 3\r\n"
    "    object Inner: TButton\r\n"
    "      Left = 16\r\n"
    "      Top = 16\r\n"
    "      Width = 75\r\n"
    "      Height = 25\r\n"
    "      TabOrder = 0\r\n"
    "      Caption = 'Inner'\r\n"
    "      OnClick = InnerClick\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object Actions: TActionList\r\n"
    "    Left = 300\r\n"
    "    Top = 200\r\n"
    "  end\r\n"
    "end\r\n";

Surface::Surface(const QByteArray& AFormText)
    : Form(std::make_unique<TForm>(nullptr)), Module(std::make_unique<TQZVModule>(nullptr)),
      Selection(std::make_unique<TQZVDesignObjects>(nullptr)), Designer(std::make_unique<TQZVDesigner>(nullptr))
{
    initApplication();
    // The root comes before the load, because load() hands over only the stream and the module
    // reads into the root it has.
    Module->SetRoot(Form.get());
    load(AFormText);
    Designer->SetModule(Module.get());
    Designer->SetSelection(Selection.get());
    Designer->SetShowNonvisualComponents(true);
    // The handler captures this, so the Surface must stay at its address. It does: the unique_ptr
    // members rule out copying, and the declared destructor keeps the compiler from adding a move.
    Designer->OnError = [this](TObject*, const QString& AMessage) { LastError = AMessage; };
    // Designing first: a form shown live takes its window's place as its Left and Top.
    Designer->SetActive(true);
    Form->Handle()->show();
    // Handles the events that showing the form has queued, so that the first mouse press of a test
    // meets a window already shown.
    QApplication::processEvents();
}

// The designer goes first because it was given plain pointers to the module and the selection. The
// module then lets go of its root before the form is deleted.
Surface::~Surface()
{
    Designer.reset();
    Module->SetRoot(nullptr);
    Module.reset();
    Form.reset();
}

QWidget* Surface::widget() const
{
    return Form->Handle();
}

QByteArray Surface::save() const
{
    TMemoryStream stream;
    Module->SaveToStream(stream, sofText);
    return stream.Bytes();
}

void Surface::load(const QByteArray& AText)
{
    TMemoryStream stream(AText);
    Module->LoadFromStream(stream);
}

TComponent* Surface::find(const QString& AName) const
{
    return Form->FindComponent(AName);
}

// The rectangle is relative to the control's parent, as in the form file. An unknown name, or a
// component that is not a TControl, gives a null QRect.
QRect Surface::bounds(const QString& AName) const
{
    if (auto* control = get<TControl>(AName))
        return QRect(control->Left(), control->Top(), control->Width(), control->Height());
    return {};
}

QStringList Surface::selectedNames() const
{
    QStringList names;
    for (TComponent* component : Designer->SelectedComponents())
        names.append(component->Name());
    return names;
}

// Reads the Selection object itself, where selectedNames() asks the designer, so a test can
// compare the two. The cast is unchecked: the items must be components.
QStringList Surface::listNames() const
{
    QStringList names;
    for (int i = 0; i < Selection->Count(); ++i)
        names.append(static_cast<TComponent*>(Selection->Items(i))->Name());
    return names;
}

// The event goes to the form's widget whichever control lies under APos, so positions are always
// in the form's coordinates.
void Surface::press(QPoint APos, Qt::KeyboardModifiers AModifiers, Qt::MouseButton AButton)
{
    QTest::mousePress(widget(), AButton, AModifiers, APos);
}

void Surface::moveTo(QPoint APos)
{
    QTest::mouseMove(widget(), APos);
}

void Surface::release(QPoint APos, Qt::KeyboardModifiers AModifiers, Qt::MouseButton AButton)
{
    QTest::mouseRelease(widget(), AButton, AModifiers, APos);
}

void Surface::click(QPoint APos, Qt::KeyboardModifiers AModifiers)
{
    press(APos, AModifiers);
    release(APos, AModifiers);
}

// The modifiers go with the press and the release only, as moveTo() takes none.
void Surface::drag(QPoint AFrom, QPoint ATo, Qt::KeyboardModifiers AModifiers)
{
    press(AFrom, AModifiers);
    const QPoint delta = ATo - AFrom;
    // Multiplying before dividing keeps rounding from adding up, and the last move lands exactly
    // on ATo. From 30,30 to 50,41 the moves go to 35,33, then 40,36, then 45,38, then 50,41, as
    // QPoint rounds each quotient.
    for (int step = 1; step <= 4; ++step)
        moveTo(AFrom + delta * step / 4);
    release(ATo, AModifiers);
}

void Surface::key(int AKey, Qt::KeyboardModifiers AModifiers)
{
    QTest::keyClick(widget(), Qt::Key(AKey), AModifiers);
}

} // namespace qzv::dsgtest
