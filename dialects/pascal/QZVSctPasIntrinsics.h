// The Pascal dialect's built-in routines and constants, and the host hooks they call.
//
// Sources by group: QZVSctPasIntrinsics.cpp (call shape, registration, constants, var-parameter
// procedures, variants, arrays, host routines), _Strings.cpp (text), _Math.cpp (numbers),
// _DateTime.cpp (dates and times). The routine classes themselves: QZVSctPasIntrinsics_p.h.
#pragma once

#include <engine/Fwd.h>
#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMCompBase.h>

#include <QString>

#include <functional>

namespace qzv {

enum TPasIntrinsicKind : int { bokProcedure = 0, bokFunction = 1, bokConstant = 2 };

// A built-in of the dialect. Execute, which each routine's class implements
// (QZVSctPasIntrinsics_p.h), checks the shape of the call (brackets, result use, argument
// count) before Run sees it, so a routine body only reads its arguments.
class TPasIntrinsic : public TIntrinsic {
public:
    static constexpr int kVariableArgs = -1; // the routine checks the count itself

    ~TPasIntrinsic() override;

    // The routine's body: AArgs are the caller's cells in source order (references followed by
    // the body where it reads them), AResult the result cell. The caller drops the argument
    // cells after the call, so the body may take a value out of one (ownedArgText).
    virtual void Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult) = 0;

    TPasIntrinsicKind Kind() const noexcept { return FKind; }
    int ArgsCount() const noexcept { return FArgsCount; }

protected:
    TPasIntrinsic(const QString& AName, TPasIntrinsicKind AKind, int AArgsCount);

    TPasIntrinsicKind FKind;
    int FArgsCount;
};

// Reports the dialect's routines and constants from Null on, in their registration order
// (the language object reports Exit, Break and Continue before them).
void EnumPasIntrinsics(const TQZVIntrinsicProc& AProc);

// What the host does for the routines that talk to the user. The engine has no user
// interface: the studio installs dialogs, the command-line runner standard input and output.
// Unset members: ShowMessage shows nothing, InputQuery answers False, Beep is silent.
struct TQZVPasHostHooks {
    std::function<void(const QString& AText)> ShowMessage;
    // Shows the prompt with AValue prefilled; true when the user confirmed, AValue the entry.
    std::function<bool(const QString& ACaption, const QString& APrompt, QString& AValue)>
        InputQuery;
    std::function<void()> Beep;
};

// Process-wide, like the platform's message box: install before running scripts.
void SetPasHostHooks(TQZVPasHostHooks AHooks);
const TQZVPasHostHooks& PasHostHooks();

} // namespace qzv
