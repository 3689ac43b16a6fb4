// Source utilities: procedure lists of Pascal and VB units, handler creation, renaming and checks.
#include <scripting/QZVSctSource.h>

#include <dialects/vb/QZVSctVbCompiler.h>
#include <engine/QZVSctClass.h>
#include <engine/QZVSctVM.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

using Kind = TQZVSrcUtilsParamKind;

// "Name(var X, Y) Other()": the listed procedures with their parameters as written.
QString summary(const TQZVSourceUtils& AUtils)
{
    // Walks the list in the scanner's order, so a test that compares this string checks the order
    // of the procedures as well as their names and parameters.
    QStringList procs;
    for (int i = 0; i < AUtils.ProcCount(); ++i) {
        const TQZVSrcUtilsProc& proc = AUtils.Procs(i);
        QStringList params;
        for (int j = 0; j < proc.ParamCount(); ++j) {
            const TQZVSrcUtilsParam& p = proc.Params(j);
            // The numeric value of the kind is the index, so the entries must stay in the order of
            // the enumerators. A kind added to the enum needs an entry here, or the read runs past
            // the sixth element.
            static const char16_t* const prefixes[] = {u"",     u"var ",   u"const ",
                                                       u"out ", u"ByRef ", u"ByVal "};
            params.append(QString::fromUtf16(prefixes[int(p.Kind)]) + p.Name);
        }
        procs.append(proc.Name() + u'(' + params.join(u", "_s) + u')');
    }
    return procs.join(u' ');
}

// Uses the class's own splitting rule, so the line lists the tests compare are cut the same way as
// those they hand to the utilities.
QStringList lines(const QString& AText)
{
    return TQZVSourceUtils::SplitLines(AText);
}

// The smallest event shape: one parameter by value. Matching ignores parameter names, so a
// procedure such as Other(A) fits it too.
TQZVEventTypeInfo notifyEvent()
{
    return {u"TNotifyEvent"_s, {{u"Sender"_s, TQZVEventParamKind::epkValue}}};
}

// The epkVar parameter separates this shape from two plain values. A created handler spells it
// "var Key" in Pascal and "ByRef Key" in VB.
TQZVEventTypeInfo keyPressEvent()
{
    return {u"TKeyPressEvent"_s,
            {{u"Sender"_s, TQZVEventParamKind::epkValue}, {u"Key"_s, TQZVEventParamKind::epkVar}}};
}

struct Utils : TQZVSourceUtils {
    // A default-constructed object starts with VBScript, so the Pascal tests depend on the
    // language being set here before the first scan.
    explicit Utils(TQZVScriptLanguage ALanguage) { SetLanguage(ALanguage); }
};

// A form unit as people write them: handlers, a nested routine, comments and strings that hold
// the words the scanner looks for, every block kind, and a main block at the end.
const QString pascalFormUnit = uR"(uses Dialogs;

var Counter = 0;
const Caption = 'procedure Fake; begin end';

{ procedure Commented(Sender); -- an old handler, kept for reference
  begin end; }

procedure Button1Click(Sender);
var s;
begin
  s := 'It''s the end' + #13#10 + 'procedure X';
  // end; procedure Y;
  (* function Z: begin *)
  case Counter of
    0: ShowMessage('begin');
  else
    Counter := 0;
  end;
  try
    repeat
      Counter := Counter + 1;
    until Counter > 3;
  except
    on E: Exception do ShowMessage(E.Message);
  end;
end;

function Twice(const X; out Y): Integer;
begin
  Result := X * 2;
end;

procedure Outer(A; var B);
  procedure Inner(C);
  begin
    B := C;
  end;
begin
  Inner(A);
  CallMyProcedure(A);
end;

PROCEDURE FormKeyPress(Sender; VAR Key);
begin
end;

procedure Typed(Sender: TObject);
begin
end;

begin
  Counter := 1;
end;
)"_s;

// Each part sets a trap for the scanner: declarations in both comment styles and in a string with
// doubled quotes, an Exit Sub that closes nothing, a method inside a class, a header continued
// with an underscore, and a typed parameter. Method and Typed must stay out of the list; the array
// parameter c() must appear as plain c.
const QString vbModule = uR"(' Sub CommentedOut(x)
Rem Function Remarked()
Dim greeting : greeting = "Sub Fake(a) ""End Sub"""

Sub Button1Click(Sender)
  If greeting = "" Then Exit Sub
  x = 1 : Rem Sub AfterColon
  Select Case x
    Case 1: y = 2
  End Select
End Sub

Private Function Sum(ByVal a, ByRef b, c())
  Sum = a + b
End Function

Class Helper
  Public Sub Method(a)
  End Sub
End Class

Sub LongHeader(Sender, _
               ByRef Key)
End Sub

Function Typed(a As Integer)
End Function

Sub NoParams
End Sub
)"_s;

} // namespace

