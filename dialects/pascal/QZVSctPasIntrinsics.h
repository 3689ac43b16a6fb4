// The Pascal dialect's built-in routines and constants, and the host hooks they call.
//
// Sources by group: QZVSctPasIntrinsics.cpp (call shape, registration, constants, var-parameter
// procedures, variants, arrays, host routines), _Strings.cpp (text), _Math.cpp (numbers),
// _DateTime.cpp (dates and times). The routine classes themselves: QZVSctPasIntrinsics_p.h.
#pragma once

#include <dialects/common/QZVSctIntrinsics.h>
#include <engine/Fwd.h>
#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMCompBase.h>

#include <QString>

#include <functional>

namespace qzv {

using TPasIntrinsicKind = dialect::TQZVIntrinsicKind;

// A built-in of the dialect: every routine and constant is one subclass (QZVSctPasIntrinsics_p.h)
// whose Execute checks the call's shape with the dialect's round bracket (bkRound) before Run
// sees it.
class TPasIntrinsic : public dialect::TQZVDialectIntrinsic {
public:
    ~TPasIntrinsic() override;

protected:
    TPasIntrinsic(const QString& AName, TPasIntrinsicKind AKind, int AArgsCount);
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
