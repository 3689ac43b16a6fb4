// Date and time text: FormatDateTime pictures, DateToStr and its siblings, StrToDate and its
// siblings. Patterns and separators come from the format settings; day and month names from the
// default QLocale.
#pragma once

#include "SysDate.h"

#include <QString>

namespace qzv {

struct FormatSettings;

// Picture letters (any case): c d dd ddd dddd ddddd dddddd e ee g gg m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm, '/' and ':' for the separators, 'text' "text".
// "m" right after an h specifier means minutes. An empty picture means "c".
QString FormatDateTime(const QString& AFormat, TDateTime ADateTime);
QString FormatDateTime(const QString& AFormat, TDateTime ADateTime,
                       const FormatSettings& ASettings);

// ShortDateFormat; LongTimeFormat; both, leaving out a midnight time.
QString DateToStr(TDateTime ADate);
QString DateToStr(TDateTime ADate, const FormatSettings& ASettings);
QString TimeToStr(TDateTime ATime);
QString TimeToStr(TDateTime ATime, const FormatSettings& ASettings);
QString DateTimeToStr(TDateTime ADateTime);
QString DateTimeToStr(TDateTime ADateTime, const FormatSettings& ASettings);

// Dates are numbers in ShortDateFormat's day/month/year order separated by DateSeparator; the
// year may be left out (this year) or given with two digits (within 50 years of this year).
// Times are h:n[:s[.z]] with TimeSeparator and DecimalSeparator, optionally with TimeAMString /
// TimePMString (or AM/PM) before or after. Invalid text raises EConvertError "'%1' is not a
// valid date" / "... time" / "... date and time".
TDateTime StrToDate(const QString& AText);
TDateTime StrToDate(const QString& AText, const FormatSettings& ASettings);
TDateTime StrToTime(const QString& AText);
TDateTime StrToTime(const QString& AText, const FormatSettings& ASettings);
TDateTime StrToDateTime(const QString& AText);
TDateTime StrToDateTime(const QString& AText, const FormatSettings& ASettings);
bool TryStrToDate(const QString& AText, TDateTime& AValue, const FormatSettings& ASettings);
bool TryStrToTime(const QString& AText, TDateTime& AValue, const FormatSettings& ASettings);
bool TryStrToDateTime(const QString& AText, TDateTime& AValue, const FormatSettings& ASettings);

} // namespace qzv
