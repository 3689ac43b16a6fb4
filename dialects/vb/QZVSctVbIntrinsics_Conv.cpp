// VB built-ins that convert: the C... functions, character codes, Hex and Oct.
#include "QZVSctVbIntrinsics.h"
#include "QZVSctVbIntrinsics_p.h"

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>

#include <QString>

namespace qzv {

using namespace vb_intrinsics;

namespace {

// Windows-1252 at 0x80..0x9F, where it differs from Latin-1; the five codes it leaves unassigned
// stand for the control characters of the same value, as the platform's conversion has them.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The digits of an integer argument in base 2^ABits. A value from -32768 to -1 shows its 16
// bits (Hex(-1) is FFFF, as for the dialect's small integer literals); any other value its 32,
// so no digit of a larger value is lost.
QString digitsOf(const Variant& AArg, int ABase)
{
    const int32_t value = argInt(AArg);
    const uint32_t bits =
        value < 0 && value >= -32768 ? uint32_t(value) & 0xFFFFu : uint32_t(value);
    return QString::number(bits, ABase).toUpper();
}

} // namespace

namespace vb_intrinsics {

QChar ansiChar(int ACode)
{
    Q_ASSERT(ACode >= 0 && ACode <= 255);
    return ACode >= 0x80 && ACode < 0xA0 ? QChar(kAnsiHigh[ACode - 0x80]) : QChar(char16_t(ACode));
}

int ansiCode(QChar AChar)
{
    const char16_t c = AChar.unicode();
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kAnsiHigh[i] == c)
            return 0x80 + i;
    }
    return '?';
}

} // namespace vb_intrinsics

void TCBool::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    AResult = Variant(varToBool(argValue(AArgs[0], temp)));
}

void TCByte::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromUI1(uint8_t(argInt(AArgs[0]) & 0xFF));
}

void TCCur::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    Variant temp;
    AResult = Variant::fromCurrency(varToCurrency(argValue(AArgs[0], temp)));
}

void TCDate::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromDate(argDate(AArgs[0]));
}

void TCDbl::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(argReal(AArgs[0]));
}

void TCInt::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(argInt(AArgs[0]));
}

void TCLng::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(argInt(AArgs[0]));
}

void TCSng::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Through the conversion, so a real too large for a Single is its overflow error.
    AResult = changeType(Variant(argReal(AArgs[0])), VT_R4);
}

void TCStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(argStr(AArgs[0]));
}

void TChr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    const int32_t code = argInt(AArgs[0]);
    if (code < 0 || code > 255)
        raiseInvalidOp();
    AResult = Variant(QString(ansiChar(code)));
}

void TAsc::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    QString holder;
    const QString& text = argText(AArgs[0], holder);
    if (text.isEmpty())
        raiseInvalidOp();
    // A character outside the basic plane is one '?' in the code page, as any it lacks.
    AResult = Variant(int32_t(ansiCode(text[0])));
}

void THex::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(digitsOf(AArgs[0], 16));
}

void TOct::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(digitsOf(AArgs[0], 8));
}

} // namespace qzv
