// Pascal built-ins on text: case, comparison, search, trimming, Insert/Delete/Copy, number text.
#include "QZVSctPasIntrinsics.h"
#include "QZVSctPasIntrinsics_p.h"

#include <platform/ole/VarConv.h>
#include <platform/rtl/SysFloat.h>
#include <platform/rtl/SysInteger.h>

#include <QLocale>

#include <algorithm>

namespace qzv {

using namespace pas_intrinsics;

namespace {

// The difference of the first code units that differ, else of the lengths: the platform's
// ordinal comparison, whose callers may use the magnitude.
int ordinalCompare(QStringView A, QStringView B, bool AIgnoreAsciiCase)
{
    const qsizetype n = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        int a = A[i].unicode();
        int b = B[i].unicode();
        if (AIgnoreAsciiCase) {
            if (a >= 'a' && a <= 'z')
                a -= 32;
            if (b >= 'a' && b <= 'z')
                b -= 32;
        }
        if (a != b)
            return a - b;
    }
    return int(A.size() - B.size());
}

// Where APattern first occurs in AText, or -1. Scripts mostly look for one character in a
// short text, which a plain loop has searched before Qt's search has set itself up.
qsizetype findText(const QString& AText, const QString& APattern)
{
    constexpr qsizetype kShortText = 64;
    if (APattern.size() != 1 || AText.size() > kShortText)
        return AText.indexOf(APattern);
    const char16_t wanted = APattern.front().unicode();
    const auto* chars = reinterpret_cast<const char16_t*>(AText.constData());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (chars[i] == wanted)
            return i;
    }
    return -1;
}

} // namespace

namespace pas_intrinsics {

Variant copyString(const QString& S, int AIndex, int ACount)
{
    const qsizetype start = std::max(AIndex, 1) - 1;
    if (start >= S.size() || ACount <= 0)
        return Variant(QString());
    const qsizetype count = std::min<qsizetype>(ACount, S.size() - start);
    if (count == S.size())
        return Variant(S); // the whole text: its characters are shared, not copied
    return newStringCell(QStringView(S).sliced(start, count));
}

} // namespace pas_intrinsics

void TLowerCase::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    asciiCase(AArgs[0], AResult, false);
}

void TUpperCase::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    asciiCase(AArgs[0], AResult, true);
}

void TAnsiLowerCase::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(QLocale().toLower(argStr(AArgs[0])));
}

void TAnsiUpperCase::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(QLocale().toUpper(argStr(AArgs[0])));
}

void TCompareStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(ordinalCompare(argStr(AArgs[0]), argStr(AArgs[1]), false));
}

void TCompareText::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(ordinalCompare(argStr(AArgs[0]), argStr(AArgs[1]), true));
}

void TAnsiCompareStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(localeCompare(argStr(AArgs[0]), argStr(AArgs[1]), false));
}

void TAnsiCompareText::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(localeCompare(argStr(AArgs[0]), argStr(AArgs[1]), true));
}

void TPos::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    QString subHolder;
    const QString& sub = argText(AArgs[0], subHolder);
    // An empty pattern is found nowhere, as the platform's Pos has it.
    if (sub.isEmpty()) {
        AResult.setI4(0);
        return;
    }
    // Reading an object's text runs its default member, which may assign the pattern's
    // variable: then the pattern is kept apart first.
    const Variant& second = AArgs[1].deref();
    if (second.vt() != VT_BSTR && &sub != &subHolder)
        subHolder = sub;
    const QString& pattern = second.vt() != VT_BSTR ? subHolder : sub;
    QString textHolder;
    AResult.setI4(qint32(findText(argText(second, textHolder), pattern) + 1));
}

namespace {
// Trim, TrimLeft and TrimRight: the blanks and control characters gone from the chosen ends.
void trimArg(Variant& AArg, Variant& AResult, bool ALeading, bool ATrailing)
{
    QString holder;
    const QString& s = argText(AArg, holder);
    const QStringView all(s);
    const QStringView kept = trimBlanks(all, ALeading, ATrailing);
    AResult = Variant(s.mid(kept.data() - all.data(), kept.size()));
}
} // namespace

void TTrim::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    trimArg(AArgs[0], AResult, true, true);
}

void TTrimLeft::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    trimArg(AArgs[0], AResult, true, false);
}

void TTrimRight::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    trimArg(AArgs[0], AResult, false, true);
}

void TIsValidIdent::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    QString holder;
    const QString& s = argText(AArgs[0], holder);
    auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    bool valid = !s.isEmpty() && letter(s[0].unicode());
    for (qsizetype i = 1; valid && i < s.size(); ++i)
        valid = letter(s[i].unicode()) || (s[i] >= u'0' && s[i] <= u'9');
    AResult = Variant(valid);
}

void TChr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // A character is one UTF-16 code unit; larger codes keep their low 16 bits, as a Char
    // conversion does.
    AResult = Variant(QString(QChar(char16_t(argInt(AArgs[0]) & 0xFFFF))));
}

void TOrd::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const Variant& value = argValue(AArgs[0], temp);
    if (value.vt() == VT_BSTR) {
        const QString& s = value.bstr();
        AResult = Variant(s.isEmpty() ? 0 : qint32(s[0].unicode()));
        return;
    }
    AResult = Variant(varToI4(value));
}

void TInsert::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    const QString source = argStr(AArgs[0]);
    QString dest = argStr(AArgs[1]);
    const qsizetype index = std::clamp<qsizetype>(argInt(AArgs[2]), 1, dest.size() + 1);
    checkTextLength(qint64(dest.size()) + source.size());
    dest.insert(index - 1, source);
    writeVar(AArgs[1], Variant(std::move(dest)));
}

void TDelete::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    QString s = argStr(AArgs[0]);
    const qint32 index = argInt(AArgs[1]);
    const qint32 count = argInt(AArgs[2]);
    if (index < 1 || index > s.size() || count <= 0)
        return;
    s.remove(index - 1, std::min<qsizetype>(count, s.size() - (index - 1)));
    writeVar(AArgs[0], Variant(std::move(s)));
}

// ---- number text ---------------------------------------------------------------------------

void TIntToStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    AResult = Variant(QString::number(varToI8(argValue(AArgs[0], temp))));
}

void TIntToHex::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    const auto value = quint64(varToI8(argValue(AArgs[0], temp)));
    // 16 digits hold any 64-bit value; more would only pad.
    const int digits = std::clamp(argInt(AArgs[1]), 0, 16);
    AResult = Variant(QString::number(value, 16).toUpper().rightJustified(digits, u'0'));
}

void TStrToInt::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(StrToInt(argStr(AArgs[0])));
}

void TStrToIntDef::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    qint32 value = 0;
    if (!TryStrToInt(argStr(AArgs[0]), value))
        value = argInt(AArgs[1]);
    AResult = Variant(value);
}

void TFloatToStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(FloatToStr(argReal(AArgs[0])));
}

void TStrToFloat::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(StrToFloat(argStr(AArgs[0])));
}

void TFormatFloat::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(FormatFloat(argStr(AArgs[0]), argReal(AArgs[1])));
}

} // namespace qzv
