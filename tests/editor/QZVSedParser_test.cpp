// Highlighting parser mechanics on small scheme fixtures: tokens, contexts across lines, syntax
// blocks and folds, incremental re-parsing, and errors in scheme documents.
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Runs the highlighting parser on small scheme documents held in memory and checks tokens, syntax
// blocks with their folds, re-parsing after edits, and load errors. A fixture ties one document to
// one parser and feeds it these texts by name. A test loads a scheme together with an attributes
// document, sets the text, and asks for lines or folds, which the parser has to bring up to date
// after each edit. Several tests compare an edited document with a newly parsed one. This first
// text gives the colours and styles for the shared token names.
const QString attributesDoc = uR"x(<Attributes>
  <Token name="default" textColor="#000000"/>
  <Token name="comment" textColor="Green" fontStyle="italic"/>
  <Token name="keyword" textColor="Navy" fontStyle="bold, underline"/>
  <Token name="string" textColor="#800000" backgroundColor="#FFFFF0"/>
  <Token name="symbol"/>
  <Token name="number" textColor="#00F">
    <CustomAttributes><hint> numeric </hint></CustomAttributes>
  </Token>
</Attributes>)x"_s;

// The rules overlap on purpose. "{$R+}" fits both the directive, priority 5, and the comment block
// that starts with a brace, so priority decides; in the same way "(*" must win over the symbol
// "(". Blanks inside a pattern are not matched, which is why "12.5" fits the number rule. A word
// found by KeywordRegex but not listed in Keywords becomes "id". Strings come in through the
// inherited scheme.
const QString mainDoc = uR"x(<SchemeList root="Main">
  <TokenAlias name="directive" baseToken="comment"/>
  <Scheme name="Main" inherit="Strings" keywordsIgnoreCase="true">
    <SyntaxBlock start="kw:begin" end="kw:end" capture="true"/>
    <KeywordRegex regex="[A-Za-z_]\w*"/>
    <Keywords>begin end if then</Keywords>
    <Regex regex="//.*" token0="comment"/>
    <Regex regex="\{\$ [^}]* \}" token0="directive" priority="5"/>
    <RegexBlock start="\{" end="\}" innerScheme="Comment" start_token0="comment" end_token0="comment"/>
    <RegexBlock innerScheme="Comment" priority="1">
      <Start>\(\*</Start>
      <End token0="comment">\*\)</End>
    </RegexBlock>
    <Regex regex=":= | [:;=()]" token0="symbol"/>
    <Regex regex="(\d+) (\.\d+)?" token1="number" token2="fraction"/>
  </Scheme>
  <Scheme name="Comment" defaultToken="comment"/>
  <Scheme name="Strings">
    <Regex regex="'[^']*'" innerScheme="String" priority="20"/>
  </Scheme>
  <Scheme name="String" defaultToken="string"/>
</SchemeList>)x"_s;

// Serves scheme and attributes documents from a map in place of files. The loaders hold a pointer
// to the fixture, so it has to stay where it was built.
struct Fixture {
    explicit Fixture(QHash<QString, QString> ADocs = {{u"Test"_s, mainDoc}}) : docs(std::move(ADocs))
    {
        // Added to any set of documents, so a test passes only its schemes.
        docs.insert(u"Colors"_s, attributesDoc);
        parser.SetSchemeLoaders([this](const QString& AName) { return load(AName); },
                                [this](const QString& AName) { return load(AName); });
        doc.SetParser(&parser);
    }
    // Members are destroyed in reverse order, so the parser goes before the document. Detaching it
    // first keeps the document from holding a pointer to a parser that is gone.
    ~Fixture() { doc.SetParser(nullptr); }

    // A name that is not in the map throws, which lets tests see how the parser reports a loader's
    // error.
    QString load(const QString& AName) const
    {
        if (!docs.contains(AName))
            throw Exception(u"no document "_s + AName);
        return docs.value(AName);
    }

    // "text:token" for each item of the line.
    QStringList tokens(int ALine)
    {
        // The text is cut out of the document by each item's start and count, so wrong offsets
        // show up as wrong text even where the token is right.
        QStringList result;
        const auto line = parser.GetParsedLine(ALine);
        for (int i = 0; i < line->TokenCount(); ++i) {
            const auto& t = line->Token(i);
            result << doc.GetChars(t.Start, t.Count) + u':' + parser.TokenName(t.TokenID);
        }
        return result;
    }

    QHash<QString, QString> docs;
    TQZVEditDocument doc;
    TQZVEditParser parser;
};

