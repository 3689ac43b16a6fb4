// Form files of the standard controls: text and binary round trips, declared defaults,
// events and references after loading, clean type information.
#include "VclTesting.h"

#include <platform/rtl/TypeInfo.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// googletest builds a new fixture for each test, so a test may change FForm without affecting the
// next; SetUp fills it with the sample controls before the body runs.
class StreamingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitVclTests();
        BuildSampleForm(*FForm);
    }
    std::unique_ptr<TSampleForm> FForm = std::make_unique<TSampleForm>(nullptr);
};

TEST_F(StreamingTest, TypeInformationOfEveryClassIsClean)
{
    for (const QMetaObject* meta :
         {&TForm::staticMetaObject, &TFrame::staticMetaObject, &TLabel::staticMetaObject, &TEdit::staticMetaObject,
          &TMemo::staticMetaObject, &TButton::staticMetaObject, &TCheckBox::staticMetaObject,
          &TRadioButton::staticMetaObject, &TListBox::staticMetaObject, &TComboBox::staticMetaObject,
          &TGroupBox::staticMetaObject, &TRadioGroup::staticMetaObject, &TPanel::staticMetaObject,
          &TActionList::staticMetaObject, &TAction::staticMetaObject}) {
        SCOPED_TRACE(meta->className());
        EXPECT_EQ(CheckTypeData(meta), QStringList());
        EXPECT_NE(GetClass(BareClassName(meta)), nullptr);
    }
}

TEST_F(StreamingTest, TextSavedLoadedAndSavedAgainIsIdentical)
{
    const QString first = ComponentToText(*FForm);
    TSampleForm loaded(nullptr);
    LoadFromText(loaded, first);
    // Comparing the second text with the first catches a property that is lost or altered on
    // loading, without naming the properties.
    EXPECT_EQ(ComponentToText(loaded), first);
}

TEST_F(StreamingTest, BinarySavedLoadedAndSavedAgainIsIdentical)
{
    const QByteArray first = ComponentToBinary(*FForm);
    ASSERT_TRUE(first.startsWith("TPF0"));
    TSampleForm loaded(nullptr);
    LoadFromBinary(loaded, first);
    EXPECT_EQ(ComponentToBinary(loaded), first);
    EXPECT_EQ(ComponentToText(loaded), ComponentToText(*FForm));
}

