// Host objects in Pascal scripts, end to end: a script control runs real scripts against the
// binding's test unit (objects, properties, var parameters, exceptions, type tests, events) and
// bad input from scripts becomes script exceptions.
#include "../binding/BindingTestClasses.h"

#include <scripting/QZVSctScripter.h>

#include <binding/QZVSctExceptWrappers.h>
#include <binding/QZVSctSysWrappers.h>
#include <dialects/pascal/QZVSctPasIntrinsics.h>

#include <platform/ole/VarConv.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

class ScriptBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestUnit();
        TQZVPasHostHooks hooks;
        hooks.ShowMessage = [this](const QString& AText) { m_shown.push_back(AText); };
        SetPasHostHooks(std::move(hooks));
        m_host = std::make_unique<TTestThing>();
        m_control.SetLanguage(TQZVScriptLanguage::slPascal);
        m_control.SetExceptionSourceInfo(false);
        m_control.AddAllUnits(true);
        m_control.AddObject(u"Host"_s, static_cast<QObject*>(m_host.get()), false);
    }
    void TearDown() override
    {
        m_control.Close(true, true);
        SetPasHostHooks({});
    }

    // Compiles and runs a script's main code.
    void Run(const QString& ASource)
    {
        m_control.Close(false, true);
        m_control.Source()->SetText(ASource);
        m_control.Open(false);
    }
    QString Var(const QString& AName) { return varToStr(m_control.ReadVar(AName)); }

    std::unique_ptr<TTestThing> m_host;
    TQZVScriptControl m_control;
    std::vector<QString> m_shown;
};

