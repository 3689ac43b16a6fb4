// The VB dialect's built-in routines and constants, and the host hooks they call.
//
// Sources by group: QZVSctVbIntrinsics.cpp (registration, constants, variants and arrays,
// host routines, GetRef), _Strings.cpp (text), _Math.cpp (numbers), _DateTime.cpp (dates and
// times), _Conv.cpp (the C... conversions, character codes, Hex and Oct). The routine classes
// themselves: QZVSctVbIntrinsics_p.h.
#pragma once

#include <dialects/common/QZVSctIntrinsics.h>
#include <engine/QZVSctVMCompBase.h>

#include <QString>

#include <functional>

namespace qzv {

using TVbIntrinsicKind = dialect::TQZVIntrinsicKind;

// A built-in of the dialect: every routine and constant is one subclass (QZVSctVbIntrinsics_p.h)
// whose Execute checks the call's shape with the dialect's round bracket (bkVbRound) before
// Run sees it.
class TVbIntrinsic : public dialect::TQZVDialectIntrinsic {
public:
    ~TVbIntrinsic() override;

protected:
    TVbIntrinsic(const QString& AName, TVbIntrinsicKind AKind, int AArgsCount);
};

// Reports the dialect's constants (vbEmpty first) and then its routines, in registration order.
// The dialect has no Exit, Break or Continue objects.
void EnumVbIntrinsics(const TQZVIntrinsicProc& AProc);

// The buttons and the icon of a message box, decoded from MsgBox's Buttons argument.
enum class TQZVVbMsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class TQZVVbMsgIcon { Error, Question, Warning, Information };

// The button codes MsgBox answers (vbOK ... vbNo); 0 when the box closed any other way.
enum TQZVVbMsgResult : int {
    vbrNone = 0,
    vbrOK = 1,
    vbrCancel = 2,
    vbrAbort = 3,
    vbrRetry = 4,
    vbrIgnore = 5,
    vbrYes = 6,
    vbrNo = 7
};

// What the host does for the routines that talk to the user. The engine has no user
// interface: the studio installs dialogs, the command-line runner standard input and output.
// Unset members: MsgBox shows nothing and answers 0, InputBox answers cancelled.
struct TQZVVbHostHooks {
    // A modal message box; ATitle empty means the host's own caption. Returns the button.
    std::function<int(const QString& APrompt, const QString& ATitle, TQZVVbMsgButtons AButtons,
                      TQZVVbMsgIcon AIcon)>
        MsgBox;
    // A modal input dialog with AValue prefilled; true when the user confirmed, AValue the entry.
    std::function<bool(const QString& ATitle, const QString& APrompt, QString& AValue)> InputBox;
};

// Process-wide, like the platform's message box: install before running scripts.
void SetVbHostHooks(TQZVVbHostHooks AHooks);
const TQZVVbHostHooks& VbHostHooks();

} // namespace qzv
