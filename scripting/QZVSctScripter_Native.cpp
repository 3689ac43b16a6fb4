// The native runner: a script control's source on the built-in virtual machine.
#include "QZVSctScripter.h"
#include "QZVSctScripterDebug.h"
#include "QZVSctScripter_p.h"

#include <binding/QZVSctExceptWrappers.h>
#include <binding/QZVSctWrappers.h>
#include <dialects/pascal/QZVSctPasCompiler.h>
#include <dialects/vb/QZVSctVbCompiler.h>
#include <engine/QZVSctVM.h>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// An expression or statement compiled by one machine. The machine's id tells whether it is
// still the machine that compiled it: the code names that machine's globals by slot, so running
// it anywhere else would read the wrong cells.
class TNativePreparedCode final : public TQZVPreparedCode {
public:
    TNativePreparedCode(int AVMId, std::unique_ptr<TPreparedDynCode> ACode)
        : VMId(AVMId), Code(std::move(ACode))
    {}
    int VMId;
    std::unique_ptr<TPreparedDynCode> Code;
};

} // namespace

// Appends where the error happened, unless an inner call already did (the text after the last
// "[" begins with "line:"), so nested calls do not stack the suffix. ALine is 0-based as the
// machine counts; the message shows it 1-based, as the editor does.
QString AddExceptionSourceInfo(const QString& AMessage, const void* AControl, int ALine,
                               int ALinePos)
{
    // Only the text after the last bracket counts: "Failed [line: 3, pos: 5]" comes back
    // unchanged, while "Item [2] missing" gets the suffix. With ALine 4 the suffix says "line: 5";
    // the position is written as given.
    const qsizetype bracket = AMessage.lastIndexOf(u'[');
    if (bracket >= 0 && QStringView(AMessage).mid(bracket + 1).startsWith(u"line:"))
        return AMessage;
    return u"%1\r\nSource: $%2 [line: %3, pos: %4]"_s.arg(
        AMessage, QString::number(quintptr(AControl), 16).toUpper(), QString::number(ALine + 1),
        QString::number(ALinePos));
}

TNativeRunner::TNativeRunner(TQZVScriptControl& AControl, bool AAddSrcInfo)
    : FSControl(AControl), FAddSrcInfo(AAddSrcInfo)
{
}

TNativeRunner::~TNativeRunner()
{
    Close();
}

// Builds the machine in a fixed order: language, debugger, hooks, source, named objects, values
// holder, breakpoints. Open is a separate step and needs this one to have succeeded.
void TNativeRunner::Prepare(TRunnerDebugBase* ADebugger)
{
    ComPtr<IQZVLanguage> language;
    switch (FSControl.Language()) {
    case TQZVScriptLanguage::slPascal:
        language = makeCom<TQZVPasLanguage>();
        break;
    case TQZVScriptLanguage::slNativeVb:
        language = makeCom<TQZVVbLanguage>();
        break;
    default:
        Q_ASSERT(!"the native runner runs the native languages only");
        raiseScriptControl(ScripterMessage::CannotCreateEngine,
                           ScriptLanguageToName(FSControl.Language()));
    }
    FVM = std::make_unique<TQZVVirtMachine>(std::move(language));
    // From here on FVM is set, so a failure in a later step has something to undo.
    try {
        if (ADebugger) {
            // The kind has to match because the static_cast below does no check of its own.
            Q_ASSERT(ADebugger->GetLangKind() == slkNative);
            FRunnerDebug = static_cast<TNativeRunnerDebug*>(ADebugger);
            FPasDebugger = FRunnerDebug->PasDebugger();
        }
        // Hooks are in place before the machine receives the source, so no step after this runs
        // without them.
        ConnectHooks();
        FVM->Initialize(FSControl.Source()->Text());
        AddNamedObjectsToEngine(FSControl);
        (void)FVM->AddExternObject(FSControl.FNamedValuesHolder.get(),
                                   QString::fromUtf16(TNamedValuesHolder::kObjectName), true);
        if (FRunnerDebug)
            SetBreakpoints(FSControl, *FSControl.Debugger());
    } catch (...) {
        // Drops the half-built machine and both debugger pointers before the error travels on, so
        // Machine() then raises InvalidState instead of returning an unfinished machine.
        Close();
        throw;
    }
}

// Connects the machine, which knows nothing of the host's wrappers, to the binding's type tests,
// exception conversions, event handlers and object creation. Some hooks capture this runner, so
// the machine must not outlive it; the destructor sees to that through Close.
void TNativeRunner::ConnectHooks()
{
    TQZVVirtMachine& vm = *FVM;
    vm.OnIsTest = [](TQZVVirtMachine&, const Variant& AObj, const Variant& AType,
                     bool& AResult) { AResult = VarIsType(AObj, AType); };
    vm.OnExceptionIsTest = [](TQZVVirtMachine&, const std::exception_ptr& E, const Variant& AType,
                              bool& AResult) { AResult = ExceptionIsType(E, AType); };
    vm.OnVarToException = [](TQZVVirtMachine&, const Variant& V, std::exception_ptr& AResult) {
        std::exception_ptr error;
        // A value that does not convert leaves AResult as the machine passed it in.
        if (VarToException(V, error))
            AResult = std::move(error);
    };
    vm.OnExceptionToVar = [](TQZVVirtMachine&, const std::exception_ptr& E, Variant& AResult) {
        AResult = ExceptionToVar(E);
    };
    vm.OnEventMake = [this](TQZVVirtMachine&, const QString& AProcName, Variant& AResult) {
        // The handler is made for the control and a procedure name, not for this machine.
        AResult = EventHandlerToVar(&FSControl, AProcName);
    };
    vm.OnNew = [](TQZVVirtMachine&, const Variant& AType, Variant* AArgs, int AArgCount,
                  Variant& AResult) {
        // The span covers the machine's own argument array, so the arguments are not copied for
        // the call.
        AResult = VarNewInstance(AType, std::span<const Variant>(AArgs, size_t(AArgCount)));
    };
    // Without the option no hook is set and messages keep their original text.
    if (FAddSrcInfo)
        vm.OnFormatException = [this](TQZVVirtMachine&, int ALine, int ALinePos, Exception& E) {
            // No position known: an outer frame that has one adds it.
            if (ALine >= 0)
                E.SetMessage(AddExceptionSourceInfo(E.Message(), &FSControl, ALine, ALinePos));
        };
}

