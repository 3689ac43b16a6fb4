// Writing against an ancestor: inherited forms write only what differs from their base, inline
// frames only what differs from their frame module, and both read back onto their base.
#include "TestComponents.h"

#include <platform/rtl/ObjectText.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv::test {

// Saves component trees against a base and checks the written text as well as the result of
// reading it back. writeAgainst pairs a root with an ancestor, toText turns the bytes into
// readable text, and readInto loads bytes onto a root that exists already. The stream holds little
// more than differences, so the reading side must first have the base's components in place: a
// fresh sample form for inheritance, a copy of the module for frames. FrameFixture supplies the
// hooks that tell writer and reader which module stands behind an inline frame.
std::unique_ptr<TTestForm> makeSampleForm();
void installHandlerNames(TWriter& AWriter);
void installHandlerNames(TReader& AReader);

namespace {

QString toText(const QByteArray& ABinary)
{
    TMemoryStream input(ABinary);
    TMemoryStream output;
    ObjectBinaryToText(input, output);
    return QString::fromUtf8(output.Bytes());
}

// With a null AAncestor the root is written as a plain object, measured against the declared
// defaults.
QByteArray writeAgainst(TComponent* ARoot, TComponent* AAncestor,
                        const std::function<void(TWriter&)>& ASetup = {})
{
    TMemoryStream stream;
    TWriter writer(stream);
    installHandlerNames(writer);
    // ASetup runs after the common hooks, so it can add to them or replace them, and before the
    // first byte is written.
    if (ASetup)
        ASetup(writer);
    writer.WriteDescendent(ARoot, AAncestor);
    return stream.Bytes();
}

// ARoot is filled in place. Components marked inherited in the stream must already exist in it, or
// the read fails with an "Ancestor for ... not found" error.
void readInto(TComponent* ARoot, const QByteArray& ABinary,
              const std::function<void(TReader&)>& ASetup = {})
{
    TMemoryStream stream(ABinary);
    TReader reader(stream);
    installHandlerNames(reader);
    if (ASetup)
        ASetup(reader);
    reader.ReadRootComponent(ARoot);
}

// Gives null when the name is missing or belongs to another class. It looks among AOwner's own
// components, so a control inside a frame is asked of the frame and not of the form.
TTestControl* control(TComponent* AOwner, const char16_t* AName)
{
    return qobject_cast<TTestControl*>(AOwner->FindComponent(QString::fromUtf16(AName)));
}

TEST(AncestorTest, UnchangedDescendantWritesOnlyItsComponents)
{
    const auto base = makeSampleForm();
    const auto form = makeSampleForm();
    // Panel1's Buddy and OnClick point into their own form in both trees, so the raw pointers
    // differ. Neither line is expected here: a reference to the matching component counts as
    // unchanged.
    EXPECT_EQ(toText(writeAgainst(form.get(), base.get())),
              u"inherited Form1: TTestForm\r\n"
              "  inherited Panel1: TTestControl\r\n"
              "  end\r\n"
              "  inherited Edit1: TTestControl\r\n"
              "  end\r\n"
              "end\r\n"_s);
}

TEST(AncestorTest, DescendantWritesWhatDiffersAndReadsBackOntoItsBase)
{
    const auto base = makeSampleForm();
    const auto form = makeSampleForm();
    TTestControl* panel = control(form.get(), u"Panel1");
    TTestControl* edit = control(form.get(), u"Edit1");
    panel->SetLeft(20);
    panel->Font()->SetSize(12);
    // Only the second string changes, yet the expected text has both, because a string list is
    // written whole.
    panel->Lines()->SetText(u"one\nthree"_s);
    panel->SetBuddy(nullptr);           // the base refers to Edit1
    panel->SetOnClick({});              // the base has a handler
    edit->SetCaption(QString());        // the base has a caption
    edit->Lines()->Clear();
    // Only the width of the second item changes, from 10 to 11. The expected text still has both
    // items, each written against its own defaults, because the collection too is replaced as a
    // whole.
    static_cast<TTestItem*>(panel->Items()->Items(1))->SetWidth(11);
    // Extra1 has no counterpart in the base. It is therefore written as "object" rather than
    // "inherited", with its values compared to the class defaults.
    auto* extra = new TTestControl(form.get());
    extra->SetName(u"Extra1"_s);
    extra->SetLeft(5);
    extra->SetBuddy(panel);

    const QByteArray stream = writeAgainst(form.get(), base.get());
    EXPECT_EQ(toText(stream),
              u"inherited Form1: TTestForm\r\n"
              "  inherited Panel1: TTestControl\r\n"
              "    Left = 20\r\n"
              "    Font.Size = 12\r\n"
              "    Lines.Strings = (\r\n"
              "      'one'\r\n"
              "      'three')\r\n"
              "    Items = <\r\n"
              "      item\r\n"
              "        Caption = 'A'\r\n"
              "      end\r\n"
              "      item\r\n"
              "        Width = 11\r\n"
              "      end>\r\n"
              "    Buddy = nil\r\n"
              "    OnClick = nil\r\n"
              "  end\r\n"
              "  inherited Edit1: TTestControl\r\n"
              "    Caption = ''\r\n"
              "    Lines.Strings = ()\r\n"
              "  end\r\n"
              "  object Extra1: TTestControl\r\n"
              "    Left = 5\r\n"
              "    Items = <>\r\n"
              "    Buddy = Panel1\r\n"
              "  end\r\n"
              "end\r\n"_s);

    // Read onto a fresh copy of the base, the descendant is whole again.
    const auto copy = makeSampleForm();
    readInto(copy.get(), stream);
    TMemoryStream expected;
    TWriter expectedWriter(expected);
    installHandlerNames(expectedWriter);
    // Both forms are written in full, without an ancestor, so the comparison also covers
    // properties that the descendant stream left out.
    expectedWriter.WriteRootComponent(form.get());
    TMemoryStream actual;
    TWriter actualWriter(actual);
    installHandlerNames(actualWriter);
    actualWriter.WriteRootComponent(copy.get());
    EXPECT_EQ(toText(actual.Bytes()), toText(expected.Bytes()));
    // The reference must lead to the panel inside the copy, not to the one in the form that was
    // written.
    EXPECT_EQ(control(copy.get(), u"Extra1")->Buddy(), control(copy.get(), u"Panel1"));
}

// A frame module (its root holds a button) and a form with an inline copy of it.
struct FrameFixture {
    std::unique_ptr<TTestForm> Module = std::make_unique<TTestForm>(nullptr);
    std::unique_ptr<TTestForm> Form = std::make_unique<TTestForm>(nullptr);

