// The script control driving real Pascal scripts: lifecycle and state errors, named objects and
// values, running procedures and expressions, event handlers, error positions, form files and
// the debugger link.
#include "../binding/BindingTestClasses.h"

#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/rtl/ObjectText.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// The message of what AAction raises; empty when it raises nothing.
QString MessageOf(const std::function<void()>& AAction)
{
    // Catches the library's own Exception and what derives from it. Anything else passes through
    // and fails the test, so it cannot be mistaken for an empty message.
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// The status code of the EOleSysError AAction raises; S_OK when it raises none.
HRESULT OleCodeOf(const std::function<void()>& AAction, QString* AMessage = nullptr)
{
    // Narrower than MessageOf: an exception that carries no status code passes through and fails
    // the test. AMessage is left as it was when nothing is raised.
    try {
        AAction();
    } catch (const EOleSysError& e) {
        if (AMessage)
            *AMessage = e.Message();
        return e.ErrorCode();
    }
    return S_OK;
}

// The one message the control gives for a call that does not fit its state. It is the same for all
// such calls, so the tests tell them apart by the call and not by the text.
const QString kInvalidState = u"Invalid script control state"_s;

class ScripterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestUnit();
        // The default language is VBScript, which belongs to the ActiveX kind, so the tests on the
        // built-in machine have to ask for Pascal.
        m_control.SetLanguage(TQZVScriptLanguage::slPascal);
    }

    void SetSource(const QString& AText) { m_control.Source()->SetText(AText); }
    // Compiles and runs ASource.
    void Run(const QString& ASource)
    {
        // The source cannot be changed while the control is prepared or active, so it is closed
        // first; on an inactive control that does no harm. The first False keeps named objects and
        // values added before the run.
        m_control.Close(false, false);
        SetSource(ASource);
        // False leaves the control active when the main code fails, so a test can still read what
        // the script did up to the error.
        m_control.Open(false);
    }
    int Int(const Variant& AValue) { return varToI4(AValue); }

    TQZVScriptControl m_control;
};

TEST_F(ScripterTest, NewControlDefaults)
{
    TQZVScriptControl control;
    // These defaults matter to the other tests: they choose the language themselves, and they see
    // source information in messages unless they turn it off.
    EXPECT_EQ(control.State(), ssInactive);
    EXPECT_EQ(control.Language(), TQZVScriptLanguage::slVBScript);
    EXPECT_TRUE(control.ExceptionSourceInfo());
    EXPECT_FALSE(control.Active());
    EXPECT_EQ(control.Runner(), nullptr);
    EXPECT_EQ(control.Debugger(), nullptr);
    EXPECT_EQ(control.DebugName(), QString());
    EXPECT_TRUE(CheckTypeData(&TQZVScriptControl::staticMetaObject).isEmpty());
}