void TNativeRunner::Open()
{
    // FPasDebugger is null when Prepare got no debugger, and the machine is then opened without
    // one.
    Machine().Open(FPasDebugger);
}

void TNativeRunner::Close()
{
    // Can be called repeatedly, also before Prepare: the destructor and the failure path of
    // Prepare both rely on it. The machine is closed while FVM still points to it, then destroyed,
    // and only then are the debugger pointers forgotten.
    if (FVM) {
        FVM->Close();
        FVM.reset();
    }
    FRunnerDebug = nullptr;
    FPasDebugger = nullptr;
}

TQZVVirtMachine& TNativeRunner::Machine() const
{
    // The common gate of the calls below: before Prepare and after Close they raise InvalidState
    // here instead of using a null machine.
    if (!FVM)
        raiseScriptControl(ScripterMessage::InvalidState);
    return *FVM;
}

TQZVVirtMachine* TQZVScriptControl::NativeMachine() const
{
    // The cast gives null for a control without a runner as well as for a runner of another kind,
    // so callers must expect null.
    const auto* runner = dynamic_cast<const TNativeRunner*>(FRunner.get());
    return runner ? runner->VM() : nullptr;
}

void TNativeRunner::AddNamedObjectToEngine(const TNamedItem& AItem)
{
    // A nil object has no members to publish; published, every unknown name of the script
    // would be looked up on it.
    IDispatch* object = AItem.Value.dispatch();
    (void)Machine().AddExternObject(object, AItem.Name, AItem.PubMembers && object);
}

Variant TNativeRunner::RunProc(const QString& AName)
{
    return Machine().RunProc(AName);
}

Variant TNativeRunner::RunProc(const QString& AName, std::span<Variant> AArgs)
{
    return Machine().RunProc(AName, AArgs);
}

Variant TNativeRunner::ReadVar(const QString& AName)
{
    return Machine().ReadVar(AName);
}

void TNativeRunner::WriteVar(const QString& AName, const Variant& AValue)
{
    Machine().WriteVar(AName, AValue);
}

std::unique_ptr<TQZVPreparedCode> TNativeRunner::PrepareExpr(const QString& AExpr)
{
    TQZVVirtMachine& vm = Machine();
    // The id is stored beside the code so that OwnCode can later compare it with the current
    // machine.
    return std::make_unique<TNativePreparedCode>(vm.Id(), vm.PrepareExpr(AExpr));
}

std::unique_ptr<TQZVPreparedCode> TNativeRunner::PrepareStmt(const QString& AStmt)
{
    TQZVVirtMachine& vm = Machine();
    return std::make_unique<TNativePreparedCode>(vm.Id(), vm.PrepareStmt(AStmt));
}

const TPreparedDynCode& TNativeRunner::OwnCode(const TQZVPreparedCode& APrepared) const
{
    const auto* code = dynamic_cast<const TNativePreparedCode*>(&APrepared);
    // Refuses code from another kind of runner and code of another machine. If machine 3 prepared
    // an expression and the script was then closed and prepared again as machine 4, the ids differ
    // and InvalidState is raised. With no machine at all, Machine() raises it.
    if (!code || code->VMId != Machine().Id())
        raiseScriptControl(ScripterMessage::InvalidState);
    return *code->Code;
}

Variant TNativeRunner::Eval(const TQZVPreparedCode& APreparedExpr)
{
    return Machine().Eval(OwnCode(APreparedExpr));
}

Variant TNativeRunner::Eval(const QString& AExpr)
{
    return Machine().Eval(AExpr);
}

void TNativeRunner::ExecStmt(const TQZVPreparedCode& APreparedStmt)
{
    Machine().ExecStmt(OwnCode(APreparedStmt));
}

void TNativeRunner::ExecStmt(const QString& AStmt)
{
    Machine().ExecStmt(AStmt);
}

ComPtr<IDispatch> TNativeRunner::GetCodeObject()
{
    return Machine().CodeObject();
}

void TNativeRunner::AdjustBreakpoint(int ALine, bool AEnabled, bool ADelete, bool& AIsValid)
{
    TQZVVirtMachine& vm = Machine();
    // Deletion wins over AEnabled. A deleted breakpoint is reported as not valid.
    if (ADelete) {
        AIsValid = false;
        vm.RemoveBreakpoint(ALine);
    } else if (AEnabled) {
        // Only here does the machine decide whether the line can hold a breakpoint.
        AIsValid = vm.SetBreakpoint(ALine);
    } else {
        // A disabled breakpoint is removed from the machine and reported as valid without asking
        // it, so an unsuitable line shows up only once the breakpoint is enabled.
        AIsValid = true;
        vm.RemoveBreakpoint(ALine);
    }
}

} // namespace qzv
