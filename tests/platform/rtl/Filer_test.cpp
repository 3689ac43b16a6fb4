// The binary component stream: writing what differs from the defaults, reading it back,
// events, references, and reading errors.
#include "TestComponents.h"

#include <platform/rtl/Filer.h>
#include <platform/rtl/ObjectText.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace qzv::test {

// Shared with the text form's tests: a form with one property of every kind.
std::unique_ptr<TTestForm> makeSampleForm();
// Writes component trees to the binary stream, reads them back, and checks bytes, properties and
// error messages. makeSampleForm builds the tree most tests share, writeBinary and readBinary
// carry it through a writer and a reader, and loadError loads forms given as text. The
// handler-name hooks must be installed on both sides, because a handler id has no published method
// behind it and travels as a made-up name. A read that fails must leave the target root without
// components, and the error tests check this along with the message.
void installHandlerNames(TWriter& AWriter);
void installHandlerNames(TReader& AReader);

// The caller owns the form, and the form owns both controls. Each call builds a separate tree with
// equal content, so two results can serve as base and descendant. The classes are registered here
// because reading creates the controls by class name.
std::unique_ptr<TTestForm> makeSampleForm()
{
    RegisterTestClasses();
    auto form = std::make_unique<TTestForm>(nullptr);
    form->SetName(u"Form1"_s);
    form->SetCaption(u"Main"_s);
    auto* panel = new TTestControl(form.get());
    panel->SetName(u"Panel1"_s);
    auto* edit = new TTestControl(form.get());
    edit->SetName(u"Edit1"_s);

    panel->SetLeft(10);
    panel->SetWidth(200);
    panel->SetEnabled(false);
    panel->SetAlign(TTestControl::alClient);
    panel->SetAnchors(TTestControl::akLeft | TTestControl::akRight);
    // The quote and the line break have to survive both the binary form and the quoting of the
    // text form.
    panel->SetCaption(u"It's"_s + QChar(13) + QChar(10) + u"done"_s);
    panel->SetColor(clRed);
    // Larger than 32 bits can hold, so it needs a 64-bit value in the stream.
    panel->SetBig(5000000000LL);
    panel->SetRatio(1.5);
    panel->SetScale(0.25f);
    panel->SetPrice({123456});
    panel->SetStamp({45000.5});
    // A variant holding a null pointer is a value of its own and must not come back as an empty
    // variant.
    panel->SetExtra(QVariant::fromValue(nullptr));
    panel->Font()->SetName(u"Mono"_s);
    panel->Font()->SetSize(10);
    panel->Font()->SetStyle(TFont::fsBold);
    panel->Lines()->SetText(u"one\ntwo"_s);
    auto* itemA = static_cast<TTestItem*>(panel->Items()->Add());
    itemA->SetCaption(u"A"_s);
    // This item sets a width but no caption, the opposite of the first, so an item's values cannot
    // leak into the next unnoticed.
    static_cast<TTestItem*>(panel->Items()->Add())->SetWidth(10);
    panel->SetBuddy(edit);  // a later sibling: resolved after reading
    // The method is found by its published name and bound to this form. The stream carries the
    // name, so a copy gets the method of its own root.
    panel->SetOnClick(TNotifyEvent(form->ClassTypeInfo().MethodAddress(u"ButtonClick", form.get())));
    // No published method stands behind this id; the hooks below write it as Handler5 and turn it
    // back into 5.
    panel->SetOnKeyDown(TKeyEvent(TMethod::FromHandlerId(5)));
    panel->Data = QByteArray::fromHex("00FF10");

    edit->SetLeft(-3);
    edit->SetWidth(300);
    // Outside the 16-bit range, so a wider integer is needed.
    edit->SetTag(-70000);
    edit->SetCaption(u"Gr\u00FC\u00DFe "_s + QString(70, u'x'));
    edit->SetColor(0x123456);
    // With 300 characters the length no longer fits in one byte, which ends at 255.
    edit->Lines()->Add(QString(300, u'y'));
    edit->SetExtra(42);
    return form;
}

