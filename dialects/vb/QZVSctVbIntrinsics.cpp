// The VB dialect's built-in routines and constants: the call shape check and the working set.
#include "QZVSctVbIntrinsics.h"

#include <engine/QZVSctPasIntrinsics.h>
#include <engine/QZVSctVMErrors.h>

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/Variant.h>
#include <platform/rtl/SysDate.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace qzv {

TVbIntrinsic::TVbIntrinsic(const QString& AName, TVbIntrinsicKind AKind, int AArgsCount)
    : TIntrinsic(TQZVNameTable::Instance().GetNameIndex(AName, true), AName), FKind(AKind),
      FArgsCount(AArgsCount)
{
}

TVbIntrinsic::~TVbIntrinsic() = default;

// Only the dialect's brackets (none, or round ones) reach a built-in; a procedure gives no
// value; a constant takes no brackets; a fixed count is checked.
void TVbIntrinsic::Execute(TQZVVirtMachine&, const TQZVCall& ACall, Variant* AArgs,
                           Variant& AResult)
{
    if (ACall.FBracketType != bkNon && ACall.FBracketType != bkVbRound)
        RaiseRuntimeError(retTypeMismatch);
    if (FKind == TVbIntrinsicKind::bokProcedure && ACall.FResMask)
        RaiseRuntimeError(retTypeMismatch);
    if (FKind == TVbIntrinsicKind::bokConstant) {
        if (ACall.FBracketType != bkNon)
            RaiseRuntimeError(retTypeMismatch);
    } else if (FArgsCount != kVariableArgs && FArgsCount != ACall.FArgCount) {
        RaiseRuntimeError(retInvalidParamCount);
    }
    Run(ACall, AArgs, AResult);
}

namespace {

using VbKind = TVbIntrinsicKind;

Variant arg(const Variant& ACell)
{
    return ACell.deref().valueCopy();
}

// The common kinds of argument read in place; others converted.
qint32 argInt(const Variant& ACell)
{
    const Variant& value = ACell.deref();
    return value.vt() == VT_I4 ? value.i4() : varToI4(arg(ACell));
}

const QString& argText(const Variant& ACell, QString& AHolder)
{
    const Variant& value = ACell.deref();
    if (value.vt() == VT_BSTR)
        return value.bstr();
    AHolder = varToStr(arg(ACell));
    return AHolder;
}

bool isNull(const Variant& ACell)
{
    return ACell.deref().vt() == VT_NULL;
}

class TVbConstant final : public TVbIntrinsic {
public:
    TVbConstant(const QString& AName, qint32 AValue)
        : TVbIntrinsic(AName, VbKind::bokConstant, 0), FValue(AValue)
    {
    }
    void Run(const TQZVCall&, Variant*, Variant& AResult) override { AResult = Variant(FValue); }

private:
    qint32 FValue;
};

// A routine given by a function body.
template <class Body> class TVbRoutine final : public TVbIntrinsic {
public:
    TVbRoutine(const QString& AName, VbKind AKind, int ACount, Body ABody)
        : TVbIntrinsic(AName, AKind, ACount), FBody(std::move(ABody))
    {
    }
    void Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult) override
    {
        FBody(ACall, AArgs, AResult);
    }

private:
    Body FBody;
};

template <class Body>
std::unique_ptr<TQZVGlobalObject> routine(const QString& AName, VbKind AKind, int ACount, Body ABody)
{
    return std::make_unique<TVbRoutine<Body>>(AName, AKind, ACount, std::move(ABody));
}

void checkCount(const TQZVCall& ACall, int AMin, int AMax)
{
    if (ACall.FArgCount < AMin || ACall.FArgCount > AMax)
        RaiseRuntimeError(retInvalidParamCount);
}

void bound(const TQZVCall& ACall, Variant* AArgs, Variant& AResult, bool AHigh)
{
    checkCount(ACall, 1, 2);
    const Variant array = arg(AArgs[0]);
    if (!array.isArray())
        raiseVarError(VarErrorId::NotAnArray);
    const int dim = ACall.FArgCount == 2 ? varToI4(arg(AArgs[1])) : 1;
    if (dim < 1 || dim > array.arrayDimCount())
        raiseVarError(VarErrorId::BadIndex);
    const ArrayBound b = array.arrayBound(dim - 1);
    AResult = Variant(AHigh ? b.lowBound + b.elementCount - 1 : b.lowBound);
}

} // namespace

