// VB built-ins on text: case, length, trimming, slices, comparison, search, Replace, Split,
// Join and Filter.
#include "QZVSctVbIntrinsics.h"
#include "QZVSctVbIntrinsics_p.h"

#include <engine/QZVSctVMErrors.h>

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace qzv {

using namespace vb_intrinsics;

namespace {

Qt::CaseSensitivity caseOf(bool AText)
{
    return AText ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

void trimmed(Variant* AArgs, Variant& AResult, bool ALeading, bool ATrailing)
{
    if (passNull(AArgs[0], AResult))
        return;
    QString holder;
    const QString& text = argText(AArgs[0], holder);
    const QStringView kept = trimBlanks(text, ALeading, ATrailing);
    AResult = kept.size() == text.size() ? Variant(text) : newStringCell(kept);
}

bool dottedCasing(const QLocale& ALocale)
{
    return ALocale.language() == QLocale::Turkish || ALocale.language() == QLocale::Azerbaijani;
}

// UCase and LCase by the locale's rules. A string of ASCII characters alone changes as its ASCII
// letters do under every locale but the two whose i and I pair with dotted and dotless forms,
// so it takes the one-pass route that works in the call's own string.
void changeCase(Variant* AArgs, Variant& AResult, bool AUpper)
{
    if (passNull(AArgs[0], AResult))
        return;
    const Variant& direct = AArgs[0].deref();
    if (direct.vt() == VT_BSTR) {
        // The locale is asked only for text the two locales would change otherwise.
        const char16_t dotted = AUpper ? u'i' : u'I';
        bool ascii = true;
        bool hasDotted = false;
        for (const QChar c : direct.bstr()) {
            ascii = ascii && c.unicode() < 0x80;
            hasDotted = hasDotted || c.unicode() == dotted;
        }
        if (ascii && (!hasDotted || !dottedCasing(QLocale()))) {
            asciiCase(AArgs[0], AResult, AUpper);
            return;
        }
    }
    const QLocale locale;
    const QString text = argStr(AArgs[0]);
    AResult = Variant(AUpper ? locale.toUpper(text) : locale.toLower(text));
}

// The texts of two argument cells, without copies where they are strings. Reading any other
// value may run script code (an object's default member) that assigns the first cell's
// variable, so then the first text is kept apart before the second is read.
class TwoTexts {
public:
    TwoTexts(const Variant& AFirst, const Variant& ASecond)
    {
        FFirst = &argText(AFirst, FFirstHolder);
        if (ASecond.deref().vt() != VT_BSTR && FFirst != &FFirstHolder) {
            FFirstHolder = *FFirst;
            FFirst = &FFirstHolder;
        }
        FSecond = &argText(ASecond, FSecondHolder);
    }
    TwoTexts(const TwoTexts&) = delete;
    TwoTexts& operator=(const TwoTexts&) = delete;

    const QString& First() const { return *FFirst; }
    const QString& Second() const { return *FSecond; }

private:
    QString FFirstHolder;
    QString FSecondHolder;
    const QString* FFirst = nullptr;
    const QString* FSecond = nullptr;
};

// A count or length argument: below 0 is an invalid operation.
int32_t argCount(const Variant& AArg)
{
    const int32_t count = argInt(AArg);
    if (count < 0)
        raiseInvalidOp();
    return count;
}

// The elements of a one-dimensional array argument as strings; anything else is an invalid
// operation.
QStringList arrayStrings(const Variant& AArg)
{
    Variant temp;
    const Variant& array = argValue(AArg, temp);
    if (!array.isArray() || array.arrayDimCount() != 1)
        raiseInvalidOp();
    const ArrayBound bound = array.arrayBound(0);
    QStringList result;
    result.reserve(bound.elementCount);
    for (int32_t i = 0; i < bound.elementCount; ++i) {
        const int32_t index = bound.lowBound + i;
        result.append(argStr(array.arrayGet(std::span(&index, 1))));
    }
    return result;
}

} // namespace

void TUCase::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    changeCase(AArgs, AResult, true);
}

void TLCase::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    changeCase(AArgs, AResult, false);
}