void installHandlerNames(TWriter& AWriter)
{
    AWriter.OnFindMethodName = [](TWriter&, const TMethod& AMethod, QString& AName) {
        // Methods that are no handler ids, such as ButtonClick, keep the name that the writer
        // found.
        if (AMethod.IsHandlerId())
            AName = u"Handler%1"_s.arg(AMethod.HandlerId());
    };
}

void installHandlerNames(TReader& AReader)
{
    AReader.OnFindMethod = [](TReader&, const QString& AName, TMethod& AMethod, bool& AError) {
        // AError arrives true when the reader found no published method of that name. Real methods
        // are thus left alone, even if their name began with Handler.
        if (AError && AName.startsWith(u"Handler")) {
            // Skips the seven letters of "Handler", so Handler5 gives 5.
            AMethod = TMethod::FromHandlerId(quint16(AName.mid(7).toUInt()));
            // Without this the reader would still report the method as not found.
            AError = false;
        }
    };
}

namespace {

QByteArray writeBinary(TComponent* ARoot)
{
    TMemoryStream stream;
    TWriter writer(stream);
    installHandlerNames(writer);
    writer.WriteRootComponent(ARoot);
    return stream.Bytes();
}

// ARoot is filled in place and stays with the caller. Errors pass through as exceptions.
void readBinary(const QByteArray& ABytes, TComponent* ARoot)
{
    TMemoryStream stream(ABytes);
    TReader reader(stream);
    installHandlerNames(reader);
    reader.ReadRootComponent(ARoot);
}

TEST(FilerTest, WritesOnlyWhatDiffersFromTheDefaults)
{
    RegisterTestClasses();
    TTestForm form(nullptr);
    form.SetName(u"Form1"_s);
    auto* plain = new TTestControl(&form);
    plain->SetName(u"Plain"_s);
    plain->SetCaption(u"Plain"_s);  // stored rule: a caption equal to the name is not written
    plain->SetSecret(7);             // STORED false
    // Left has no declared default, so it is always written; an empty collection is written
    // as such, so that reading it empties the collection.
    const QByteArray expected = QByteArray("TPF0") + "\x09TTestForm" + "\x05" "Form1" + '\0'
        + "\x0cTTestControl" + "\x05Plain" + "\x04Left" + "\x02" + '\0' + "\x05Items" + "\x0e"
        + '\0' + '\0' + '\0' + '\0';
    // Names are preceded by their length, 09 for the nine letters of TTestForm. The zero after
    // Form1 ends the form's properties, and the 02 00 after Left is a small integer of value 0.
    // The last four zeros end, in turn, the collection, Plain's properties, Plain's child list and
    // the form's child list. Comparing as hex makes a differing byte easy to find.
    EXPECT_EQ(writeBinary(&form).toHex(' '), expected.toHex(' '));
}

TEST(FilerTest, BinaryRoundTripRestoresEveryProperty)
{
    const auto form = makeSampleForm();
    const QByteArray bytes = writeBinary(form.get());

    TTestForm copy(nullptr);
    // The copy starts without a name, a caption or components, so what is checked below came from
    // the bytes.
    readBinary(bytes, &copy);
    EXPECT_EQ(copy.Name(), u"Form1"_s);
    EXPECT_EQ(copy.Caption(), u"Main"_s);
    // The two controls are fetched by position next, so a wrong count ends the test here.
    ASSERT_EQ(copy.ComponentCount(), 2);
    auto* panel = qobject_cast<TTestControl*>(copy.Components(0));
    auto* edit = qobject_cast<TTestControl*>(copy.Components(1));
    ASSERT_TRUE(panel && edit);
    EXPECT_EQ(panel->Name(), u"Panel1"_s);
    EXPECT_EQ(panel->Left(), 10);
    EXPECT_EQ(panel->Width(), 200);
    EXPECT_FALSE(panel->Enabled());
    EXPECT_EQ(panel->Align(), TTestControl::alClient);
    EXPECT_EQ(panel->Anchors(), TTestControl::akLeft | TTestControl::akRight);
    EXPECT_EQ(panel->Caption(), u"It's\r\ndone"_s);
    EXPECT_EQ(panel->Color(), clRed);
    EXPECT_EQ(panel->Big(), 5000000000LL);
    EXPECT_EQ(panel->Ratio(), 1.5);
    EXPECT_EQ(panel->Scale(), 0.25f);
    EXPECT_EQ(panel->Price().Scaled, 123456);
    EXPECT_EQ(panel->Stamp().Value, 45000.5);
    EXPECT_EQ(panel->Extra().metaType(), QMetaType::fromType<std::nullptr_t>());
    EXPECT_EQ(panel->Font()->Name(), u"Mono"_s);
    EXPECT_EQ(panel->Font()->Size(), 10);
    EXPECT_EQ(panel->Font()->Style(), TFont::fsBold);
    EXPECT_EQ(panel->Lines()->CommaText(), u"one,two"_s);
    ASSERT_EQ(panel->Items()->Count(), 2);
    EXPECT_EQ(static_cast<TTestItem*>(panel->Items()->Items(0))->Caption(), u"A"_s);
    EXPECT_EQ(static_cast<TTestItem*>(panel->Items()->Items(1))->Width(), 10);
    // The reference must lead to the copy's own Edit1, not to the one in the sample form.
    EXPECT_EQ(panel->Buddy(), edit);
    EXPECT_EQ(panel->OnKeyDown().HandlerId(), 5);
    EXPECT_EQ(panel->Data, QByteArray::fromHex("00FF10"));
    panel->OnClick()(panel);  // the published method of the new root
    // The click is counted in copy, so the event was bound to the new root and not to the form
    // that was written.
    EXPECT_EQ(copy.Clicks, 1);
    EXPECT_EQ(edit->Left(), -3);
    EXPECT_EQ(edit->Tag(), -70000);
    EXPECT_EQ(edit->Caption(), u"Gr\u00FC\u00DFe "_s + QString(70, u'x'));
    EXPECT_EQ(edit->Color(), 0x123456);
    EXPECT_EQ(edit->Lines()->Get(0), QString(300, u'y'));
    EXPECT_EQ(edit->Extra(), QVariant(42));
    EXPECT_EQ(panel->LoadedCount, 1);
    // Both loading states must be gone once the read returns, on the child as well as on the root.
    EXPECT_FALSE(panel->ComponentState() &
                 (TComponentStateFlag::csLoading | TComponentStateFlag::csReading));
    EXPECT_FALSE(copy.ComponentState() &
                 (TComponentStateFlag::csLoading | TComponentStateFlag::csReading));

    // Written again, the copy gives the same bytes.
    EXPECT_EQ(writeBinary(&copy), bytes);
}

TEST(FilerTest, StreamHelpersWriteAndReadAComponent)
{
    // With a null argument ReadComponent creates the root from the class name in the stream, so
    // the class must be registered.
    RegisterTestClasses();
    TTestForm form(nullptr);
    form.SetName(u"Form1"_s);
    form.SetCaption(u"Hello"_s);
    (new TTestControl(&form))->SetName(u"Panel1"_s);
    TMemoryStream stream;
    stream.WriteComponent(&form);
    // Writing leaves the position at the end, and reading starts from the current position.
    stream.SetPosition(0);
    // The new root has no owner, so the unique_ptr takes it over.
    std::unique_ptr<TComponent> copy(stream.ReadComponent(nullptr));
    auto* read = qobject_cast<TTestForm*>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Caption(), u"Hello"_s);
    EXPECT_EQ(read->FindComponent(u"panel1")->ClassName(), u"TTestControl"_s);
}