void EnumVbIntrinsics(const TQZVIntrinsicProc& AProc)
{
    static const struct {
        const char16_t* Name;
        qint32 Value;
    } kConstants[] = {
        {u"vbOKOnly", 0}, {u"vbOKCancel", 1}, {u"vbYesNo", 4}, {u"vbOK", 1},
        {u"vbCancel", 2}, {u"vbYes", 6},      {u"vbNo", 7},
    };
    for (const auto& constant : kConstants)
        AProc(std::make_unique<TVbConstant>(QString::fromUtf16(constant.Name), constant.Value));

    AProc(routine(u"Abs"_s, VbKind::bokFunction, 1, [](const TQZVCall&, Variant* A, Variant& R) {
        const Variant v = arg(A[0]);
        R = v.vt() == VT_NULL ? v : Variant(std::fabs(varToR8(v)));
    }));
    AProc(routine(u"CStr"_s, VbKind::bokFunction, 1, [](const TQZVCall&, Variant* A, Variant& R) {
        R = Variant(varToStr(arg(A[0])));
    }));
    AProc(routine(u"CLng"_s, VbKind::bokFunction, 1, [](const TQZVCall&, Variant* A, Variant& R) {
        R = Variant(varToI4(arg(A[0])));
    }));
    AProc(routine(u"LBound"_s, VbKind::bokFunction, TVbIntrinsic::kVariableArgs,
                  [](const TQZVCall& C, Variant* A, Variant& R) { bound(C, A, R, false); }));
    AProc(routine(u"UBound"_s, VbKind::bokFunction, TVbIntrinsic::kVariableArgs,
                  [](const TQZVCall& C, Variant* A, Variant& R) { bound(C, A, R, true); }));
    AProc(routine(u"Now"_s, VbKind::bokFunction, 0, [](const TQZVCall&, Variant*, Variant& R) {
        R = Variant::fromDate(qzv::Now());
    }));
    AProc(routine(u"Randomize"_s, VbKind::bokProcedure, 0, [](const TQZVCall&, Variant*, Variant&) {}));
    AProc(routine(u"UCase"_s, VbKind::bokFunction, 1, [](const TQZVCall&, Variant* A, Variant& R) {
        QString holder;
        R = isNull(A[0]) ? Variant::null() : Variant(argText(A[0], holder).toUpper());
    }));
    AProc(routine(u"Len"_s, VbKind::bokFunction, 1, [](const TQZVCall&, Variant* A, Variant& R) {
        const Variant& direct = A[0].deref();
        if (direct.vt() == VT_BSTR) {
            R.setI4(qint32(direct.bstr().size()));
            return;
        }
        const Variant v = arg(A[0]);
        R = v.vt() == VT_NULL ? v : Variant(qint32(varToStr(v).size()));
    }));
    AProc(routine(u"Mid"_s, VbKind::bokFunction, TVbIntrinsic::kVariableArgs,
                  [](const TQZVCall& C, Variant* A, Variant& R) {
                      checkCount(C, 2, 3);
                      if (isNull(A[0])) {
                          R = Variant::null();
                          return;
                      }
                      QString holder;
                      const QString& s = argText(A[0], holder);
                      const int start = argInt(A[1]);
                      const int length = C.FArgCount == 3 ? argInt(A[2]) : -1;
                      if (start <= 0 || (C.FArgCount == 3 && length < 0))
                          raiseVarError(VarErrorId::InvalidOp);
                      R = Variant(start > s.size() ? QString() : s.mid(start - 1, length));
                  }));
    AProc(routine(u"InStr"_s, VbKind::bokFunction, TVbIntrinsic::kVariableArgs,
                  [](const TQZVCall& C, Variant* A, Variant& R) {
                      checkCount(C, 2, 4);
                      const int first = C.FArgCount == 2 ? 0 : 1;
                      int start = first ? argInt(A[0]) : 1;
                      if (start <= 0)
                          start = 1;
                      QString holder1, holder2;
                      const QString& s1 = argText(A[first], holder1);
                      const QString& s2 = argText(A[first + 1], holder2);
                      const bool text = C.FArgCount == 4 && argInt(A[3]) == 1;
                      if (start > s1.size() + 1) {
                          R = Variant(qint32(0));
                          return;
                      }
                      R = Variant(qint32(s1.indexOf(s2, start - 1,
                                                    text ? Qt::CaseInsensitive : Qt::CaseSensitive)
                                         + 1));
                  }));
    // The message box and the input box go through the host's hooks, as the Pascal dialect's
    // ShowMessage and InputQuery do.
    AProc(routine(u"InputBox"_s, VbKind::bokFunction, TVbIntrinsic::kVariableArgs,
                  [](const TQZVCall& C, Variant* A, Variant& R) {
                      checkCount(C, 1, 3);
                      const QString prompt = varToStr(arg(A[0]));
                      const QString title = C.FArgCount >= 2 ? varToStr(arg(A[1])) : QString();
                      QString value = C.FArgCount == 3 ? varToStr(arg(A[2])) : QString();
                      const TQZVPasHostHooks& hooks = PasHostHooks();
                      if (hooks.InputQuery && hooks.InputQuery(title, prompt, value))
                          R = Variant(value);
                      else
                          R = Variant();
                  }));
    AProc(routine(u"MsgBox"_s, VbKind::bokFunction, TVbIntrinsic::kVariableArgs,
                  [](const TQZVCall& C, Variant* A, Variant& R) {
                      checkCount(C, 1, 3);
                      const QString prompt = varToStr(arg(A[0]));
                      if (C.FArgCount >= 2)
                          (void)varToI4(arg(A[1]));
                      const TQZVPasHostHooks& hooks = PasHostHooks();
                      if (hooks.ShowMessage)
                          hooks.ShowMessage(prompt);
                      R = Variant(qint32(1));
                  }));
}

} // namespace qzv