TEST_F(StreamingTest, TextHoldsOnlyValuesThatDifferFromTheirDefaults)
{
    const QString text = ComponentToText(*FForm);
    // Leading spaces give the nesting depth, two per level. 14745599 is 0xE0FFFF with blue in the
    // high byte, the colour the picture test reads as QColor(0xFF, 0xFF, 0xE0).
    const struct {
        const char16_t* Line;
        bool Present;
    } rows[] = {
        {u"object SampleForm: TSampleForm\r\n", true},
        {u"  Caption = 'Sample '#8211' every control'\r\n", true},
        {u"  OnResize = FormResize\r\n", true},
        {u"  Visible = ", false},                    // a form is hidden by default
        {u"    Color = clInfoBk\r\n", true},         // a colour by name
        {u"    Color = 14745599\r\n", true},         // one without a name, as a number
        {u"    BevelOuter = bvLowered\r\n", true},
        {u"      Anchors = [akTop, akRight]\r\n", true},
        {u"      Action = OkAction\r\n", true},
        {u"      Caption = '&OK'\r\n      Category", true},
        {u"    Font.Style = [fsBold, fsItalic]\r\n", true},
        {u"    Font.Color = clNavy\r\n", true},
        {u"    Text = 'Hello'\r\n", true},
        {u"    OnKeyPress = EditKeyPress\r\n", true},
        {u"    TabStop = False\r\n", true},          // a check box stops by default
        {u"TabStop = True", false},
        {u"Color = clWindow", false},                // the edit's own default
        {u"      'Second ''quoted'' line'\r\n", true},
        {u"    ItemIndex = 2\r\n", true},
        {u"    Style = csDropDownList\r\n", true},
        {u"    Columns = 2\r\n", true},
        {u"    Enabled = False\r\n", true},
        {u"    Alignment = taLeftJustify\r\n", true},  // a check box's default is taRightJustify
        {u"    WordWrap = False\r\n", true},           // a memo wraps by default
        {u"    Font.Name = 'Monospace'\r\n", true},
        {u"  object ActionList1: TActionList\r\n    object OkAction: TAction\r\n", true},
        {u"      Category = 'Dialog'\r\n", true},
        {u"      OnExecute = ButtonClick\r\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.Line).toStdString());
        // contains() matches anywhere, so a fragment with four leading spaces also matches deeper
        // lines, and one with no spaces, such as "TabStop = True", must be absent at all depths.
        EXPECT_EQ(text.contains(QString::fromUtf16(row.Line)), row.Present) << text.toStdString();
    }
    // One match is the action's own caption; a second would mean the button had stored the caption
    // it takes from the action.
    EXPECT_EQ(text.count(u"'&OK'"_s), 1) << "the action supplies the button's caption";
}

TEST_F(StreamingTest, LoadedFormIsWiredAsTheSavedOne)
{
    TSampleForm loaded(nullptr);
    LoadFromText(loaded, ComponentToText(*FForm));

    auto* ok = qobject_cast<TButton*>(loaded.FindComponent(u"OkButton"));
    auto* action = qobject_cast<TAction*>(loaded.FindComponent(u"OkAction"));
    ASSERT_TRUE(ok && action);
    // Pointers are compared, so the link has to reach the action inside the loaded form, not the
    // one in FForm.
    EXPECT_EQ(ok->Action(), action);
    EXPECT_EQ(ok->Caption(), u"&OK"_s);
    EXPECT_EQ(ok->Parent(), loaded.FindComponent(u"ButtonPanel"));
    EXPECT_EQ(action->ActionList(), loaded.FindComponent(u"ActionList1"));

    ok->Click();  // runs the action, whose handler is the loaded form's method
    EXPECT_EQ(loaded.Clicks, 1);
    // The sender is the action, not the button, because the click is passed on through it.
    EXPECT_EQ(loaded.LastSender, action);

    auto* radioTwo = qobject_cast<TRadioButton*>(loaded.FindComponent(u"RadioTwo"));
    auto* radioOne = qobject_cast<TRadioButton*>(loaded.FindComponent(u"RadioOne"));
    ASSERT_TRUE(radioOne && radioTwo);
    EXPECT_TRUE(radioTwo->Checked());
    EXPECT_FALSE(radioOne->Checked());
    EXPECT_EQ(radioTwo->TabOrder(), 0);
    EXPECT_EQ(radioOne->TabOrder(), 1);
    // The 1 is left from ok->Click() above, so setting RadioTwo checked while loading added
    // nothing.
    EXPECT_EQ(loaded.Clicks, 1) << "loading fires no click";

    auto* radios = qobject_cast<TRadioGroup*>(loaded.FindComponent(u"SizeGroup"));
    ASSERT_TRUE(radios);
    EXPECT_EQ(radios->ItemIndex(), 1);
    EXPECT_EQ(radios->Items()->Count(), 4);

    // Aligned panels were laid out against the loaded form's size.
    auto* bottom = qobject_cast<TPanel*>(loaded.FindComponent(u"ButtonPanel"));
    ASSERT_TRUE(bottom);
    // The panel sits at the bottom of the form's 480 by 360 area: 360 - 41 = 319, over the full
    // width.
    EXPECT_EQ(bottom->BoundsRect(), QRect(0, 319, 480, 41));
}

TEST_F(StreamingTest, UnknownPropertyOfAControlNamesItAndTheLine)
{
    const QString text = u"object F: TForm\r\n  object B: TButton\r\n    Bogus = 1\r\n  end\r\nend\r\n"_s;
    TForm form(nullptr);
    try {
        LoadFromText(form, text);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"Bogus"_s)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"line 3"_s)) << e.Message().toStdString();
    }
    // B's header comes before the bad line, so a button made for it must be gone from both the
    // owner's and the parent's list.
    EXPECT_EQ(form.ComponentCount(), 0) << "nothing of the half-read form is left";
    EXPECT_EQ(form.ControlCount(), 0);
}

// Another program may write ItemIndex before the items it indexes.
TEST_F(StreamingTest, ItemIndexBeforeItemsIsKept)
{
    // Each ItemIndex arrives while its list is still empty and has to wait for the items: 2 of a,
    // b, c selects c, 1 of x, y selects y, and 5 with one item falls back to -1.
    const QString text = u"object F: TSampleForm\r\n"
                         "  object L: TListBox\r\n    ItemIndex = 2\r\n"
                         "    Items.Strings = (\r\n      'a'\r\n      'b'\r\n      'c')\r\n  end\r\n"
                         "  object C: TComboBox\r\n    ItemIndex = 1\r\n"
                         "    Items.Strings = (\r\n      'x'\r\n      'y')\r\n"
                         "    OnChange = EditChange\r\n  end\r\n"
                         "  object Bad: TListBox\r\n    ItemIndex = 5\r\n"
                         "    Items.Strings = (\r\n      'a')\r\n  end\r\n"
                         "end\r\n"_s;
    TSampleForm form(nullptr);
    LoadFromText(form, text);
    auto* list = qobject_cast<TListBox*>(form.FindComponent(u"L"));
    auto* combo = qobject_cast<TComboBox*>(form.FindComponent(u"C"));
    auto* bad = qobject_cast<TListBox*>(form.FindComponent(u"Bad"));
    ASSERT_TRUE(list && combo && bad);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), u"y"_s);
    EXPECT_EQ(bad->ItemIndex(), -1) << "an index beyond the items selects nothing";
    // C has EditChange attached, so a change event raised while its index was applied would be
    // counted here.
    EXPECT_EQ(form.Changes, 0) << "loading fires no OnChange";
}