TEST_F(ScripterTest, LanguageNames)
{
    const struct {
        TQZVScriptLanguage language;
        const char16_t* name;
        TQZVScriptLangKind kind;
    } rows[] = {
        {TQZVScriptLanguage::slVBScript, u"VBScript", slkActiveX},
        {TQZVScriptLanguage::slJScript, u"JScript", slkActiveX},
        {TQZVScriptLanguage::slPerl, u"PerlScript", slkActiveX},
        {TQZVScriptLanguage::slRexx, u"ObjectREXXScript", slkActiveX},
        {TQZVScriptLanguage::slTCL, u"TclScript", slkActiveX},
        {TQZVScriptLanguage::slPython, u"Python", slkActiveX},
        {TQZVScriptLanguage::slLua, u"LuaScript", slkActiveX},
        {TQZVScriptLanguage::slPascal, u"Pascal", slkNative},
        {TQZVScriptLanguage::slNativeVb, u"NativeVb", slkNative},
    };
    for (const auto& row : rows) {
        const QString name = QString::fromUtf16(row.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ScriptLanguageToName(row.language), name);
        EXPECT_EQ(ScriptLanguageFromName(name), row.language);
        // Names are read without regard to case, but they are written in the spelling of the
        // table, so a name in lower case does not come back as it was.
        EXPECT_EQ(ScriptLanguageFromName(name.toLower()), row.language);
        EXPECT_EQ(ScriptLanguageKind(row.language), row.kind);
    }
    // Nothing is trimmed or guessed: a trailing blank, an unknown language and the enum's own
    // identifier are all refused, as is an empty name.
    for (const QString& bad : {u""_s, u"Pascal "_s, u"Basic"_s, u"slPascal"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(MessageOf([&] { ScriptLanguageFromName(bad); }),
                  u"Invalid script language name."_s);
    }
}

TEST_F(ScripterTest, LifecycleStatesAndEvents)
{
    std::vector<QString> log;
    struct Listener {
        // A pointer to the one shared log, so the entries of the three listeners keep the order in
        // which the events came.
        std::vector<QString>* Log;
        QString Name;
        void Fired(TObject*) { Log->push_back(Name); }
    };
    Listener before{&log, u"BeforePrepare"_s}, open{&log, u"BeforeOpen"_s},
        after{&log, u"AfterClose"_s};
    m_control.SetBeforePrepare(TNotifyEvent::Bind<&Listener::Fired>(&before));
    m_control.SetBeforeOpen(TNotifyEvent::Bind<&Listener::Fired>(&open));
    m_control.SetAfterClose(TNotifyEvent::Bind<&Listener::Fired>(&after));

    // Closing an inactive control still reports it.
    m_control.Close(false, false);
    EXPECT_EQ(log, std::vector<QString>{u"AfterClose"_s});
    log.clear();

    SetSource(u"var x; function Twice(a); begin Result := 2 * a; end; begin x := 7; end;"_s);
    // Compiles without running the main code, so x has no 7 yet. This is the step that raises
    // BeforePrepare.
    m_control.Prepare();
    EXPECT_EQ(m_control.State(), ssPrepared);
    EXPECT_NE(m_control.Runner(), nullptr);
    EXPECT_FALSE(m_control.Active());
    EXPECT_TRUE(m_control.CodeObject());
    EXPECT_EQ(m_control.Script().vt(), VT_DISPATCH);
    // Prepared is not running: procedures wait for Open.
    EXPECT_EQ(MessageOf([&] { m_control.RunProc(u"Twice"_s); }), kInvalidState);
    // A second Prepare is an error and not a harmless repeat, just as a second Open is below.
    EXPECT_EQ(MessageOf([&] { m_control.Prepare(); }), kInvalidState);

    // Opening a prepared control runs what is already compiled. It does not prepare again, which
    // is why BeforePrepare appears once in the log.
    m_control.Open(false);
    EXPECT_EQ(m_control.State(), ssActive);
    EXPECT_TRUE(m_control.Active());
    EXPECT_EQ(Int(m_control.ReadVar(u"x"_s)), 7);
    EXPECT_EQ(MessageOf([&] { m_control.Open(false); }), kInvalidState);

    m_control.Close(false, false);
    EXPECT_EQ(m_control.State(), ssInactive);
    EXPECT_EQ(m_control.Runner(), nullptr);
    EXPECT_EQ(MessageOf([&] { m_control.CodeObject(); }), kInvalidState);
    EXPECT_EQ(MessageOf([&] { m_control.ReadVar(u"x"_s); }), kInvalidState);
    EXPECT_EQ((log == std::vector<QString>{u"BeforePrepare"_s, u"BeforeOpen"_s, u"AfterClose"_s}),
              true);

    // Active: True opens from inactive, False closes.
    log.clear();
    m_control.SetActive(true);
    EXPECT_EQ(m_control.State(), ssActive);
    // Setting Active to True again does nothing, whereas Open on an active control raises an
    // error. The log below therefore holds a single round of events.
    m_control.SetActive(true);
    m_control.SetActive(false);
    EXPECT_EQ(m_control.State(), ssInactive);
    EXPECT_EQ((log == std::vector<QString>{u"BeforePrepare"_s, u"BeforeOpen"_s, u"AfterClose"_s}),
              true);
}

TEST_F(ScripterTest, SettingsRefuseChangesOncePrepared)
{
    // Declared ahead of the controls made in the loops, so it outlives each of them.
    TQZVScriptDebugger debugger;
    const struct {
        const char* name;
        // Takes the control as a parameter because each round makes its own; a change that got
        // through cannot affect the next round.
        std::function<void(TQZVScriptControl&)> change;
    } changes[] = {
        {"add a source line", [](TQZVScriptControl& C) { C.Source()->Add(u"x"_s); }},
        {"clear the source", [](TQZVScriptControl& C) { C.Source()->Clear(); }},
        {"assign the source",
         [](TQZVScriptControl& C) {
             TStringList other;
             other.Add(u"begin end."_s);
             C.SetSource(&other);
         }},
        {"language", [](TQZVScriptControl& C) { C.SetLanguage(TQZVScriptLanguage::slNativeVb); }},
        {"exception source info", [](TQZVScriptControl& C) { C.SetExceptionSourceInfo(false); }},
        {"debugger", [&](TQZVScriptControl& C) { C.SetDebugger(&debugger); }},
        {"remove an object", [](TQZVScriptControl& C) { C.RemoveObject(u"V"_s); }},
        {"clear objects", [](TQZVScriptControl& C) { C.ClearObjects(); }},
    };
    const QString source = u"var y; begin y := 1; end;"_s;
    // Eight changes in two states make sixteen rounds. Prepared and active are both tried, because
    // the settings are already fixed by Prepare and not just by running.
    for (bool open : {false, true}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(change.name) + (open ? " (active)" : " (prepared)"));
            TQZVScriptControl control;
            control.SetLanguage(TQZVScriptLanguage::slPascal);
            // Gives the rows that remove or clear objects something to take away; the final count
            // of 1 shows that it stayed.
            control.AddOrSetValue(u"V"_s, Variant(1));
            control.Source()->SetText(source);
            open ? control.Open(false) : control.Prepare();
            EXPECT_EQ(MessageOf([&] { change.change(control); }), kInvalidState);
            // The control's text ends in a line break that the string given to SetText did not
            // have, so it is added to the expected value.
            EXPECT_EQ(control.Source()->Text(), source + u"\r\n"_s);
            EXPECT_EQ(control.Language(), TQZVScriptLanguage::slPascal);
            EXPECT_TRUE(control.ExceptionSourceInfo());
            EXPECT_EQ(control.Debugger(), nullptr);
            EXPECT_EQ(control.NamedItemCount(), 1);
        }
    }
}