// Joins a list into one string, so a failed comparison prints both lines in full.
std::string str(const QStringList& AList) { return AList.join(u" | "_s).toStdString(); }

} // namespace

TEST(TQZVEditParser, TokensOfOneLine)
{
    Fixture f;
    f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    f.doc.SetText(u"Begin x := 'a'; end // done\n{$R+} 12.5 (* c *)"_s);
    // "Begin" is a keyword in spite of its capital because the scheme ignores case. Tokens known
    // to the attributes document keep their plain name; those that only the scheme brings in, such
    // as "id", carry the document's name in front.
    EXPECT_EQ(str(f.tokens(0)), str({u"Begin:keyword"_s, u" :default"_s, u"x:Test.id"_s, u" :default"_s, u":=:symbol"_s,
                                     u" :default"_s, u"'a':string"_s, u";:symbol"_s, u" :default"_s, u"end:keyword"_s,
                                     u" :default"_s, u"// done:comment"_s}));
    // The number rule gives two items from one match, one for each group. The comment block comes
    // out as a single item, although only its End element names a token.
    EXPECT_EQ(str(f.tokens(1)), str({u"{$R+}:Test.directive"_s, u" :default"_s, u"12:number"_s, u".5:Test.fraction"_s,
                                     u" :default"_s, u"(* c *):comment"_s}));
    // Attributes: merged over the context's default, aliases copy their base.
    const auto line = f.parser.GetParsedLine(1);
    // The directive has no entry of its own in the attributes document, so this green is that of
    // "comment", its base token.
    EXPECT_EQ(line->Token(0).Attrs.TextColor, 0xFF008000u);
    EXPECT_TRUE(line->Token(0).Attrs.FontStyle.testFlag(TQZVFontStyle::fsItalic));
    EXPECT_EQ(line->Token(2).Attrs.TextColor, 0xFF00000Fu); // "#00F" is padded on the left
    ASSERT_TRUE(line->Token(2).Attrs.CustomAttributes);
    EXPECT_EQ(line->Token(2).Attrs.CustomAttributes->value(u"hint"_s), u"numeric"_s);
    // Character 7 is the "2" of "12", the third item after "{$R+}" and a blank.
    EXPECT_EQ(line->GetTokenIdx(7), 2);
    std::vector<TQZVEditParsedToken> some;
    // The line has six items, 0 to 5. Counted from item 4 only two are left, however many are
    // asked for, and 7 in the next call is past the last one.
    EXPECT_EQ(line->GetTokens(4, 10, some), 2);
    EXPECT_THROW(line->GetTokens(7, 1, some), EQZVEditParserError);
    // The short name is enough to find "Test.id".
    EXPECT_EQ(f.parser.GetAllTokenIDs(u"id"_s).size(), 1U);
}

TEST(TQZVEditParser, BlockCommentSpansLinesAndEditsReparseWhatFollows)
{
    Fixture f;
    f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    f.doc.SetText(u"a { one\ntwo\nthree } b\nc"_s);
    EXPECT_EQ(str(f.tokens(1)), str({u"two:comment"_s}));
    EXPECT_EQ(str(f.tokens(2)), str({u"three }:comment"_s, u" :default"_s, u"b:Test.id"_s}));
    // Close the comment on the first line: the lines after it are code again.
    f.doc.Insert(7, u"}"_s);
    EXPECT_EQ(str(f.tokens(0)), str({u"a:Test.id"_s, u" :default"_s, u"{ one}:comment"_s}));
    EXPECT_EQ(str(f.tokens(1)), str({u"two:Test.id"_s}));
    // The brace now closes nothing and matches no rule, so it joins the blanks around it in one
    // default item.
    EXPECT_EQ(str(f.tokens(2)), str({u"three:Test.id"_s, u" } :default"_s, u"b:Test.id"_s}));
    ASSERT_TRUE(f.doc.Undo());
    EXPECT_EQ(str(f.tokens(1)), str({u"two:comment"_s}));
    // A view repainting from the change signal already sees the new tokens.
    QStringList seen;
    // Connected only now, so just the next insert is seen. The handler asks for the line after the
    // changed one, whose tokens depend on the edit without its own text having changed.
    QObject::connect(&f.doc, &TQZVEditDocument::LinesChanged, [&](int AFirst, int) { seen = f.tokens(AFirst + 1); });
    f.doc.Insert(7, u"}"_s);
    EXPECT_EQ(str(seen), str({u"two:Test.id"_s}));
}