namespace {
// Len of anything but a string cell, apart so that the string case needs no frame of its own.
[[gnu::noinline]] void lengthOfValue(Variant* AArgs, Variant& AResult)
{
    if (passNull(AArgs[0], AResult))
        return;
    QString holder;
    AResult.setI4(int32_t(argText(AArgs[0], holder).size()));
}
} // namespace

void TLen::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    const Variant& direct = AArgs[0].deref();
    if (direct.vt() == VT_BSTR)
        AResult.setI4(int32_t(direct.bstr().size()));
    else
        lengthOfValue(AArgs, AResult);
}

void TLTrim::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    trimmed(AArgs, AResult, true, false);
}

void TRTrim::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    trimmed(AArgs, AResult, false, true);
}

void TTrim::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    trimmed(AArgs, AResult, true, true);
}

void TSpace::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(QString(argCount(AArgs[0]), u' '));
}

void TString::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (isNullArg(AArgs[0]) || isNullArg(AArgs[1])) {
        AResult = Variant::null();
        return;
    }
    const int32_t count = argCount(AArgs[0]);
    AResult = Variant(QString(count, ansiChar(argInt(AArgs[1]) & 0xFF)));
}

void TStrReverse::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    QString text = argStr(AArgs[0]);
    std::reverse(text.begin(), text.end());
    // A character outside the basic plane is two code units; put each pair back in order.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i + 1].isHighSurrogate()) {
            std::swap(text[i], text[i + 1]);
            ++i;
        }
    }
    AResult = Variant(std::move(text));
}

void TStrComp::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 2, 3);
    if (isNullArg(AArgs[0]) || isNullArg(AArgs[1])) {
        AResult = Variant::null();
        return;
    }
    // -1 when S1 sorts first, as the routine is documented and as scripts sort with it.
    // Binary comparison is by code units; text comparison by the locale, ignoring case.
    const QString left = argStr(AArgs[0]);
    const QString right = argStr(AArgs[1]);
    int order = 0;
    if (textCompareArg(ACall, AArgs, 2)) {
        order = localeCompare(left, right, true);
    } else {
        const int difference = QString::compare(left, right, Qt::CaseSensitive);
        order = (difference > 0) - (difference < 0);
    }
    AResult = Variant(int32_t(order));
}

void TLeft::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (passNull(AArgs[0], AResult))
        return;
    QString holder;
    const QString& text = argText(AArgs[0], holder);
    const qsizetype count = std::min<qsizetype>(argCount(AArgs[1]), text.size());
    AResult = count == text.size() ? Variant(text) : newStringCell(QStringView(text).left(count));
}

void TRight::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (passNull(AArgs[0], AResult))
        return;
    QString holder;
    const QString& text = argText(AArgs[0], holder);
    const qsizetype count = std::min<qsizetype>(argCount(AArgs[1]), text.size());
    AResult = count == text.size() ? Variant(text) : newStringCell(QStringView(text).right(count));
}

void TMid::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 2, 3);
    if (passNull(AArgs[0], AResult))
        return;
    QString holder;
    const QString& text = argText(AArgs[0], holder);
    const int32_t start = argInt(AArgs[1]);
    if (start <= 0)
        raiseInvalidOp();
    const qsizetype length = ACall.FArgCount == 3 ? argCount(AArgs[2]) : text.size();
    if (start > text.size()) {
        AResult = Variant(QString());
        return;
    }
    const qsizetype count = std::min<qsizetype>(length, text.size() - (start - 1));
    AResult = count == text.size() ? Variant(text)
                                   : newStringCell(QStringView(text).sliced(start - 1, count));
}

void TInStr::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 2, 4);
    // Two arguments are the texts alone; with three or four the start comes first.
    const int first = ACall.FArgCount == 2 ? 0 : 1;
    const int32_t start = first == 1 ? std::max(argInt(AArgs[0]), 1) : 1;
    const bool textMode = textCompareArg(ACall, AArgs, 3);
    const TwoTexts texts(AArgs[first], AArgs[first + 1]);
    const QString& text = texts.First();
    if (start > text.size()) {
        AResult = Variant(int32_t(0));
        return;
    }
    AResult = Variant(int32_t(text.indexOf(texts.Second(), start - 1, caseOf(textMode)) + 1));
}