TEST_F(ScripterTest, FailedPrepareLeavesTheControlInactive)
{
    // Set while the control is still inactive, since this setting too is refused once the script
    // is prepared.
    m_control.SetExceptionSourceInfo(false);
    SetSource(u"begin x := ; end;"_s);
    // The error lies in the compilation, so the control does not get past Prepare and holds no
    // runner. Nothing has to be closed before the source is replaced.
    const QString message = MessageOf([&] { m_control.Open(true); });
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(m_control.State(), ssInactive);
    EXPECT_EQ(m_control.Runner(), nullptr);
    // Fixed, it compiles.
    SetSource(u"var x; begin x := 1; end;"_s);
    m_control.Open(true);
    EXPECT_EQ(Int(m_control.ReadVar(u"x"_s)), 1);
}

// The VB dialect runs on the built-in machine like Pascal: main code, procedures called by the
// host with a by-reference argument, values the script left behind.
TEST_F(ScripterTest, NativeVbRuns)
{
    m_control.SetLanguage(TQZVScriptLanguage::slNativeVb);
    // The statements outside the Sub are the main code and run on Open, giving x = 42. The Sub
    // waits for the host to call it.
    SetSource(u"Dim x\nx = 40 + 2\nSub Twice(ByRef n)\n  n = n * 2\nEnd Sub"_s);
    m_control.Open(true);
    EXPECT_EQ(m_control.State(), ssActive);
    EXPECT_EQ(Int(m_control.ReadVar(u"x"_s)), 42);
    Variant n(qint32(5));
    // The argument refers to the host's own n, so the doubling in the script lands there: 5
    // becomes 10. A plain copy would leave it at 5.
    std::vector<Variant> args{Variant::byRef(&n)};
    m_control.RunProc(u"Twice"_s, args);
    EXPECT_EQ(Int(n), 10);
    m_control.Close(false, true);
    // A compile error leaves the control inactive.
    SetSource(u"x = (1"_s);
    // Only the first line of the message is compared, because the place in the source follows
    // after a line break.
    EXPECT_EQ(MessageOf([&] { m_control.Open(true); }).section(u'\r', 0, 0),
              u"Invalid token: 'end of line'."_s);
    EXPECT_EQ(m_control.State(), ssInactive);
}

TEST_F(ScripterTest, LanguagesWithoutAnEngine)
{
    SetSource(u"x = 1"_s);
    // Choosing the language succeeds, and so does setting a source. The missing engine shows only
    // when Prepare tries to create it.
    m_control.SetLanguage(TQZVScriptLanguage::slJScript);
    EXPECT_EQ(MessageOf([&] { m_control.Prepare(); }), u"Can't create script engine 'JScript'"_s);
    EXPECT_EQ(m_control.State(), ssInactive);
    EXPECT_EQ(m_control.Runner(), nullptr);
}

TEST_F(ScripterTest, RuntimeErrorInMainCode)
{
    auto host = std::make_unique<TTestThing>();
    m_control.AddObject(u"Host"_s, static_cast<QObject*>(host.get()), false);
    // Hooked while the control is inactive, before the script is compiled, so the name of the
    // procedure cannot be checked at this point.
    m_control.HookEvent(host.get(), u"OnChange"_s, u"Changed"_s);
    const QString source =
        u"procedure Changed(Sender); begin end;\nbegin\n  raise Exception.Create('bad');\nend;"_s;
    m_control.AddAllUnits(true);
    SetSource(source);

    // Without closing: the control stays active.
    EXPECT_TRUE(MessageOf([&] { m_control.Open(false); }).startsWith(u"bad"_s));
    // The main code failed but the control can still be used, so a host can call procedures or
    // read variables after the error. It has to close the control itself.
    EXPECT_EQ(m_control.State(), ssActive);
    EXPECT_EQ(m_control.EventHandlerCount(), 1);

    // Closing on a runtime error: inactive, named items kept, event handlers freed.
    m_control.Close(false, false);
    EXPECT_TRUE(MessageOf([&] { m_control.Open(true); }).startsWith(u"bad"_s));
    EXPECT_EQ(m_control.State(), ssInactive);
    // The item was added as "Host" and is found as "host", so named items are looked up without
    // regard to case.
    EXPECT_NE(m_control.FindNamedItem(u"host"_s), nullptr);
    EXPECT_EQ(m_control.EventHandlerCount(), 0);
}