TEST(TQZVEditParser, FoldRegionsNestAndNeedEnoughLines)
{
    Fixture f;
    f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    f.doc.SetText(u"begin\n  x;\n  begin y end;\n  begin\n  z;\n  end;\n  begin\n  end\nend\n"_s);
    EXPECT_TRUE(f.parser.IsFoldStart(0));
    EXPECT_EQ(f.parser.GetFoldEnd(0), 8);
    EXPECT_FALSE(f.parser.IsFoldStart(2)); // opens and closes on one line
    EXPECT_TRUE(f.parser.IsFoldStart(3));
    EXPECT_EQ(f.parser.GetFoldEnd(3), 5);
    EXPECT_FALSE(f.parser.IsFoldStart(6)); // closes on the next line: fewer than minLines
    EXPECT_TRUE(f.parser.IsFoldEnd(5));
    EXPECT_EQ(f.parser.GetFoldStart(5), 3);
    EXPECT_EQ(f.parser.GetParentLine(4), 3);
    // The parent of a line that opens a fold is the block around it, not its own.
    EXPECT_EQ(f.parser.GetParentLine(3), 0);
    EXPECT_EQ(f.parser.GetParentLine(0), -1);
    EXPECT_EQ(f.parser.GetFoldLevel(4), 2);
    EXPECT_EQ(f.parser.GetFoldLevel(9), 0);
    // Comments and strings are one code each: a "begin" inside them opens nothing.
    f.doc.SetText(u"{ begin }\n'begin'\nx\ny\n"_s);
    EXPECT_FALSE(f.parser.IsFoldStart(0));
    EXPECT_FALSE(f.parser.IsFoldStart(1));
    // Keywords ignore case: "BEGIN" and "End" feed the codes of "begin" and "end".
    f.doc.SetText(u"BEGIN\nx\ny\nEnd\n"_s);
    EXPECT_EQ(f.parser.GetFoldEnd(0), 3);
    // A block still open at the end of the document ends at the last line.
    f.doc.SetText(u"begin\na\nb\nc"_s);
    EXPECT_EQ(f.parser.GetFoldEnd(0), 3);
}

// Whatever the order of edits and requests, the incremental result equals a parse from scratch.
TEST(TQZVEditParser, IncrementalParseMatchesParseFromScratch)
{
    // Pieces that open and close comments, strings and blocks without regard to each other, so
    // that one edit can change the meaning of much of the text after it.
    const QString pieces[] = {u"begin "_s, u"end"_s, u"{"_s, u"}"_s, u"(*"_s, u"*)"_s, u"'"_s, u"x := 1;"_s, u"\n"_s, u"\n\n"_s, u"// c"_s};
    Fixture f;
    f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    QString text;
    for (int i = 0; i < 400; ++i)
        text += pieces[i % std::size(pieces)] + (i % 3 == 0 ? u"\n"_s : u" "_s);
    f.doc.SetText(text);
    // A fixed seed makes each run repeat the same edits, so a failing step can be found again.
    QRandomGenerator random(5);
    // Asking for a random line and fold first leaves the parser in a different, partly parsed
    // state before each edit.
    for (int step = 0; step < 60; ++step) {
        const int lines = f.doc.GetLinesCount();
        (void)f.tokens(int(random.bounded(lines))); // some lines are parsed before the edit
        (void)f.parser.IsFoldStart(int(random.bounded(lines)));
        // Always a valid index: the text starts with far more than the 180 characters that 60
        // deletes of at most three can remove.
        const int at = int(random.bounded(f.doc.GetCharsCount()));
        if (random.bounded(2) == 0)
            f.doc.Insert(at, pieces[random.bounded(int(std::size(pieces)))]);
        else
            f.doc.Delete(at, std::min(3, f.doc.GetCharsCount() - at));
        // A new fixture for each step, so nothing from an earlier parse can reach the reference.
        Fixture fresh;
        fresh.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
        fresh.doc.SetText(f.doc.Text());
        // The probes jump back and forth, so lines are also requested out of order after the edit.
        for (int probe = 0; probe < 5; ++probe) {
            const int line = int(random.bounded(f.doc.GetLinesCount()));
            SCOPED_TRACE(u"step %1 line %2"_s.arg(step).arg(line).toStdString());
            ASSERT_EQ(str(f.tokens(line)), str(fresh.tokens(line)));
            ASSERT_EQ(f.parser.IsFoldStart(line), fresh.parser.IsFoldStart(line));
            // The fold end is compared only where a fold starts.
            if (fresh.parser.IsFoldStart(line)) {
                ASSERT_EQ(f.parser.GetFoldEnd(line), fresh.parser.GetFoldEnd(line));
            }
        }
    }
}

