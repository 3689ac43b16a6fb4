// The shipped syntax schemes and the "Default" attributes on real-looking code.
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>

#include <gtest/gtest.h>

#include <QFile>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Ties a document to a parser loaded with one syntax scheme and the "Default" attributes, and
// turns parse results into text that a test can compare. A test puts source into doc with SetText
// and then asks tokens(), tokenOf() or folds(), which read the parser's answers for that text. One
// instance can take several texts in turn, since every helper asks the parser anew.
struct Shipped {
    explicit Shipped(const QString& AScheme)
    {
        // The directory has to be set before LoadSchemeDoc, which is given bare names and not
        // paths.
        parser.SetSchemesDir(QStringLiteral(QZV_DATA_DIR) + u"/schemes"_s);
        parser.LoadSchemeDoc(AScheme, u"Default"_s);
        doc.SetParser(&parser);
    }
    // Members are destroyed in reverse order, so parser goes before doc. Detaching it here keeps
    // doc from holding a pointer to a destroyed parser during its own destruction.
    ~Shipped() { doc.SetParser(nullptr); }

    QStringList tokens(int ALine)
    {
        QStringList result;
        const auto line = parser.GetParsedLine(ALine);
        for (int i = 0; i < line->TokenCount(); ++i) {
            const auto& t = line->Token(i);
            // Start is an offset into the whole document, not into the line: GetChars gets no line
            // number. An item reads like "begin:keyword", and blanks between words show up as
            // items too.
            result << doc.GetChars(t.Start, t.Count) + u':' + parser.TokenName(t.TokenID);
        }
        return result;
    }
    // The token of the first item whose text is AText.
    QString tokenOf(int ALine, const QString& AText)
    {
        // The colon in the prefix forces a whole-token match: "1" finds "1:number" but not
        // "1.5e3:number". Only the first match is returned, so a later token with the same text on
        // the line goes unchecked.
        for (const QString& item : tokens(ALine))
            if (item.startsWith(AText + u':'))
                return item.mid(AText.size() + 1);
        // No token name looks like this, so a text that was split or merged differently fails the
        // comparison with a readable value.
        return u"(none)"_s;
    }
    // Start and end lines of every fold region, in start order.
    QList<QPair<int, int>> folds()
    {
        QList<QPair<int, int>> result;
        // Lines count from 0 and the end line belongs to the region. Each line gives at most one
        // pair, so this list can't show two regions that start on the same line.
        for (int line = 0; line < doc.GetLinesCount(); ++line)
            if (parser.IsFoldStart(line))
                result.append({line, parser.GetFoldEnd(line)});
        return result;
    }

    TQZVEditDocument doc;
    TQZVEditParser parser;
};

// Both overloads flatten a list into one std::string, so a failed EXPECT_EQ prints the whole line
// or fold list at once.
std::string str(const QStringList& AList) { return AList.join(u" | "_s).toStdString(); }

std::string str(const QList<QPair<int, int>>& AFolds)
{
    QStringList parts;
    for (const auto& [start, end] : AFolds)
        parts << u"%1-%2"_s.arg(start).arg(end);
    return parts.join(u' ').toStdString();
}

} // namespace