// A form holding an inline copy of a frame writes only what differs from the frame's own file,
// and reads back onto a copy made from that file.
TEST_F(StreamingTest, InlineFrameHoldsOnlyWhatDiffersFromItsFrame)
{
    // module plays the frame's own file twice over: its text builds the copies, and the object
    // itself is the ancestor the writer compares them with. It must therefore stay unchanged until
    // the last write.
    TFrame module(nullptr);
    module.SetName(u"ToolFrame"_s);
    module.SetBounds(0, 0, 200, 60);
    auto* go = new TButton(&module);
    go->SetName(u"GoButton"_s);
    go->SetParent(&module);
    go->SetBounds(8, 8, 75, 25);
    go->SetCaption(u"Go"_s);
    const QString moduleText = ComponentToText(module);
    const auto makeFrame = [&](TComponent* AOwner) {
        auto* frame = new TFrame(AOwner);
        LoadFromText(*frame, moduleText);
        // The text names the copy ToolFrame; clearing that leaves the name to be set by the caller
        // or by the stream.
        frame->SetName(QString());
        frame->SetInline(true);
        return frame;
    };
    const auto write = [&](TComponent& ARoot) {
        TMemoryStream binary;
        TWriter writer(binary);
        writer.OnFindAncestor = [&](TWriter&, TComponent* AComponent, TComponent*& AAncestor,
                                    TComponent*& ARootAncestor) {
            // The form gets no ancestor and is written against the declared defaults; an inline
            // frame is compared with module, and its GoButton with module's GoButton.
            if (AComponent->ComponentState() & TComponentStateFlag::csInline)
                AAncestor = ARootAncestor = &module;
        };
        writer.WriteDescendent(&ARoot, nullptr);
        // Writing leaves the stream at its end, so it is rewound before the conversion reads it.
        binary.SetPosition(0);
        TMemoryStream text;
        ObjectBinaryToText(binary, text);
        return QString::fromUtf8(text.Bytes());
    };

    TForm form(nullptr);
    form.SetName(u"Form1"_s);
    TFrame* tools = makeFrame(&form);
    tools->SetName(u"Tools1"_s);
    tools->SetParent(&form);
    tools->SetBounds(10, 20, 200, 60);
    qobject_cast<TButton*>(tools->FindComponent(u"GoButton"_s))->SetCaption(u"Run"_s);
    const QString text = write(form);
    // Left and Top differ from module's 0, 0 and are written; the size 200 by 60 is equal and left
    // out. GoButton is marked inherited and holds its caption alone, as its bounds match.
    EXPECT_TRUE(text.contains(u"  inline Tools1: TFrame\r\n"
                              "    Left = 10\r\n"
                              "    Top = 20\r\n"
                              "    TabOrder = 0\r\n"  // its place on the form
                              "    inherited GoButton: TButton\r\n"
                              "      Caption = 'Run'\r\n"
                              "    end\r\n"
                              "  end\r\n"_s))
        << text.toStdString();

    TForm loaded(nullptr);
    {
        TMemoryStream stream(text.toUtf8());
        ReadComponentFromStream(stream, &loaded, [&](TReader& AReader) {
            // The frame must exist with its GoButton before its properties are read, since the
            // inherited entry refers to a button already there. For other classes AComponent is
            // left as it came.
            AReader.OnCreateComponent = [&](TReader& ASender, const TMetaClass* AClass, TComponent*& AComponent) {
                if (AClass == ClassOf<TFrame>())
                    AComponent = makeFrame(ASender.Owner());
            };
        });
    }
    auto* tools2 = qobject_cast<TFrame*>(loaded.FindComponent(u"Tools1"));
    ASSERT_NE(tools2, nullptr);
    auto* go2 = qobject_cast<TButton*>(tools2->FindComponent(u"GoButton"));
    ASSERT_NE(go2, nullptr);
    EXPECT_EQ(tools2->Parent(), &loaded);
    EXPECT_EQ(go2->Parent(), tools2);
    EXPECT_EQ(go2->Caption(), u"Run"_s);
    // These bounds are not in the form's text; they come from moduleText through makeFrame.
    EXPECT_EQ(go2->BoundsRect(), QRect(8, 8, 75, 25));
    EXPECT_EQ(tools2->BoundsRect(), QRect(10, 20, 200, 60));
    // An equal second text shows that the loaded frame is still inline and still compared with
    // module.
    EXPECT_EQ(write(loaded), text);
}

} // namespace
} // namespace qzv::test