// Thousands of blocks open at once: folds, parents and edits come out as from a fresh parse, and
// releasing the open blocks (a snapshot's or the document's) does not recurse per block.
TEST(TQZVEditParser, DeeplyNestedBlocks)
{
    Fixture f;
    f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    const int depth = 3000;
    f.doc.SetText(u"begin\n"_s.repeated(depth) + u"x\n"_s + u"end\n"_s.repeated(depth));
    EXPECT_EQ(f.parser.GetFoldEnd(0), 2 * depth);
    EXPECT_EQ(f.parser.GetFoldEnd(depth - 1), depth + 1);
    EXPECT_EQ(f.parser.GetFoldLevel(depth), depth);
    EXPECT_EQ(f.parser.GetParentLine(depth), depth - 1);
    // Edits deep inside: every fold as a fresh parse finds it.
    f.doc.Delete(f.doc.GetLineStart(depth / 2), 6);
    (void)f.parser.GetFoldEnd(0);
    f.doc.Insert(f.doc.GetLineStart(depth + 10), u"begin "_s);
    Fixture fresh;
    fresh.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    fresh.doc.SetText(f.doc.Text());
    // Every seventh line is a sample that still reaches all parts of the nesting.
    for (int line = 0; line < f.doc.GetLinesCount(); line += 7) {
        SCOPED_TRACE(line);
        ASSERT_EQ(f.parser.IsFoldStart(line), fresh.parser.IsFoldStart(line));
        ASSERT_EQ(f.parser.GetFoldEnd(line), fresh.parser.GetFoldEnd(line));
        ASSERT_EQ(f.parser.GetFoldLevel(line), fresh.parser.GetFoldLevel(line));
    }
    // 200,000 blocks open at the end of the document, then all released at once.
    f.doc.SetText(u"begin "_s.repeated(160).append(u'\n').repeated(1250));
    EXPECT_EQ(f.parser.GetFoldEnd(0), 1250);
    EXPECT_EQ(f.parser.GetFoldLevel(1000), 1001 * 160);
    // Replacing the text lets go of all the open blocks at once; releasing them by one nested call
    // each could exhaust the stack.
    f.doc.SetText(u"x"_s);
    EXPECT_FALSE(f.parser.IsFoldStart(0));
}

// A start pattern that keeps waiting for more codes is given up once the tail is full, also when
// the scheme allows a tail of any length: each new code would try it again over the whole tail.
TEST(TQZVEditParser, WaitingSyntaxMatchIsGivenUpWhenTheTailIsFull)
{
    // After "begin" the start pattern accepts any number of ids until an "end" comes, so every
    // further id keeps it waiting. The tail length given is the largest a 32-bit int can hold, so
    // the scheme itself sets no useful limit.
    const QString waits = uR"x(<SchemeList root="Main">
      <Scheme name="Main" syntaxTailMaxLength="2147483647">
        <Keywords>begin end</Keywords>
        <KeywordRegex regex="[a-z]+"/>
        <SyntaxBlock start="kw:begin id * kw:end" end="kw:end" capture="true"/>
      </Scheme>
    </SchemeList>)x"_s;
    Fixture f({{u"Waits"_s, waits}});
    f.parser.LoadSchemeDoc(u"Waits"_s, u"Colors"_s);
    f.doc.SetText(u"begin\n"_s + u"x y\n"_s.repeated(500) + u"end\nz\nz\nend\n"_s);
    EXPECT_EQ(f.parser.GetFoldStart(504), 0);
    f.doc.SetText(u"begin\n"_s + u"x y\n"_s.repeated(1500) + u"end\nz\nz\nend\n"_s);
    // With 3000 ids the match is dropped before its "end" arrives, so no block exists for the last
    // "end" to close.
    EXPECT_EQ(f.parser.GetFoldStart(1504), -1);
}

TEST(TQZVEditParser, EndPatternWithVariableClosesOnlyItsOwnBlock)
{
    // $1 in the end pattern stands for what group 1 of the start matched: a block opened by "if"
    // wants "end if", one opened by "sub" wants "end sub".
    const QString vb = uR"x(<SchemeList root="Main">
      <Scheme name="Main" allIgnoreCase="true">
        <Keywords>sub if end function</Keywords>
        <KeywordRegex regex="[a-z]\w*"/>
        <SyntaxBlock start="( kw:sub | kw:if | kw:function )" end="kw:end  $1" capture="true"/>
      </Scheme>
    </SchemeList>)x"_s;
    Fixture f({{u"Vb"_s, vb}});
    f.parser.LoadSchemeDoc(u"Vb"_s, u"Colors"_s);
    f.doc.SetText(u"Sub A\n  If x\n    y\n  End If\n  z\nEnd Sub\n"_s);
    EXPECT_EQ(f.parser.GetFoldEnd(0), 5);
    EXPECT_EQ(f.parser.GetFoldEnd(1), 3);
}

