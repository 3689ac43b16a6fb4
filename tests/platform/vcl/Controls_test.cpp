// Controls and their widgets: mirroring both ways, events, alignment, anchors, forms closing,
// destruction in any order.
#include "VclTesting.h"

#include <platform/vcl/Graphics.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Drives controls and the Qt widgets behind them and compares the two sides. Tests typically
// change one side, through a setter or through the widget as a user would, and then read the other
// side or the counters that the sample form's handlers advance. Handle() is the turning point: it
// makes the widget if there is none, so what is set before it tests creation and what is set after
// it tests updating. Each test has a fresh form, so exact counts can be expected. Later tests
// cover layout, closing, destruction order and extreme numbers.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { InitVclTests(); }

    // AParent decides only where the control sits, not who frees it: deleting a parent leaves the
    // control alive with FForm.
    template <class T> T* add(TWinControl* AParent, QRect ABounds = {0, 0, 10, 10})
    {
        auto* control = new T(FForm.get());  // owned by the form
        control->SetParent(AParent);
        control->SetBounds(ABounds.x(), ABounds.y(), ABounds.width(), ABounds.height());
        return control;
    }
    // Delivers the press and the release directly to the widget, without needing focus. sendEvent
    // returns after the event was handled, so the results can be checked at once and the events
    // may live on the stack.
    void typeKey(QWidget* AWidget, int AKey, const QString& AText)
    {
        QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
        QCoreApplication::sendEvent(AWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
        QCoreApplication::sendEvent(AWidget, &release);
    }

    std::unique_ptr<TSampleForm> FForm = std::make_unique<TSampleForm>(nullptr);
};

TEST_F(ControlsTest, WidgetIsMadeWhenNeededAndMirrorsProperties)
{
    auto* label = add<TLabel>(FForm.get());
    auto* button = add<TButton>(FForm.get());
    // Nothing has asked for a widget so far, so the captions set next can only be kept by the
    // controls and must reach the widgets when these are made.
    EXPECT_FALSE(button->HandleAllocated());
    button->SetCaption(u"Press"_s);
    label->SetCaption(u"Name:"_s);
    FForm->SetCaption(u"Title"_s);

    // Asking for one handle makes the form's widget as parent and, with it, those of the other
    // children, as the label shows.
    auto* buttonWidget = qobject_cast<QPushButton*>(button->Handle());
    ASSERT_TRUE(buttonWidget);
    EXPECT_TRUE(FForm->HandleAllocated()) << "a child's window needs its parent's";
    EXPECT_TRUE(label->HandleAllocated());
    EXPECT_EQ(buttonWidget->parentWidget(), FForm->Handle());
    EXPECT_EQ(buttonWidget->text(), u"Press"_s);
    EXPECT_EQ(qobject_cast<QLabel*>(label->Handle())->text(), u"Name:"_s);
    EXPECT_EQ(FForm->Handle()->windowTitle(), u"Title"_s);

    button->SetCaption(u"Again"_s);
    button->SetBounds(5, 6, 70, 20);
    button->SetEnabled(false);
    button->SetHint(u"tip"_s);
    button->SetShowHint(true);
    // The style is changed on the font object and not through a setter of the button, so the
    // button must learn of the change from its font.
    button->Font()->SetStyle(TFont::fsBold);
    EXPECT_EQ(buttonWidget->text(), u"Again"_s);
    EXPECT_EQ(buttonWidget->geometry(), QRect(5, 6, 70, 20));
    EXPECT_FALSE(buttonWidget->isEnabled());
    EXPECT_EQ(buttonWidget->toolTip(), u"tip"_s);
    EXPECT_TRUE(buttonWidget->font().bold());

    button->SetVisible(false);
    EXPECT_TRUE(buttonWidget->isHidden());
}