TEST_F(ScripterTest, NameClashes)
{
    auto form = std::make_unique<TTestThing>();
    QObject* object = form.get();
    m_control.AddObject(u"Form"_s, object, false);
    // The rows run in order on one control. The last one adds the value Count itself before it
    // provokes the clash, so afterwards there are two items, Form and Count.
    const struct {
        const char* name;
        std::function<void()> action;
        QString message;
    } rows[] = {
        {"same name", [&] { m_control.AddObject(u"Form"_s, object, false); },
         u"Object or value named 'Form' already exists."_s},
        {"other case", [&] { m_control.AddObject(u"form"_s, object, true); },
         u"Object or value named 'form' already exists."_s},
        {"value on an object", [&] { m_control.AddOrSetValue(u"FORM"_s, Variant(1)); },
         u"Value named item required. 'FORM' is an object."_s},
        {"object on a value",
         [&] {
             m_control.AddOrSetValue(u"Count"_s, Variant(1));
             m_control.AddObject(u"count"_s, object, false);
         },
         u"Object or value named 'count' already exists."_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString message;
        // The clash is reported with an OLE status code as well as a text, so both are taken from
        // one run of the action; running it twice could change the control.
        EXPECT_EQ(OleCodeOf(row.action, &message), E_FAIL);
        EXPECT_EQ(message, row.message);
    }
    EXPECT_EQ(m_control.NamedItemCount(), 2);
}

TEST_F(ScripterTest, NamedValuesAreGlobalsOfTheScript)
{
    auto host = std::make_unique<TTestThing>();
    m_control.AddObject(u"Host"_s, static_cast<QObject*>(host.get()), false);
    m_control.AddOrSetValue(u"X"_s, Variant(1));
    m_control.AddOrSetValue(u"Greeting"_s, Variant(u"hi"_s));
    // Opening runs the main code, which overwrites the host's 1 with 5 and adds to the greeting.
    // The script writes to the named values themselves, not to copies of its own.
    Run(uR"(
procedure Bump; begin X := X + 10; end;
begin
  X := 5;
  Greeting := Greeting + '!';
end;
)"_s);
    Variant value;
    EXPECT_TRUE(m_control.TryReadValue(u"x"_s, value));
    EXPECT_EQ(Int(value), 5);
    EXPECT_TRUE(m_control.TryReadValue(u"GREETING"_s, value));
    EXPECT_EQ(varToStr(value), u"hi!"_s);
    // Not values: an object, an unknown name. The result is cleared.
    EXPECT_FALSE(m_control.TryReadValue(u"Host"_s, value));
    // A failed read empties the variable, so the "hi!" of the previous read cannot be taken for
    // the answer.
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(m_control.TryReadValue(u"Nothing"_s, value));

    // The host writes, the script reads; a value added while active is visible at once.
    m_control.AddOrSetValue(u"x"_s, Variant(100));
    // Bump starts from the 100 the host has just written and adds 10.
    m_control.RunProc(u"Bump"_s);
    EXPECT_TRUE(m_control.TryReadValue(u"X"_s, value));
    EXPECT_EQ(Int(value), 110);
    m_control.AddOrSetValue(u"Late"_s, Variant(3));
    // 3 * 110 = 330: the new value takes part in an expression beside an old one, without the
    // script being compiled again.
    EXPECT_EQ(Int(m_control.Eval(u"Late * X"_s)), 330);
    // So is an object.
    host->SetCount(7);
    m_control.AddObject(u"LateHost"_s, static_cast<QObject*>(host.get()), false);
    EXPECT_EQ(Int(m_control.Eval(u"LateHost.Count"_s)), 7);

    // Values outlive the run; objects are the host's to remove while inactive.
    m_control.Close(false, true);
    EXPECT_TRUE(m_control.TryReadValue(u"late"_s, value));
    // Despite its name it removes values as well as objects. It is used here because the control
    // is closed; while active it would be refused.
    m_control.RemoveObject(u"late"_s);
    EXPECT_FALSE(m_control.TryReadValue(u"late"_s, value));
    // The first True drops the named items along with the run, whereas the Close above kept them.
    m_control.Close(true, true);
    EXPECT_EQ(m_control.NamedItemCount(), 0);
}

// A nil object published with its members: it has none, so unknown names stay unknown instead
// of being looked up on nothing.
TEST_F(ScripterTest, NilObjectWithPublishedMembers)
{
    m_control.AddObject(u"Nothing"_s, static_cast<QObject*>(nullptr), true);
    m_control.SetExceptionSourceInfo(false);
    // The comparison with nil succeeds and sets r to 1. Foo is then looked up while the script
    // runs, not when it is compiled, so the first assignment has already taken place when the
    // error comes.
    SetSource(u"var r; begin if Nothing = nil then r := 1; r := Foo; end;"_s);
    // Opened with False so the control stays active after the error and r can still be read.
    EXPECT_EQ(MessageOf([&] { m_control.Open(false); }), u"Undeclared identifier: 'Foo'"_s);
    EXPECT_EQ(Int(m_control.ReadVar(u"r"_s)), 1);
}

// The values holder as a script sees it through its dispatch interface.
TEST_F(ScripterTest, ValuesHolderDispatchRules)
{
    m_control.AddOrSetValue(u"A"_s, Variant(1));
    m_control.AddOrSetValue(u"B"_s, Variant(2));
    // An empty script is enough: it makes the control active, which Eval needs in order to fetch
    // the holder.
    Run(u"begin end;"_s);
    const Variant holder = m_control.Eval(u"QZVVALHLDR_AC3E_247A909A71EC"_s);
    ASSERT_EQ(holder.vt(), VT_DISPATCH);
    // Ids follow the order in which the values were added and start at 1. Names are matched
    // without regard to case, and an unknown one gives -1.
    const DISPID a = IdOf(holder, u"a"_s);
    const DISPID b = IdOf(holder, u"B"_s);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(IdOf(holder, u"C"_s), -1);

    // The valid ids are 1 and 2, so 0 and 3 test both edges. The rows run in order on one holder,
    // and the last one leaves 9 in A for the check further down.
    const struct {
        const char* name;
        DISPID id;
        WORD flags;
        std::vector<Variant> args;
        HRESULT status;
    } rows[] = {
        {"id 0", 0, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"id past the end", 3, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"get with an argument", a, DISPATCH_PROPERTYGET, {Variant(1)}, DISP_E_BADPARAMCOUNT},
        {"put without a value", a, DISPATCH_PROPERTYPUT, {}, DISP_E_BADPARAMCOUNT},
        {"method call", a, DISPATCH_METHOD, {}, DISP_E_TYPEMISMATCH},
        {"get", b, DISPATCH_PROPERTYGET, {}, S_OK},
        {"put", a, DISPATCH_PROPERTYPUT, {Variant(9)}, S_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RawInvoke(holder, row.id, row.flags, row.args).Status, row.status);
    }
    EXPECT_EQ(Int(RawInvoke(holder, b, DISPATCH_PROPERTYGET, {}).Value), 2);
    Variant value;
    ASSERT_TRUE(m_control.TryReadValue(u"A"_s, value));
    // The 9 written through the dispatch interface is what the host reads, so both ways lead to
    // the same value.
    EXPECT_EQ(Int(value), 9);

    // A holder kept past Close has no members left.
    m_control.Close(true, true);
    // The variant keeps the holder alive after the control has let it go. A script or host still
    // holding it gets an ordinary "member not found" for an id that worked before.
    EXPECT_EQ(RawInvoke(holder, b, DISPATCH_PROPERTYGET, {}).Status, DISP_E_MEMBERNOTFOUND);
}

TEST_F(ScripterTest, RunProcEvalStatementsAndVariables)
{
    Run(uR"(
var total;
function Add(a; b); begin Result := a + b; end;
procedure Swap(var a; var b); var t; begin t := a; a := b; b := t; end;
procedure Accumulate(n); begin total := total + n; end;
begin
  total := 0;
end;
)"_s);
    // Arguments are given in the order of the parameters, and the procedure is found although its
    // name is written in another case.
    std::vector<Variant> args{Variant(40), Variant(2)};
    EXPECT_EQ(Int(m_control.RunProc(u"add"_s, args)), 42);

    // Var parameters come back through reference cells.
    Variant left(1), right(u"two"_s);
    // Each cell refers to one of the host's variables, so the list may be passed as it is and the
    // results are read from left and right afterwards. The types change places together with the
    // values.
    std::vector<Variant> refs{MakeVarRef(left), MakeVarRef(right)};
    m_control.RunProc(u"Swap"_s, refs);
    EXPECT_EQ(varToStr(left), u"two"_s);
    EXPECT_EQ(Int(right), 1);

    EXPECT_EQ(Int(m_control.Eval(u"Add(2, 3) * 2"_s)), 10);
    m_control.ExecuteStatement(u"Accumulate(5)"_s);
    // Accumulate has made the total 5, and the host reads it, adds 1 and writes back 6. From here
    // on the script works with the host's number.
    m_control.WriteVar(u"TOTAL"_s, Variant(Int(m_control.ReadVar(u"total"_s)) + 1));
    EXPECT_EQ(Int(m_control.ReadVar(u"total"_s)), 6);

    // Prepared once, run many times; useless after the control closed.
    std::unique_ptr<TQZVPreparedCode> expr = m_control.PrepareExpr(u"total * 10"_s);
    std::unique_ptr<TQZVPreparedCode> stmt = m_control.PrepareStmt(u"Accumulate(1)"_s);
    // Each run adds 1, taking the total from 6 to 8. The expression was prepared before that but
    // is evaluated now, so it gives 80 and not 60.
    m_control.ExecuteStatement(*stmt);
    m_control.ExecuteStatement(*stmt);
    EXPECT_EQ(Int(m_control.Eval(*expr)), 80);
    m_control.Close(false, false);
    m_control.Open(false);
    // The control is active again with the same source, yet the prepared code is refused: it
    // belongs to the run it was prepared in and has to be made anew after every Open.
    EXPECT_EQ(MessageOf([&] { m_control.Eval(*expr); }), kInvalidState);
    EXPECT_EQ(MessageOf([&] { m_control.ExecuteStatement(*stmt); }), kInvalidState);
}

TEST_F(ScripterTest, HostEventsRunScriptProcedures)
{
    auto host = std::make_unique<TTestThing>();
    Run(uR"(
var changes;
procedure Changed(Sender); begin changes := changes + 1; end;
procedure Compute(Sender; var Value; Text); begin Value := Value * 10 + Length(Text); end;
begin
  changes := 0;
end;
)"_s);
    // Both names are matched without regard to case. Called with 3 and "abcd", Compute works out 3
    // * 10 + 4 = 34 and leaves it in its var parameter.
    m_control.HookEvent(host.get(), u"oncompute"_s, u"Compute"_s);
    m_control.HookEvent(host.get(), u"OnChange"_s, u"CHANGED"_s);
    // The event's var parameter comes back from the script.
    EXPECT_EQ(host->Compute(3, u"abcd"_s), 34);
    host->Change();
    host->Change();
    EXPECT_EQ(Int(m_control.ReadVar(u"changes"_s)), 2);

    // One handler object per (procedure, event type), names case-insensitive.
    auto other = std::make_unique<TTestThing>();
    // The property's description comes from the class and not from an object, so the overload that
    // takes it can hook any instance without looking the name up again.
    const TPropInfo* onChange =
        GetTypeData(&TTestThing::staticMetaObject).FindProperty(u"OnChange");
    ASSERT_NE(onChange, nullptr);
    m_control.HookEvent(other.get(), *onChange, u"changed"_s);
    // Still two: the second object's OnChange goes to the handler already made for Changed. The
    // first object keeps working through the same handler.
    EXPECT_EQ(m_control.EventHandlerCount(), 2);
    other->Change();
    EXPECT_EQ(Int(m_control.ReadVar(u"changes"_s)), 3);

    EXPECT_EQ(MessageOf([&] { m_control.HookEvent(host.get(), u"OnNothing"_s, u"X"_s); }),
              u"Property not found: OnNothing"_s);
    m_control.ClearEventHandlers();
    // Clearing works while the control is active, so events can be unhooked without closing the
    // script.
    EXPECT_EQ(m_control.EventHandlerCount(), 0);
}

// The control is active while its main code runs, so host events the main code causes reach
// their script procedures.
TEST_F(ScripterTest, MainCodeRunsWhileActive)
{
    auto host = std::make_unique<TTestThing>();
    m_control.AddObject(u"Host"_s, static_cast<QObject*>(host.get()), false);
    // The hook has to be in place before Open, because the event is raised by the main code, and
    // that has finished by the time Open returns.
    m_control.HookEvent(host.get(), u"OnChange"_s, u"Changed"_s);
    Run(u"var seen; procedure Changed(Sender); begin seen := 'yes'; end;\n"
        u"begin Host.Change; end;"_s);
    // The text is set only in the event procedure, so it shows that Host.Change reached the script
    // while its main code was still under way.
    EXPECT_EQ(varToStr(m_control.ReadVar(u"seen"_s)), u"yes"_s);
}

TEST_F(ScripterTest, ErrorsCarrySourceInformationOnce)
{
    const QString source = uR"(procedure Inner;
begin
  raise Exception.Create('deep');
end;
procedure Outer; begin Inner; end;
begin
end;)"_s;
    m_control.AddAllUnits(true);
    SetSource(source);
    m_control.Open(false);
    // The main code is empty, so Open succeeds and the error comes from this call. It passes from
    // Inner through Outer to the host.
    const QString message = MessageOf([&] { m_control.RunProc(u"Outer"_s); });
    // The control has no name, so the message identifies it by its address, written in hexadecimal
    // with capital letters after the dollar sign.
    const QString id = QString::number(quintptr(&m_control), 16).toUpper();
    // Reported where it was raised (line 3, 1-based), not again by the callers it passed.
    EXPECT_TRUE(message.startsWith(u"deep\r\nSource: $"_s + id + u" [line: 3, pos: "_s))
        << message.toStdString();
    EXPECT_EQ(message.count(u"Source:"_s), 1);

    // A compile error names its place too.
    m_control.Close(false, false);
    SetSource(u"begin\n  x := ;\nend;"_s);
    // The faulty assignment is on the second line, and the message counts lines from 1.
    EXPECT_TRUE(MessageOf([&] { m_control.Prepare(); }).contains(u"[line: 2, pos: "_s));

    // Off: messages as raised.
    m_control.SetExceptionSourceInfo(false);
    SetSource(source);
    m_control.Open(false);
    // Compared as a whole and not just by its start, because nothing may be added to the message
    // now.
    EXPECT_EQ(MessageOf([&] { m_control.RunProc(u"Outer"_s); }), u"deep"_s);
}