// Inner is missing from the expected list because it is nested, and Typed because its parameter
// has a type. Twice is listed although it has a result type: only the parameter list decides
// whether the header has the handler form.
TEST(SourceUtils, PascalFormUnitListsTopLevelProcedures)
{
    Utils utils(TQZVScriptLanguage::slPascal);
    utils.Refresh(lines(pascalFormUnit));
    // The streamed message is evaluated only when the expectation fails, that is, when there is an
    // error to dereference.
    EXPECT_FALSE(utils.ParseError().has_value()) << utils.ParseError()->Message.toStdString();
    EXPECT_EQ(summary(utils), u"Button1Click(Sender) Twice(const X, out Y) Outer(A, var B) "
                              "FormKeyPress(Sender, var Key)"_s);
    // Of the two marked parameters only "out" counts as by reference; "const" is treated as a
    // value.
    const TQZVSrcUtilsProc& twice = utils.Procs(1);
    EXPECT_FALSE(twice.Params(0).ByRef);
    EXPECT_TRUE(twice.Params(1).ByRef);
    // The positions point at the name in the text the lines make.
    const QString text = TQZVSourceUtils::JoinLines(lines(pascalFormUnit));
    // Positions start at 1 and the end position belongs to the name, hence the -1 and the +1. A
    // 12-character name such as Button1Click that starts at position 101 ends at 112, which gives
    // mid(100, 12). JoinLines writes two characters per line break, so the positions would not fit
    // the raw literal with its single line feeds.
    for (int i = 0; i < utils.ProcCount(); ++i) {
        const TQZVSrcUtilsProc& proc = utils.Procs(i);
        EXPECT_EQ(text.mid(proc.NameBeginPos() - 1, proc.NameEndPos() - proc.NameBeginPos() + 1),
                  proc.Name());
    }
}

// A declaration outside the handler form, such as one with typed, comma-separated or defaulted
// parameters, is skipped without an error and the scan goes on to the next one. In the case with D
// and E only E is listed.
TEST(SourceUtils, PascalDeclarationForms)
{
    const struct {
        const char* name;
        // In 'x''procedure B;'#39'' the doubled quote stays inside the first literal, so the word
        // procedure is still string text. Ending the literal at the first inner quote would bring
        // up a false procedure B.
        QString source;
        QString expected;
    } cases[] = {
        {"brace comment hides a declaration",
         u"procedure A;\nbegin end;\n{ procedure B(X); begin end; }\n"
         "procedure C(var X; Y);\nbegin end;"_s,
         u"A() C(var X, Y)"_s},
        {"typed parameter is not the dialect's form",
         u"procedure D(Sender: TObject);\nbegin end;\nprocedure E(Sender);\nbegin end;"_s,
         u"E(Sender)"_s},
        {"comma-separated parameters", u"procedure P(a, b);\nbegin end;"_s, u""_s},
        {"empty parentheses", u"procedure P();\nbegin end;"_s, u"P()"_s},
        {"default value", u"procedure P(a = 1);\nbegin end;"_s, u""_s},
        {"keyword as parameter", u"procedure P(div);\nbegin end;"_s, u""_s},
        {"procedure inside a string",
         u"procedure A;\nbegin\n  s := 'x''procedure B;'#39'';\nend;"_s, u"A()"_s},
        {"comment markers inside a string",
         u"procedure A;\nbegin s := '{ (* //'; end;\nprocedure B;\nbegin end;"_s, u"A() B()"_s},
        {"word that contains the keyword",
         u"procedure A;\nbegin\n  MyProcedure(1); xfunction := 2;\nend;"_s, u"A()"_s},
        {"header split over lines", u"function\n  F (\n    var A ;\n    B\n  ) ;\nbegin\nend;"_s,
         u"F(var A, B)"_s},
        {"code after a line comment", u"// procedure Z;\nprocedure A; // trailing\nbegin end;"_s,
         u"A()"_s},
        {"empty source", u""_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Utils utils(TQZVScriptLanguage::slPascal);
        // This overload takes the whole text instead of a line list, so the scanner sees the bare
        // line feeds of the cases.
        utils.Refresh(c.source);
        EXPECT_EQ(summary(utils), c.expected);
        // Holds for the skipped declarations too: an empty list here means that nothing had the
        // handler form, not that the text was unreadable.
        EXPECT_FALSE(utils.ParseError().has_value());
    }
}

// The module avoids syntax that would separate the two VB languages, so one expected list serves
// both.
TEST(SourceUtils, VbModuleListsSubsAndFunctions)
{
    for (TQZVScriptLanguage language :
         {TQZVScriptLanguage::slVBScript, TQZVScriptLanguage::slNativeVb}) {
        Utils utils(language);
        utils.Refresh(lines(vbModule));
        EXPECT_FALSE(utils.ParseError().has_value()) << utils.ParseError()->Message.toStdString();
        // The list shows what matters for matching: Private is dropped, the parentheses of c() are
        // gone, and the parameters of LongHeader are joined across the continued line.
        EXPECT_EQ(summary(utils), u"Button1Click(Sender) Sum(ByVal a, ByRef b, c) "
                                  "LongHeader(Sender, ByRef Key) NoParams()"_s);
        // Only a written ByRef sets the flag. A parameter with no modifier, like c here, counts as
        // passed by value when it is compared with an event.
        EXPECT_TRUE(utils.Procs(1).Params(1).ByRef);
        EXPECT_FALSE(utils.Procs(1).Params(0).ByRef);
        EXPECT_FALSE(utils.Procs(1).Params(2).ByRef);
    }
}

// The VB traits read the built-in dialect as its compiler does: the procedures listed are the
// ones the compiler makes, with the same parameter counts, and a handler the utilities add
// compiles.
TEST(SourceUtils, NativeVbAgreesWithTheCompiler)
{
    // The vb delimiter is needed because the module contains "Sub Fake(a)", whose closing
    // parenthesis and quote would end a raw string that has no delimiter.
    const QString module = uR"vb(Dim total : total = 0
Sub Button1Click(Sender)
  If total = 0 Then Exit Sub
  Select Case total
  Case 1 : total = 2
  End Select
End Sub
Function Sum(ByVal a, ByRef b)
  Sum = a + b
  Try
    Do While a > 0 : a = a - 1 : Loop
  Catch e As Exception
    Throw
  End Try
End Function
Sub LongHeader(Sender, _
               ByRef Key)
  MsgBox "End Sub", 1
End Sub
' Sub Commented(x)
Sub NoParams
  Dim s : s = "Sub Fake(a)"
End Sub
)vb"_s;
    // "Name/count ..." of the compiled procedures.
    auto compiled = [](const QStringList& ALines) {
        // A new machine for each call keeps the procedures of one compiled source out of the
        // result for the next.
        TQZVVirtMachine vm(makeCom<TQZVVbLanguage>());
        vm.Initialize(ALines.join(u"\r\n"_s));
        QStringList procs;
        for (const TQZVProcObject* proc : vm.Procedures())
            procs << u"%1/%2"_s.arg(proc->StrName()).arg(proc->ParamCount());
        return procs.join(u' ');
    };
    // Must build exactly the format of the compiled lambda above, since the two strings are
    // compared directly. Order therefore counts as well as names and parameter counts.
    auto listed = [](const TQZVSourceUtils& AUtils) {
        QStringList procs;
        for (int i = 0; i < AUtils.ProcCount(); ++i)
            procs << u"%1/%2"_s.arg(AUtils.Procs(i).Name()).arg(AUtils.Procs(i).ParamCount());
        return procs.join(u' ');
    };
    Utils utils(TQZVScriptLanguage::slNativeVb);
    // Kept as a variable of its own because EnsureProcAndRefresh edits the lines in place, and the
    // edited lines are compiled again below.
    QStringList source = lines(module);
    utils.Refresh(source);
    EXPECT_FALSE(utils.ParseError().has_value());
    // The fixed text comes first so that the comparison after it cannot pass with two equally
    // wrong lists.
    EXPECT_EQ(listed(utils), u"Button1Click/1 Sum/2 LongHeader/2 NoParams/0"_s);
    EXPECT_EQ(compiled(source), listed(utils));

    // The empty old name asks for a new handler rather than a rename. The call also rescans, so
    // the listed result below needs no further Refresh.
    EXPECT_EQ(utils.EnsureProcAndRefresh(source, u"Button2Click"_s, {}, keyPressEvent()),
              TQZVEnsureProcRes::sprCreated);
    EXPECT_EQ(compiled(source), listed(utils));
    // Agreement alone would also hold if the new handler were missing on both sides. It comes last
    // because new VB handlers are appended at the end of the source.
    EXPECT_TRUE(compiled(source).endsWith(u"Button2Click/2"_s));
}