TEST_F(ControlsTest, ColoursComeFromThePaletteOrTheValue)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(ColorToQColor(clBtnFace, palette), palette.color(QPalette::Button));
    EXPECT_EQ(ColorToQColor(clWindow, palette), palette.color(QPalette::Base));
    EXPECT_EQ(ColorToQColor(clRed, palette), QColor(255, 0, 0));
    // TColor holds red in the lowest byte: 0x00332211 is red 0x11, green 0x22 and blue 0x33, while
    // QColor takes red first.
    EXPECT_EQ(ColorToQColor(TColor(0x00332211), palette), QColor(0x11, 0x22, 0x33));
    EXPECT_FALSE(ColorToQColor(clNone, palette).isValid());

    auto* edit = add<TEdit>(FForm.get());
    QWidget* widget = edit->Handle();
    EXPECT_EQ(widget->palette().color(QPalette::Base), palette.color(QPalette::Base));
    edit->SetColor(clYellow);
    EXPECT_EQ(widget->palette().color(QPalette::Base), QColor(255, 255, 0));
    edit->Font()->SetColor(clBlue);
    EXPECT_EQ(widget->palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST_F(ControlsTest, TypingInAnEditSetsTextAndFiresEvents)
{
    auto* edit = add<TEdit>(FForm.get());
    edit->SetOnChange(TNotifyEvent::Bind<&TSampleForm::EditChange>(FForm.get()));
    edit->SetOnKeyDown(TKeyEvent::Bind<&TSampleForm::EditKeyDown>(FForm.get()));
    edit->SetOnKeyPress(TKeyPressEvent::Bind<&TSampleForm::EditKeyPress>(FForm.get()));
    // No widget exists yet, so the event must come from the control itself.
    edit->SetText(u"ab"_s);
    EXPECT_EQ(FForm->Changes, 1) << "a change by code counts too";
    auto* widget = qobject_cast<QLineEdit*>(edit->Handle());
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->text(), u"ab"_s);

    typeKey(widget, Qt::Key_C, u"c"_s);
    EXPECT_EQ(edit->Text(), u"abc"_s);
    EXPECT_EQ(FForm->Changes, 2);
    // The event carries the code of the key, 67 for the C key, although the typed text is a
    // lower-case c.
    EXPECT_EQ(FForm->LastKey, quint16('C'));
    EXPECT_EQ(FForm->LastSender, edit);

    typeKey(widget, Qt::Key_X, u"x"_s);  // the handler turns x into y
    typeKey(widget, Qt::Key_NumberSign, u"#"_s);  // and swallows #
    typeKey(widget, Qt::Key_Return, u"\r"_s);
    // This is abc plus the y made from x; the # was swallowed, and Return gives key 13 but no
    // text.
    EXPECT_EQ(edit->Text(), u"abcy"_s);
    EXPECT_EQ(FForm->LastKey, 13);

    edit->SetMaxLength(3);
    EXPECT_EQ(widget->maxLength(), 3);
}