TEST_F(ScripterTest, ChildrenAndUnits)
{
    // The owner frees the things created below, so the test deletes none of them itself.
    TComponent owner(nullptr);
    auto* first = new TTestThing(&owner);
    first->SetName(u"First"_s);
    first->SetCount(5);
    (void)new TTestThing(&owner); // unnamed: not published
    auto* second = new TTestThing(&owner);
    second->SetName(u"Second"_s);
    m_control.AddChildren(&owner, false);
    // Three children were created, but the script can address only two, since one has no name.
    EXPECT_EQ(m_control.NamedItemCount(), 2);
    m_control.AddUnit(TestUnit_sw::Class(), true);
    ASSERT_NE(m_control.FindNamedItem(u"TestUnit"_s), nullptr);
    // Double(5) is 10 and TestUnit.Double(1) is 2, together 12. The function is called once bare
    // and once through its unit, which works because the unit was added with its members
    // published.
    Run(u"var r; begin r := Double(First.Count) + TestUnit.Double(1); Second.Count := r; end;"_s);
    EXPECT_EQ(second->Count(), 12);

    // Every instance is new and bound to this control.
    const Variant one = m_control.GetUnitInstance(TestUnit_sw::Class());
    const Variant two = m_control.GetUnitInstance(TestUnit_sw::Class());
    // Two requests give two objects, so a caller cannot rely on sharing an instance with the one
    // the script uses.
    EXPECT_NE(one.dispatch(), two.dispatch());

    // All registered units, in registration order, as long as no name clashes.
    TQZVScriptControl all;
    // A fresh control has no names of its own that could clash, so every registered unit has to
    // find its place.
    all.AddAllUnits(false);
    const std::vector<const TQZVUnitWrapperClass*> units = GetUnitWrappers();
    EXPECT_EQ(all.NamedItemCount(), int(units.size()));
    for (const TQZVUnitWrapperClass* unit : units)
        EXPECT_NE(all.FindNamedItem(unit->GetUnitName()), nullptr);
}