void TInStrRev::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 2, 4);
    int64_t start = ACall.FArgCount >= 3 ? argInt(AArgs[2]) : -1;
    const bool textMode = textCompareArg(ACall, AArgs, 3);
    const TwoTexts texts(AArgs[0], AArgs[1]);
    const QString& text = texts.First();
    const QString& pattern = texts.Second();
    if (start == -1 || start > text.size())
        start = text.size();
    if (start <= 0) {
        AResult = Variant(int32_t(0));
        return;
    }
    if (pattern.isEmpty()) {
        AResult = Variant(int32_t(start));
        return;
    }
    // The occurrence must end within the first start characters.
    const int64_t lastBegin = start - pattern.size();
    const qsizetype found =
        lastBegin < 0 ? -1 : text.lastIndexOf(pattern, lastBegin, caseOf(textMode));
    AResult = Variant(int32_t(found + 1));
}

void TReplace::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 3, 6);
    const QString text = argStr(AArgs[0]);
    const QString find = argStr(AArgs[1]);
    const QString with = argStr(AArgs[2]);
    const int32_t start = ACall.FArgCount >= 4 ? argInt(AArgs[3]) : 1;
    const int32_t count = ACall.FArgCount >= 5 ? argInt(AArgs[4]) : -1;
    const Qt::CaseSensitivity cs = caseOf(textCompareArg(ACall, AArgs, 5));
    if (start < 1 || count < -1)
        raiseInvalidOp();
    // The characters before Start are not part of the result.
    const QStringView rest =
        start > text.size() ? QStringView() : QStringView(text).sliced(start - 1);
    if (find.isEmpty() || count == 0) {
        AResult = Variant(rest.toString());
        return;
    }
    // Built in one pass, so the text put in is never searched again and many replacements
    // cost linear time.
    QString result;
    qsizetype from = 0;
    for (int32_t done = 0; count < 0 || done < count; ++done) {
        const qsizetype at = rest.indexOf(find, from, cs);
        if (at < 0)
            break;
        result.append(rest.sliced(from, at - from));
        result.append(with);
        from = at + find.size();
    }
    result.append(rest.sliced(from));
    AResult = Variant(std::move(result));
}

void TSplit::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 4);
    const QString text = argStr(AArgs[0]);
    const QString delimiter = ACall.FArgCount >= 2 ? argStr(AArgs[1]) : QStringLiteral(" ");
    // Any negative limit means no limit.
    const int32_t limit = ACall.FArgCount >= 3 ? argInt(AArgs[2]) : -1;
    const Qt::CaseSensitivity cs = caseOf(textCompareArg(ACall, AArgs, 3));
    QStringList parts;
    if (!text.isEmpty() && limit != 0) {
        if (delimiter.isEmpty()) {
            parts.append(text);
        } else {
            // With a limit of n the n-th element is the rest of the text, delimiters and all,
            // so nothing of the text is lost.
            qsizetype from = 0;
            while (limit < 0 || parts.size() < limit - 1) {
                const qsizetype at = text.indexOf(delimiter, from, cs);
                if (at < 0)
                    break;
                parts.append(text.sliced(from, at - from));
                from = at + delimiter.size();
            }
            parts.append(text.sliced(from));
        }
    }
    AResult = stringArray(parts);
}

void TJoin::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 2);
    const QString delimiter = ACall.FArgCount == 2 ? argStr(AArgs[1]) : QStringLiteral(" ");
    AResult = Variant(arrayStrings(AArgs[0]).join(delimiter));
}

void TFilter::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 2, 4);
    const QStringList values = arrayStrings(AArgs[0]);
    const QString match = argStr(AArgs[1]);
    bool include = true;
    if (ACall.FArgCount >= 3) {
        Variant temp;
        include = varToBool(argValue(AArgs[2], temp));
    }
    const bool text = textCompareArg(ACall, AArgs, 3);
    QStringList selected;
    for (const QString& value : values) {
        const bool equal = text ? localeCompare(value, match, true) == 0 : value == match;
        if (equal == include)
            selected.append(value);
    }
    AResult = stringArray(selected);
}

} // namespace qzv
