// The designed module's form files and clipboard stream.
#include <designer/QZVDsgModule.h>

#include "DsgTestComponents.h"

#include <platform/rtl/ObjectText.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using dsgtest::TDsgButton;
using dsgtest::TDsgForm;
using dsgtest::TDsgItem;

// A form file another program could have written: CR LF line ends, two-space indents.
QByteArray formText(const QByteArray& AButtonBody = {})
{
    QByteArray text = "object Form1: TDsgForm\n"
                      "  Caption = 'Hello'\n"
                      "  Width = 300\n"
                      "  OnClick = FormPublished\n"
                      "  OnCreate = FormCreate\n"
                      "  object Button1: TDsgButton\n"
                      "    Left = 8\n"
                      "    Caption = 'Go'\n"
                      "    Buddy = Edit1\n"
                      + AButtonBody
                      + "    Lines.Strings = (\n"
                        "      'one'\n"
                        "      'two')\n"
                        "    Columns = <\n"
                        "      item\n"
                        "        Caption = 'c0'\n"
                        "        OnClick = ColClick\n"
                        "      end>\n"
                        "    OnClick = Button1Click\n"
                        "    OnChange = Button1Click\n"
                        "  end\n"
                        "  object Edit1: TDsgButton\n"
                        "  end\n"
                        "end\n";
    return text.replace("\n", "\r\n");
}

// Every test starts with an empty TDsgForm as the root of a new module. load and save go through
// memory streams, so a test compares whole byte arrays and needs no files.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Class names in a form file are looked up among the registered classes, so this has to
        // come before the first load.
        dsgtest::RegisterDsgTestClasses();
        Module->SetRoot(Form.get());
    }

    void load(const QByteArray& ABytes)
    {
        TMemoryStream stream(ABytes);
        Module->LoadFromStream(stream);
    }
    QByteArray save(TStreamOriginalFormat AFormat)
    {
        TMemoryStream stream;
        Module->SaveToStream(stream, AFormat);
        return stream.Bytes();
    }
    TDsgButton* button(const char16_t* AName) const
    {
        // Null both for a name that is not found and for a component of another class, such as a
        // timer.
        return qobject_cast<TDsgButton*>(Form->FindComponent(QString::fromUtf16(AName)));
    }
    QString eventName(TPersistent* AInstance, const char16_t* AEvent) const
    {
        // AEvent must name a property of the instance's class, since the result is used without a
        // check.
        const TPropInfo* info = AInstance->ClassTypeInfo().FindProperty(QString::fromUtf16(AEvent));
        return Module->GetEventProp(AInstance, *info).Name;
    }
    // The designed state as one string, to show that a failed load changed nothing.
    QString snapshot()
    {
        TMemoryStream stream;
        Module->SaveToStream(stream, sofText);
        // The text alone would miss a handler that a failed load had added but no event uses; the
        // count shows it.
        return QString::fromUtf8(stream.Bytes()) + u"|%1 handlers"_s.arg(Module->EventHandlers().size());
    }

    // Declared before Module, so it is destroyed after it, and the module never outlives its root.
    std::unique_ptr<TDsgForm> Form = std::make_unique<TDsgForm>(nullptr);
    std::unique_ptr<TQZVModule> Module = std::make_unique<TQZVModule>(nullptr);
};