TEST_F(ScripterTest, FormFileRoundTrip)
{
    TQZVScriptControl stored;
    stored.SetName(u"Script1"_s);
    stored.SetLanguage(TQZVScriptLanguage::slPascal);
    // True is the default, so False is chosen to have a setting that must appear in the text and
    // survive the reading.
    stored.SetExceptionSourceInfo(false);
    stored.Source()->SetText(u"var x;\nbegin\n  x := 42;\nend;"_s);
    // Opens the control before it is written, so the text also says that it is active and reading
    // it has to start the script again.
    stored.SetActive(true);
    TMemoryStream text;
    WriteComponentText(text, &stored);
    const QString written = QString::fromUtf8(text.Bytes());
    EXPECT_TRUE(written.contains(u"Language = slPascal"_s)) << written.toStdString();
    EXPECT_TRUE(written.contains(u"ExceptionSourceInfo = False"_s)) << written.toStdString();

    // Reading opens the control only once its source and language are in.
    text.Seek(0, soBeginning);
    TQZVScriptControl read;
    ReadComponentFromStream(text, &read);
    EXPECT_EQ(read.Language(), TQZVScriptLanguage::slPascal);
    EXPECT_FALSE(read.ExceptionSourceInfo());
    ASSERT_EQ(read.State(), ssActive);
    // The 42 comes from running the script that was read, so the source and language were there
    // before the control opened.
    EXPECT_EQ(varToI4(read.ReadVar(u"x"_s)), 42);
}