TEST(FilerTest, LongNamesAreNotTakenForValueTypes)
{
    RegisterTestClasses();
    TTestForm form(nullptr);
    // The two names have 31 and 36 characters. Their length bytes stand where a reader could look
    // for a value type, and must still be taken as lengths.
    form.SetName(u"AFormNameOfMoreThan21Characters"_s);
    (new TTestControl(&form))->SetName(u"AComponentNameOfMoreThan21Characters"_s);
    const QByteArray bytes = writeBinary(&form);
    TTestForm copy(nullptr);
    readBinary(bytes, &copy);
    ASSERT_EQ(copy.ComponentCount(), 1);
    EXPECT_EQ(copy.Components(0)->Name(), u"AComponentNameOfMoreThan21Characters"_s);
}

TEST(FilerTest, ReadComponentMakesARegisteredRootWithoutOwner)
{
    const auto form = makeSampleForm();
    TMemoryStream stream;
    TWriter writer(stream);
    installHandlerNames(writer);
    writer.WriteRootComponent(form.get());
    // The same stream is used for reading, so it has to be rewound to the signature.
    stream.SetPosition(0);
    TReader reader(stream);
    installHandlerNames(reader);
    std::unique_ptr<TComponent> made(reader.ReadRootComponent(nullptr));
    ASSERT_NE(qobject_cast<TTestForm*>(made.get()), nullptr);
    EXPECT_EQ(made->ComponentCount(), 2);
    // No root was passed in, so nobody owns the result except the unique_ptr.
    EXPECT_EQ(made->Owner(), nullptr);
}