TEST(TQZVEditParser, SyntaxBlockStartSpanningTwoLinesOpensAtTheFirst)
{
    // The start pattern needs the codes from "function" to the opening brace, and nothing in it
    // ties them to one line.
    const QString js = uR"x(<SchemeList root="Main">
      <Scheme name="Main">
        <Keywords>function</Keywords>
        <KeywordRegex regex="[a-z]\w*"/>
        <Regex regex="[{}()]" token0="symbol"/>
        <SyntaxBlock start="kw:function id ? sym:( [^ sym:) ]* sym:) sym:{" end="sym:}" capture="true"/>
      </Scheme>
    </SchemeList>)x"_s;
    Fixture f({{u"Js"_s, js}});
    f.parser.LoadSchemeDoc(u"Js"_s, u"Colors"_s);
    f.doc.SetText(u"function f()\n{\n  a\n  b\n}\n"_s);
    EXPECT_TRUE(f.parser.IsFoldStart(0));
    EXPECT_EQ(f.parser.GetFoldEnd(0), 4);
}

TEST(TQZVEditParser, RulesThatMatchEmptyTextNeverHang)
{
    // Each rule can match without consuming a character: "a*" where there is no "a", the
    // lookaheads everywhere, and the block end "(?:)" at once. Inner even enters itself at the
    // same place. A parser that accepted such matches without moving on would loop forever, so
    // reaching the end of the test is part of the check.
    const QString bad = uR"x(<SchemeList root="Main">
      <Scheme name="Main">
        <Regex regex="a*" token0="number"/>
        <Regex regex="(?=b)" innerScheme="Inner"/>
        <RegexBlock start="c" end="(?:)" innerScheme="Main"/>
        <RegexBlock start="(?=d)" end="(?=d)" innerScheme="Main"/>
      </Scheme>
      <Scheme name="Inner">
        <Regex regex="(?=b)" innerScheme="Inner"/>
      </Scheme>
    </SchemeList>)x"_s;
    Fixture f({{u"Bad"_s, bad}});
    f.parser.LoadSchemeDoc(u"Bad"_s, u"Colors"_s);
    f.doc.SetText(u"xaab bcd dd\nb c d\n"_s);
    const auto line = f.parser.GetParsedLine(0);
    int covered = 0;
    for (int i = 0; i < line->TokenCount(); ++i)
        covered += line->Token(i).Count;
    // Items may not leave gaps either when an empty match is passed over.
    EXPECT_EQ(covered, f.doc.GetLineLength(0)); // every character is in some item
    EXPECT_EQ(f.tokens(0).first(), u"x:default"_s);
    EXPECT_EQ(f.tokens(0)[1], u"aa:number"_s);
    (void)f.tokens(2);
}

TEST(TQZVEditParser, TextBeyondTheParseLimitIsOneDefaultItem)
{
    Fixture f;
    f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    // 500 times three characters make 1500. The number that starts at 999 ends at 1001, and the
    // remaining 499 characters form one item, digits included.
    f.doc.SetText(u"12 "_s.repeated(500));
    const auto line = f.parser.GetParsedLine(0);
    // The number at 999 may run past the limit; nothing after it is matched by rules.
    const auto& lastItem = line->Token(line->TokenCount() - 1);
    EXPECT_EQ(lastItem.Start, 1001);
    EXPECT_EQ(lastItem.Count, 499);
    EXPECT_EQ(f.parser.TokenName(lastItem.TokenID), u"default"_s);
    EXPECT_EQ(f.parser.TokenName(line->Token(line->TokenCount() - 2).TokenID), u"number"_s);
}