TEST_F(StreamTest, LoadsTextWithHandlersReferencesAndPublishedMethods)
{
    struct Notifier : IQZVModuleNotifier {
        int reloaded = 0;
        void RootChange(TQZVModule*) override {}
        void RootReloaded(TQZVModule*) override { ++reloaded; }
    } notifier;
    Module->AddNotifier(&notifier);
    load(formText());
    // One load gives one notification, however often the module goes through the stream.
    EXPECT_EQ(notifier.reloaded, 1);
    EXPECT_EQ(Module->State(), 0);
    EXPECT_EQ(Form->Name(), u"Form1"_s);
    EXPECT_EQ(Form->Caption(), u"Hello"_s);
    TDsgButton* button1 = button(u"Button1");
    ASSERT_NE(button1, nullptr);
    // Holds only if the forward reference was resolved after Edit1 had been created.
    EXPECT_EQ(button1->Buddy(), button(u"Edit1"));
    EXPECT_EQ(button1->Lines()->Count(), 2);
    EXPECT_EQ(eventName(button1, u"OnClick"), u"Button1Click"_s);
    // Two properties that name the same handler get equal event values, not two handlers of one
    // name.
    EXPECT_EQ(button1->OnClick(), button1->OnChange());
    EXPECT_EQ(eventName(button1->Columns()->Items(0), u"OnClick"), u"ColClick"_s);
    EXPECT_EQ(eventName(Form.get(), u"OnCreate"), u"FormCreate"_s);
    // A method the root's class publishes is bound, not made a handler.
    Form->OnClick()(Form.get());
    // The stored event is really called here; the count moves only if it reaches the form's own
    // slot.
    EXPECT_EQ(Form->PublishedCalls, 1);
    // FormCreate, Button1Click and ColClick. Button1Click counts once though two events use it,
    // and FormPublished is not among them.
    EXPECT_EQ(Module->EventHandlers().size(), 3u);
    // The notifier is a local, while the module lives until the fixture is destroyed, so it must
    // be taken off before the test returns.
    Module->RemoveNotifier(&notifier);
}

// A component that is no control keeps where the designer shows it as Left and Top; each half
// of the design info holds 0..65535, and a file's value outside is clamped into it.
TEST_F(StreamTest, NonvisualPositionsAreLeftAndTop)
{
    // Left is the low half of the design info and Top the high half: 12 and 34 give 12 + 34 *
    // 65536 = 2228236. In the clamped row 70000 becomes 65535 and -5 becomes 0, which leaves
    // 0xFFFF; its Top is then zero and so is not written back.
    const struct {
        const char* why;
        const char* lines;     // the timer's position lines as read
        quint32 designInfo;
        const char* written;   // as written back
    } cases[] = {
        {"both", "    Left = 12\r\n    Top = 34\r\n", 12u | (34u << 16), "    Left = 12\r\n    Top = 34\r\n"},
        {"zero is not written", "    Left = 0\r\n    Top = 7\r\n", 7u << 16, "    Top = 7\r\n"},
        {"none", "", 0u, ""},
        {"clamped", "    Left = 70000\r\n    Top = -5\r\n", 0xFFFFu, "    Left = 65535\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray text = QByteArray("object Form1: TDsgForm\r\n  Width = 0\r\n  object Timer1: TDsgTimer\r\n") + c.lines
            + "    Interval = 5\r\n  end\r\nend\r\n";
        // Each row loads into the same form, so Timer1 must replace the one of the row before, and
        // its design info must not carry over. The row without position lines expects 0 after a
        // row that set Top to 7.
        load(text);
        auto* timer = Form->FindComponent(u"Timer1"_s);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->DesignInfo(), c.designInfo);
        // The position is written after the class's own properties, although the input had it
        // before Interval. Width is written even at 0, the value a new form has.
        const QByteArray expected = QByteArray("object Form1: TDsgForm\r\n  Width = 0\r\n  object Timer1: TDsgTimer\r\n")
            + "    Interval = 5\r\n" + c.written + "  end\r\nend\r\n";
        EXPECT_EQ(QString::fromUtf8(save(sofText)), QString::fromUtf8(expected));
    }
    // A class with a Left of its own streams that one, not the design info.
    load(formText());
    TDsgButton* button1 = button(u"Button1");
    button1->SetDesignInfo(99);
    // Left was loaded as 8. A 99 in the text could only have come from the design info.
    EXPECT_FALSE(save(sofText).contains("Left = 99"));
}

