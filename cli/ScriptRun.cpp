// qzv-script's run path: a script control runs the file, errors become one line each.
#include "ScriptRun.h"

#include "Console.h"
#include "ErrorMessage.h"
#include "QZVScriptHost.h"

#include <scripting/QZVSctScripter.h>

#include <binding/QZVSctSysWrappers.h>
#include <binding/QZVSctWrappers.h>

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVM.h>
#include <engine/QZVSctVMCompBase.h>

#include <platform/base/Exception.h>
#include <platform/ole/VarConv.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// A function result as one line of output.
QString resultText(const Variant& AValue)
{
    const Variant& value = AValue.deref();
    if (value.isNull())
        return u"Null"_s;
    return varToStr(value);
}

// "1 argument", "2 arguments".
QString countText(qsizetype ACount, const QString& AWord)
{
    return u"%1 %2%3"_s.arg(ACount).arg(AWord, ACount == 1 ? u""_s : u"s"_s);
}

// The machine of a prepared control.
TQZVVirtMachine& machineOf(const TQZVScriptControl& AControl)
{
    TQZVVirtMachine* machine = AControl.NativeMachine();
    Q_ASSERT(machine);
    return *machine;
}

} // namespace

bool RunScript(const TScriptRunOptions& AOptions, const TScriptControlSetup& ASetup)
{
    TQZVScriptHost::InstallConsoleHooks();
    TQZVScriptHost host;
    TQZVScriptControl control;
    try {
        control.SetLanguage(AOptions.Language);
        control.SetExceptionSourceInfo(false); // the position is printed apart
        control.Source()->SetText(AOptions.Text);
        // Every unit with its members as global names, except System: a published member
        // hides a built-in routine of the same name, and System's Copy, Ln, Random, ... would
        // replace the dialect's own (other argument rules, other errors). Its types stay
        // reachable as System.TObject.
        for (const TQZVUnitWrapperClass* unit : GetUnitWrappers())
            control.AddUnit(*unit, unit != &System_sw::Class());
        if (ASetup)
            ASetup(control);
        control.Prepare();
        host.Attach(machineOf(control));
        control.Open(false);
        if (AOptions.CallName) {
            const TQZVProcObject* proc = nullptr;
            for (const TQZVProcObject* p : machineOf(control).Procedures())
                if (p->StrName().compare(*AOptions.CallName, Qt::CaseInsensitive) == 0)
                    proc = p;
            if (!proc) {
                printError(u"%1: error: no global procedure named '%2'"_s.arg(
                    AOptions.File, *AOptions.CallName));
                return false;
            }
            // The machine's own refusal ("Invalid argument count") would name neither.
            if (proc->ParamCount() != AOptions.CallArgs.size()) {
                printError(u"%1: error: %2 expects %3, %4 given"_s.arg(
                    AOptions.File, proc->StrName(), countText(proc->ParamCount(), u"argument"_s))
                               .arg(AOptions.CallArgs.size()));
                return false;
            }
            std::vector<Variant> args;
            for (const QString& arg : AOptions.CallArgs)
                args.emplace_back(arg);
            const Variant result = control.RunProc(proc->StrName(), args);
            // A failed write is reported by the run's end (finishConsole).
            if (proc->ResMask() != TQZVDispIdObject::ResMaskNone)
                writeOutput(resultText(result) + u'\n');
        }
        control.Close(false, true);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        TScriptErrorPos pos = host.PositionOf(error);
        try {
            std::rethrow_exception(error);
        } catch (const EQZVCompileBase& compileError) {
            pos = TQZVScriptHost::SourcePosition(*control.Source(), AOptions.Text,
                                                 compileError.SourcePos());
        } catch (...) {
        }
        if (pos.Line > 0)
            printError(u"%1:%2:%3: error: %4"_s.arg(AOptions.File)
                           .arg(pos.Line)
                           .arg(pos.Column)
                           .arg(errorMessageOf(error)));
        else
            printError(u"%1: error: %2"_s.arg(AOptions.File, errorMessageOf(error)));
        return false;
    }
    return true;
}

} // namespace qzv