    // The classes are registered before any frame is made, since makeFrame reads the module's
    // controls back by class name.
    FrameFixture()
    {
        RegisterTestClasses();
        Module->SetName(u"ToolFrame"_s);
        Module->SetCaption(u"Tools"_s);
        auto* button = new TTestControl(Module.get());
        button->SetName(u"GoButton"_s);
        button->SetCaption(u"Go"_s);
        button->SetLeft(4);
        auto* label = new TTestControl(Module.get());
        label->SetName(u"Hint"_s);
        // A reference that stays inside the frame; each copy of the module must point it at its
        // own button.
        label->SetBuddy(button);
        Form->SetName(u"Form1"_s);
    }
    // A frame inside AOwner made as the frame module is: its components are its own.
    TTestForm* makeFrame(TComponent* AOwner)
    {
        auto* frame = new TTestForm(AOwner);
        // The module is copied by streaming it in full into the new frame. The frame takes over
        // the module's name as well, so the caller or the outer reader has to give it its own.
        readInto(frame, writeAgainst(Module.get(), nullptr));
        // This flag is what writerHooks looks for; without it the frame would be written as an
        // ordinary object.
        frame->SetInline(true);
        return frame;
    }
    void writerHooks(TWriter& AWriter)
    {
        // The lambda keeps a pointer to the fixture, so the fixture must outlive the writer.
        AWriter.OnFindAncestor = [this](TWriter&, TComponent* AComponent, TComponent*& AAncestor,
                                        TComponent*& ARootAncestor) {
            // Both ancestors are set: the frame is compared with the module itself, and the
            // frame's components with those the module owns. Components without the flag keep what
            // the writer passed in.
            if (AComponent->ComponentState() & TComponentStateFlag::csInline)
                AAncestor = ARootAncestor = Module.get();
        };
    }
    void readerHooks(TReader& AReader)
    {
        AReader.OnCreateComponent = [this](TReader& ASender, const TMetaClass* AClass, TComponent*& AComponent) {
            // A control such as Status has another class, so AComponent stays untouched and the
            // reader creates it in the normal way. The module's own contents are read by a
            // separate reader inside makeFrame, which has no such hook.
            if (ASender.Owner() == Form.get() && AClass == GetClass(u"TTestForm"_s))
                AComponent = makeFrame(ASender.Owner());
        };
    }
};

TEST(AncestorTest, InlineFrameWritesWhatDiffersFromItsModule)
{
    FrameFixture fixture;
    TTestForm* frame = fixture.makeFrame(fixture.Form.get());
    frame->SetName(u"Tools1"_s);
    // The one difference from the module. GoButton's Left of 4 equals the module's value and does
    // not appear in the text.
    control(frame, u"GoButton")->SetCaption(u"Run"_s);
    auto* own = new TTestControl(fixture.Form.get());
    own->SetName(u"Status"_s);
    // The target lies inside the frame, so the reference is written as the path Tools1.GoButton.
    own->SetBuddy(control(frame, u"GoButton"));

    const QByteArray stream = writeAgainst(fixture.Form.get(), nullptr,
                                           [&](TWriter& AWriter) { fixture.writerHooks(AWriter); });
    EXPECT_EQ(toText(stream),
              u"object Form1: TTestForm\r\n"
              "  inline Tools1: TTestForm\r\n"
              "    inherited GoButton: TTestControl\r\n"
              "      Caption = 'Run'\r\n"
              "    end\r\n"
              "    inherited Hint: TTestControl\r\n"
              "    end\r\n"
              "  end\r\n"
              "  object Status: TTestControl\r\n"
              "    Left = 0\r\n"
              "    Items = <>\r\n"
              "    Buddy = Tools1.GoButton\r\n"
              "  end\r\n"
              "end\r\n"_s);

    // A second fixture has its own module and form, so the result cannot lean on objects from the
    // writing side.
    FrameFixture reading;
    readInto(reading.Form.get(), stream, [&](TReader& AReader) { reading.readerHooks(AReader); });
    auto* readFrame = qobject_cast<TTestForm*>(reading.Form->FindComponent(u"Tools1"_s));
    // The checks below dereference the frame, so a missing one ends the test here.
    ASSERT_NE(readFrame, nullptr);
    EXPECT_TRUE(readFrame->ComponentState() & TComponentStateFlag::csInline);
    EXPECT_EQ(readFrame->Caption(), u"Tools"_s) << "from the frame module";
    ASSERT_NE(control(readFrame, u"GoButton"), nullptr);
    EXPECT_EQ(control(readFrame, u"GoButton")->Caption(), u"Run"_s);
    // The stream has no Left for GoButton; the 4 comes from the module copy that the hook made.
    EXPECT_EQ(control(readFrame, u"GoButton")->Left(), 4);
    EXPECT_EQ(control(readFrame, u"Hint")->Buddy(), control(readFrame, u"GoButton"));
    EXPECT_EQ(control(reading.Form.get(), u"Status")->Buddy(), control(readFrame, u"GoButton"));
    // Writing again compares with the second fixture's module, and equal bytes show that reading
    // added no differences.
    EXPECT_EQ(writeAgainst(reading.Form.get(), nullptr, [&](TWriter& AWriter) { reading.writerHooks(AWriter); }),
              stream);
}

} // namespace
} // namespace qzv::test