TEST(FilerTest, ClipboardStreamsReadEachComponentWithAnOwnerAndParent)
{
    const auto form = makeSampleForm();
    TMemoryStream stream;
    TWriter writer(stream);
    installHandlerNames(writer);
    // The controls are written one by one and not through WriteRootComponent, so the writer is
    // told here which form they belong to.
    writer.SetRoot(form.get());
    for (int i = 0; i < form->ComponentCount(); ++i) {
        // Each component gets a signature of its own, which makes it a complete stream within the
        // stream.
        writer.WriteSignature();
        writer.WriteComponent(form->Components(i));
    }
    // The closing mark tells ReadComponents that no further component follows.
    writer.WriteListEnd();

    TTestForm target(nullptr);
    target.SetName(u"Form2"_s);
    stream.SetPosition(0);
    TReader reader(stream);
    installHandlerNames(reader);
    QStringList names;
    // Names and references must be changed by the same rule. Edit1 becomes Edit1Copy, and Panel1's
    // reference to Edit1 is turned into Edit1Copy too; with one hook missing the reference would
    // find nothing.
    reader.OnSetName = [](TReader&, TComponent*, QString& AName) { AName += u"Copy"_s; };
    reader.OnReferenceName = [](TReader&, QString& AName) { AName += u"Copy"_s; };
    // The callback is run for each component read, and it sees the name after OnSetName has
    // changed it.
    reader.ReadComponents(&target, &target, [&](TComponent* AComponent) { names.append(AComponent->Name()); });
    EXPECT_EQ(names, (QStringList{u"Panel1Copy"_s, u"Edit1Copy"_s}));
    // Panel1 is read before Edit1 exists, so the reference has to wait beyond the end of its own
    // component.
    EXPECT_EQ(qobject_cast<TTestControl*>(target.Components(0))->Buddy(), target.Components(1));
}

// A form in text notation and the complete message expected from loading it.
struct ErrorCase {
    const char* text;
    const char* message;
};