TEST(ShippedSchemes, PascalTokens)
{
    Shipped p(u"Pascal"_s);
    p.doc.SetText(uR"x(begin x := 'a'; end
s := 'It''s'#13#10'ok' + #$41; // note
{$R+} { comment } (* another *)
n := $FF + 1.5e3 + 2; for i := 1..5 do
Writeln('unterminated)x"_s);
    // The whole line is compared, so a lost blank or a token cut in two fails here, while the
    // tokenOf checks below look at single items only. Note that identifiers carry the scheme's
    // name as a prefix and the other token names here do not.
    EXPECT_EQ(str(p.tokens(0)), str({u"begin:keyword"_s, u" :default"_s, u"x:Pascal.id"_s, u" :default"_s, u":=:symbol"_s,
                                     u" :default"_s, u"'a':string"_s, u";:symbol"_s, u" :default"_s, u"end:keyword"_s}));
    // Quoted parts and character codes that touch form a single token. The blanks around + end it,
    // which is why #$41 is a string token of its own.
    EXPECT_EQ(p.tokenOf(1, u"'It''s'#13#10'ok'"_s), u"string"_s);
    EXPECT_EQ(p.tokenOf(1, u"#$41"_s), u"string"_s);
    EXPECT_EQ(p.tokenOf(1, u"// note"_s), u"comment"_s);
    EXPECT_EQ(p.tokenOf(2, u"{$R+}"_s), u"directive"_s);
    EXPECT_EQ(p.tokenOf(2, u"{ comment }"_s), u"comment"_s);
    EXPECT_EQ(p.tokenOf(2, u"(* another *)"_s), u"comment"_s);
    EXPECT_EQ(p.tokenOf(3, u"$FF"_s), u"number"_s);
    EXPECT_EQ(p.tokenOf(3, u"1.5e3"_s), u"number"_s);
    EXPECT_EQ(p.tokenOf(3, u"1"_s), u"number"_s); // 1..5 is a range, not a real
    EXPECT_EQ(p.tokenOf(3, u".."_s), u"symbol"_s);
    EXPECT_EQ(p.tokenOf(4, u"'unterminated"_s), u"string"_s);
    // Keywords in any letter case, and the look of one from the "Default" attributes.
    p.doc.SetText(u"BEGIN Begin begin"_s);
    const auto line = p.parser.GetParsedLine(0);
    EXPECT_EQ(str(p.tokens(0)), str({u"BEGIN:keyword"_s, u" :default"_s, u"Begin:keyword"_s, u" :default"_s, u"begin:keyword"_s}));
    EXPECT_EQ(line->Token(0).Attrs.TextColor, 0xFF00007Fu);
    EXPECT_TRUE(line->Token(0).Attrs.FontStyle.testFlag(TQZVFontStyle::fsBold));
}

TEST(ShippedSchemes, PascalFolds)
{
    Shipped p(u"Pascal"_s);
    p.doc.SetText(uR"x({ A comment
  over
  three lines }
procedure Show(const S: string);
var
  I: Integer;
begin
  for I := 1 to 3 do
  begin
    Writeln(S);
  end;
  if S = 'begin' then Exit; { begin }
  repeat
    Dec(I);
  until I = 0;
  try
    Show('x');
  except
    on E: Exception do Writeln('oops');
  end;
end;

begin Show('a'); end.)x"_s);
    EXPECT_EQ(str(p.folds()), "0-2 3-20 8-10 12-14 15-19");
    EXPECT_EQ(p.parser.GetParentLine(9), 8);
    EXPECT_EQ(p.parser.GetParentLine(8), 3);
    EXPECT_EQ(p.parser.GetFoldLevel(9), 2);

    // A routine header without a body (a unit's interface, a nested routine's outer header)
    // does not fold over the declarations that follow it to some later begin.
    p.doc.SetText(uR"x(interface
function Twice(N: Integer): Integer;
procedure Show;
implementation
function Twice(N: Integer): Integer;
begin
  Result := N * 2;
end;
procedure Outer;
  procedure Inner;
  begin
  end;
begin
  Inner;
end;)x"_s);
    EXPECT_EQ(str(p.folds()), "4-7 9-11 12-14");
}

TEST(ShippedSchemes, VBScript)
{
    Shipped p(u"VBScript"_s);
    p.doc.SetText(uR"x(' A comment
Function Twice(ByVal n)
  If n > &FF Then Exit Function
  If n = 0 Then
    Twice = "say ""hi"""
  Else
    Twice = n * 2.5 ' trailing
  End If
End Function
Sub Main()
  Dim i, d : d = #1/2/2003#
  For i = 1 To 3
    Do While i < 2
      Exit Do
    Loop
  Next
  Select Case i
    Case 1
  End Select
End Sub)x"_s);
    EXPECT_EQ(p.tokenOf(0, u"' A comment"_s), u"comment"_s);
    EXPECT_EQ(p.tokenOf(1, u"Function"_s), u"keyword"_s);
    EXPECT_EQ(p.tokenOf(1, u"Twice"_s), u"VBScript.id"_s);
    EXPECT_EQ(p.tokenOf(2, u"&FF"_s), u"number"_s);
    EXPECT_EQ(p.tokenOf(4, u"\"say \"\"hi\"\"\""_s), u"string"_s);
    EXPECT_EQ(p.tokenOf(6, u"2.5"_s), u"number"_s);
    EXPECT_EQ(p.tokenOf(10, u"#1/2/2003#"_s), u"date"_s);
    // The single-line If on line 2 opens nothing; Exit Function and Exit Do close nothing.
    EXPECT_EQ(str(p.folds()), "1-8 3-7 9-19 11-15 12-14 16-18");
}

TEST(ShippedSchemes, JScript)
{
    Shipped p(u"JScript"_s);
    p.doc.SetText(uR"x(/* A comment
   over
   lines */
function area(r) {
  var re = /ab+c\/[/]/gi, half = r / 2 / 1;
  if (r > 0x1F) {
    return `radius ${r}
and more`;
  }
  return 'it\'s' + "a \"b\"" + 1.5e3; // done
}
)x"_s);
    EXPECT_EQ(str(p.tokens(0)), str({u"/* A comment:comment"_s}));
    // A comment over several lines yields one token per line, and the leading blanks of a
    // continued line belong to it.
    EXPECT_EQ(str(p.tokens(2)), str({u"   lines */:comment"_s}));
    EXPECT_EQ(p.tokenOf(3, u"function"_s), u"keyword"_s);
    // Neither the escaped slash nor the one inside the brackets ends the expression, and the flags
    // after the closing slash are part of the token.
    EXPECT_EQ(p.tokenOf(4, u"/ab+c\\/[/]/gi"_s), u"regexp"_s);
    EXPECT_EQ(p.tokenOf(4, u"/"_s), u"symbol"_s); // division stays an operator
    EXPECT_EQ(p.tokenOf(5, u"0x1F"_s), u"number"_s);
    // The template token stops before ${ and the text after the substitution is template again,
    // carried over to the next line. The braces of ${r} add no region to the folds checked below.
    EXPECT_EQ(p.tokenOf(6, u"`radius "_s), u"JScript.template"_s);
    EXPECT_EQ(p.tokenOf(7, u"and more`"_s), u"JScript.template"_s);
    EXPECT_EQ(p.tokenOf(9, u"'it\\'s'"_s), u"string"_s);
    EXPECT_EQ(p.tokenOf(9, u"\"a \\\"b\\\"\""_s), u"string"_s);
    EXPECT_EQ(p.tokenOf(9, u"// done"_s), u"comment"_s);
    EXPECT_EQ(str(p.folds()), "0-2 3-10 5-8");
}

// Where comments and strings begin and end, the schemes agree with the languages' scanners.
TEST(ShippedSchemes, CommentsAndStringsEndWhereTheLanguageEndsThem)
{
    // One row of the table: a source text, whose \n starts a new line so that state carried
    // between lines can be checked, and the items expected from it.
    struct Case {
        const char* scheme;
        const char16_t* text;
        const char* tokens; // every line's items, lines separated by " / "
        const char* why;
    };
    const Case cases[] = {
        {"Pascal", u"(*) x", "(*) x:comment", "(*) opens a comment: its close is looked for after the (*"},
        {"Pascal", u"(*)\nx *) y", "(*):comment / x *):comment |  :default | y:Pascal.id", "... to the next *)"},
        {"Pascal", u"(**) x", "(**):comment |  :default | x:Pascal.id", "an empty comment"},
        {"Pascal", u"{} x", "{}:comment |  :default | x:Pascal.id", "an empty brace comment"},
        {"Pascal", u"{ a (* b } c", "{ a (* b }:comment |  :default | c:Pascal.id", "comments do not nest: the first } ends"},
        {"Pascal", u"(* a { b *) c", "(* a { b *):comment |  :default | c:Pascal.id", "nor does a { inside (* *)"},
        {"Pascal", u"// a { b\nc", "// a { b:comment / c:Pascal.id", "a brace in a line comment opens nothing"},
        {"Pascal", u"x := '(*'; y", "x:Pascal.id |  :default | :=:symbol |  :default | '(*':string | ;:symbol |  :default | y:Pascal.id",
         "a comment opener inside a string is text"},
        {"Pascal", u"'It''s'#13#$0A'x' y", "'It''s'#13#$0A'x':string |  :default | y:Pascal.id", "doubled quotes and #codes join one string"},
        {"Pascal", u"'open (* x\ny", "'open (* x:string / y:Pascal.id", "an unterminated string ends with its line"},
        {"Pascal", u"{$R+} a/b", "{$R+}:directive |  :default | a:Pascal.id | /:symbol | b:Pascal.id", "a directive; one slash divides"},
        {"VBScript", u"x = 1 ' it's \"q\"", "x:VBScript.id |  :default | =:symbol |  :default | 1:number |  :default | ' it's \"q\":comment",
         "a comment runs from ' to the line end"},
        {"VBScript", u"s = \"it's\" ' c", "s:VBScript.id |  :default | =:symbol |  :default | \"it's\":string |  :default | ' c:comment",
         "an apostrophe inside a string is text"},
        {"VBScript", u"s = \"say \"\"hi\"\"\"", "s:VBScript.id |  :default | =:symbol |  :default | \"say \"\"hi\"\"\":string",
         "doubled quotes stay inside the string"},
        {"VBScript", u"s = \"open\nx", "s:VBScript.id |  :default | =:symbol |  :default | \"open:string / x:VBScript.id",
         "an unterminated string ends with its line"},
        {"VBScript", u"Rem x", "Rem:VBScript.id |  :default | x:VBScript.id", "there is no Rem comment"},
        {"VBScript", u"[a ' b]", "[a ' b]:VBScript.id", "an apostrophe inside a bracketed name is text"},
        {"VBScript", u"n = &FF & &HFF", "n:VBScript.id |  :default | =:symbol |  :default | &FF:number |  :default | &:symbol |  :default | &:symbol | HFF:VBScript.id",
         "&FF is a number, &HFF is & and the name HFF"},
        {"JScript", u"/*/ x", "/*/ x:comment", "/*/ opens a comment"},
        {"JScript", u"/**/ x", "/**/:comment |  :default | x:JScript.id", "an empty comment"},
        {"JScript", u"s = '/*'; // c", "s:JScript.id |  :default | =:symbol |  :default | '/*':string | ;:symbol |  :default | // c:comment",
         "a comment opener inside a string is text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new fixture for every row, so no text or parser state passes from one case to the
        // next.
        Shipped p(QString::fromLatin1(c.scheme));
        p.doc.SetText(QString::fromUtf16(c.text));
        QStringList lines;
        for (int line = 0; line < p.doc.GetLinesCount(); ++line)
            lines << p.tokens(line).join(u" | "_s);
        // The left side is a std::string, so this compares characters and not pointers.
        EXPECT_EQ(lines.join(u" / "_s).toStdString(), c.tokens);
    }
}

// A match reads no farther than the parse limit from where it starts: a string that never closes
// on a line of megabytes is a string up to there and the rest is plain, at the cost of a short line.
TEST(ShippedSchemes, LongLineIsMatchedUpToTheParseLimit)
{
    Shipped p(u"Pascal"_s);
    p.doc.SetText(u"x '"_s + u"a"_s.repeated(1000000));
    // The limit counts from the opening quote, not from the line start: the quote and 999 letters
    // make 1000 characters. The other 999001 letters come out as one default token.
    EXPECT_EQ(str(p.tokens(0)), str({u"x:Pascal.id"_s, u" :default"_s, u"'"_s + u"a"_s.repeated(999) + u":string"_s,
                                     u"a"_s.repeated(1000000 - 999) + u":default"_s}));
}

// A comment over several lines is one fold region, however long, also when it never ends.
TEST(ShippedSchemes, LongCommentIsOneFoldRegion)
{
    for (const char* scheme : {"Pascal", "JScript"}) {
        SCOPED_TRACE(scheme);
        Shipped p(QString::fromLatin1(scheme));
        // Wrapping the literal in std::string makes this a comparison of text. Two const char*
        // would be compared by address.
        const QString open = scheme == std::string("Pascal") ? u"{"_s : u"/*"_s;
        const QString close = scheme == std::string("Pascal") ? u"}"_s : u"*/"_s;
        p.doc.SetText(open + u" one\ntwo\n{\n/*\nfive\nsix "_s + close + u"\nx"_s);
        EXPECT_EQ(str(p.folds()), "0-5");
        p.doc.SetText(open + u"\ntwo\nthree\nfour"_s);
        EXPECT_EQ(str(p.folds()), "0-3");
    }
}

// The document keeps named scheme texts; its parser loads them from there, not from files.
TEST(ShippedSchemes, DocumentSuppliesSchemesToItsParser)
{
    const auto read = [](const QString& AName) {
        QFile file(QStringLiteral(QZV_DATA_DIR) + u"/schemes/"_s + AName + u".xml"_s);
        // EXPECT and not ASSERT, because ASSERT macros return without a value and so can't be used
        // in a lambda that returns a string.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    };
    TQZVEditDocument doc;
    TQZVEditParser parser;
    doc.SyntaxSchemes().insert(u"Pascal"_s, read(u"Pascal"_s));
    doc.ColorSchemes().insert(u"Default"_s, read(u"Default"_s));
    doc.SetText(u"begin end"_s);
    doc.SetParser(&parser);
    EXPECT_FALSE(parser.SchemesLoaded()); // no names yet
    doc.SetSyntaxSchemeName(u"Pascal"_s);
    doc.SetColorSchemeName(u"Default"_s);
    // ASSERT, since the next line needs a parsed token and would be meaningless without loaded
    // schemes.
    ASSERT_TRUE(parser.SchemesLoaded());
    EXPECT_EQ(parser.TokenName(parser.GetParsedLine(0)->Token(0).TokenID), u"keyword"_s);
    // The document holds no text under this name. The failed call throws, leaves the name empty
    // and unloads the schemes, so the earlier "Pascal" does not stay in force.
    EXPECT_THROW(doc.SetSyntaxSchemeName(u"Cobol"_s), EQZVSyntaxSchemeLoadError);
    EXPECT_EQ(doc.SyntaxSchemeName(), u""_s);
    EXPECT_FALSE(parser.SchemesLoaded());
    // Puts a valid syntax name back, so that the failure below comes from the color name alone. It
    // has its own exception type but the same aftermath.
    doc.SetSyntaxSchemeName(u"Pascal"_s);
    EXPECT_THROW(doc.SetColorSchemeName(u"Neon"_s), EQZVColorSchemeLoadError);
    EXPECT_EQ(doc.ColorSchemeName(), u""_s);
    EXPECT_FALSE(parser.SchemesLoaded());
    // Here too the parser is destroyed before the document, so it is detached by hand.
    doc.SetParser(nullptr);
}