TEST_F(ControlsTest, ClickingAndCheckingFireTheControlsEvents)
{
    auto* button = add<TButton>(FForm.get());
    button->SetOnClick(TNotifyEvent::Bind<&TSampleForm::ButtonClick>(FForm.get()));
    qobject_cast<QPushButton*>(button->Handle())->click();
    EXPECT_EQ(FForm->Clicks, 1);

    auto* check = add<TCheckBox>(FForm.get());
    check->SetOnClick(TNotifyEvent::Bind<&TSampleForm::ButtonClick>(FForm.get()));
    qobject_cast<QCheckBox*>(check->Handle())->click();
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(FForm->Clicks, 2);
    check->SetChecked(false);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(check->Handle())->isChecked());
    EXPECT_EQ(FForm->Clicks, 3) << "a change by code clicks too";

    auto* one = add<TRadioButton>(FForm.get());
    auto* two = add<TRadioButton>(FForm.get());
    // Sits in a panel of its own, so it belongs to a different group from the two on the form.
    auto* elsewhere = add<TRadioButton>(add<TPanel>(FForm.get()));
    one->SetChecked(true);
    elsewhere->SetChecked(true);
    qobject_cast<QRadioButton*>(two->Handle())->click();
    EXPECT_TRUE(two->Checked());
    EXPECT_FALSE(one->Checked()) << "siblings lose their mark";
    EXPECT_FALSE(qobject_cast<QRadioButton*>(one->Handle())->isChecked());
    EXPECT_TRUE(elsewhere->Checked()) << "a radio button of another parent keeps it";

    auto* list = add<TListBox>(FForm.get());
    list->Items()->SetText(u"a\r\nb\r\nc"_s);
    list->SetOnClick(TNotifyEvent::Bind<&TSampleForm::ButtonClick>(FForm.get()));
    auto* listWidget = qobject_cast<QListWidget*>(list->Handle());
    ASSERT_EQ(listWidget->count(), 3);
    // The radio buttons have no handler, so this raises the count from 3 to 4.
    listWidget->setCurrentRow(1);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(FForm->Clicks, 4);
    list->SetItemIndex(7);
    EXPECT_EQ(list->ItemIndex(), -1) << "an index outside the items selects nothing";
    list->Items()->Add(u"d"_s);
    EXPECT_EQ(listWidget->count(), 4);

    auto* memo = add<TMemo>(FForm.get());
    memo->SetOnChange(TNotifyEvent::Bind<&TSampleForm::EditChange>(FForm.get()));
    auto* memoWidget = qobject_cast<QPlainTextEdit*>(memo->Handle());
    memoWidget->setPlainText(u"one\ntwo"_s);
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Lines()->Strings(1), u"two"_s);
    EXPECT_EQ(FForm->Changes, 1);
    memo->Lines()->Add(u"three"_s);
    EXPECT_EQ(memoWidget->toPlainText(), u"one\ntwo\nthree"_s);
}

TEST_F(ControlsTest, ComboBoxesAndRadioGroupsFollowTheirWidgets)
{
    auto* combo = add<TComboBox>(FForm.get());
    combo->Items()->SetText(u"Berlin\r\nOslo\r\nRome"_s);
    combo->SetOnChange(TNotifyEvent::Bind<&TSampleForm::EditChange>(FForm.get()));
    combo->SetOnClick(TNotifyEvent::Bind<&TSampleForm::ButtonClick>(FForm.get()));
    // Set before there is a widget: the text follows the index and counts as one change, and the
    // widget made later starts with Rome.
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), u"Rome"_s);
    EXPECT_EQ(FForm->Changes, 1);
    auto* comboWidget = qobject_cast<QComboBox*>(combo->Handle());
    ASSERT_TRUE(comboWidget);
    EXPECT_EQ(comboWidget->currentText(), u"Rome"_s);
    comboWidget->lineEdit()->setText(u"Oslo"_s);  // typed: the matching item is selected
    EXPECT_EQ(combo->Text(), u"Oslo"_s);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(FForm->Changes, 2);
    // No item has this text, so no index can stay selected.
    comboWidget->lineEdit()->setText(u"Paris"_s);
    EXPECT_EQ(combo->ItemIndex(), -1);

    combo->SetStyle(TControl::TComboBoxStyle::csDropDownList); // a new widget without an edit line
    // The handle is fetched again because the new style replaces the widget; comboWidget must not
    // be used after this.
    auto* listWidget = qobject_cast<QComboBox*>(combo->Handle());
    ASSERT_TRUE(listWidget);
    EXPECT_EQ(listWidget->lineEdit(), nullptr);
    EXPECT_EQ(listWidget->count(), 3);

    auto* radios = add<TRadioGroup>(FForm.get(), {0, 0, 200, 100});
    radios->Items()->SetText(u"a\r\nb\r\nc"_s);
    radios->SetOnClick(TNotifyEvent::Bind<&TSampleForm::ButtonClick>(FForm.get()));
    const auto buttons = radios->Handle()->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    buttons[1]->click();
    EXPECT_EQ(radios->ItemIndex(), 1);
    // The form counts the clicks of both controls, so 1 here also means that the combo box's
    // changes above fired no OnClick.
    EXPECT_EQ(FForm->Clicks, 1);
    buttons[1]->click();  // clicking the checked one keeps it checked
    EXPECT_TRUE(buttons[1]->isChecked());
    EXPECT_EQ(radios->ItemIndex(), 1);
    radios->SetItemIndex(2);
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_FALSE(buttons[1]->isChecked());
    // Item 2 is the checked one. The widgets are searched again afterwards, since the list in
    // buttons still describes three items.
    radios->Items()->Delete(2);
    EXPECT_EQ(radios->ItemIndex(), -1) << "the checked item is gone";
    EXPECT_EQ(radios->Handle()->findChildren<QRadioButton*>().size(), 2);
}