// A form with a debugger and a script bound to one of its modules by name: the name is applied
// once the debugger reference is resolved, when loading ends.
TEST_F(ScripterTest, FormFileDebugName)
{
    // The reader creates the components below the form from the class names in the text, so both
    // classes must be registered first.
    RegisterClasses<TQZVScriptControl, TQZVScriptDebugger>();
    TComponent stored(nullptr);
    stored.SetName(u"Form1"_s);
    auto* debugger = new TQZVScriptDebugger(&stored);
    debugger->SetName(u"Debugger1"_s);
    auto* script = new TQZVScriptControl(&stored);
    script->SetName(u"Script1"_s);
    script->SetLanguage(TQZVScriptLanguage::slPascal);
    script->SetDebugger(debugger);
    // Set after the debugger, because the name is bound to one of the debugger's modules and would
    // be lost without one.
    script->SetDebugName(u"Unit1"_s);
    TMemoryStream text;
    WriteComponentText(text, &stored);
    const QString written = QString::fromUtf8(text.Bytes());
    EXPECT_TRUE(written.contains(u"DebugName = 'Unit1'"_s)) << written.toStdString();

    text.Seek(0, soBeginning);
    TComponent read(nullptr);
    ReadComponentFromStream(text, &read);
    auto* readDebugger = qobject_cast<TQZVScriptDebugger*>(read.FindComponent(u"Debugger1"));
    auto* readScript = qobject_cast<TQZVScriptControl*>(read.FindComponent(u"Script1"));
    ASSERT_NE(readDebugger, nullptr);
    ASSERT_NE(readScript, nullptr);
    EXPECT_EQ(readScript->Debugger(), readDebugger);
    ASSERT_NE(readScript->DebugModule(), nullptr);
    // The module belongs to the debugger that was read, not to the stored one, which still exists
    // and has a module of the same name.
    EXPECT_EQ(readScript->DebugModule(), readDebugger->Modules().FindByName(u"Unit1"_s));
    EXPECT_EQ(readScript->DebugName(), u"Unit1"_s);
}