TEST(TQZVEditParser, WithoutSchemesALineIsOneItemInSystemColours)
{
    // Records each call as text@start#token, so count, order and arguments can be compared in one
    // go.
    struct Collect : TQZVTokenHandler {
        void HandleToken(QStringView AText, int AStart, int ATokenID, const TQZVEditAttributes& A) override
        {
            calls << u"%1@%2#%3"_s.arg(AText).arg(AStart).arg(ATokenID);
            colours = A.TextColor;
        }
        QStringList calls;
        quint32 colours = 0;
    } handler;
    Fixture f;
    // No scheme has been loaded, so there are no rules and no colours from an attributes document.
    f.doc.SetText(u"a\nbegin end"_s);
    f.parser.MarkTokens(1, handler);
    // The start is an offset in the document, not in the line: "a" and its break come before it.
    EXPECT_EQ(handler.calls, QStringList{u"begin end@2#0"_s});
    EXPECT_EQ(handler.colours, clSystemWindowText);
    // MarkTokens still reports the whole line as one item while the parsed line itself is empty,
    // so code that walks the items alone would see nothing.
    EXPECT_EQ(f.parser.GetParsedLine(1)->TokenCount(), 0);
    EXPECT_THROW(f.parser.GetParsedLine(2), EQZVEditParserError);
}

TEST(TQZVEditParser, ReferencesLoadOtherDocuments)
{
    // The part before the dot names the document to load, the part after it the scheme in it. The
    // main document has no rules of its own, so a string token can only come from the other one.
    const QString main = uR"x(<SchemeList root="Main">
      <Scheme name="Main" inherit="Other.Strings"/>
    </SchemeList>)x"_s;
    const QString other = uR"x(<SchemeList root="Strings">
      <Scheme name="Strings"><Regex regex="'[^']*'" token0="string"/></Scheme>
    </SchemeList>)x"_s;
    Fixture f({{u"Main"_s, main}, {u"Other"_s, other}});
    f.parser.LoadSchemeDoc(u"Main"_s, u"Colors"_s);
    f.doc.SetText(u"x 'y'"_s);
    EXPECT_EQ(str(f.tokens(0)), str({u"x :default"_s, u"'y':string"_s}));
}

// ---- errors in documents -----------------------------------------------------------------------

