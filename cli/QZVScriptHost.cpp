// qzv-script's host: the machine's exception hooks, console dialogs, error positions.
#include "QZVScriptHost.h"

#include <binding/QZVSctExceptWrappers.h>
#include <binding/QZVSctWrappers.h>

#include <engine/QZVSctPasIntrinsics.h>
#include <engine/QZVSctVM.h>

#include <platform/base/Exception.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace qzv {

using namespace Qt::StringLiterals;

TQZVScriptHost::TQZVScriptHost(TQZVVirtMachine& AVM) : FVM(AVM)
{
    FVM.OnVarToException = [](TQZVVirtMachine&, const Variant& V, std::exception_ptr& R) {
        VarToException(V, R);
    };
    FVM.OnExceptionToVar = [](TQZVVirtMachine&, const std::exception_ptr& E, Variant& R) {
        R = ExceptionToVar(E);
    };
    FVM.OnExceptionIsTest = [](TQZVVirtMachine&, const std::exception_ptr& E, const Variant& T,
                               bool& R) { R = ExceptionIsType(E, T); };
    FVM.OnIsTest = [](TQZVVirtMachine&, const Variant& V, const Variant& T, bool& R) {
        R = VarIsType(V, T);
    };
    FVM.OnFormatException = [this](TQZVVirtMachine&, int ALine, int ALinePos, Exception& E) {
        // The machine reports every frame an exception passes, innermost first: keep the
        // first report of each exception object.
        std::exception_ptr current = std::current_exception();
        if (exceptionObject(current) != &E)
            return;
        if (FRecorded && exceptionObject(FRecorded) == &E)
            return;
        FRecorded = std::move(current);
        FRecordedPos = ALine >= 0 ? TScriptErrorPos{ALine + 1, ALinePos} : TScriptErrorPos{};
    };
}

void TQZVScriptHost::PublishExceptionClasses()
{
    // The classes are the SysUtils unit's types; its members are global names.
    ComPtr<TQZVUnitWrapper> unit = SysUtils_sw::Class().Create(nullptr);
    (void)FVM.AddExternObject(unit.get(), SysUtils_sw::Class().GetUnitName(), true);
}

TScriptErrorPos TQZVScriptHost::PositionOf(const std::exception_ptr& AError) const
{
    const Exception* error = exceptionObject(AError);
    if (error && FRecorded && exceptionObject(FRecorded) == error)
        return FRecordedPos;
    return {};
}

void TQZVScriptHost::InstallConsoleHooks()
{
    TQZVPasHostHooks hooks;
    hooks.ShowMessage = [](const QString& AText) {
        std::cout << AText.toStdString() << '\n';
    };
    hooks.InputQuery = [](const QString& ACaption, const QString& APrompt, QString& AValue) {
        // Prompts go to the terminal only: piped output stays what the script wrote.
        if (isatty(STDIN_FILENO)) {
            std::cout.flush();
            std::cerr << (ACaption.isEmpty() ? APrompt : ACaption + u": "_s + APrompt)
                             .toStdString()
                      << ' ';
        }
        std::string line;
        if (!std::getline(std::cin, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        AValue = QString::fromStdString(line);
        return true;
    };
    // The terminal's bell; a redirected error stream is for error lines only.
    hooks.Beep = [] {
        if (isatty(STDERR_FILENO))
            std::cerr << '\a' << std::flush;
    };
    SetPasHostHooks(std::move(hooks));
}

} // namespace qzv