// Reads text into a fresh form and returns the error message, "" when it loaded.
QString loadError(const QByteArray& AText, TTestForm& AForm, QStringList* AHandled = nullptr)
{
    TMemoryStream stream(AText);
    try {
        // The callback receives the reader before loading begins, so the hooks are in place for
        // the first property.
        ReadComponentFromStream(stream, &AForm, [&](TReader& AReader) {
            installHandlerNames(AReader);
            // Without a list no error handler is set, and the first error ends the load as an
            // exception.
            if (AHandled)
                AReader.OnError = [AHandled](TReader&, const QString& AMessage, bool& AHandledFlag) {
                    AHandled->append(AMessage);
                    // Marking the error as handled lets the reader skip the bad part and carry on.
                    AHandledFlag = true;
                };
        });
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(FilerTest, ReadingErrorsNameTheLineAndThePropertyOrClass)
{
    RegisterTestClasses();
    const ErrorCase cases[] = {
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    Left = 3\r\n    Bogus = 5\r\n  end\r\nend\r\n",
         "Error reading Panel1.Bogus: Property Bogus does not exist on line 4"},
        {"object Form1: TTestForm\r\n  object Panel1: TNope\r\n  end\r\nend\r\n",
         "Class TNope not found on line 2"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    Align = alSideways\r\n  end\r\nend\r\n",
         "Error reading Panel1.Align: Invalid property value on line 3"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    Width = 'wide'\r\n  end\r\nend\r\n",
         "Error reading Panel1.Width: Invalid property value on line 3"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    Buddy = Nobody\r\n  end\r\nend\r\n",
         "Error reading Panel1.Buddy: Unresolved reference to Nobody on line 3"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    OnClick = NoSuch\r\n  end\r\nend\r\n",
         "Error reading Panel1.OnClick: Method NoSuch not found on line 3"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    Font.Bogus = 1\r\n  end\r\nend\r\n",
         "Error reading Panel1.Font.Bogus: Property Font.Bogus does not exist on line 3"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    Items = <\r\n      item\r\n        Wide = 1\r\n      end>\r\n  end\r\nend\r\n",
         "Error reading Panel1.Items[0].Wide: Property Wide does not exist on line 5"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n  end\r\n  object Panel1: TTestControl\r\n  end\r\nend\r\n",
         "A component named Panel1 already exists on line 4"},
        {"object Form1: TTestForm\r\n  inherited Panel1: TTestControl\r\n  end\r\nend\r\n",
         "Ancestor for 'Panel1' not found on line 2"},
        {"object Form1: TTestForm\r\n  object Bad1: TFailingControl\r\n    Left = -1\r\n  end\r\nend\r\n",
         "Error reading Bad1.Left: Left must not be negative on line 3"},
        {"object Form1: TTestForm\r\n  object Panel1: TTestControl\r\n    Secret = 1\r\n    Tag = 99999999999\r\n  end\r\nend\r\n",
         "Error reading Panel1.Tag: Invalid property value on line 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new form for each case keeps names and components of one case out of the next.
        TTestForm form(nullptr);
        EXPECT_EQ(loadError(c.text, form), QString::fromUtf8(c.message));
        // Nothing of the half-read form stays behind.
        EXPECT_EQ(form.ComponentCount(), 0);
        EXPECT_FALSE(form.ComponentState() &
                     (TComponentStateFlag::csLoading | TComponentStateFlag::csReading));
    }
}

TEST(FilerTest, HandledErrorsSkipTheBadPropertyAndGoOn)
{
    RegisterTestClasses();
    TTestForm form(nullptr);
    QStringList handled;
    // The unknown property holds a list, so the reader has to skip the value up to its closing
    // bracket to find Align on the following line.
    const QByteArray text =
        "object Form1: TTestForm\r\n"
        "  object Panel1: TTestControl\r\n"
        "    Bogus = (1 2 'three')\r\n"
        "    Align = alSideways\r\n"
        "    Left = 7\r\n"
        "    Buddy = Nobody\r\n"
        "  end\r\n"
        "end\r\n";
    EXPECT_EQ(loadError(text, form, &handled), QString());
    // Three errors in one load, each with its own line. The missing Buddy is reported after the
    // two property errors.
    EXPECT_EQ(handled, (QStringList{
                           u"Error reading Panel1.Bogus: Property Bogus does not exist on line 3"_s,
                           u"Error reading Panel1.Align: Invalid property value on line 4"_s,
                           u"Error reading Panel1.Buddy: Unresolved reference to Nobody on line 6"_s}));
    ASSERT_EQ(form.ComponentCount(), 1);
    // Left comes after two bad properties and must still be set.
    EXPECT_EQ(qobject_cast<TTestControl*>(form.Components(0))->Left(), 7);
}

TEST(FilerTest, HandledUnknownClassSkipsThatComponentWithItsChildren)
{
    RegisterTestClasses();
    TTestForm form(nullptr);
    QStringList handled;
    // The unknown class has a collection and a child with an "end" of its own. Skipping must pass
    // over the nested ends, or Panel1 would be read at the wrong level.
    const QByteArray text =
        "object Form1: TTestForm\r\n"
        "  object Grid1: TForeignGrid\r\n"
        "    Columns = <\r\n      item\r\n        Width = 4\r\n      end>\r\n"
        "    object Inner: TTestControl\r\n      Left = 3\r\n    end\r\n"
        "  end\r\n"
        "  object Panel1: TTestControl\r\n"
        "    Left = 7\r\n"
        "  end\r\n"
        "end\r\n";
    EXPECT_EQ(loadError(text, form, &handled), QString());
    // A single message: neither the columns nor the child of the skipped component raise errors of
    // their own.
    EXPECT_EQ(handled, QStringList{u"Class TForeignGrid not found on line 2"_s});
    // Inner has a known class but goes with its parent instead of moving up to the form.
    ASSERT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0)->Name(), u"Panel1"_s);
    EXPECT_EQ(qobject_cast<TTestControl*>(form.Components(0))->Left(), 7);
}