TEST(TQZVEditParser, SchemeDocumentErrorsNameTheElementAndTheProblem)
{
    const auto scheme = [](const QString& ABody, const QString& ARoot = u"Main"_s) {
        // Both places are filled in one call, so a percent sign in the body is not taken for a
        // placeholder.
        return u"<SchemeList root=\"%1\">%2</SchemeList>"_s.arg(ARoot, ABody);
    };
    // Each expected text is only a part of the message, so two cases can check different parts for
    // the same document. A root of one blank counts as empty. With one group in the pattern,
    // endGroupUsed may only be 0. The last alias clashes with "comment" from the attributes
    // document, so names must be unique across both documents.
    const struct { QString doc; QString expected; } cases[] = {
        {u"<Foo/>"_s, u"Document should have SchemeList element!"_s},
        {u"<SchemeList root='Main'><Scheme name='Main'></SchemeList>"_s, u"XML error at line 1"_s},
        {scheme(u"<Scheme name='Main'/>"_s, u" "_s), u"SchemeList element in document should have non-empty 'root' attribute!"_s},
        {scheme(u"<Scheme name='Other'/>"_s), u"Can't find root Scheme element with name 'Main' in document!"_s},
        {scheme(u"<Scheme/>"_s), u"Scheme has no name!"_s},
        {scheme(u"<Scheme name='Main'><Regex regex='(a' token0='x'/></Scheme>"_s),
         u"Error in 'regex' attribute in Regex node: regex: (a, error: "_s},
        {scheme(u"<Scheme name='Main'><Regex regex='(a' token0='x'/></Scheme>"_s),
         u"Current rule code: \r\n--------<Regex regex=\"(a\" token0=\"x\"/>"_s},
        {scheme(u"<Scheme name='Main'><Regex>  </Regex></Scheme>"_s),
         u"Regex attribute 'regex' and node text is empty in regex node 'Regex'"_s},
        {scheme(u"<Scheme name='Main'><Regex regex='a' token0='x' innerScheme='Main'/></Scheme>"_s),
         u"Regex node can't contain both 'innerScheme' and 'token' attributes!"_s},
        {scheme(u"<Scheme name='Main'><Regex regex='a' token0=' '/></Scheme>"_s),
         u"Token attribute 'token0' should be valid token reference!"_s},
        {scheme(u"<Scheme name='Main'><RegexBlock start='a' end='b'/></Scheme>"_s),
         u"innerScheme should be set and be valid scheme reference!"_s},
        {scheme(u"<Scheme name='Main'><RegexBlock start='a' innerScheme='Main'><End/></RegexBlock></Scheme>"_s),
         u"Regex subnode 'End' is empty in node 'RegexBlock'"_s},
        {scheme(u"<Scheme name='Main'><RegexBlock start='a' end='b' chainBlock='Nope' innerScheme='Main'/></Scheme>"_s),
         u"Can't find chain block by name 'Nope'"_s},
        {scheme(u"<Scheme name='Main' inherit='A'/><Scheme name='A' inherit='B'/><Scheme name='B' inherit='Main'/>"_s),
         u"Cyclic reference in inherit chain! ==> Chain: Test.Main -> Test.A -> Test.B -> Test.Main"_s},
        {scheme(u"<Scheme name='Main' inherit='Missing'/>"_s), u"Can't find referrent scheme for name 'Missing'!"_s},
        {scheme(u"<Scheme name='Main' inherit='.Main'/>"_s), u"Scheme reference <.Main> does not have corresponding document"_s},
        {scheme(u"<Scheme name='Main' inherit=''/>"_s), u"Empty 'inherit' attribute! Should be valid scheme reference!"_s},
        {scheme(u"<Scheme name='Main'><Keyword> </Keyword></Scheme>"_s), u"Empty 'Keyword' node!"_s},
        {scheme(u"<Scheme name='Main' allIgnoreCase='yes'/>"_s),
         u"Malformed Boolean attribute allIgnoreCase. 0/1 of \"True\"/\"False\" required"_s},
        {scheme(u"<Scheme name='Main' syntaxTailMaxLength='-4'/>"_s),
         u"Int attribute syntaxTailMaxLength should be in range (-4 given instead): [0, 2147483647]"_s},
        {scheme(u"<Scheme name='Main'><SyntaxBlock start=':x' end='kw:end'/></Scheme>"_s), u"Malformed int-code name: :x"_s},
        {scheme(u"<Scheme name='Main'><SyntaxBlock start='kw:a' end='kw:b' endGroupUsed='1'/></Scheme>"_s),
         u"endGroupUsed should be >=0  and < (regex groups count: 1)"_s},
        {scheme(u"<TokenAlias name='comment'/><Scheme name='Main'/>"_s),
         u"Attribute 'name' of node <Token> or <TokenAlias> should be unique. Found duplicate: comment"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Each case gets its own parser, so SchemesLoaded at the end speaks for this load alone.
        Fixture f({{u"Test"_s, c.doc}});
        try {
            f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
            ADD_FAILURE() << "loaded";
        } catch (const EQZVSyntaxSchemeLoadError& e) {
            EXPECT_TRUE(e.Message().contains(c.expected)) << e.Message().toStdString();
            // Whatever went wrong, the message also has to name the document being read.
            EXPECT_TRUE(e.Message().contains(u"Current document: Test"_s)) << e.Message().toStdString();
        }
        EXPECT_FALSE(f.parser.SchemesLoaded()); // a failed load leaves nothing loaded
    }
}

// Documents built to exhaust the reader: nesting deep enough to overflow a recursive reader is
// refused with an error; many rules or long chains below the limits load and work.
TEST(TQZVEditParser, HostileSchemeDocuments)
{
    // Returns the error text, or a marker when the load succeeds, so a missing error fails the
    // comparison with a readable value. It also checks that a failed load leaves no schemes
    // behind.
    const auto loadError = [](const QHash<QString, QString>& ADocs, const QString& AColors = u"Colors"_s) -> std::string {
        Fixture f(ADocs);
        try {
            f.parser.LoadSchemeDoc(u"Test"_s, AColors);
        } catch (const Exception& e) {
            EXPECT_FALSE(f.parser.SchemesLoaded());
            return e.Message().toStdString();
        }
        return "(loaded)";
    };
    // Builds schemes S0 to S<count>, each linked to the next through the given element. Only the
    // last has a rule, so that rule is reached from the root only if every link is followed.
    const auto chain = [](int ACount, const QString& ALink) {
        QString text = u"<SchemeList root='S0'>"_s;
        for (int i = 0; i < ACount; ++i)
            text += ALink.arg(i).arg(i + 1);
        return text + u"<Scheme name='S%1'><Regex regex='z' token0='number'/></Scheme></SchemeList>"_s.arg(ACount);
    };
    const int deep = 100000;
    EXPECT_THAT(loadError({{u"Test"_s, u"<SchemeList root='Main'><Scheme name='Main'>"_s + u"<a>"_s.repeated(deep)
                                           + u"</a>"_s.repeated(deep) + u"</Scheme></SchemeList>"_s}}),
                testing::HasSubstr("elements nested more than 64 deep"));
    // The attributes document is read separately, so the nesting limit is checked for it too.
    EXPECT_THAT(loadError({{u"Test"_s, mainDoc}, {u"Deep"_s, u"<Attributes>"_s + u"<a>"_s.repeated(deep) + u"</a>"_s.repeated(deep) + u"</Attributes>"_s}},
                          u"Deep"_s),
                testing::HasSubstr("elements nested more than 64 deep"));
    EXPECT_THAT(loadError({{u"Test"_s, chain(50000, u"<Scheme name='S%1' inherit='S%2'/>"_s)}}),
                testing::HasSubstr("Schemes reference each other more than 200 deep"));
    // Links through innerScheme count towards the same limit as inherit.
    EXPECT_THAT(loadError({{u"Test"_s, chain(1000, u"<Scheme name='S%1'><RegexBlock start='a' end='b' innerScheme='S%2'/></Scheme>"_s)}}),
                testing::HasSubstr("Schemes reference each other more than 200 deep"));
    // Below the limit a chain works: the last parent's rule reaches the root.
    Fixture f({{u"Test"_s, chain(150, u"<Scheme name='S%1' inherit='S%2'/>"_s)}});
    f.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    f.doc.SetText(u"xz"_s);
    // With 150 links the chain is within the limit of 200, and "z" is coloured by the rule of
    // S150.
    EXPECT_EQ(str(f.tokens(0)), str({u"x:default"_s, u"z:number"_s}));
    // Thousands of rules starting with the same character: still the highest priority first, and
    // the first declared among equals.
    QString many = u"<SchemeList root='Main'><Scheme name='Main'>"_s;
    for (int i = 0; i < 5000; ++i)
        many += u"<Regex regex='a%1' token0='symbol'/>"_s.arg(i);
    many += u"<Regex regex='a' token0='comment' priority='2'/><Regex regex='a' token0='string' priority='2'/>"
            "<Regex regex='ab' token0='number' priority='1'/></Scheme></SchemeList>"_s;
    Fixture m({{u"Test"_s, many}});
    m.parser.LoadSchemeDoc(u"Test"_s, u"Colors"_s);
    m.doc.SetText(u"ab a7"_s);
    // Priority decides, not length: "a" with priority 2 beats the longer "ab" with priority 1 and
    // also the rule for "a7". Of the two rules with priority 2 the first declared wins, so the
    // token is "comment" and not "string".
    EXPECT_EQ(str(m.tokens(0)), str({u"a:comment"_s, u"b :default"_s, u"a:comment"_s, u"7:default"_s}));
}

TEST(TQZVEditParser, AttributesDocumentErrors)
{
    // The scheme document is the valid one here, so each error can only come from the attributes.
    // In "bold; shiny" the first word is accepted and the message names only the second.
    const struct { QString doc; QString expected; } cases[] = {
        {u"<Colors/>"_s, u"Can't find root <Attributes> node."_s},
        {u"<Attributes><Token textColor='#000'/></Attributes>"_s, u"<Token> node reading error: <Token> node should have 'name' attribute"_s},
        {u"<Attributes><Token name='a' textColor='#GG0000'/></Attributes>"_s, u"Invalid color format for attribute 'textColor'"_s},
        {u"<Attributes><Token name='a' backgroundColor='Mauve-ish'/></Attributes>"_s, u"Invalid color format for attribute 'backgroundColor'"_s},
        {u"<Attributes><Token name='a' fontStyle='bold; shiny'/></Attributes>"_s, u"Invalid 'fontStyle' attribute value: shiny"_s},
        {u"<Attributes><Token name='a'/><Token name='a'/></Attributes>"_s,
         u"Attribute 'name' of node <Token> or <TokenAlias> should be unique. Found duplicate: a"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        Fixture f;
        f.docs.insert(u"Bad"_s, c.doc);
        try {
            f.parser.LoadSchemeDoc(u"Test"_s, u"Bad"_s);
            ADD_FAILURE() << "loaded";
        } catch (const EQZVColorSchemeLoadError& e) {
            EXPECT_TRUE(e.Message().contains(c.expected)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(u"Attributes document: Bad"_s)) << e.Message().toStdString();
        }
    }
    Fixture missing;
    try {
        // The loader itself throws this time. Its message must be carried inside the parser's own
        // error, so the caller deals with one exception type and still learns the cause.
        missing.parser.LoadSchemeDoc(u"Nope"_s, u"Colors"_s);
        ADD_FAILURE() << "loaded";
    } catch (const EQZVSyntaxSchemeLoadError& e) {
        EXPECT_TRUE(e.Message().contains(u"Error Exception on loading syntax scheme contents. Original message: no document Nope"_s))
            << e.Message().toStdString();
    }
}
