// The text form: the conversions both ways, identical bytes on round trips, parse errors.
#include "TestComponents.h"

#include <platform/rtl/ObjectText.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv::test {

std::unique_ptr<TTestForm> makeSampleForm();
void installHandlerNames(TWriter& AWriter);
void installHandlerNames(TReader& AReader);

namespace {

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

QByteArray sampleBinary()
{
    const auto form = makeSampleForm();
    TMemoryStream stream;
    TWriter writer(stream);
    installHandlerNames(writer);
    writer.WriteRootComponent(form.get());
    return stream.Bytes();
}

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
    EXPECT_EQ(toBinary(text), binary);                // binary → text → binary
    EXPECT_EQ(toText(toBinary(text)), text);          // text → binary → text

    // Through the components too: text loaded and saved again gives the same text.
    RegisterTestClasses();
    TTestForm form(nullptr);
    TMemoryStream input(text);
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
    EXPECT_EQ(toText(binary), text);
    EXPECT_TRUE(binary.startsWith(QByteArray("TPF0\xF3\x02\x02", 7)));  // inherited + child pos 2

    // vaDouble and vaUTF8String are read, and come back as vaExtended and vaWString.
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteSignature();
    writer.WriteStr(u"TX"_s);
    writer.WriteStr(QString());
    writer.WriteStr(u"A"_s);
    writer.WriteDouble(0.1);
    writer.WriteStr(u"B"_s);
    writer.WriteUTF8String(u"\u00E9t\u00E9"_s);
    writer.WriteListEnd();
    writer.WriteListEnd();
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
    text.SetPosition(0);
    EXPECT_EQ(TestStreamFormat(text), sofUTF8Text);

    TTestForm copy(nullptr);
    ReadComponentFromStream(text, &copy);
    ASSERT_EQ(copy.ComponentCount(), 1);
    EXPECT_EQ(copy.Components(0)->Name(), u"Kn\u00F6pfchen"_s);
}

TEST(ObjectTextTest, StreamFormatIsRecognised)
{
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
        SCOPED_TRACE(c.text.left(60).toStdString());
        try {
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
    const QByteArray binary = sampleBinary();
    const struct { QByteArray bytes; QString message; } cases[] = {
        {"TPF1", u"Invalid stream format"_s},
        {binary.left(binary.size() - 1), u"Stream read error"_s},
        {binary.left(20), u"Stream read error"_s},
        {QByteArray("TPF0\x02TX\x00\x01" "A\x1F", 11), u"Invalid stream format"_s},
        {QByteArray("TPF0\x02TX\x00\x01" "A\x0C\xFF\xFF\xFF\x7F", 15), u"Stream read error"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        try {
            toText(c.bytes);
            FAIL();
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

} // namespace
} // namespace qzv::test