// Each row lays out its children in a panel of 200 by 100. In "all kinds" top takes 20 and bottom
// 10 of the height, then left 30 and right 40 of the width, so the client gets 130 by 70 at (30,
// 20), although it was added first. A bevel of 2 shrinks the area on each side, giving 196 by 96.
// With 80 at the top and 40 at the bottom the height of 100 is too small: the bottom overlaps from
// 60 and the client's height is 0, not negative.
TEST_F(ControlsTest, AlignedChildrenShareTheClientAreaInTheUsualOrder)
{
    using A = TControl::TAlign;
    struct Child {
        A Align;
        QRect Bounds;
        QRect Expected;
    };
    const struct {
        const char* Name;
        int BevelWidth;  // 0: no bevel
        std::vector<Child> Children;
    } rows[] = {
        {"top", 0, {{TControl::alTop, {5, 5, 50, 20}, {0, 0, 200, 20}}}},
        {"all kinds",
         0,
         {{TControl::alClient, {0, 0, 10, 10}, {30, 20, 130, 70}},
          {TControl::alRight, {0, 0, 40, 10}, {160, 20, 40, 70}},
          {TControl::alLeft, {0, 0, 30, 10}, {0, 20, 30, 70}},
          {TControl::alBottom, {0, 0, 10, 10}, {0, 90, 200, 10}},
          {TControl::alTop, {0, 0, 10, 20}, {0, 0, 200, 20}}}},
        {"two tops by position",
         0,
         {{TControl::alTop, {0, 50, 10, 15}, {0, 10, 200, 15}},
          {TControl::alTop, {0, 0, 10, 10}, {0, 0, 200, 10}}}},
        {"two lefts by position",
         0,
         {{TControl::alLeft, {40, 0, 25, 10}, {20, 0, 25, 100}},
          {TControl::alLeft, {0, 0, 20, 10}, {0, 0, 20, 100}}}},
        {"inside a bevel",
         2,
         {{TControl::alTop, {0, 0, 10, 10}, {2, 2, 196, 10}},
          {TControl::alClient, {0, 0, 10, 10}, {2, 12, 196, 86}},
          {TControl::alNone, {7, 7, 5, 5}, {7, 7, 5, 5}}}},
        {"client larger than what is left",
         0,
         {{TControl::alTop, {0, 0, 10, 80}, {0, 0, 200, 80}},
          {TControl::alBottom, {0, 0, 10, 40}, {0, 60, 200, 40}},
          {TControl::alClient, {0, 0, 10, 10}, {0, 80, 200, 0}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        auto* panel = add<TPanel>(FForm.get(), {0, 0, 200, 100});
        if (row.BevelWidth) {
            panel->SetBevelWidth(row.BevelWidth);
        } else {
            panel->SetBevelOuter(TControl::bvNone);
        }
        std::vector<TPanel*> children;
        for (const Child& child : row.Children) {
            auto* control = add<TPanel>(panel, child.Bounds);
            control->SetAlign(child.Align);
            children.push_back(control);
        }
        // Compared only once all children are in, because a child added later can still move the
        // earlier ones.
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(children[i]->BoundsRect(), row.Children[i].Expected) << "child " << i;
        delete panel;  // test-owned: children lose their parent and stay with the form
    }
}

TEST_F(ControlsTest, AnchoredChildrenFollowTheParentsSize)
{
    using K = TControl::TAnchorKind;
    const struct {
        int Anchors;
        QRect Expected;
    } rows[] = {
        {K::akLeft | K::akTop, {10, 10, 20, 20}},
        {K::akRight | K::akTop, {60, 10, 20, 20}},
        {K::akLeft | K::akRight | K::akTop, {10, 10, 70, 20}},
        {K::akLeft | K::akTop | K::akBottom, {10, 10, 20, 50}},
        {K::akLeft | K::akBottom, {10, 40, 20, 20}},
        {K::akTop, {35, 10, 20, 20}},  // neither side: stays centred
    };
    // The panel will grow by 50 in width and 30 in height. A child at 10 that holds only the right
    // side moves to 60; one that holds both sides goes from 20 to 70 wide; one that holds neither
    // moves by half the growth, 10 + 25 = 35.
    auto* panel = add<TPanel>(FForm.get(), {0, 0, 100, 100});
    std::vector<TControl*> children;
    for (const auto& row : rows) {
        auto* control = add<TButton>(panel, {10, 10, 20, 20});
        // Must be set before the panel is resized, as the growth is shared out by the anchors held
        // at that moment.
        control->SetAnchors(TControl::TAnchors(row.Anchors));
        children.push_back(control);
    }
    panel->SetBounds(0, 0, 150, 130);
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->BoundsRect(), rows[i].Expected) << "row " << i;
}

TEST_F(ControlsTest, FormsAskBeforeClosingAndFollowTheirWindow)
{
    FForm->SetBounds(10, 10, 300, 200);
    FForm->SetOnCloseQuery(TCloseQueryEvent::Bind<&TSampleForm::FormCloseQuery>(FForm.get()));
    FForm->SetOnResize(TNotifyEvent::Bind<&TSampleForm::FormResize>(FForm.get()));
    auto* client = add<TPanel>(FForm.get());
    client->SetAlign(TControl::alClient);
    FForm->Show();
    ASSERT_TRUE(FForm->Handle()->isVisible());
    EXPECT_EQ(client->BoundsRect(), QRect(0, 0, 300, 200));

    FForm->Handle()->resize(400, 250);  // as the user drags the frame
    EXPECT_EQ(FForm->Width(), 400);
    EXPECT_EQ(FForm->Height(), 250);
    // Only a lower bound, since showing the form may bring resize events of its own.
    EXPECT_GE(FForm->Resizes, 1);
    EXPECT_EQ(client->BoundsRect(), QRect(0, 0, 400, 250));

    // Closing is tried first through the window, where the refusal must keep the form visible, and
    // then through Close with consent, after which control and widget must both be hidden.
    FForm->AllowClose = false;
    FForm->Handle()->close();
    EXPECT_TRUE(FForm->Visible());
    FForm->AllowClose = true;
    FForm->Close();
    EXPECT_FALSE(FForm->Visible());
    EXPECT_FALSE(FForm->Handle()->isVisible());
}

TEST_F(ControlsTest, FormEventsComeInTheirOrder)
{
    // Declared outside the inner block so that it outlives the form, whose destruction still calls
    // Destroyed.
    struct Log : QObject {
        void Created(TObject*) { Events += u"create "_s; }
        void Shown(TObject*) { Events += u"show "_s; }
        void Destroyed(TObject*) { Events += u"destroy"_s; }
        void Entered(TObject*) { Events += u"enter "_s; }
        void Left(TObject*) { Events += u"exit "_s; }
        QString Events;
    } log;
    {
        TForm form(nullptr);
        // Bound after the constructor has run and still expected in the log, so the event cannot
        // come from the constructor.
        form.SetOnCreate(TNotifyEvent::Bind<&Log::Created>(&log));
        form.SetOnShow(TNotifyEvent::Bind<&Log::Shown>(&log));
        form.SetOnDestroy(TNotifyEvent::Bind<&Log::Destroyed>(&log));
        auto* first = new TEdit(&form);
        first->SetParent(&form);
        first->SetOnEnter(TNotifyEvent::Bind<&Log::Entered>(&log));
        first->SetOnExit(TNotifyEvent::Bind<&Log::Left>(&log));
        auto* second = new TEdit(&form);
        second->SetParent(&form);
        form.Show();
        form.Handle()->activateWindow();
        // Qt gives keyboard focus only within the active window, so without this the enter and
        // exit events could be missing.
        QApplication::setActiveWindow(form.Handle());
        first->SetFocus();
        second->SetFocus();
        form.Hide();
        form.Show();
    }
    // Hiding and showing again adds a second show but no second create. The second edit has no
    // handlers, so its focus changes leave no trace.
    EXPECT_EQ(log.Events, u"create show enter exit show destroy"_s);
}

TEST_F(ControlsTest, ModalFormEndsWithTheButtonsModalResult)
{
    auto* button = add<TButton>(FForm.get());
    button->SetModalResult(mrOk);
    // ShowModal blocks until the form closes, so the click is queued first and runs inside its
    // event loop.
    QMetaObject::invokeMethod(
        qApp, [button] { qobject_cast<QPushButton*>(button->Handle())->click(); },
        Qt::QueuedConnection);
    EXPECT_EQ(FForm->ShowModal(), mrOk);
    EXPECT_FALSE(FForm->Visible());
}

TEST_F(ControlsTest, ParentOrChildMayBeDestroyedFirst)
{
    auto* panel = add<TPanel>(FForm.get());
    auto* button = add<TButton>(panel);
    auto* edit = add<TEdit>(panel);
    // Makes the widgets first, so the deletions have real ones to take apart.
    FForm->Handle();
    delete button;  // the child first: it leaves its parent
    EXPECT_EQ(panel->ControlCount(), 1);
    delete panel;  // the parent first: the child keeps living without parent or widget
    EXPECT_EQ(edit->Parent(), nullptr);
    EXPECT_FALSE(edit->HandleAllocated());
    // The edit is still owned by the form and can be put elsewhere; as the new parent has a
    // widget, it gets one at once.
    edit->SetParent(FForm.get());
    EXPECT_TRUE(edit->HandleAllocated());
    EXPECT_THROW(FForm->SetParent(qobject_cast<TWinControl*>(FForm.get())), EComponentError);
}

TEST_F(ControlsTest, AnErrorInAnEventHandlerStopsAtTheEventLoop)
{
    struct Raiser : QObject {
        void Raise(TObject*) { throw EComponentError(u"boom"_s); }
        void Report(TObject*, const Exception& E) { Message = E.Message(); }
        QString Message;
    } raiser;
    Application().OnException = TExceptionEvent::Bind<&Raiser::Report>(&raiser);
    auto* button = add<TButton>(FForm.get());
    button->SetOnClick(TNotifyEvent::Bind<&Raiser::Raise>(&raiser));
    // If the exception left click(), the test would end here and fail.
    qobject_cast<QPushButton*>(button->Handle())->click();
    // The application object outlives raiser, which is a local, so the handler must be removed
    // before raiser goes.
    Application().OnException.Clear();
    EXPECT_EQ(raiser.Message, u"boom"_s);
}

TEST_F(ControlsTest, BoundsAndFontSizesAtTheIntegerLimitsReachQtClampedAndStreamUnchanged)
{
    // Values a form file may hold: each used to overflow in the controls' or Qt's arithmetic.
    const QString text =
        u"object Form1: TForm\r\n"
        "  Left = 0\r\n  Top = 0\r\n  Width = 320\r\n  Height = 240\r\n"
        "  object Panel1: TPanel\r\n"
        "    Left = 2147483647\r\n"
        "    Top = -2147483648\r\n"
        "    Width = 2147483647\r\n"
        "    Height = 2147483647\r\n"
        "    Anchors = [akLeft, akTop, akRight, akBottom]\r\n"
        "    Font.Size = -2147483648\r\n"
        "    TabOrder = 0\r\n"
        "    BevelInner = bvRaised\r\n"
        "    BevelWidth = 2147483647\r\n"
        "    object Button1: TButton\r\n"
        "      Left = 2147483600\r\n"
        "      Top = 2147483600\r\n"
        "      Width = 2147483647\r\n"
        "      Height = 100\r\n"
        "      Anchors = [akRight, akBottom]\r\n"
        "      TabOrder = 0\r\n"
        "    end\r\n"
        "  end\r\n"
        "  object Label1: TLabel\r\n"
        "    Left = -2147483648\r\n"
        "    Top = 0\r\n    Width = 65\r\n    Height = 17\r\n"
        "    Font.Size = 2147483647\r\n"
        "    AutoSize = False\r\n"
        "    Caption = 'big'\r\n"
        "  end\r\n"
        "  object Panel2: TPanel\r\n"
        "    Left = 0\r\n    Top = 0\r\n"
        "    Width = 200\r\n"
        "    Height = 100\r\n"
        "    TabOrder = 1\r\n"
        "    BevelWidth = 2147483647\r\n"
        "  end\r\n"
        "end\r\n"_s;
    TForm form(nullptr);
    LoadFromText(form, text);
    auto* panel = qobject_cast<TPanel*>(form.FindComponent(u"Panel1"_s));
    auto* label = qobject_cast<TLabel*>(form.FindComponent(u"Label1"_s));
    ASSERT_TRUE(panel && label);
    form.Handle();
    // Left is at the upper and Top at the lower limit, so they are clamped to opposite ends; the
    // size is clamped too.
    EXPECT_EQ(panel->Handle()->geometry(),
              QRect(MaxControlExtent, -MaxControlExtent, MaxControlExtent, MaxControlExtent));
    // A negative size means pixels and a positive one points, hence the two different getters. The
    // negative one cannot simply be negated, as 2147483648 does not fit an int.
    EXPECT_EQ(panel->Handle()->font().pixelSize(), MaxFontSize);
    EXPECT_EQ(label->Handle()->font().pointSize(), MaxFontSize);
    EXPECT_EQ(label->Handle()->x(), -MaxControlExtent);
    EXPECT_FALSE(form.Handle()->grab().isNull());  // paints the panels' bevels
    // The controls keep what the file said.
    EXPECT_EQ(panel->Left(), 2147483647);
    EXPECT_EQ(panel->Font()->Size(), -2147483647 - 1);
    // Compares the whole text, so order, indentation and line ends of the literal are part of the
    // check.
    EXPECT_EQ(ComponentToText(form), text);

    // Anchors move and stretch children by what the form grew, also near the limits.
    form.SetBounds(0, 0, 2147483647, 2147483647);
    // Shrinks from the largest size to nothing, which must not push the width of a child anchored
    // on both sides below zero.
    form.SetBounds(0, 0, 0, 0);
    EXPECT_GE(panel->Width(), 0);
}

TEST_F(ControlsTest, AlignmentNearTheIntegerLimitsStaysInRange)
{
    // The heights of the two tops alone add up to 4294967294, more than an int holds, and Bottom1
    // and the two sides bring further values at the limit, so sums in the layout must not wrap
    // round.
    const QString text =
        u"object Form1: TForm\r\n"
        "  object Top1: TPanel\r\n    Align = alTop\r\n    Top = 2147483647\r\n    Height = 2147483647\r\n  end\r\n"
        "  object Top2: TPanel\r\n    Align = alTop\r\n    Height = 2147483647\r\n  end\r\n"
        "  object Bottom1: TPanel\r\n    Align = alBottom\r\n    Top = 2147483647\r\n    Height = 2147483647\r\n  end\r\n"
        "  object Left1: TPanel\r\n    Align = alLeft\r\n    Width = 2147483647\r\n  end\r\n"
        "  object Right1: TPanel\r\n    Align = alRight\r\n    Left = 2147483647\r\n    Width = 2147483647\r\n  end\r\n"
        "  object Client1: TPanel\r\n    Align = alClient\r\n  end\r\n"
        "end\r\n"_s;
    TForm form(nullptr);
    LoadFromText(form, text);
    form.Handle();
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* control = qobject_cast<TControl*>(form.Components(i));
        SCOPED_TRACE(control->Name().toStdString());
        EXPECT_GE(control->Width(), 0);
        EXPECT_GE(control->Height(), 0);
        // Checked on the widget, as the control itself may keep a larger number than Qt is given.
        EXPECT_LE(control->Handle()->width(), MaxControlExtent);
    }
    // The client control gets what is left: nothing.
    EXPECT_EQ(qobject_cast<TControl*>(form.FindComponent(u"Client1"_s))->Height(), 0);
}

} // namespace
} // namespace qzv::test