TEST_F(StreamTest, RoundTripsGiveIdenticalBytes)
{
    load(formText());
    // The saved text serves as the reference, not formText(), so the rows below check that the
    // writer's output is stable when read and written again.
    const QByteArray text = save(sofText);
    const QByteArray binary = save(sofBinary);
    EXPECT_TRUE(text.startsWith("object Form1: TDsgForm\r\n"));
    EXPECT_TRUE(text.contains("    OnClick = Button1Click\r\n"));

    const struct { const char* name; QByteArray input; TStreamOriginalFormat format; QByteArray expected; } cases[] = {
        {"text to text", text, sofText, text},
        {"binary to binary", binary, sofBinary, binary},
        {"binary to text", binary, sofText, text},
        {"text to binary", text, sofBinary, binary},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new form and module for each row, so nothing left by an earlier load can make the
        // output match.
        TDsgForm form(nullptr);
        TQZVModule module(nullptr);
        module.SetRoot(&form);
        TMemoryStream in(row.input);
        module.LoadFromStream(in);
        TMemoryStream out;
        module.SaveToStream(out, row.format);
        EXPECT_EQ(out.Bytes(), row.expected);
    }
}

TEST_F(StreamTest, BinaryFormHasResourceHeader)
{
    load(formText());
    const QByteArray binary = save(sofBinary);
    // Three bytes of type, the class name in upper case with its terminating zero (9 bytes) and
    // two bytes of flags make 14. The length is passed explicitly because the literal contains
    // zero bytes.
    const QByteArray header = QByteArray("\xFF\x0A\x00" "TDSGFORM\0" "\x30\x10", 14);
    ASSERT_TRUE(binary.startsWith(header)) << binary.left(20).toHex().toStdString();
    const QByteArray size = binary.mid(14, 4);
    // The size is four little-endian bytes at offset 14 and counts only what follows it: the
    // header takes 14 + 4 = 18 bytes, so it is the total less 18.
    EXPECT_EQ(qFromLittleEndian<quint32>(size.constData()), quint32(binary.size() - 18));
    EXPECT_EQ(binary.mid(18, 4), "TPF0");
}

TEST_F(StreamTest, AcceptedForms)
{
    TMemoryStream text(formText());
    TMemoryStream bare;
    // Gives the component stream without a resource header, which starts directly with its
    // signature.
    ObjectTextToBinary(text, bare);
    const struct { const char* name; QByteArray bytes; } cases[] = {
        {"byte order mark", "\xEF\xBB\xBF" + formText()},
        {"bare component stream", bare.Bytes()},
        {"trailing white space", formText() + "\r\n  \r\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Empties the form, so the Button1 found below comes from this row and not from the one
        // before.
        Form->DestroyComponents();
        load(row.bytes);
        EXPECT_NE(button(u"Button1"), nullptr);
        EXPECT_EQ(eventName(button(u"Button1"), u"OnClick"), u"Button1Click"_s);
    }
}

TEST_F(StreamTest, RejectedInputLeavesTheFormAsItWas)
{
    load(formText());
    const QString before = snapshot();
    const QByteArray binary = save(sofBinary);  // resource header first: offsets count it
    // The offsets in the first two rows count from the start of the file. The extra byte sits at
    // index binary.size(), and the shortened stream runs out at binary.size() - 1. The last row
    // puts a quoted string with a space where an identifier belongs; the replacement hits OnClick
    // and OnChange, and OnClick is named because it is read first.
    const struct { const char* name; QByteArray bytes; QString expected; } cases[] = {
        {"bytes after the binary stream", binary + "x",
         u"Data after the end of the stream at byte %1"_s.arg(binary.size())},
        {"binary stream cut short", binary.left(binary.size() - 1),
         u"Stream read error at byte %1"_s.arg(binary.size() - 1)},
        {"unknown property", formText("    Bogus = 1\r\n"), u"Error reading Button1.Bogus: Property Bogus does not exist on line 10"_s},
        {"unknown class", QByteArray(formText()).replace("Edit1: TDsgButton", "Edit1: TNope"), u"Class TNope not found on line 21"_s},
        {"text after end", formText() + "object", u"Text after final 'end'"_s},
        {"not a form", "hello", u"Invalid stream format"_s},
        {"truncated header", QByteArray("\xFF\x0A", 2), u"Invalid stream format"_s},
        {"bad handler name", QByteArray(formText()).replace("= Button1Click", "= 'x y'"), u"Button1.OnClick"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            load(row.bytes);
            // Records the failure without returning, so the checks after the catch still run for
            // this row.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(row.expected)) << e.Message().toStdString();
        }
        // The form is not reloaded between rows, so each rejected input is held against the state
        // from before the first one.
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(Module->State(), 0);
    }
}

TEST_F(StreamTest, LoadErrorHandlerMaySkipAndNamesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Unit1.sfm"_s);
    {
        TMemoryStream bytes(formText("    Bogus = 1\r\n"));
        bytes.SaveToFile(path);
    }
    // With no OnLoadError set, the first unknown property ends the load. The message then starts
    // with the path, which a load from a stream could not supply.
    try {
        Module->LoadFromFile(path);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), path + u": Error reading Button1.Bogus: Property Bogus does not exist on line 10"_s);
    }
    QStringList messages;
    Module->OnLoadError = [&](TObject*, const QString& AMessage, bool& AHandled) {
        messages << AMessage;
        // Setting AHandled skips just the property in question; reading goes on with the next one.
        AHandled = true;
    };
    Module->LoadFromFile(path);
    // Exactly one message: the same error must not be reported again if the module reads the file
    // more than once.
    EXPECT_EQ(messages, QStringList{path + u": Error reading Button1.Bogus: Property Bogus does not exist on line 10"_s});
    ASSERT_NE(button(u"Button1"), nullptr);
    EXPECT_EQ(button(u"Button1")->Caption(), u"Go"_s);

    const QString saved = dir.filePath(u"Saved.sfm"_s);
    Module->SaveToFile(saved, sofText);
    TMemoryStream check;
    check.LoadFromFile(saved);
    // Saving to a file and to a stream must give the same bytes.
    EXPECT_EQ(check.Bytes(), save(sofText));
}

