// Pascal built-ins on dates and times: the clock, parts, encoding, text in both directions.
#include "QZVSctPasIntrinsics.h"
#include "QZVSctPasIntrinsics_p.h"

#include <engine/QZVSctVMErrors.h>

#include <platform/ole/VarConv.h>
#include <platform/rtl/SysDate.h>
#include <platform/rtl/SysDateText.h>

namespace qzv {

using namespace pas_intrinsics;

namespace {
// Converts through varToDate, where the routines that call argReal take their argument as a plain
// number. argValue may hand back a reference to temp, so temp has to live until the conversion
// ends; only the double leaves.
double argDate(const Variant& AArg)
{
    Variant temp;
    return varToDate(argValue(AArg, temp));
}
} // namespace

void TDate::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    // Date is registered as a constant, yet nothing is kept here: each Run asks the clock again.
    // fromDate makes the result a date instead of a plain real.
    AResult = Variant::fromDate(qzv::Date());
}

void TNow::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant::fromDate(qzv::Now());
}

void TTime::Run(const TQZVCall&, Variant*, Variant& AResult)
{
    AResult = Variant::fromDate(qzv::Time());
}

void TDecodeDate::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    const double date = argReal(AArgs[0]);
    // The var arguments must hold integers already: a string there is a mistake to report,
    // not something to overwrite.
    for (int i = 1; i <= 3; ++i)
        (void)argInt(AArgs[i]);
    // The parts go into locals first, so a script variable changes only after the checks and the
    // decoding have finished; an exception on the way leaves all three as they were.
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    // The writes run year, month, day, so a script that passes one variable three times finds the
    // day in it.
    writeVar(AArgs[1], Variant(year));
    writeVar(AArgs[2], Variant(month));
    writeVar(AArgs[3], Variant(day));
}

void TDecodeTime::Run(const TQZVCall&, Variant* AArgs, Variant&)
{
    const double time = argReal(AArgs[0]);
    // The same check as in TDecodeDate, for four outputs: the converted value is dropped because
    // only a failing conversion matters.
    for (int i = 1; i <= 4; ++i)
        (void)argInt(AArgs[i]);
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    DecodeTime(time, hour, minute, second, millisecond);
    writeVar(AArgs[1], Variant(hour));
    writeVar(AArgs[2], Variant(minute));
    writeVar(AArgs[3], Variant(second));
    writeVar(AArgs[4], Variant(millisecond));
}

void TEncodeDate::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromDate(
        EncodeDate(argInt(AArgs[0]), argInt(AArgs[1]), argInt(AArgs[2])));
}

void TEncodeTime::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromDate(
        EncodeTime(argInt(AArgs[0]), argInt(AArgs[1]), argInt(AArgs[2]), argInt(AArgs[3])));
}

void TDayOfWeek::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(DayOfWeek(argDate(AArgs[0])));
}

void TIsLeapYear::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(IsLeapYear(argInt(AArgs[0])));
}

void TIncMonth::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    // Registered with kVariableArgs, so the count has to be checked here: no argument or three
    // raise retInvalidParamCount.
    if (ACall.FArgCount != 1 && ACall.FArgCount != 2)
        RaiseRuntimeError(retInvalidParamCount);
    // AArgs[1] is read only when the script passed it. IncMonth(D) moves by 1 month, IncMonth(D,
    // -2) by -2.
    const int months = ACall.FArgCount == 2 ? argInt(AArgs[1]) : 1;
    AResult = Variant::fromDate(IncMonth(argDate(AArgs[0]), months));
}

void TDateToStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(DateToStr(argReal(AArgs[0])));
}

void TTimeToStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(TimeToStr(argReal(AArgs[0])));
}

void TDateTimeToStr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(DateTimeToStr(argReal(AArgs[0])));
}

void TStrToDate::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromDate(StrToDate(argStr(AArgs[0])));
}

void TStrToTime::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromDate(StrToTime(argStr(AArgs[0])));
}

void TStrToDateTime::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromDate(StrToDateTime(argStr(AArgs[0])));
}

void TFormatDateTime::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Takes the date through argDate, unlike TDateTimeToStr, which reads it with argReal.
    AResult = Variant(FormatDateTime(argStr(AArgs[0]), argDate(AArgs[1])));
}

} // namespace qzv
