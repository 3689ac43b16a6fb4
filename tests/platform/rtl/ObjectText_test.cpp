// The text form: the conversions both ways, identical bytes on round trips, parse errors.
#include "TestComponents.h"

#include <platform/rtl/ObjectText.h>

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <iostream>
#include <random>

using namespace Qt::StringLiterals;

namespace qzv::test {

// Checks the conversions between the binary and the text form of component streams. toText and
// toBinary wrap the two converters, and most tests compare their output, or the message of the
// exception they raise, with an exact expectation. Input comes from three sources: the sample form
// saved through TWriter, streams put together byte by byte with handMade and its helpers, and
// random streams from StreamGenerator. The rule behind the later tests is that a converter must
// either keep a value intact or refuse it, so a stream that converts at all has to survive the way
// back.
std::unique_ptr<TTestForm> makeSampleForm();
void installHandlerNames(TWriter& AWriter);
void installHandlerNames(TReader& AReader);

namespace {

// Each call uses fresh streams, so reading starts at byte 0 and the offsets in error messages
// count from the start of ABinary. Exceptions pass through to the caller, which the error tests
// depend on.
QByteArray toText(const QByteArray& ABinary)
{
    TMemoryStream input(ABinary);
    TMemoryStream output;
    ObjectBinaryToText(input, output);
    return output.Bytes();
}

QByteArray toBinary(const QByteArray& AText)
{
    TMemoryStream input(AText);
    TMemoryStream output;
    ObjectTextToBinary(input, output);
    return output.Bytes();
}

// The handler names go in before the form is written, because the expected text shows its events
// by name, as in OnClick = ButtonClick.
QByteArray sampleBinary()
{
    const auto form = makeSampleForm();
    TMemoryStream stream;
    TWriter writer(stream);
    installHandlerNames(writer);
    writer.WriteRootComponent(form.get());
    return stream.Bytes();
}

// The match is exact, so indentation, CRLF line ends and the points where long strings break all
// count. A quote inside a string is doubled, and characters such as CR, LF or the 252 in Edit1's
// caption leave the quotes and become # codes. The suffixes s, c and d keep single, currency and
// date values apart from plain floats.
const char sampleText[] =
    "object Form1: TTestForm\r\n"
    "  Caption = 'Main'\r\n"
    "  object Panel1: TTestControl\r\n"
    "    Left = 10\r\n"
    "    Width = 200\r\n"
    "    Enabled = False\r\n"
    "    Align = alClient\r\n"
    "    Anchors = [akLeft, akRight]\r\n"
    "    Caption = 'It''s'#13#10'done'\r\n"
    "    Color = clRed\r\n"
    "    Big = 5000000000\r\n"
    "    Ratio = 1.5\r\n"
    "    Scale = 0.25s\r\n"
    "    Price = 12.3456c\r\n"
    "    Stamp = 45000.5d\r\n"
    "    Extra = Null\r\n"
    "    Font.Name = 'Mono'\r\n"
    "    Font.Size = 10\r\n"
    "    Font.Style = [fsBold]\r\n"
    "    Lines.Strings = (\r\n"
    "      'one'\r\n"
    "      'two')\r\n"
    "    Items = <\r\n"
    "      item\r\n"
    "        Caption = 'A'\r\n"
    "      end\r\n"
    "      item\r\n"
    "        Width = 10\r\n"
    "      end>\r\n"
    "    Buddy = Edit1\r\n"
    "    OnClick = ButtonClick\r\n"
    "    OnKeyDown = Handler5\r\n"
    "    Data = {\r\n"
    "      00FF10}\r\n"
    "  end\r\n"
    "  object Edit1: TTestControl\r\n"
    "    Tag = -70000\r\n"
    "    Left = -3\r\n"
    "    Width = 300\r\n"
    "    Caption =\r\n"
    "      'Gr'#252#223'e xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\r\n"
    "      'xxxxxxxxxxxx'\r\n"
    "    Color = 1193046\r\n"
    "    Extra = 42\r\n"
    "    Lines.Strings = (\r\n"
    "      'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy' +\r\n"
    "        'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy' +\r\n"
    "        'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy' +\r\n"
    "        'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy' +\r\n"
    "        'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy')\r\n"
    "    Items = <>\r\n"
    "  end\r\n"
    "end\r\n";

TEST(ObjectTextTest, TextFormOfTheSampleForm)
{
    EXPECT_EQ(toText(sampleBinary()).toStdString(), std::string(sampleText));
}

TEST(ObjectTextTest, RoundTripsGiveIdenticalBytes)
{
    const QByteArray binary = sampleBinary();
    const QByteArray text = toText(binary);
    // Both directions are needed: the first shows that the text loses nothing of the binary, the
    // second that reading the text and writing it again reproduces its layout.
    EXPECT_EQ(toBinary(text), binary);                // binary → text → binary
    EXPECT_EQ(toText(toBinary(text)), text);          // text → binary → text

    // Through the components too: text loaded and saved again gives the same text.
    RegisterTestClasses();
    // The form starts empty and its children are created from the class names in the stream, which
    // is why the test classes are registered first.
    TTestForm form(nullptr);
    TMemoryStream input(text);
    // The same handler names serve the reader here and the writer below; OnClick and OnKeyDown
    // could not come back under their old names otherwise.
    ReadComponentFromStream(input, &form, [](TReader& AReader) { installHandlerNames(AReader); });
    TMemoryStream binaryAgain;
    TWriter writer(binaryAgain);
    installHandlerNames(writer);
    writer.WriteRootComponent(&form);
    EXPECT_EQ(toText(binaryAgain.Bytes()), text);
}

TEST(ObjectTextTest, EveryValueTypeConvertsBothWays)
{
    // Values no component here holds, written by hand: the conversions need no classes.
    const QByteArray text =
        "inherited Frame1: TUnknownFrame [2]\r\n"
        "  APropertyNameOfMoreThan21Characters = 1\r\n"
        "  A = 127\r\n"
        "  B = -32768\r\n"
        "  C = 2147483647\r\n"
        "  D = -9223372036854775808\r\n"
        "  E = 3.1415926535897932385\r\n"
        "  F = 1E-300\r\n"
        "  G = -0.5s\r\n"
        "  H = -922337203685477.5808c\r\n"
        "  I = 36526.25d\r\n"
        "  J = 'abc'\r\n"
        "  K = #0'x'#65535\r\n"
        "  L = nil\r\n"
        "  M = Null\r\n"
        "  N = True\r\n"
        "  O = Form2.Button1\r\n"
        "  P = []\r\n"
        "  Q = ()\r\n"
        "  R = <>\r\n"
        "  S = {}\r\n"
        "  T = (\r\n"
        "    1\r\n"
        "    (\r\n"
        "      'nested')\r\n"
        "    [a])\r\n"
        "  U = <\r\n"
        "    item [3]\r\n"
        "      V = 1\r\n"
        "    end>\r\n"
        "  inline Inner: TInner\r\n"
        "  end\r\n"
        "  object TAnonymous\r\n"
        "  end\r\n"
        "  object AComponentNameOfMoreThan21Characters: TAClassNameOfMoreThan21Characters\r\n"
        "  end\r\n"
        "end\r\n";
    const QByteArray binary = toBinary(text);
    // This works only because the text above is already laid out the way the converter writes it;
    // a different but equal spelling of a number would fail the comparison.
    EXPECT_EQ(toText(binary), text);
    // The prefix byte is 0xF0 with the flags added: 0xF0 | 1 (inherited) | 2 (child position) =
    // 0xF3. The position follows as an integer value, one type byte and then the 2.
    EXPECT_TRUE(binary.startsWith(QByteArray("TPF0\xF3\x02\x02", 7)));  // inherited + child pos 2

    // vaDouble and vaUTF8String are read, and come back as vaExtended and vaWString.
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteSignature();
    writer.WriteStr(u"TX"_s);
    // An empty component name is allowed and shows up in the text as "object TX" without a colon.
    // The two list ends further down close the property list and then the list of child
    // components.
    writer.WriteStr(QString());
    writer.WriteStr(u"A"_s);
    writer.WriteDouble(0.1);
    writer.WriteStr(u"B"_s);
    writer.WriteUTF8String(u"\u00E9t\u00E9"_s);
    writer.WriteListEnd();
    writer.WriteListEnd();
    // The double must print as 0.1, not as the longer run of digits that its exact value would
    // need once widened to extended. U+00E9 is 233, so it appears as #233 on both sides of the
    // quoted t.
    EXPECT_EQ(toText(stream.Bytes()), "object TX\r\n  A = 0.1\r\n  B = #233't'#233\r\nend\r\n");
}

TEST(ObjectTextTest, NonAsciiNamesGetAByteOrderMarkThatLoads)
{
    RegisterTestClasses();
    TTestForm form(nullptr);
    form.SetName(u"Form1"_s);
    (new TTestControl(&form))->SetName(u"Kn\u00F6pfchen"_s);
    TMemoryStream text;
    WriteComponentText(text, &form);
    ASSERT_TRUE(text.Bytes().startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.Bytes().contains("object Kn\xC3\xB6pfchen: TTestControl"));
    // Reading starts at the current position, so the stream is rewound to put the byte order mark
    // first. One rewind is enough for the load below as well, because TestStreamFormat leaves the
    // position where it found it.
    text.SetPosition(0);
    EXPECT_EQ(TestStreamFormat(text), sofUTF8Text);

    TTestForm copy(nullptr);
    ReadComponentFromStream(text, &copy);
    // ASSERT rather than EXPECT, since the next line takes component 0 and must not run when there
    // is none.
    ASSERT_EQ(copy.ComponentCount(), 1);
    EXPECT_EQ(copy.Components(0)->Name(), u"Kn\u00F6pfchen"_s);
}

TEST(ObjectTextTest, StreamFormatIsRecognised)
{
    // Text is recognised after leading white space and in any letter case of the keyword, as
    // "Inherited" shows. The second entry is built from a plain literal, so its array ends before
    // the NUL and holds just the two bytes FF 0A. Empty input is unknown, not an error.
    const struct { QByteArray bytes; TStreamOriginalFormat format; } cases[] = {
        {"TPF0\x05TForm", sofBinary},
        {"\xFF\x0A\x00", sofBinary},
        {"  \r\nobject Form1: TForm\r\nend", sofText},
        {"Inherited Form1: TForm", sofText},
        {"\xEF\xBB\xBFobject A: TB", sofUTF8Text},
        {"<?xml version", sofUnknown},
        {"", sofUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(TestStreamFormat(stream), c.format);
        // The check must only peek: a caller goes on to read the same stream from where it stood.
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST(ObjectTextTest, MalformedTextNamesTheLine)
{
    const struct { QByteArray text; QString message; } cases[] = {
        {"", u"'object', 'inherited' or 'inline' expected on line 1"_s},
        {"thing A: TB\r\nend", u"'object', 'inherited' or 'inline' expected on line 1"_s},
        {"object A: TB\r\n  X 5\r\nend", u"'=' expected on line 2"_s},
        {"object A: TB\n\n  X 5\nend", u"'=' expected on line 3"_s},    // LF line ends
        {"object A: TB\r  X = 1\r  Y 5\rend", u"'=' expected on line 3"_s},  // CR line ends
        {"object A: TB\r\n  X = 'abc\r\nend", u"Invalid string constant on line 2"_s},
        {"object A: TB\r\n  X = #70000\r\nend", u"Invalid string constant on line 2"_s},
        {"object A: TB\r\n  X = {0G}\r\nend", u"Invalid binary value on line 2"_s},
        {"object A: TB\r\n  X = {ABC}\r\nend", u"Invalid binary value on line 2"_s},
        {"object A: TB\r\n  X = 99999999999999999999\r\nend", u"Invalid numeric value on line 2"_s},
        {"object A: TB\r\n  X = 12abc\r\nend", u"Invalid numeric value on line 2"_s},
        {"object A: TB\r\n  X = [a b]\r\nend", u"',' expected on line 2"_s},
        {"object A: TB\r\n  X = (1 2\r\n", u"')' expected on line 3"_s},
        {"object A: TB\r\n  X = <\r\n    thing\r\n  >\r\nend", u"'item' expected on line 3"_s},
        {"object A: TB\r\n  X = 1\r\n", u"'end' expected on line 3"_s},
        {"object A: TB\r\n  X = ?\r\nend", u"Invalid property value on line 2"_s},
        {"object A: TB\r\nend\r\nobject C: TD\r\nend\r\n", u"Text after final 'end' on line 3"_s},
        {"object A: TB\r\nend\r\n\r\n  x", u"Text after final 'end' on line 4"_s},
        {"object A: TB\r\n  X = " + QByteArray(1000, '(') + "\r\nend", u"Nesting too deep on line 2"_s},
        {"object A: TB\r\n  X = " + QByteArray(300, 'n') + "\r\nend",
         u"Identifier too long: "_s + QString(300, u'n') + u" on line 2"_s},
    };
    for (const auto& c : cases) {
        // Cut to 60 bytes, as some inputs run to hundreds of characters.
        SCOPED_TRACE(c.text.left(60).toStdString());
        try {
            // Only EParserError is caught here. Any other exception leaves the loop and fails the
            // test, so the type is checked along with the message.
            toBinary(c.text);
            FAIL();
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // White space after the root's end is fine.
    EXPECT_NO_THROW(toBinary("object A: TB\r\nend\r\n \t\r\n\r\n"));
}

TEST(ObjectTextTest, DamagedBinaryIsReported)
{
    // Offsets in the table follow from the layout. In the sample, the signature takes 4 bytes, the
    // class name TTestForm 1 + 9 and the name Form1 1 + 5, so the first property starts at byte
    // 20. In the short streams the value's type byte is at 10 and its length at 11; lengths far
    // beyond the data, such as 0x7FFFFFFF, must give a read error at that length. Array sizes are
    // given explicitly because the bytes contain NULs.
    const QByteArray binary = sampleBinary();
    // Errors name the byte where the damaged item starts.
    const struct { QByteArray bytes; QString message; } cases[] = {
        {"TPF1", u"Invalid stream format"_s},
        {binary.left(binary.size() - 1), u"Stream read error at byte %1"_s.arg(binary.size() - 1)},
        {binary.left(20), u"Stream read error at byte 20"_s},  // the root's first property
        {QByteArray("TPF0\x02TX\x00\x01" "A\x1F", 11), u"Invalid stream format at byte 10"_s},
        {QByteArray("TPF0\x02TX\x00\x01" "A\x0C\xFF\xFF\xFF\x7F", 15), u"Stream read error at byte 11"_s},
        {QByteArray("TPF0\x02TX\x00\x01" "A\x12\x00\x00\x00\x40\x41", 16), u"Stream read error at byte 11"_s},
        // Bytes after the root's record are an error, as text after its end is.
        {binary + '\0', u"Data after the end of the stream at byte %1"_s.arg(binary.size())},
        {binary + "TPF0", u"Data after the end of the stream at byte %1"_s.arg(binary.size())},
    };
    for (const auto& c : cases) {
        // Shown in hex because the bytes include NULs and control characters.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        try {
            toText(c.bytes);
            FAIL();
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// A stream of one component record written by hand: prefix byte (0 for none), class name, name,
// and the properties AProperties writes through the writer or straight into the stream.
QByteArray handMade(quint8 APrefix, const QByteArray& AClassName, const QByteArray& AName,
                    const std::function<void(TWriter&, TStream&)>& AProperties)
{
    // The writer and direct writes to the stream alternate below, so the calls must stay in file
    // order: signature, prefix, child position, class name, name, properties, then the two list
    // ends.
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteSignature();
    if (APrefix)
        stream.WriteBuffer(&APrefix, 1);
    // With the child position flag set, a position must follow the prefix. 5000000000 is chosen to
    // lie beyond 2147483647, the largest 32-bit Integer, for the test of that limit.
    if (APrefix & ffChildPos)
        writer.WriteInteger(5000000000LL);
    // Writes the bytes as given behind a one-byte length, so names that are not valid UTF-8 can be
    // stored, which a QString could not carry. The length is a quint8, so ABytes may hold at most
    // 255 bytes.
    const auto shortString = [&](const QByteArray& ABytes) {
        const quint8 length = quint8(ABytes.size());
        stream.WriteBuffer(&length, 1);
        stream.WriteBuffer(ABytes);
    };
    shortString(AClassName);
    shortString(AName);
    if (AProperties)
        AProperties(writer, stream);
    // The first list end closes the properties, the second the child components, of which there
    // are none.
    writer.WriteListEnd();
    writer.WriteListEnd();
    return stream.Bytes();
}

// Component TX with one property P (its value starts at byte 10).
QByteArray oneValue(const std::function<void(TWriter&, TStream&)>& AValue)
{
    // Byte 10 comes from 4 for the signature, 3 for "TX" with its length, 1 for the empty name and
    // 2 for "P" with its length. The expected messages count on this, so a longer name here would
    // shift them all.
    return handMade(0, "TX", "", [&](TWriter& AWriter, TStream& AStream) {
        AWriter.WriteStr(u"P"_s);
        AValue(AWriter, AStream);
    });
}

// Puts an identifier into the stream without any check. After oneValue's 10 bytes the type byte is
// at 10 and the length at 11, which is the offset that errors about the name report.
void rawIdent(TWriter& AWriter, const QByteArray& ABytes)
{
    AWriter.WriteValue(vaIdent);
    const quint8 length = quint8(ABytes.size());
    AWriter.Stream().WriteBuffer(&length, 1);
    AWriter.Stream().WriteBuffer(ABytes);
}

// 80-bit extended from its sign-and-exponent word and its 64-bit mantissa.
void rawExtended(TWriter& AWriter, quint16 AExponent, quint64 AMantissa)
{
    // Ten bytes follow the type: the mantissa first, then the word with the sign in its top bit.
    // Both are copied from memory as they are, so the helper relies on a little-endian host.
    AWriter.WriteValue(vaExtended);
    AWriter.Stream().WriteBuffer(&AMantissa, 8);
    AWriter.Stream().WriteBuffer(&AExponent, 2);
}

// Writes a collection with a single item. Used through oneValue, the collection type is at byte
// 10, the item's list begin at 11 and the property name at 12. The first list end closes the item,
// the second the collection.
void oneItem(TWriter& AWriter, const QString& AProperty)
{
    AWriter.WriteValue(vaCollection);
    AWriter.WriteListBegin();
    AWriter.WriteStr(AProperty);
    AWriter.WriteInteger(1);
    AWriter.WriteListEnd();
    AWriter.WriteListEnd();
}

// The expected offsets depend on what is refused. In a handMade stream without a prefix the class
// name starts at byte 4, the component name at 4 + 3 = 7 and the first property name at 8, while a
// bad prefix is itself at 4. A bad value is reported at its type byte, 10, but a bad name inside a
// value at its own length byte, such as 11 for an identifier.
TEST(ObjectTextTest, BinaryTheTextCannotHoldIsRefused)
{
    // Each of these would read back as something else, or not at all, if it were written as text.
    const struct { const char* why; QByteArray bytes; QString message; } cases[] = {
        {"empty identifier value", oneValue([](TWriter& W, TStream&) { rawIdent(W, ""); }),
         u"The name '' cannot be written as text at byte 11"_s},
        {"identifier with a space", oneValue([](TWriter& W, TStream&) { rawIdent(W, "a b"); }),
         u"The name 'a b' cannot be written as text at byte 11"_s},
        {"identifier that starts with a digit", oneValue([](TWriter& W, TStream&) { rawIdent(W, "1a"); }),
         u"The name '1a' cannot be written as text at byte 11"_s},
        {"identifier ending in a dot", oneValue([](TWriter& W, TStream&) { rawIdent(W, "a."); }),
         u"The name 'a.' cannot be written as text at byte 11"_s},
        {"identifier read back as True", oneValue([](TWriter& W, TStream&) { rawIdent(W, "true"); }),
         u"The name 'true' cannot be written as text at byte 11"_s},
        {"identifier read back as a null value", oneValue([](TWriter& W, TStream&) { rawIdent(W, "Null"); }),
         u"The name 'Null' cannot be written as text at byte 11"_s},
        {"identifier read back as a float", oneValue([](TWriter& W, TStream&) { rawIdent(W, "NaNs"); }),
         u"The name 'NaNs' cannot be written as text at byte 11"_s},
        {"nameless object without a class", handMade(0, "", "", {}),
         u"The name '' cannot be written as text at byte 4"_s},
        {"class name with a dot", handMade(0, "A.B", "", {}),
         u"The name 'A.B' cannot be written as text at byte 4"_s},
        {"control character in a component name", handMade(0, "TX", "A\x01" "B", {}),
         u"The name 'A'#1'B' cannot be written as text at byte 7"_s},
        {"name that is not UTF-8", handMade(0, "TX", "\xFF", {}),
         u"The name #65533 cannot be written as text at byte 7"_s},
        {"control character in a property name",
         handMade(0, "TX", "", [](TWriter& W, TStream&) { W.WriteStr(u"P\t"_s); W.WriteInteger(1); }),
         u"The name 'P'#9 cannot be written as text at byte 8"_s},
        {"property named end",
         handMade(0, "TX", "", [](TWriter& W, TStream&) { W.WriteStr(u"End"_s); W.WriteInteger(1); }),
         u"The name 'End' cannot be written as text at byte 8"_s},
        {"property path starting with object",
         handMade(0, "TX", "", [](TWriter& W, TStream&) { W.WriteStr(u"object.X"_s); W.WriteInteger(1); }),
         u"The name 'object.X' cannot be written as text at byte 8"_s},
        {"item property named end", oneValue([](TWriter& W, TStream&) { oneItem(W, u"end"_s); }),
         u"The name 'end' cannot be written as text at byte 12"_s},
        {"set element with a comma", oneValue([](TWriter& W, TStream&) {
             // Commas separate set elements in the text, so "a,b" would come back as two elements.
             // The empty string ends the set.
             W.WriteValue(vaSet);
             W.WriteStr(u"a,b"_s);
             W.WriteStr(QString());
         }),
         u"The name 'a,b' cannot be written as text at byte 11"_s},
        {"UTF-8 string that is not UTF-8", oneValue([](TWriter& W, TStream& S) {
             // 0xC3 opens a two-byte UTF-8 sequence, but "(" cannot continue it, so decoding would
             // lose the original bytes.
             W.WriteValue(vaUTF8String);
             const qint32 length = 2;
             S.WriteBuffer(&length, 4);
             S.WriteBuffer("\xC3(", 2);
         }),
         u"The value cannot be written as text at byte 10"_s},
        {"extended without its integer bit (unnormal)",
         oneValue([](TWriter& W, TStream&) { rawExtended(W, 0x3FFF, 0x4000000000000000ULL); }),
         u"The value cannot be written as text at byte 10"_s},
        {"extended NaN with a payload",
         oneValue([](TWriter& W, TStream&) { rawExtended(W, 0x7FFF, 0xC000000000000001ULL); }),
         u"The value cannot be written as text at byte 10"_s},
        {"double NaN with a payload",
         oneValue([](TWriter& W, TStream&) { W.WriteDouble(std::bit_cast<double>(0x7FF8000000000123ULL)); }),
         u"The value cannot be written as text at byte 10"_s},
        {"child position beyond Integer", handMade(0xF2, "TX", "", {}),
         u"The value cannot be written as text at byte 4"_s},
        {"inherited and inline at once", handMade(0xF5, "TX", "", {}),
         u"The value cannot be written as text at byte 4"_s},
        {"a filer flag nobody knows", handMade(0xF8, "TX", "", {}),
         u"The value cannot be written as text at byte 4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            // Getting past this line is the failure; the text produced is printed to show what the
            // converter made of the value.
            const QByteArray text = toText(c.bytes);
            FAIL() << text.toStdString();
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), c.message);
        } catch (const Exception& e) {
            // Any other Exception means the stream was rejected for another reason, for instance
            // as damaged, and not refused as something the text cannot hold.
            FAIL() << e.Message().toStdString();
        }
    }
}

TEST(ObjectTextTest, ValuesAtTheEdgesGoToTextAndBackUnchanged)
{
    // These helpers take bit patterns, as denormals, infinities and NaNs have to arrive exactly.
    // The inner lambdas capture by value because they are called after the helper has returned and
    // its parameters are gone.
    const auto single = [](quint32 ABits) {
        return [=](TWriter& W, TStream&) { W.WriteSingle(std::bit_cast<float>(ABits)); };
    };
    const auto date = [](quint64 ABits) {
        return [=](TWriter& W, TStream&) { W.WriteDate({std::bit_cast<double>(ABits)}); };
    };
    const auto extended = [](quint16 AExponent, quint64 AMantissa) {
        return [=](TWriter& W, TStream&) { rawExtended(W, AExponent, AMantissa); };
    };
    // The last member is a fragment to look for, not the whole text; for three of the extended
    // limits just the exponent is given. Floats print with as few digits as still read back to the
    // same bits: the smallest single is about 1.4E-45, and 1E-45s is enough to find it again.
    const struct { const char* why; QByteArray bytes; const char* text; } cases[] = {
        {"smallest extended (denormal)", oneValue(extended(0, 1)), "P = 4E-4951"},
        {"largest denormal extended", oneValue(extended(0, 0x7FFFFFFFFFFFFFFFULL)), "E-4932"},
        {"smallest normal extended", oneValue(extended(1, 0x8000000000000000ULL)), "E-4932"},
        {"largest extended", oneValue(extended(0x7FFE, 0xFFFFFFFFFFFFFFFFULL)), "E+4932"},
        {"negative zero", oneValue(extended(0x8000, 0)), "P = -0.0"},
        {"minus infinity", oneValue(extended(0xFFFF, 0x8000000000000000ULL)), "P = -INF"},
        {"NaN", oneValue(extended(0x7FFF, 0xC000000000000000ULL)), "P = NAN"},
        {"negative NaN", oneValue(extended(0xFFFF, 0xC000000000000000ULL)), "P = -NAN"},
        {"denormal single", oneValue(single(1)), "P = 1E-45s"},
        {"single infinity", oneValue(single(0x7F800000)), "P = INFs"},
        {"single NaN", oneValue(single(0x7FC00000)), "P = NANs"},
        {"denormal date", oneValue(date(1)), "P = 5E-324d"},
        {"negative infinite date", oneValue(date(0xFFF0000000000000ULL)), "P = -INFd"},
        {"control characters and a lone surrogate in a string",
         oneValue([](TWriter& W, TStream&) { W.WriteString(u"\x01\x1F\x7F'#"_s + QChar(0xD800)); }),
         "P = #1#31#127'''#'#55296"},
        {"item property named like a component keyword other than end",
         oneValue([](TWriter& W, TStream&) { oneItem(W, u"Object"_s); }), "Object = 1"},
        {"class name of 250 bytes (a prefix byte keeps its length from being taken for one)",
         [] {
             // "T" and 249 times "x" make 250 bytes, so the length byte would be 0xFA, inside the
             // range 0xF0 to 0xFF that prefix bytes use. WriteComponentHeader is called with no
             // flags, yet the round trip below must keep the name whole.
             TMemoryStream stream;
             TWriter writer(stream);
             writer.WriteSignature();
             writer.WriteComponentHeader(0, 0, u"T"_s + QString(249, u'x'), u"A"_s);
             writer.WriteListEnd();
             writer.WriteListEnd();
             return stream.Bytes();
         }(),
         "object A: Txxxxxxxxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            const QByteArray text = toText(c.bytes);
            EXPECT_TRUE(text.contains(c.text)) << text.toStdString();
            // This is the real check; the fragment above looks only at the spelling. Comparing
            // bytes also catches what an equality of numbers would miss, such as the sign of zero
            // or of a NaN.
            EXPECT_EQ(toBinary(text).toHex().toStdString(), c.bytes.toHex().toStdString());
        } catch (const Exception& e) {
            FAIL() << e.Message().toStdString();
        }
    }
}

TEST(ObjectTextTest, TextTheBinaryCannotHoldIsRefused)
{
    // Each number sits just outside or far beyond a limit: 2147483648 is one more than an Integer
    // holds, 1E5000 exceeds the largest extended, near 1E+4932, and 1E-5000 is below the smallest,
    // near 4E-4951. Storing infinity or zero in their place would change the value silently.
    const struct { QByteArray text; QString message; } cases[] = {
        // Null ends a list in the binary form: inside one it would end it early.
        {"object A: TB\r\n  X = (\r\n    1\r\n    Null)\r\nend", u"Invalid property value on line 4"_s},
        {"object A: TB [2147483648]\r\nend", u"Invalid numeric value on line 1"_s},
        {"object A: TB\r\n  X = -INFINITY\r\nend", u"Invalid numeric value on line 2"_s},
        {"object A: TB\r\n  X = 1E-5000\r\nend", u"Invalid numeric value on line 2"_s},  // underflow to zero
        {"object A: TB\r\n  X = 1E5000\r\nend", u"Invalid numeric value on line 2"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            toBinary(c.text);
            FAIL();
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Streams as TWriter writes them, with a few hostile names and values mixed in; without
// ACanonical, also values in encodings TWriter does not pick.
class StreamGenerator {
public:
    // The generator keeps its random state between calls, so one object yields a different stream
    // with each make, and the seed lets a failure be repeated.
    StreamGenerator(quint32 ASeed, bool ACanonical) : m_random(ASeed), m_canonical(ACanonical) {}

    // m_writer points at a local writer and is valid only while this runs; the private helpers
    // that write must not be called outside it. The pointer is cleared before the writer goes
    // away.
    QByteArray make()
    {
        TMemoryStream stream;
        TWriter writer(stream);
        m_writer = &writer;
        writer.WriteSignature();
        object(0);
        m_writer = nullptr;
        return stream.Bytes();
    }

private:
    // Gives 0 to ACount - 1. ACount must be above 0, as it is the divisor.
    int pick(int ACount) { return int(m_random() % unsigned(ACount)); }
    // One chance in 80, so that hostile parts turn up over a whole run while most streams stay
    // convertible.
    bool rarely() { return pick(80) == 0; }
    TStream& out() { return m_writer->Stream(); }
    quint64 bits64() { return (quint64(m_random()) << 32) | m_random(); }

    // Makes 1 to 8 characters, the first never a digit. The letters offered cannot spell words
    // such as end, True or Null, so these names are acceptable as text. Each character takes at
    // most 2 bytes in UTF-8, which keeps the length at 16 bytes or less.
    QString identifier()
    {
        static const QString starts = u"ABCXYZabcxyz_\u00C4\u03A9"_s;
        static const QString rest = u"ABCabc_0189\u00E9"_s;
        QString name(1, starts[pick(int(starts.size()))]);
        for (int n = pick(8); n > 0; --n)
            name += rest[pick(int(rest.size()))];
        return name;
    }
    // Names the text form cannot hold in some or all places: empty, broken by a space or dots, or
    // equal to a word with its own meaning. The empty one is fit only for callers that can write
    // it without ending a list.
    QString hostileName()
    {
        static const QString names[] = {u""_s, u"a b"_s, u"9x"_s, u"A\u0001"_s, u"end"_s, u"Inline"_s,
                                        u"True"_s, u"Null"_s, u"INF"_s, u"x."_s, u"a..b"_s, u"-"_s};
        return names[pick(int(std::size(names)))];
    }
    // Never empty: an empty name ends the list it stands in.
    void name(bool ADots)
    {
        QString text = rarely() ? hostileName() : identifier();
        if (text.isEmpty())
            text = u"Q"_s;
        // One name in four becomes a path like Font.Name. Set elements pass false, because they
        // are single identifiers.
        if (ADots && pick(4) == 0)
            text += u'.' + identifier();
        m_writer->WriteStr(text);
    }
    QString string()
    {
        // The characters that need care in the text: the quote, the # and + signs, line ends, DEL,
        // NUL and a lone surrogate. The surrogate is appended as a QChar because a string literal
        // may not name one.
        static const QString chars = u"aZ 09'#+\r\n\t\u007F\u00E9\u20AC\uFFFF"_s + QChar(0) + QChar(0xD800);
        QString text;
        // Mostly up to 9 characters, but one string in four may reach 199, long enough for the
        // text to break it over several lines.
        for (int n = pick(4) == 0 ? pick(200) : pick(10); n > 0; --n)
            text += chars[pick(int(chars.size()))];
        return text;
    }
    qint64 integer()
    {
        // Shifting by 0 to 63 spreads the values over all widths, so small integers are as common
        // as large ones. With a shift of 57, 7 bits remain, 0 to 127; negating and taking one more
        // away reaches -128, the other end of that range.
        const qint64 value = qint64(bits64() >> (63 - pick(64)));
        return pick(2) ? value : -value - pick(2);
    }
    void extended()
    {
        // Any exponent, the integer bit set exactly where the value is normal (rarely not: an
        // unnormal, which the text cannot hold).
        quint64 mantissa = bits64();
        // Three in four exponents lie within 40 of 0x3FFF, the exponent of 1.0, so most values are
        // of ordinary size; the rest may be anything.
        quint16 exponent = quint16(pick(4) == 0 ? quint16(m_random()) : 0x3FFF + pick(80) - 40);
        if (pick(8) == 0)
            exponent = 0;  // denormal
        exponent = quint16(exponent | (pick(2) << 15));
        // The highest exponent is reserved, and only these two mantissas are used with it, as a
        // NaN with a payload would be refused. Otherwise the top mantissa bit must be set for a
        // normal value and clear for a denormal one. Exponent 0x3FFF with mantissa
        // 0x4000000000000000 means 0.5 but would come back normalised, in different bytes.
        if ((exponent & 0x7FFF) == 0x7FFF)
            mantissa = pick(2) ? 0x8000000000000000ULL : 0xC000000000000000ULL;  // INF, NAN
        else if (!rarely())
            mantissa = (exponent & 0x7FFF) ? mantissa | (1ULL << 63) : mantissa & ~(1ULL << 63);
        rawExtended(*m_writer, exponent, mantissa);
    }

    void value(int ADepth, bool AInList)
    {
        // Cases 14 to 16 are the lists and collections, which call back into value. Leaving them
        // out above depth 3 is what ends the recursion.
        switch (pick(ADepth > 3 ? 14 : 17)) {
        case 0: case 1: {
            const qint64 v = integer();
            if (m_canonical || pick(2)) {
                m_writer->WriteInteger(v);
            } else {  // wider than it needs
                // An eight-byte integer even for a small number: the value is the same, but
                // TWriter would pick a shorter encoding, so this is kept out of canonical streams.
                m_writer->WriteValue(vaInt64);
                out().WriteBuffer(&v, 8);
            }
            break;
        }
        case 2: extended(); break;
        // vaDouble comes back from the text as vaExtended, so canonical streams use WriteFloat
        // instead. Random bits can also form a NaN with a payload, one of the things that get a
        // stream refused.
        case 3:
            if (m_canonical)
                m_writer->WriteFloat(std::bit_cast<double>(bits64()));
            else
                m_writer->WriteDouble(std::bit_cast<double>(bits64()));
            break;
        case 4: m_writer->WriteSingle(std::bit_cast<float>(quint32(m_random()))); break;
        case 5: m_writer->WriteDate({std::bit_cast<double>(bits64())}); break;
        case 6: m_writer->WriteCurrency({integer()}); break;
        case 7: case 8:
            if (m_canonical || pick(2))
                m_writer->WriteString(string());
            else
                m_writer->WriteUTF8String(string());
            break;
        case 9:
            m_writer->WriteValue(vaIdent);
            name(true);
            break;
        case 10: m_writer->WriteValue(pick(3) == 0 ? vaNil : pick(2) ? vaTrue : vaFalse); break;
        // Inside a list a null value would be read as the list's end and cut it short, so True
        // takes its place.
        case 11: m_writer->WriteValue(AInList ? vaTrue : vaNull); break;
        case 12: {
            QByteArray bytes;
            for (int n = pick(4) == 0 ? pick(100) : pick(5); n > 0; --n)
                bytes += char(m_random());
            m_writer->WriteBinary(bytes);
            break;
        }
        case 13:
            m_writer->WriteValue(vaSet);
            for (int n = pick(4); n > 0; --n)
                name(false);
            // The empty string ends the set, which is why name never writes one.
            m_writer->WriteStr(QString());
            break;
        case 14: case 15:
            m_writer->WriteListBegin();
            for (int n = pick(5); n > 0; --n)
                value(ADepth + 1, true);
            m_writer->WriteListEnd();
            break;
        default:
            m_writer->WriteValue(vaCollection);
            for (int n = pick(4); n > 0; --n) {
                // An item may carry an index in front of its list, seen in the text as "item [3]".
                if (pick(3) == 0)
                    m_writer->WriteInteger(integer());
                m_writer->WriteListBegin();
                properties(ADepth + 1);
                m_writer->WriteListEnd();
            }
            m_writer->WriteListEnd();
            break;
        }
    }
    // Writes 0 to 5 properties but no list end; that is left to the caller, since both items and
    // components use this.
    void properties(int ADepth)
    {
        for (int n = pick(6); n > 0; --n) {
            name(true);
            value(ADepth, false);
        }
    }
    void object(int ADepth)
    {
        // Three of the seven choices are plain, so unflagged components are the most frequent
        // kind.
        static const int flagChoices[] = {0, 0, 0, ffInherited, ffInline, ffChildPos, ffInherited | ffChildPos};
        int flags = flagChoices[pick(int(std::size(flagChoices)))];
        // Inherited and inline together cannot be written as text, so such a stream has to be
        // refused.
        if (rarely())
            flags = ffInherited | ffInline;
        const int childPos = pick(2) ? pick(10) : int(m_random());
        QString className = identifier();
        // Pads the name to exactly 250 bytes, each "x" being one byte, so that its length looks
        // like a prefix byte. An identifier has at most 16 bytes, so the count stays positive.
        if (pick(20) == 0)
            className += QString(250 - int(className.toUtf8().size()), u'x');
        else if (rarely() && ADepth == 0)
            className = hostileName();  // a child's empty class name would end its parent's list
        // Unlike a class name, the component name may be empty at any depth: it stands after the
        // class name, where it cannot be taken for a list end.
        const QString componentName = pick(5) == 0 ? QString() : rarely() ? hostileName() : identifier();
        // A prefix with no flags means the same as none at all. Reading it is valid, but the way
        // back drops it, so it belongs only to the non-canonical streams.
        if (!m_canonical && flags == 0 && pick(3) == 0) {
            const quint8 prefix = 0xF0;  // a prefix byte without flags
            out().WriteBuffer(&prefix, 1);
            m_writer->WriteStr(className);
            m_writer->WriteStr(componentName);
        } else {
            m_writer->WriteComponentHeader(flags, childPos, className, componentName);
        }
        properties(ADepth);
        m_writer->WriteListEnd();
        // Up to three children, down to depth 3, which bounds the size of the tree. They come
        // after the end of the property list and before the list end that closes this component.
        for (int n = ADepth < 3 ? pick(4) : 0; n > 0; --n)
            object(ADepth + 1);
        m_writer->WriteListEnd();
    }

    std::mt19937 m_random;
    bool m_canonical;
    // Not owned; null except while make runs.
    TWriter* m_writer = nullptr;
};

TEST(ObjectTextTest, EveryStreamTheTextWriterTakesComesBackUnchanged)
{
    // Streams as TWriter writes them come back byte for byte; other encodings of the same values
    // come back in TWriter's, and from there byte for byte.
    constexpr int streamsPerKind = 800;
    for (const bool canonical : {true, false}) {
        SCOPED_TRACE(canonical ? "TWriter's encodings" : "other encodings");
        // Created once per kind, outside the loop, so that each of the 800 rounds continues the
        // random sequence instead of repeating the first stream.
        StreamGenerator generator(canonical ? 20261218 : 7, canonical);
        int accepted = 0;
        int refused = 0;
        for (int i = 0; i < streamsPerKind; ++i) {
            const QByteArray binary = generator.make();
            QByteArray text;
            try {
                text = toText(binary);
            } catch (const EWriteError&) {
                // Refusal is a valid outcome here, as hostile names and values are mixed in on
                // purpose; the round just has nothing to convert back.
                ++refused;
                continue;
            } catch (const Exception& e) {
                FAIL() << e.Message().toStdString() << "\n" << binary.toHex().toStdString();  // damaged: a generator fault
            }
            ++accepted;
            try {
                const QByteArray again = toBinary(text);
                if (canonical) {
                    // Strict equality is possible because each value was written in the encoding
                    // TWriter itself picks.
                    ASSERT_EQ(again.toHex().toStdString(), binary.toHex().toStdString()) << text.toStdString();
                } else {
                    // The first bytes may differ from binary, so again, written in TWriter's
                    // encodings, becomes the new reference. It must give the same text, and that
                    // text must lead to the same bytes once more.
                    ASSERT_EQ(toText(again).toStdString(), text.toStdString());
                    ASSERT_EQ(toBinary(text), again);
                }
            } catch (const Exception& e) {
                FAIL() << e.Message().toStdString() << "\n" << text.toStdString();
            }
        }
        std::cout << "[ property ] " << accepted << " streams converted both ways, " << refused
                  << " refused by the text writer\n";
        // Most are plain forms; hostile names and values are rare, but there.
        EXPECT_GT(accepted, streamsPerKind / 2);
        // Without a single refusal the hostile branches would not have been exercised, and the
        // test would show less than it claims.
        EXPECT_GT(refused, 0);
    }
}

} // namespace
} // namespace qzv::test