TEST_F(StreamTest, ModuleNameReplacesRootClass)
{
    load(formText());
    Module->SetModuleName(u"TForm1"_s);
    const QByteArray text = save(sofText);
    // Only the class name of the root changes; the object is still a TDsgForm.
    EXPECT_TRUE(text.startsWith("object Form1: TForm1\r\n"));
    // TForm1 is not among the classes the fixture registers, yet the load works, because the file
    // is read into the root that already exists.
    load(text);
    EXPECT_EQ(button(u"Button1")->Caption(), u"Go"_s);
}

TEST_F(StreamTest, PasteRenamesAndRedirectsReferences)
{
    load(formText());
    TDsgButton* edit = button(u"Edit1");
    // Makes the references circular: Button1 points to Edit1 and Edit1 back to Button1. When
    // Button1 is pasted, its partner does not exist yet, so the redirection has to wait for the
    // second component.
    edit->SetBuddy(button(u"Button1"));
    TMemoryStream clip;
    Module->ClipboardSave(clip, {button(u"Button1"), edit});
    EXPECT_TRUE(clip.Bytes().startsWith("TPF0"));
    // A zero byte follows the last component and ends the list.
    EXPECT_TRUE(clip.Bytes().endsWith(QByteArray(1, '\0')));
    // Saving leaves the position at the end, so the stream must be rewound before it is read.
    clip.SetPosition(0);
    QList<TComponent*> pasted;
    Module->ClipboardLoad(clip, Form.get(), [&](TComponent* AComponent) { pasted << AComponent; });
    ASSERT_EQ(pasted.size(), 2);
    // Button1 and Edit1 are taken in this form, so the copies are named after their class without
    // the T, with the first free number.
    EXPECT_EQ(pasted[0]->Name(), u"DsgButton1"_s);
    EXPECT_EQ(pasted[1]->Name(), u"DsgButton2"_s);
    auto* newButton = static_cast<TDsgButton*>(pasted[0]);
    auto* newEdit = static_cast<TDsgButton*>(pasted[1]);
    // Both copies point at each other and not at the originals, whose names were in the stream.
    EXPECT_EQ(newEdit->Buddy(), newButton);
    EXPECT_EQ(newButton->Buddy(), newEdit);  // Edit1 was pasted as DsgButton2
    EXPECT_EQ(newButton->OnClick(), button(u"Button1")->OnClick());  // the same handler
    EXPECT_EQ(Module->State(), 0);
    // Into an empty root, names stay as they are.
    Form->DestroyComponents();
    // The stream holds its own bytes, so it can be pasted again after the originals are gone. The
    // pointers taken above, edit, newButton and newEdit, are dangling from here on.
    clip.SetPosition(0);
    // An empty callback is accepted: the caller need not be told of each pasted component.
    Module->ClipboardLoad(clip, Form.get(), {});
    EXPECT_NE(button(u"Button1"), nullptr);
    EXPECT_EQ(button(u"Edit1")->Buddy(), button(u"Button1"));
}