// A Sub whose header is not in the listed form still opens a block. In the missing comma case A(x
// y) is left out, yet its End Sub finds a partner and no error arises. The colon cases show that a
// statement, and so a declaration, a Rem comment or an End Sub, may begin in the middle of a line.
TEST(SourceUtils, VbDeclarationForms)
{
    const struct {
        const char* name;
        QString source;
        // Names are listed without their brackets, so [my sub] becomes "my sub", and modifiers
        // take one spelling whatever their case in the source.
        QString expected;
    } cases[] = {
        {"sub inside a class", u"Class C\n  Sub M(a)\n  End Sub\nEnd Class\nSub S\nEnd Sub"_s,
         u"S()"_s},
        {"exit sub opens nothing",
         u"Sub A(x)\n  If x Then Exit Sub\n  Exit Sub\n  y = 1 : Exit Sub\n  z = 1\nEnd Sub"_s,
         u"A(x)"_s},
        {"keywords in any case", u"SUB A(BYVAL x)\nend sub\nfunction B()\nEND FUNCTION"_s,
         u"A(ByVal x) B()"_s},
        {"comment after a header", u"Sub A(x) ' Sub B(y)\nEnd Sub"_s, u"A(x)"_s},
        {"two statements on a line", u"Sub A : x = 1 : End Sub\nSub B\nEnd Sub"_s, u"A() B()"_s},
        {"rem after a colon", u"x = 1 : REM Sub Fake\nSub A\nEnd Sub"_s, u"A()"_s},
        {"missing comma", u"Sub A(x y)\nEnd Sub"_s, u""_s},
        {"bracketed name", u"Sub [my sub](a)\nEnd Sub"_s, u"my sub(a)"_s},
        {"unix line ends", u"Sub A(x)\n\nEnd Sub\n"_s, u"A(x)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Utils utils(TQZVScriptLanguage::slVBScript);
        utils.Refresh(c.source);
        EXPECT_EQ(summary(utils), c.expected);
        EXPECT_FALSE(utils.ParseError().has_value());
    }
}

// Text the scanner cannot read: it still lists what it found, reports where it stopped
// understanding, and refuses every edit, leaving the lines as they were.
TEST(SourceUtils, UnreadableSourceIsReportedAndNeverEdited)
{
    const struct {
        const char* name;
        TQZVScriptLanguage language;
        QString source;
        // The list can hold procedures from both sides of the problem. After the stray end in
        // "pascal extra end" the scan still reaches B.
        QString listed;
        QString message;
        int line;
        int column;
    } cases[] = {
        {"pascal unterminated string", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin\n  s := 'abc;\nend;"_s, u"A()"_s, u"Unterminated string"_s, 3, 8},
        {"pascal unterminated brace comment", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin end;\n{ note"_s, u"A()"_s, u"Unterminated comment"_s, 3, 1},
        {"pascal unterminated paren comment", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin (* note *\nend;"_s, u"A()"_s, u"Unterminated comment"_s, 2, 7},
        {"pascal missing end", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin\n  if x then begin\n    y;\nend;\nprocedure B;\nbegin end;"_s,
         u"A() B()"_s, u"Missing 'end'"_s, 2, 1},
        {"pascal extra end", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin\nend;\n  end;\nprocedure B;\nbegin end;"_s, u"A() B()"_s,
         u"'end' without matching 'begin'"_s, 4, 3},
        {"pascal repeat without until", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin\n  repeat x;\nend;"_s, u"A()"_s, u"Missing 'until'"_s, 3, 3},
        {"pascal until without repeat", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin\n  until x;\nend;"_s, u"A()"_s,
         u"'until' without matching 'repeat'"_s, 3, 3},
        {"pascal header without closing parenthesis", TQZVScriptLanguage::slPascal,
         u"procedure A(x;\nbegin end;"_s, u""_s, u"Missing ')'"_s, 1, 12},
        {"pascal routine without body", TQZVScriptLanguage::slPascal, u"procedure A;\nvar x;"_s,
         u"A()"_s, u"Missing 'begin'"_s, 1, 1},
        {"pascal keyword as name", TQZVScriptLanguage::slPascal, u"procedure begin;\nend;"_s, u""_s,
         u"Procedure name expected"_s, 1, 11},
        {"vb unterminated string", TQZVScriptLanguage::slVBScript, u"Sub A\n  x = \"abc\nEnd Sub"_s,
         u"A()"_s, u"Unterminated string"_s, 2, 7},
        {"vb missing end sub", TQZVScriptLanguage::slVBScript, u"Sub A\n  x = 1\nSub B\nEnd Sub"_s,
         u"A() B()"_s, u"Missing 'End Sub'"_s, 1, 1},
        {"vb end sub without sub", TQZVScriptLanguage::slVBScript, u"Sub A\nEnd Sub\nEnd Sub"_s,
         u"A()"_s, u"'End Sub' without matching 'Sub'"_s, 3, 1},
        {"vb end function closes a sub", TQZVScriptLanguage::slVBScript, u"Sub A\nEnd Function"_s,
         u"A()"_s, u"'End Function' without matching 'Function'"_s, 2, 1},
        {"vb missing end function at the end", TQZVScriptLanguage::slVBScript,
         u"Function F(a)\n  F = a"_s, u"F(a)"_s, u"Missing 'End Function'"_s, 1, 1},
        {"vb missing end class", TQZVScriptLanguage::slVBScript, u"Class C\n  Sub M\n  End Sub\n"_s,
         u""_s, u"Missing 'End Class'"_s, 1, 1},
        {"vb unterminated bracketed name", TQZVScriptLanguage::slVBScript,
         u"Sub A\n  [x = 1\nEnd Sub"_s, u"A()"_s, u"Unterminated identifier"_s, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Utils utils(c.language);
        const QStringList source = lines(c.source);
        utils.Refresh(source);
        EXPECT_EQ(summary(utils), c.listed);
        // Must be an ASSERT, because the next lines dereference the optional. A failure here
        // leaves the whole test, so later cases do not run.
        ASSERT_TRUE(utils.ParseError().has_value());
        EXPECT_EQ(utils.ParseError()->Message, c.message);
        EXPECT_EQ(utils.ParseError()->Line, c.line);
        EXPECT_EQ(utils.ParseError()->Column, c.column);

        const QString refusal = u"The source cannot be changed: %1 (line %2, column %3)."_s.arg(
            c.message, QString::number(c.line), QString::number(c.column));
        // The edits work on a copy, so the untouched source remains as the reference after each
        // refused call.
        QStringList edited = source;
        try {
            utils.EnsureProcAndRefresh(edited, u"NewHandler"_s, {}, notifyEvent());
            // Reached only if the call returns normally; without it a missing exception would go
            // unnoticed.
            ADD_FAILURE() << "creating a handler did not fail";
        } catch (const EQZVSourceUtils& e) {
            EXPECT_EQ(e.Message(), refusal);
        }
        EXPECT_EQ(edited, source);
        // Some cases list nothing, and Procs(0) throws on an empty list.
        if (utils.ProcCount() > 0) {
            // Repeats one by-value parameter as often as the first procedure has parameters: none
            // for A(), one for F(a). The shape therefore fits, and a refusal below can only come
            // from the unreadable source, not from a compatibility check.
            const TQZVEventTypeInfo sameShape{
                u"T"_s, {utils.Procs(0).ParamCount(), {u"P"_s, TQZVEventParamKind::epkValue}}};
            try {
                utils.EnsureProcAndRefresh(edited, u"Renamed"_s, utils.Procs(0).Name(), sameShape);
                ADD_FAILURE() << "renaming did not fail";
            } catch (const EQZVSourceUtils& e) {
                EXPECT_EQ(e.Message(), refusal);
            }
            EXPECT_EQ(edited, source);
            // Linking an event to a handler that is there needs no edit, so it still works.
            EXPECT_EQ(utils.EnsureProcAndRefresh(edited, utils.Procs(0).Name(), {}, sameShape),
                      TQZVEnsureProcRes::sprExist);
            EXPECT_EQ(edited, source);
        }
    }
}

// A new handler is set off by one blank line on each side that has other code, and its body is one
// blank line. It goes before the Pascal main block if there is one, otherwise at the end after
// trailing blank lines are dropped. When the main block starts in the middle of a line, as in "var
// x; begin", that line is split so the handler fits between the two parts.
TEST(SourceUtils, CreatedHandlersFollowTheLanguageTemplate)
{
    const struct {
        const char* name;
        TQZVScriptLanguage language;
        QString source;
        // The template knows only by value and by reference. In Pascal epkOut is written as var
        // and epkConst as a plain parameter, so (const A; out B) becomes (A; var B).
        TQZVEventTypeInfo event;
        QString expected;
    } cases[] = {
        {"pascal, empty source", TQZVScriptLanguage::slPascal, u""_s, notifyEvent(),
         u"procedure Button1Click(Sender);\nbegin\n\nend;"_s},
        {"pascal, trailing blank lines dropped", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin\nend;\n\n  \n"_s, keyPressEvent(),
         u"procedure A;\nbegin\nend;\n\nprocedure Button1Click(Sender; var Key);\nbegin\n\nend;"_s},
        {"pascal, no parameters", TQZVScriptLanguage::slPascal, u"var x;"_s,
         TQZVEventTypeInfo{u"TProc"_s, {}}, u"var x;\n\nprocedure Button1Click;\nbegin\n\nend;"_s},
        {"pascal, out and const parameters", TQZVScriptLanguage::slPascal, u""_s,
         TQZVEventTypeInfo{
             u"T"_s,
             {{u"A"_s, TQZVEventParamKind::epkConst}, {u"B"_s, TQZVEventParamKind::epkOut}}},
         u"procedure Button1Click(A; var B);\nbegin\n\nend;"_s},
        {"pascal, before the main block", TQZVScriptLanguage::slPascal,
         u"procedure A;\nbegin\nend;\n\n{ start }\nbegin\n  A;\nend;"_s, notifyEvent(),
         u"procedure A;\nbegin\nend;\n\n{ start }\n\nprocedure Button1Click(Sender);\nbegin\n\n"
         "end;\n\nbegin\n  A;\nend;"_s},
        {"pascal, main block after code on its line", TQZVScriptLanguage::slPascal,
         u"var x; begin\nend;"_s, notifyEvent(),
         u"var x;\n\nprocedure Button1Click(Sender);\nbegin\n\nend;\n\nbegin\nend;"_s},
        {"pascal, main block only", TQZVScriptLanguage::slPascal, u"begin\nend;"_s, notifyEvent(),
         u"procedure Button1Click(Sender);\nbegin\n\nend;\n\nbegin\nend;"_s},
        {"vb, empty source", TQZVScriptLanguage::slVBScript, u""_s, notifyEvent(),
         u"Sub Button1Click(Sender)\n\nEnd Sub"_s},
        {"vb, by reference and appended", TQZVScriptLanguage::slVBScript,
         u"x = 1\nSub A\nEnd Sub\n\n"_s, keyPressEvent(),
         u"x = 1\nSub A\nEnd Sub\n\nSub Button1Click(Sender, ByRef Key)\n\nEnd Sub"_s},
        {"vb, no parameters", TQZVScriptLanguage::slNativeVb, u""_s,
         TQZVEventTypeInfo{u"TProc"_s, {}}, u"Sub Button1Click\n\nEnd Sub"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Utils utils(c.language);
        QStringList source = lines(c.source);
        EXPECT_EQ(utils.EnsureProcAndRefresh(source, u"Button1Click"_s, {}, c.event),
                  TQZVEnsureProcRes::sprCreated);
        EXPECT_EQ(source, lines(c.expected));
        // Looking it up in lower case shows that names are matched without regard to case, and
        // that the list already includes the new handler.
        const TQZVSrcUtilsProc* made = utils.FindProc(u"button1click"_s);
        ASSERT_NE(made, nullptr);
        // The handler the template writes must pass the same check that is later used to link it
        // to the event.
        EXPECT_TRUE(utils.IsCompatibleProc(*made, c.event));
        EXPECT_FALSE(utils.ParseError().has_value());
    }
}

// The realistic unit: a new handler goes before the main block; a rename touches only the name.
TEST(SourceUtils, PascalFormUnitEdits)
{
    Utils utils(TQZVScriptLanguage::slPascal);
    QStringList source = lines(pascalFormUnit);
    const QStringList original = source;

    EXPECT_EQ(utils.EnsureProcAndRefresh(source, u"Edit1Change"_s, {}, notifyEvent()),
              TQZVEnsureProcRes::sprCreated);
    // lastIndexOf compares whole list entries, so only a line that is exactly "begin" counts. The
    // new handler also has such a line, but the main block's comes after it.
    const qsizetype mainBlock = source.lastIndexOf(u"begin"_s);
    // Keeps the start of the slice from going negative when no such line is found or too little
    // text precedes it.
    ASSERT_GE(mainBlock, 5);
    // The five lines before the main block are the complete template plus the blank line that
    // separates it.
    EXPECT_EQ(source.mid(mainBlock - 5, 5), (QStringList{u"procedure Edit1Change(Sender);"_s,
                                                         u"begin"_s, u""_s, u"end;"_s, u""_s}));
    EXPECT_EQ(summary(utils), u"Button1Click(Sender) Twice(const X, out Y) Outer(A, var B) "
                              "FormKeyPress(Sender, var Key) Edit1Change(Sender)"_s);

    // The rename starts again from the unedited text, so the comparison below is not affected by
    // the handler just added.
    source = original;
    utils.Refresh(source);
    // The old name comes from the list that the call rescans.
    EXPECT_EQ(utils.EnsureProcAndRefresh(source, u"OkButtonClick"_s, utils.Procs(0).Name(),
                                         notifyEvent()),
              TQZVEnsureProcRes::sprRenamed);
    // Exactly one line may differ. Comparing the full list would expose any change to blank lines,
    // comments or strings elsewhere.
    QStringList expected = original;
    expected.replace(expected.indexOf(u"procedure Button1Click(Sender);"_s),
                     u"procedure OkButtonClick(Sender);"_s);
    EXPECT_EQ(source, expected);
    EXPECT_EQ(utils.Procs(0).Name(), u"OkButtonClick"_s);
}

TEST(SourceUtils, RenameKeepsThePlaceAndUsesTheCurrentText)
{
    Utils utils(TQZVScriptLanguage::slPascal);
    QStringList source =
        lines(u"procedure A;\nbegin end;\n\nprocedure Old(Sender);\nbegin\nend;"_s);
    utils.Refresh(source);
    // The user typed above the handler since the last refresh: the positions of that refresh no
    // longer fit, and the rename must still hit the name.
    source.prepend(u"{ a note that moves everything }"_s);
    EXPECT_EQ(utils.EnsureProcAndRefresh(source, u"New"_s, u"Old"_s, notifyEvent()),
              TQZVEnsureProcRes::sprRenamed);
    EXPECT_EQ(source, lines(u"{ a note that moves everything }\nprocedure A;\nbegin end;\n\n"
                            "procedure New(Sender);\nbegin\nend;"_s));
    EXPECT_EQ(summary(utils), u"A() New(Sender)"_s);

    // No Refresh comes first here: the call scans the lines it is given. The old name "sum" finds
    // Sum regardless of case.
    Utils vb(TQZVScriptLanguage::slVBScript);
    QStringList vbSource = lines(vbModule);
    EXPECT_EQ(vb.EnsureProcAndRefresh(vbSource, u"Combine"_s, u"sum"_s,
                                      TQZVEventTypeInfo{u"T"_s,
                                                        {{u"a"_s, TQZVEventParamKind::epkValue},
                                                         {u"b"_s, TQZVEventParamKind::epkVar},
                                                         {u"c"_s, TQZVEventParamKind::epkValue}}}),
              TQZVEnsureProcRes::sprRenamed);
    // The rest of the header must survive as written, including Private and the parentheses of
    // c(), which the parameter list does not keep.
    EXPECT_TRUE(vbSource.contains(u"Private Function Combine(ByVal a, ByRef b, c())"_s));
    EXPECT_EQ(vb.Procs(1).Name(), u"Combine"_s);
}

TEST(SourceUtils, EnsureWithExistingOrIncompatibleProcedures)
{
    Utils utils(TQZVScriptLanguage::slPascal);
    // The blank lines at the end are deliberate. Creating a handler would drop them, so comparing
    // with this list shows that a call without an edit leaves even those alone.
    const QStringList original =
        lines(u"procedure Button1Click(Sender);\nbegin\nend;\n\nprocedure Old(var Sender);\n"
              "begin\nend;\n\nprocedure Typed(Sender: TObject);\nbegin\nend;\n\n\n"_s);
    QStringList source = original;

    // An existing, compatible procedure with the new name settles the call before the old name
    // matters. Old takes its parameter by reference and would not fit this event, yet the result
    // is still sprExist.
    EXPECT_EQ(utils.EnsureProcAndRefresh(source, u"BUTTON1CLICK"_s, u"Old"_s, notifyEvent()),
              TQZVEnsureProcRes::sprExist);
    EXPECT_EQ(source, original);

    const struct {
        const char* name;
        QString newName;
        QString oldName;
        // The event is chosen so that only the intended check can fail. For the rename onto Typed
        // it has a var parameter, which fits Old, so the refusal must come from the declaration of
        // Typed.
        TQZVEventTypeInfo event;
        // Compatibility messages use the spelling of the declaration, not of the argument: "old"
        // is reported as Old and "typed" as Typed. In the last case the generated header would
        // have "end" as a parameter, which the scanner does not list, so the handler cannot be
        // found again and the edit is given up.
        QString message;
    } failures[] = {
        {"existing, wrong count",
         u"Button1Click"_s,
         {},
         keyPressEvent(),
         u"Property and method Button1Click are not compatible."_s},
        {"old, wrong by-reference", u"Fresh"_s, u"old"_s, notifyEvent(),
         u"Property and method Old are not compatible."_s},
        {"keyword as name",
         u"begin"_s,
         {},
         notifyEvent(),
         u"'begin' is not a valid procedure name."_s},
        {"blank in name",
         u"Button 2"_s,
         {},
         notifyEvent(),
         u"'Button 2' is not a valid procedure name."_s},
        {"digit first",
         u"2Click"_s,
         {},
         notifyEvent(),
         u"'2Click' is not a valid procedure name."_s},
        {"declared but not in the handler form",
         u"typed"_s,
         {},
         notifyEvent(),
         u"Property and method Typed are not compatible."_s},
        {"renamed onto such a declaration", u"Typed"_s, u"Old"_s,
         TQZVEventTypeInfo{u"T"_s, {{u"Sender"_s, TQZVEventParamKind::epkVar}}},
         u"Property and method Typed are not compatible."_s},
        {"parameter named like a keyword",
         u"Fresh"_s,
         {},
         TQZVEventTypeInfo{u"T"_s, {{u"end"_s, TQZVEventParamKind::epkValue}}},
         u"The procedure Fresh could not be found after the change; the source was kept."_s},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        try {
            utils.EnsureProcAndRefresh(source, f.newName, f.oldName, f.event);
            ADD_FAILURE() << "no error";
        } catch (const EQZVSourceUtils& e) {
            EXPECT_EQ(e.Message(), f.message);
        }
        // The cases share one source and one object, so each depends on the previous failure
        // having left both as they were.
        EXPECT_EQ(source, original);
        // The list must describe the kept source, even after the last case, where a change was
        // tried and dropped.
        EXPECT_EQ(summary(utils), u"Button1Click(Sender) Old(var Sender)"_s);
    }
}

TEST(SourceUtils, CompatibilityAndProcList)
{
    Utils utils(TQZVScriptLanguage::slPascal);
    utils.Refresh(u"procedure Click(Sender);\nbegin end;\nprocedure Key(Sender; var Key);\nbegin "
                  "end;\nprocedure KeyByValue(Sender; Key);\nbegin end;\nprocedure Other(A);\n"
                  "begin end;\nprocedure KeyOut(S; out K);\nbegin end;"_s);
    // The entry put in beforehand shows that GetProcList appends to the list it is given, which is
    // why the later calls clear it first.
    QStringList result{u"kept"_s};
    utils.GetProcList(notifyEvent(), result);
    EXPECT_EQ(result, (QStringList{u"kept"_s, u"Click"_s, u"Other"_s}));
    result.clear();
    utils.GetProcList(keyPressEvent(), result);
    // KeyOut fits because out counts as by reference, although its parameter names differ from the
    // event's. KeyByValue has the right count but fails on its second parameter.
    EXPECT_EQ(result, (QStringList{u"Key"_s, u"KeyOut"_s}));

    // A constant event parameter is passed by value.
    const TQZVEventTypeInfo constKey{
        u"T"_s, {{u"S"_s, TQZVEventParamKind::epkValue}, {u"K"_s, TQZVEventParamKind::epkConst}}};
    result.clear();
    utils.GetProcList(constKey, result);
    EXPECT_EQ(result, (QStringList{u"KeyByValue"_s}));

    // Comparing addresses shows that FindProc returns the element of the object's own list, not a
    // copy.
    EXPECT_EQ(utils.FindProc(u"keybyvalue"_s), &utils.Procs(2));
    EXPECT_EQ(utils.FindProc(u"Missing"_s), nullptr);
}

TEST(SourceUtils, ValidateAsksAboutMissingAndIncompatibleHandlers)
{
    Utils utils(TQZVScriptLanguage::slPascal);
    utils.Refresh(u"procedure Click(Sender);\nbegin end;"_s);
    // No query handler is set yet. A procedure that exists and fits needs no question, and "click"
    // finds Click regardless of case.
    EXPECT_EQ(utils.ValidateProc(u"Form1.Button1"_s, u"OnClick"_s, notifyEvent(), u"click"_s),
              TQZVValidateProcAction::vpaDoNothing);
    // Nobody to ask: the reference stays.
    EXPECT_EQ(utils.ValidateProc(u"Form1"_s, u"OnClick"_s, notifyEvent(), u"Gone"_s),
              TQZVValidateProcAction::vpaDoNothing);

    const struct {
        QString name;
        // Yes removes the reference, No keeps it, and Cancel is passed back as an action of its
        // own.
        QueryAnswer answer;
        // An empty text means that the wording is not checked for that case, not that no question
        // is asked. The component and event names are joined with a dot, giving
        // Form1.Button1.OnKeyPress.
        QString question;
        TQZVValidateProcAction action;
    } cases[] = {
        {u"Gone"_s, QueryAnswer::Yes,
         u"The Gone procedure referenced by Form1.Button1.OnKeyPress does not exist. Remove the "
         "reference?"_s,
         TQZVValidateProcAction::vpaResetEvent},
        {u"Click"_s, QueryAnswer::No,
         u"The Click procedure referenced by Form1.Button1.OnKeyPress has an incompatible "
         "parameter list. Remove the reference?"_s,
         TQZVValidateProcAction::vpaDoNothing},
        {u"Click"_s, QueryAnswer::Cancel, {}, TQZVValidateProcAction::vpaCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString asked;
        // The handler refers to variables of this iteration but stays stored in utils, so it has
        // to be replaced before ValidateProc is called in the next one.
        utils.SetQueryHandler([&](const QString& AMessage) {
            asked = AMessage;
            return c.answer;
        });
        EXPECT_EQ(utils.ValidateProc(u"Form1.Button1"_s, u"OnKeyPress"_s, keyPressEvent(), c.name),
                  c.action);
        if (!c.question.isEmpty()) {
            EXPECT_EQ(asked, c.question);
        }
    }
}

TEST(SourceUtils, LanguageListsAndRefreshNotification)
{
    // The plain class rather than the helper, because the helper sets a language and would hide
    // the default.
    TQZVSourceUtils utils;
    EXPECT_EQ(utils.Language(), TQZVScriptLanguage::slVBScript);
    int refreshed = 0;
    utils.SetAfterRefresh([&](TQZVSourceUtils& ASender) {
        // The callback receives the object itself, so it can read the new list directly.
        EXPECT_EQ(&ASender, &utils);
        ++refreshed;
    });
    utils.Refresh(u"Sub A(x)\nEnd Sub"_s);
    EXPECT_EQ(refreshed, 1);
    ASSERT_EQ(utils.ProcCount(), 1);

    // With one procedure the valid index is 0, so 1 is the first one out of range. The parameter
    // list is checked in the same way, here with a negative index.
    try {
        (void)utils.Procs(1);
        ADD_FAILURE() << "no error";
    } catch (const EQZVSourceUtils& e) {
        EXPECT_EQ(e.Message(), u"List index out of bounds (1)"_s);
    }
    try {
        (void)utils.Procs(0).Params(-1);
        ADD_FAILURE() << "no error";
    } catch (const EQZVSourceUtils& e) {
        EXPECT_EQ(e.Message(), u"List index out of bounds (-1)"_s);
    }

    // Same language: nothing changes. Another one: the list goes with the old scanner.
    utils.SetLanguage(TQZVScriptLanguage::slVBScript);
    EXPECT_EQ(utils.ProcCount(), 1);
    utils.SetLanguage(TQZVScriptLanguage::slPascal);
    EXPECT_EQ(utils.ProcCount(), 0);
    // The refused language must leave the object as it was, so Pascal is still the language used
    // by the call below.
    EXPECT_THROW(utils.SetLanguage(TQZVScriptLanguage::slJScript), EQZVSourceUtils);
    EXPECT_EQ(utils.Language(), TQZVScriptLanguage::slPascal);

    QStringList source;
    EXPECT_EQ(utils.EnsureProcAndRefresh(source, u"A"_s, {}, notifyEvent()),
              TQZVEnsureProcRes::sprCreated);
    // One notification came from Refresh and one from the whole creating call, however often that
    // call scans the text. The language changes in between sent none, although one of them emptied
    // the list.
    EXPECT_EQ(refreshed, 2);
}

TEST(SourceUtils, LinesJoinWithCrLfAndSplitOnAnyBreak)
{
    // The last line gets its break too, so the joined text ends with CR LF.
    EXPECT_EQ(TQZVSourceUtils::JoinLines({u"a"_s, u""_s, u"b"_s}), u"a\r\n\r\nb\r\n"_s);
    // A break ends a line and does not start another, so "a\r\nb\r\n" gives two lines and an empty
    // text gives none. In "a\rb\n\r\n" the CR ends a, the LF ends b, and the CR LF that follows is
    // a single break that ends an empty third line.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {u""_s, {}},
        {u"a"_s, {u"a"_s}},
        {u"a\r\nb\r\n"_s, {u"a"_s, u"b"_s}},
        {u"a\n\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\rb\n\r\n"_s, {u"a"_s, u"b"_s, u""_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TQZVSourceUtils::SplitLines(c.text), c.lines);
    }
}
