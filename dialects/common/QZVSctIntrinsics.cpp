// The intrinsic framework both dialects share: base, call-shape errors, argument conversions.
#include "QZVSctIntrinsics.h"

#include <engine/QZVSctVMErrors.h>

#include <platform/base/Exception.h>
#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/VarOps.h>

#include <QLocale>

#include <cmath>

namespace qzv::dialect {

using namespace Qt::StringLiterals;

// Gives the built-in routines of the dialects their common ground: registration of a routine's
// name, the error for a badly shaped call, argument conversion and a few shared bodies. The inline
// readers in the header handle plain cells and come here only for the remaining types. A routine's
// arguments may be consumed by its body, which lets the case conversion reuse a string instead of
// building a new one.
TQZVDialectIntrinsic::TQZVDialectIntrinsic(const QString& AName, TQZVIntrinsicKind AKind,
                                           int AArgsCount)
    : TIntrinsic(TQZVNameTable::Instance().GetNameIndex(AName, true), AName), FKind(AKind),
      FArgsCount(AArgsCount)
{}

TQZVDialectIntrinsic::~TQZVDialectIntrinsic() = default;

void raiseCallShapeError(TQZVBracketType ARound, TQZVIntrinsicKind AKind, int AArgsCount,
                         const TQZVCall& ACall)
{
    // Only the dialect's own brackets reach a built-in; a procedure has no value to give; a
    // constant takes no brackets.
    const TQZVBracketType bracket = ACall.FBracketType;
    if (bracket != bkNon && bracket != ARound)
        RaiseRuntimeError(retTypeMismatch);
    if (AKind == bokProcedure && ACall.FResMask)
        RaiseRuntimeError(retTypeMismatch);
    if (AKind == bokConstant && bracket == ARound)
        RaiseRuntimeError(retTypeMismatch);
    // checkCallShape calls this only after one of its tests failed. Bracket and result errors have
    // been raised above, so a wrong fixed count is the one reason left.
    Q_ASSERT(AKind != bokConstant && AArgsCount != TQZVDialectIntrinsic::kVariableArgs &&
             AArgsCount != ACall.FArgCount);
    RaiseRuntimeError(retInvalidParamCount);
}

int32_t argIntSlow(const Variant& AArg)
{
    Variant temp;
    return varToI4(argValue(AArg, temp));
}

double argRealSlow(const Variant& AArg)
{
    Variant temp;
    return varToR8(argValue(AArg, temp));
}

const QString& argTextSlow(const Variant& AArg, QString& AHolder)
{
    Variant temp;
    // argValue may answer with a reference to temp, which dies on return, so the text is kept in
    // the caller's AHolder.
    AHolder = varToStr(argValue(AArg, temp));
    return AHolder;
}

void asciiCase(Variant& AArg, Variant& AResult, bool AUpper)
{
    const char16_t first = AUpper ? u'a' : u'A';
    const auto changes = [first](char16_t c) {
        // One unsigned comparison tests both ends of the range: with first 'A' (65), '@' (64)
        // wraps round to 65535 and fails, while 'Z' gives 25 and passes.
        return char16_t(c - first) < 26;
    };
    const auto convert = [&changes](const char16_t* AFrom, qsizetype ACount, char16_t* ATo) {
        for (qsizetype i = 0; i < ACount; ++i)
            ATo[i] = changes(AFrom[i]) ? char16_t(AFrom[i] ^ 0x20) : AFrom[i];
    };
    if (QString* own = ownedArgText(AArg)) {
        auto* chars = reinterpret_cast<char16_t*>(own->data());
        // Source and target may be the same buffer, because each character is written only to the
        // index it was read from.
        convert(chars, own->size(), chars);
        AResult = std::move(AArg);
        return;
    }
    QString holder;
    const QString& text = argText(AArg, holder);
    const auto* in = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && !changes(in[i]))
        ++i;
    if (i == size) {
        const Variant& direct = AArg.deref();
        AResult = direct.vt() == VT_BSTR ? direct : Variant(text); // shares the characters
        return;
    }
    Variant result{QString()}; // written in place: see newStringCell
    QString& resultText = result.mutableBstr();
    resultText.resize(size);
    auto* out = reinterpret_cast<char16_t*>(resultText.data());
    std::copy(in, in + i, out);
    convert(in + i, size - i, out + i);
    AResult = std::move(result);
}

QStringView trimBlanks(QStringView AText, bool ALeading, bool ATrailing) noexcept
{
    qsizetype first = 0;
    qsizetype last = AText.size();
    if (ALeading) {
        while (first < last && AText[first].unicode() <= 32)
            ++first;
    }
    if (ATrailing) {
        // Stopping at first keeps the length from going negative: a text of blanks only ends as an
        // empty view. For "  x " first is 2 and last is 3, so one character remains.
        while (last > first && AText[last - 1].unicode() <= 32)
            --last;
    }
    return AText.sliced(first, last - first);
}

int localeCompare(const QString& A, const QString& B, bool AIgnoreCase)
{
    int result = 0;
    if (AIgnoreCase) {
        const QLocale locale;
        result = QString::localeAwareCompare(locale.toLower(A), locale.toLower(B));
    } else {
        result = QString::localeAwareCompare(A, B);
    }
    // localeAwareCompare promises only a sign, so the result is reduced to -1, 0 or 1.
    return (result > 0) - (result < 0);
}

double checkedReal(double AResult, double AInput)
{
    return qzv::checkedReal(AResult, AInput, AInput); // the operators' own check
}

void raiseNoAutomationServer(const QString& AProgId)
{
    constexpr HRESULT kClassStringError = static_cast<HRESULT>(0x800401F3u);
    throw EOleSysError(u"Invalid class string: %1"_s.arg(AProgId), kClassStringError);
}

} // namespace qzv::dialect