TEST_F(StreamTest, BrokenClipboardLeavesNothing)
{
    load(formText());
    TMemoryStream clip;
    Module->ClipboardSave(clip, {button(u"Button1")});
    QByteArray bytes = clip.Bytes();
    // Cuts off the end, so the component has already been started when the data runs out.
    bytes.chop(8);
    TMemoryStream broken(bytes);
    const int before = Form->ComponentCount();
    EXPECT_THROW(Module->ClipboardLoad(broken, Form.get(), {}), EReadError);
    // The partly read component must be removed again, not left in the form under some name.
    EXPECT_EQ(Form->ComponentCount(), before);
    EXPECT_EQ(Module->State(), 0);
}

// A frame module (its root holds a button) and a host that answers for it, as a project would.
struct FrameHost {
    // BaseRoot comes before Base, so the module goes first at destruction, as in the fixture.
    std::unique_ptr<TDsgForm> BaseRoot = std::make_unique<TDsgForm>(nullptr);
    std::unique_ptr<TQZVModule> Base = std::make_unique<TQZVModule>(nullptr);
    QByteArray BaseText;

    // Builds the frame in code and keeps its text once in BaseText. Every frame is read from that
    // copy, so a later change to BaseRoot would not reach new frames but would change what they
    // are compared with when written.
    FrameHost()
    {
        BaseRoot->SetName(u"ToolFrame"_s);
        BaseRoot->SetCaption(u"Tools"_s);
        auto* go = new TDsgButton(BaseRoot.get());
        go->SetName(u"GoButton"_s);
        go->SetCaption(u"Go"_s);
        go->SetLeft(4);
        Base->SetRoot(BaseRoot.get());
        TMemoryStream text;
        Base->SaveToStream(text, sofText);
        BaseText = text.Bytes();
    }
    void install(TQZVModule& AModule)
    {
        // The lambda captures this, so the host must live as long as the module may still ask for
        // frames.
        AModule.OnQueryFrameData = [this](TObject*, const QString& AName, TQZVModuleFrameQueryKind AKind,
                                          TQZVModuleFrameContext& AContext) {
            // Leaves FHandled false for other names, which is how the module learns that nobody
            // knows the frame.
            if (AName != u"ToolFrame"_s)
                return;
            AContext.FHandled = true;
            if (AKind == fqkGetModule) {
                // Lends the module; the host remains its owner.
                AContext.FResultFrameModule = Base.get();
                return;
            }
            // The frame gets its owner at construction, but the unique_ptr still guards it: if
            // reading throws, the frame is deleted and does not stay behind in the owner.
            auto frame = std::make_unique<TDsgForm>(AContext.FFrameOwner);
            TMemoryStream stream(BaseText);
            ReadComponentFromStream(stream, frame.get());
            // Reading has set the name ToolFrame. It is cleared so that two copies in one form
            // cannot clash.
            frame->SetName(QString());  // the form names its copy
            // Gives up the guard only now that nothing more can fail; from here the frame belongs
            // to its owner.
            AContext.FResultFrame = frame.release();
        };
    }
};