TEST_F(ScriptBindingTest, ObjectsPropertiesMethodsAndTypeTests)
{
    Run(uR"(
var t, a, b, log;
begin
  t := TTestThing.Create(Host);         { owned by Host: the fixture frees it }
  t.Count := 41;
  t.Count := t.Count + 1;
  t.Caption := 'cap';
  t.Items[3] := 'three';
  t.Ratio := '2.5';                      { converted on the way in }
  a := 1;
  b := 2;
  t.Swap(a, b);                          { var parameters write back }
  log := IntToStr(t.Count) + ' ' + t.Caption + ' ' + t.Items[3] + ' ' + FloatToStr(t.Ratio)
    + ' ' + IntToStr(t.Add(a, b)) + ' ' + IntToStr(a) + IntToStr(b) + ' ' + t.ClassName
    + ' ' + IntToStr(TTestThing.Twice(21));
  if t is TTestThing then log := log + ' thing';
  if t is TComponent then log := log + ' component';
  if not (t is TTestChild) then log := log + ' not-child';
  if t.Owner = Host then log := log + ' owned';
end;
)"_s);
    EXPECT_EQ(Var(u"log"_s),
              u"42 cap three 2.5 3 21 TTestThing 42 thing component not-child owned"_s);
    // The object the script made is a real host object.
    ASSERT_EQ(m_host->ComponentCount(), 1);
    auto* made = qobject_cast<TTestThing*>(m_host->Components(0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Count(), 42);
    EXPECT_EQ(made->Items(3), u"three"_s);
}

TEST_F(ScriptBindingTest, ScriptsCatchWhatHostMethodsRaise)
{
    Run(uR"(
var log;
begin
  try
    Host.Fail('boom');
  except
    on E: EConvertError do log := 'wrong';
    on E: Exception do log := E.ClassName + ': ' + E.Message;
  end;
  try
    Host.Fail('again');
  except
    on E: EOleException do log := log + ' / ' + E.Message;
  end;
end;
)"_s);
    // A failure crossing the dispatch interface arrives as the dispatch exception it became.
    EXPECT_EQ(Var(u"log"_s), u"EOleException: boom / again"_s);

    // Uncaught, it reaches the host with its message.
    m_control.Close(false, true);
    m_control.Source()->SetText(u"begin Host.Fail('out'); end;"_s);
    try {
        m_control.Open(false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"out"_s);
    }
}

// One member call site meets objects of several classes in turn: each class's lookup is kept
// apart, so every object answers with its own member.
TEST_F(ScriptBindingTest, OneCallSiteReachesEachClassesMember)
{
    Run(uR"(
var log, child, i;
function NameOf(o); begin Result := o.ClassName; end;
begin
  log := '';
  child := TTestChild.Create(nil);
  try
    raise EConvertError.Create('x');
  except
    on E: Exception do
      for i := 1 to 2 do
        log := log + NameOf(Host) + ' ' + NameOf(E) + ' ' + NameOf(child) + ' ';
  end;
  child.Free;
end;
)"_s);
    EXPECT_EQ(Var(u"log"_s), u"TTestThing EConvertError TTestChild TTestThing EConvertError "
                             u"TTestChild "_s);
}

// ExceptObject is the exception of the innermost running handler, also when asked from a
// routine the handler calls; outside every handler it is no object.
TEST_F(ScriptBindingTest, ExceptObjectIsTheHandledException)
{
    Run(uR"(
procedure Tell; begin ShowMessage(ExceptObject.Message); end;
begin
  try
    raise EConvertError.Create('bad');
  except
    ShowMessage(ExceptObject.ClassName + ': ' + ExceptObject.Message);
    try
      Host.Fail('inner');
    except
      Tell;
    end;
    Tell;
  end;
end;
)"_s);
    EXPECT_EQ(m_shown, (std::vector<QString>{u"EConvertError: bad"_s, u"inner"_s, u"bad"_s}));
    const Variant none = m_control.ExceptObject();
    EXPECT_EQ(none.vt(), VT_DISPATCH);
    EXPECT_EQ(none.dispatch(), nullptr);
}

TEST_F(ScriptBindingTest, EventPropertiesRunScriptProcedures)
{
    Run(uR"(
var count, lastSender, r;

procedure Changed(Sender);
begin
  count := count + 1;
  if Sender = Host then lastSender := 'host';
end;

procedure Compute(Sender; var Value; Text);
begin
  Value := Value * 10 + Length(Text);
end;

begin
  count := 0;
  Host.OnChange := @Changed;
  Host.Change;
  Host.Change;
  Host.OnCompute := @Compute;
  r := Host.Compute(4, 'ab');
end;
)"_s);
    EXPECT_EQ(Var(u"count"_s), u"2"_s);
    EXPECT_EQ(Var(u"lastSender"_s), u"host"_s);
    EXPECT_EQ(Var(u"r"_s), u"42"_s);

    // The host fires the event later, outside the main code.
    m_host->Change();
    EXPECT_EQ(Var(u"count"_s), u"3"_s);
    int32_t value = 1;
    m_host->OnCompute()(m_host.get(), value, u"xyz"_s);
    EXPECT_EQ(value, 13);

    // Writing nil clears the event.
    m_control.ExecuteStatement(u"Host.OnChange := nil"_s);
    EXPECT_FALSE(m_host->OnChange().Assigned());
}

// Every wrong use a script can make of a host object is a script exception with the binding's
// or the machine's message: caught inside the script, never a crash.
TEST_F(ScriptBindingTest, BadInputBecomesScriptExceptions)
{
    const struct {
        const char16_t* Statement;
        const char16_t* Message;
    } cases[] = {
        {u"Host.Add(1)", u"Invalid argument count"},
        {u"Host.Add(1, 2, 3)", u"Invalid argument count"},
        {u"TTestThing.Create", u"Invalid argument count"},
        {u"Host.Add('x', 2)", u"Invalid type cast or type mismatch"},
        {u"Host.Count := 'abc'", u"Invalid type cast or type mismatch"},
        {u"x := Host.Change", u"Invalid type cast or type mismatch"},
        {u"Host.Buddy := 5", u"Invalid variant operation"},
        {u"Host.OnChange := Host", u"Invalid variant operation"},
        {u"x := nil; x.Count := 1", u"Object required but nil found"},
        {u"x := TTestThing.Create(nil); x.Free; x.Count := 1", u"Object has been destroyed."},
        {u"x := TTestThing.Create(nil); x.Free; x.Free", u"Object has been destroyed."},
        {u"if 5 is TTestThing then x := 1", u"Invalid variant operation"},
        {u"raise 5", u"Cannot raise nil exception"},
        {u"x := Exception.Create", u"Invalid argument count"},
        // Unknown and hidden (protected) members are not there at all.
        {u"Host.Bogus := 1", u"Undeclared identifier: 'Bogus'"},
        {u"x := Host.Secret", u"Undeclared identifier: 'Secret'"},
    };
    for (const auto& c : cases) {
        const QString statement = QString::fromUtf16(c.Statement);
        SCOPED_TRACE(statement.toStdString());
        Run(u"var x, log;\nbegin\n  try\n    "_s + statement
            + u";\n    log := 'no error';\n  except\n    on E: Exception do log := E.Message;\n"
              u"  end;\nend;\n"_s);
        EXPECT_EQ(Var(u"log"_s), QString::fromUtf16(c.Message));
    }
}

} // namespace
} // namespace qzv::test
