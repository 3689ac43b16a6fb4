// The VB dialect's built-in routines and constants.
//
// A small working set (the message box through the host's hooks, a few conversions, string and
// array routines and the message-box constants) until the dialect's full routine library takes
// this header's place: the language object calls EnumVbIntrinsics only.
#pragma once

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMCompBase.h>

#include <QString>

namespace qzv {

enum class TVbIntrinsicKind : int { bokProcedure = 0, bokFunction = 1, bokConstant = 2 };

// A built-in of the dialect. Execute checks the shape of the call (brackets, result use,
// argument count) before Run sees it.
class TVbIntrinsic : public TIntrinsic {
public:
    static constexpr int kVariableArgs = -1; // the routine checks the count itself

    ~TVbIntrinsic() override;

    void Execute(TQZVVirtMachine& AVM, const TQZVCall& ACall, Variant* AArgs,
                 Variant& AResult) override;
    virtual void Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult) = 0;

    TVbIntrinsicKind Kind() const noexcept { return FKind; }
    int ArgsCount() const noexcept { return FArgsCount; }

protected:
    TVbIntrinsic(const QString& AName, TVbIntrinsicKind AKind, int AArgsCount);

    TVbIntrinsicKind FKind;
    int FArgsCount;
};

// Reports the dialect's routines and constants in their registration order.
void EnumVbIntrinsics(const TQZVIntrinsicProc& AProc);

} // namespace qzv