TEST_F(StreamTest, InlineFramesAreWrittenAgainstTheirModule)
{
    FrameHost host;
    host.install(*Module);
    Form->SetName(u"Form1"_s);
    TComponent* frame = Module->InsertFrame(u"ToolFrame"_s);
    frame->SetName(u"Tools1"_s);
    EXPECT_TRUE(frame->ComponentState() & TComponentStateFlag::csInline);
    EXPECT_EQ(Module->GetFrameModuleName(frame), u"ToolFrame"_s);
    auto* go = qobject_cast<TDsgButton*>(frame->FindComponent(u"GoButton"_s));
    ASSERT_NE(go, nullptr);
    go->SetCaption(u"Run"_s);
    // The handler belongs to the outer form, not to the frame, though the event is on a button
    // inside the frame.
    Module->SetEventProp(go, *go->ClassTypeInfo().FindProperty(u"OnClick"_s), {Form.get(), u"ToolsGo"_s});

    const QByteArray text = save(sofText);
    // Only differences from the frame module are written. Caption went from Go to Run and OnClick
    // is new, so both appear; Left is 4 on both sides and the frame's own caption is still Tools,
    // so neither does. The class given for the frame is the module name ToolFrame, not TDsgForm.
    EXPECT_EQ(text, "object Form1: TDsgForm\r\n"
                    "  Width = 0\r\n"
                    "  inline Tools1: ToolFrame\r\n"
                    "    inherited GoButton: TDsgButton\r\n"
                    "      Caption = 'Run'\r\n"
                    "      OnClick = ToolsGo\r\n"
                    "    end\r\n"
                    "  end\r\n"
                    "end\r\n");

    // Read back through the same host: the frame comes from its module, the stream adds to it.
    TDsgForm form2(nullptr);
    TQZVModule module2(nullptr);
    module2.SetRoot(&form2);
    // Needed before the load: ToolFrame is not a registered class, so the reader depends on the
    // host to create the frame.
    host.install(module2);
    TMemoryStream input(text);
    module2.LoadFromStream(input);
    TComponent* frame2 = form2.FindComponent(u"Tools1"_s);
    ASSERT_NE(frame2, nullptr);
    EXPECT_TRUE(frame2->ComponentState() & TComponentStateFlag::csInline);
    EXPECT_EQ(module2.GetFrameModuleName(frame2), u"ToolFrame"_s);
    auto* go2 = qobject_cast<TDsgButton*>(frame2->FindComponent(u"GoButton"_s));
    ASSERT_NE(go2, nullptr);
    EXPECT_EQ(go2->Caption(), u"Run"_s);
    // The stream holds neither this Left nor the caption Tools below; both can only have come from
    // the host's copy.
    EXPECT_EQ(go2->Left(), 4);
    EXPECT_EQ(qobject_cast<TDsgForm*>(frame2)->Caption(), u"Tools"_s);
    EXPECT_EQ(module2.GetEventProp(go2, *go2->ClassTypeInfo().FindProperty(u"OnClick"_s)).Name, u"ToolsGo"_s);
    TMemoryStream again;
    module2.SaveToStream(again, sofText);
    EXPECT_EQ(again.Bytes(), text);
    // Detaches the module from the local form before either of them is destroyed.
    module2.SetRoot(nullptr);

    // Without anyone to make the frame, its module name is an unknown class.
    Module->OnQueryFrameData = nullptr;
    // Removes the frame made through the host, so the load below starts from an empty form.
    Form->DestroyComponents();
    try {
        load(text);
        ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
        // The inline line is the third of the text, after the object line and Width.
        EXPECT_EQ(e.Message(), u"Class ToolFrame not found on line 3"_s);
    }
}