TEST_F(ScripterTest, DebuggerLink)
{
    TQZVScriptDebugger debugger;
    m_control.SetDebugger(&debugger);
    EXPECT_EQ(m_control.Debugger(), &debugger);

    // A name makes the debugger's module of that name; empty takes it away.
    m_control.SetDebugName(u"Unit1"_s);
    ASSERT_NE(m_control.DebugModule(), nullptr);
    EXPECT_EQ(m_control.DebugModule(), debugger.Modules().FindByName(u"Unit1"_s));
    EXPECT_EQ(m_control.DebugName(), u"Unit1"_s);
    m_control.SetDebugName(QString());
    EXPECT_EQ(m_control.DebugModule(), nullptr);

    // A module of another debugger is ignored.
    TQZVScriptDebugger other;
    // The control already has a debugger but no module at this point, so a module taken over from
    // elsewhere would show at once.
    m_control.SetDebugModule(other.Modules().FindOrAdd(u"Elsewhere"_s));
    EXPECT_EQ(m_control.DebugModule(), nullptr);

    // Scripts of both kinds never share a debugger.
    TQZVScriptControl activeX;
    EXPECT_EQ(MessageOf([&] { activeX.SetDebugger(&debugger); }),
              u"Cannot connect ActiveX and Pascal scripts to single debugger."_s);
    // The refused control is left without a debugger, so it can still be used on its own or
    // attached to another one.
    EXPECT_EQ(activeX.Debugger(), nullptr);
    // The only script may change its kind.
    EXPECT_EQ(MessageOf([&] { m_control.SetLanguage(TQZVScriptLanguage::slVBScript); }), u""_s);
    // Back to Pascal, because the run further down needs the built-in machine.
    m_control.SetLanguage(TQZVScriptLanguage::slPascal);

    // Runs with the debugger attached; leaving it drops the module.
    m_control.SetDebugName(u"Unit1"_s);
    Run(u"var x; begin x := 3; end;"_s);
    EXPECT_EQ(Int(m_control.ReadVar(u"x"_s)), 3);
    // A debugger can be detached only while the control is inactive. It is detached before the
    // test ends because it is a local, while the control belongs to the fixture and outlives it.
    m_control.Close(false, false);
    m_control.SetDebugger(nullptr);
    EXPECT_EQ(m_control.DebugModule(), nullptr);
    EXPECT_EQ(m_control.DebugName(), QString());

    // Without a debugger a name changes nothing.
    m_control.SetDebugName(u"Unit2"_s);
    EXPECT_EQ(m_control.DebugModule(), nullptr);
}

} // namespace
} // namespace qzv::test