TEST(FilerTest, TruncatedBinaryStreamsFailCleanlyAtEveryLength)
{
    const auto form = makeSampleForm();
    const QByteArray bytes = writeBinary(form.get());
    // Runs from the empty stream to one byte short of the whole, so each length must fail.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        TTestForm copy(nullptr);
        EXPECT_THROW(readBinary(bytes.left(length), &copy), EFilerError);
        // Many of these streams break off after Panel1 was created, so the reader has to remove
        // what it had made.
        EXPECT_EQ(copy.ComponentCount(), 0);
    }
}

TEST(FilerTest, BinaryReadingErrorsNameTheByte)
{
    RegisterTestClasses();
    // Form1: TTestForm takes bytes 4 to 19; what follows starts at byte 20.
    const auto stream = [](const std::function<void(TWriter&)>& AContent) {
        TMemoryStream bytes;
        TWriter writer(bytes);
        writer.WriteSignature();
        // The signature takes bytes 0 to 3. The header then needs 1 + 9 bytes for the class name
        // and 1 + 5 for the name, 16 in all.
        writer.WriteComponentHeader(0, 0, u"TTestForm"_s, u"Form1"_s);
        AContent(writer);
        // Closes the form's list of components. The content has to end the form's property list
        // itself when it is meant to be well formed.
        writer.WriteListEnd();
        return bytes.Bytes();
    };
    const QByteArray good = writeBinary(makeSampleForm().get());
    const struct { const char* why; QByteArray bytes; const char* message; } cases[] = {
        {"unknown property", stream([](TWriter& W) {
             // The message names byte 20, where the property's name begins, not the place of its
             // value.
             W.WriteStr(u"Bogus"_s);
             W.WriteInteger(5);
             W.WriteListEnd();
         }),
         "Error reading Form1.Bogus: Property Bogus does not exist at byte 20"},
        {"unknown class", stream([](TWriter& W) {
             // Ends the form's properties at byte 20, so the header with the unknown class starts
             // at 21.
             W.WriteListEnd();
             W.WriteComponentHeader(0, 0, u"TNope"_s, u"X"_s);
             W.WriteListEnd();
             W.WriteListEnd();
         }),
         "Class TNope not found at byte 21"},
        {"duplicate name", stream([](TWriter& W) {
             W.WriteListEnd();
             // The first control starts at byte 21 and takes 15 bytes of header, 1 + 12 + 1 + 1,
             // and two list ends. The second one therefore starts at 38, the byte in the message.
             for (int i = 0; i < 2; ++i) {
                 W.WriteComponentHeader(0, 0, u"TTestControl"_s, u"A"_s);
                 W.WriteListEnd();
                 W.WriteListEnd();
             }
         }),
         "A component named A already exists at byte 38"},
        {"bad value type", stream([](TWriter& W) {
             W.WriteStr(u"Tag"_s);
             // The name Tag takes bytes 20 to 23, which puts the bad type at 24.
             W.WriteValue(TValueType(99));
         }),
         "Invalid stream format at byte 24"},
        {"string longer than the stream", stream([](TWriter& W) {
             W.WriteStr(u"Caption"_s);
             W.WriteValue(vaLString);
             const qint32 length = 1000;
             // Caption takes bytes 20 to 27 and its value type byte 28, so the length begins at
             // 29, the position in the message. It announces 1000 bytes, but a single one follows.
             W.Stream().WriteBuffer(&length, 4);
         }),
         "Stream read error at byte 29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TTestForm form(nullptr);
        QString message;
        try {
            readBinary(c.bytes, &form);
        } catch (const EFilerError& e) {
            message = e.Message();
        }
        // If nothing was thrown the message is still empty and the comparison fails.
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(form.ComponentCount(), 0);
    }
    // A whole form with a byte too many, or cut short.
    TTestForm form(nullptr);
    try {
        // The form itself is complete here. The extra byte lies at index good.size(), which is the
        // position reported.
        readBinary(good + '\0', &form);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Data after the end of the stream at byte %1"_s.arg(good.size()));
    }
    try {
        // The last byte, which ends the form's child list, is missing, so reading stops at
        // good.size() - 1. The same form can be used again because the failed read before it left
        // no components.
        readBinary(good.left(good.size() - 1), &form);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Stream read error at byte %1"_s.arg(good.size() - 1));
    }
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(FilerTest, AReaderMayBoundTheNumberOfComponents)
{
    const auto form = makeSampleForm();  // Panel1 and Edit1
    const QByteArray bytes = writeBinary(form.get());
    // A limit of 0 means no limit. With 2 the sample form just fits, which shows that the root
    // itself is not counted.
    for (const int limit : {0, 2}) {
        TTestForm copy(nullptr);
        TMemoryStream stream(bytes);
        TReader reader(stream);
        installHandlerNames(reader);
        // The limit belongs to the reader and must be set before reading starts.
        reader.MaxComponents = limit;
        EXPECT_NO_THROW(reader.ReadRootComponent(&copy));
        EXPECT_EQ(copy.ComponentCount(), 2);
    }
    TTestForm copy(nullptr);
    TMemoryStream stream(bytes);
    TReader reader(stream);
    installHandlerNames(reader);
    // Panel1 is within the limit and Edit1 exceeds it.
    reader.MaxComponents = 1;
    try {
        reader.ReadRootComponent(&copy);
        FAIL();
    } catch (const EReadError& e) {
        // Only the start is compared, because the byte position depends on how long Panel1 is in
        // the stream.
        EXPECT_TRUE(e.Message().startsWith(u"More than 1 components at byte "_s)) << e.Message().toStdString();
    }
    // Panel1 had been accepted before the limit was hit, and must be gone as well.
    EXPECT_EQ(copy.ComponentCount(), 0);
}

} // namespace
} // namespace qzv::test