TEST_F(StreamTest, FrameErrors)
{
    FrameHost host;
    host.install(*Module);
    // Each action runs inside the loop's try block, not when the table is built. In the last row a
    // TDsgButton claims to be a copy of ToolFrame, whose root is a TDsgForm. That row leaves Fake1
    // in the form, so a row added after it would start with that component.
    const struct { const char* name; std::function<void()> action; QString expected; } cases[] = {
        {"unknown module", [&] { Module->InsertFrame(u"Nope"_s); }, u"Frame module Nope is not found."_s},
        {"empty name", [&] { Module->SetFrameModuleName(Form.get(), QString()); },
         u"Can't insert frame module with empty name."_s},
        {"frame of another class", [&] {
             auto* fake = new TDsgButton(Form.get());
             fake->SetName(u"Fake1"_s);
             fake->SetInline(true);
             Module->SetFrameModuleName(fake, u"ToolFrame"_s);
             save(sofText);
         }, u"Frame-copy 'Fake1' is not inherits from provided frame module 'ToolFrame' root class."_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.action();
            ADD_FAILURE() << "no error";
        } catch (const EQZVModule& e) {
            // The whole message is compared, and only EQZVModule is caught; an exception of
            // another kind fails the test.
            EXPECT_EQ(e.Message(), row.expected);
        }
        EXPECT_EQ(Module->State(), 0);
    }
}

TEST_F(StreamTest, ReadsTheLongResourceHeader)
{
    // An empty 32-byte entry, then an entry of type 10 named "A" in UTF-16 (padded to 4 bytes).
    TMemoryStream text(formText());
    TMemoryStream bare;
    ObjectTextToBinary(text, bare);
    QByteArray bytes(32, '\0');
    // The header size, little-endian at offset 4. It tells the reader how far to skip to reach the
    // next entry.
    bytes[4] = 32;
    // Also 32 bytes long: data size, header size 32, FF FF followed by the type number 10, then
    // the name as A and a terminating zero of two bytes each. That ends on a multiple of four, so
    // no padding is added. The data size stays 0 although the component stream follows.
    const char entry[] = {0, 0, 0, 0, 32, 0, 0, 0, '\xFF', '\xFF', 10, 0, 'A', 0, 0, 0,
                          0, 0, 0, 0, 0x30, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes += QByteArray(entry, sizeof entry) + bare.Bytes();
    load(bytes);
    EXPECT_EQ(button(u"Button1")->Caption(), u"Go"_s);
}

// Damaged form files through the whole load path: each one loads or fails with an exception,
// never crashes (the sanitizer build watches memory), and a failure leaves the form as it was.
TEST_F(StreamTest, DamagedFormFiles)
{
    // This state is the reference for both sources, so the binary source must restore the same
    // text and handler count as the text one.
    load(formText());
    const QString before = snapshot();
    const QByteArray sources[] = {formText(), save(sofBinary)};
    // A fixed seed gives the same damage on every run, so a reported run number can be reproduced.
    quint32 seed = 12345;
    // A linear congruential generator modulo 2 to the 32nd. The low bits of such a generator
    // repeat quickly, so the low eight are dropped and 24 remain. The first call turns 12345 into
    // 3554416254 and returns 13884438; modulo 4 that is 2, so the first run makes up to three
    // edits.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    int loaded = 0;
    int failed = 0;
    for (const QByteArray& source : sources)
        for (int run = 0; run < 1000; ++run) {
            QByteArray bytes = source;
            for (int edits = 1 + int(next() % 4); edits > 0; --edits) {
                const int at = int(next() % quint32(bytes.size()));
                switch (next() % 3) {
                case 0: bytes[at] = char(next()); break;
                case 1: bytes.remove(at, 1 + int(next() % 8)); break;
                default: bytes.truncate(at); break;
                }
                // Another edit would take the remainder by a size of zero.
                if (bytes.isEmpty())
                    break;
            }
            try {
                load(bytes);
                ++loaded;
                // A damaged file may load as a different form, so the intact source is loaded to
                // restore the reference state. Should this load throw, the run would count as
                // loaded and as failed, and the sum below would exceed 2000.
                load(source);
            } catch (const Exception&) {
                ++failed;
                // Also shows that the reload after an earlier success brought back the reference
                // state.
                ASSERT_EQ(snapshot(), before) << "run " << run;
            }
            ASSERT_EQ(Module->State(), 0);
        }
    EXPECT_EQ(loaded + failed, 2000);
    // Guards against damage so mild that the failure path is never tried.
    EXPECT_GT(failed, 0);
}

} // namespace
} // namespace qzv
