// Date and time text: the FormatDateTime picture walker and the date and time scanners.
#include "SysDateText.h"

#include "SysConsts.h"
#include "SysFloat.h"

#include <platform/base/Exception.h>
#include <platform/base/FormatSettings.h>

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qzv {

namespace {

using namespace Qt::StringLiterals;

// Nested patterns (c, ddddd, dddddd, t, tt) expand settings patterns, which could name each
// other; one level of nesting is all a sensible setting needs, and the limit stops a loop.
constexpr int kMaxPatternDepth = 2;

// Gregorian dates carry one era; its short and long names.
constexpr char16_t kEraShort[] = u"AD";
constexpr char16_t kEraLong[] = u"A.D.";

// Counts the same letter from APos on, whatever its case, so "Mm" is a run of 2. APos must lie
// inside AFormat because the character there is read unchecked, and the result is therefore at
// least 1.
qsizetype runLength(const QString& AFormat, qsizetype APos)
{
    const QChar lower = AFormat[APos].toLower();
    qsizetype n = 1;
    while (APos + n < AFormat.size() && AFormat[APos + n].toLower() == lower)
        ++n;
    return n;
}

// An empty AWord never matches, so a day-half word left blank in the settings is not found at each
// position. Near the end of the text mid() yields a shorter view, which cannot equal the word, so
// callers need no length check.
bool startsWithNoCase(const QString& AText, qsizetype APos, QStringView AWord)
{
    return !AWord.isEmpty() &&
           QStringView(AText).mid(APos, AWord.size()).compare(AWord, Qt::CaseInsensitive) == 0;
}

// Length of the day-half specifier at APos ("am/pm", "a/p", "ampm"), 0 when there is none.
qsizetype dayHalfLength(const QString& AFormat, qsizetype APos)
{
    if (startsWithNoCase(AFormat, APos, u"am/pm"))
        return 5;
    if (startsWithNoCase(AFormat, APos, u"ampm"))
        return 4;
    if (startsWithNoCase(AFormat, APos, u"a/p"))
        return 3;
    return 0;
}

// An h uses the 12-hour clock when a day-half specifier follows it anywhere in the picture.
bool dayHalfFollows(const QString& AFormat, qsizetype AFrom)
{
    for (qsizetype i = AFrom; i < AFormat.size(); ++i) {
        const QChar c = AFormat[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = AFormat.indexOf(c, i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (dayHalfLength(AFormat, i) > 0) {
            return true;
        }
    }
    return false;
}

// AWidth is a minimum, since rightJustified() does not cut longer text: 5 at width 2 gives "05",
// while 12 at width 1 stays "12".
QString padded(int AValue, int AWidth)
{
    return QString::number(AValue).rightJustified(AWidth, u'0');
}

// Walks a picture once from left to right and appends to m_out. Nested patterns append to the same
// string, so one object builds one text, and a second format() call would add to the first. The
// parts and settings are held by reference and must outlive the object.
class DateFormatter {
public:
    DateFormatter(const DateTimeParts& AParts, const FormatSettings& ASettings)
        : m_parts(AParts), m_settings(ASettings)
    {}

    void format(const QString& AFormat, int ADepth);
    const QString& text() const { return m_out; }

private:
    // The picture given by the caller runs at depth 0 and its nested patterns at 1 and 2. At depth
    // 2 a further nested letter adds nothing, so a ShortDateFormat that contains "c" still comes
    // to an end.
    void nested(const QString& APattern, int ADepth)
    {
        if (ADepth < kMaxPatternDepth)
            format(APattern, ADepth + 1);
    }
    // Judged on the decoded parts, which are already rounded to the millisecond, so a value a tiny
    // fraction after midnight counts as midnight and "c" leaves its time out.
    bool hasTime() const
    {
        return m_parts.hour || m_parts.minute || m_parts.second || m_parts.millisecond;
    }

    const DateTimeParts& m_parts;
    const FormatSettings& m_settings;
    const QLocale m_locale;
    QString m_out;
};

// Each pass of the loop handles one quoted text, separator, day-half word, specifier or literal
// character and must move i forward. afterHour is local, so a nested pattern starts with "m"
// meaning month, whatever came before it in the outer picture.
void DateFormatter::format(const QString& AFormat, int ADepth)
{
    const DateTimeParts& p = m_parts;
    bool afterHour = false; // "m" after an h specifier is minutes
    for (qsizetype i = 0; i < AFormat.size();) {
        const QChar c = AFormat[i];
        const char16_t lower = c.toLower().unicode();
        if (c == u'\'' || c == u'"') {
            const qsizetype close = AFormat.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the picture as text; i then ends up beyond the
            // size, which stops the loop.
            const qsizetype stop = close < 0 ? AFormat.size() : close;
            m_out += QStringView(AFormat).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (c == u'/') {
            m_out += m_settings.DateSeparator;
            ++i;
            continue;
        }
        if (c == u':') {
            m_out += m_settings.TimeSeparator;
            ++i;
            continue;
        }
        if (lower == u'a') {
            const qsizetype length = dayHalfLength(AFormat, i);
            const bool pm = p.hour >= 12;
            if (length == 5) // the text keeps the picture's case: "AM/pm" gives "AM" or "pm"
                m_out += QStringView(AFormat).mid(pm ? i + 3 : i, 2);
            else if (length == 4)
                m_out += pm ? m_settings.TimePMString : m_settings.TimeAMString;
            else if (length == 3)
                m_out += AFormat[pm ? i + 2 : i];
            else
                m_out += c;
            // An "a" that starts no specifier has length 0 and was copied as it is; the minimum of
            // 1 steps over it, or the loop would stay here for good.
            i += std::max<qsizetype>(length, 1);
            continue;
        }
        const qsizetype run = runLength(AFormat, i);
        qsizetype used = 1;
        bool hourSpecifier = false;
        switch (lower) {
        case u'c':
            // The date comes out even at midnight; the blank and the time follow only when some
            // time part is non-zero.
            nested(m_settings.ShortDateFormat, ADepth);
            if (hasTime()) {
                m_out += u' ';
                nested(m_settings.LongTimeFormat, ADepth);
            }
            break;
        case u'd': {
            // Letters beyond the longest form start a new specifier: seven d's give the long date
            // and then the day number. The other capped letters work the same way.
            used = std::min<qsizetype>(run, 6);
            // QLocale numbers the days from 1 = Monday to 7 = Sunday, while dayOfWeek starts at 1
            // = Sunday. Sunday therefore turns from 1 into 7, Monday from 2 into 1 and Saturday
            // from 7 into 6.
            const int qtDay = p.dayOfWeek == 1 ? 7 : p.dayOfWeek - 1;
            if (used <= 2)
                m_out += padded(p.day, int(used));
            else if (used == 3)
                m_out += m_locale.dayName(qtDay, QLocale::ShortFormat);
            else if (used == 4)
                m_out += m_locale.dayName(qtDay, QLocale::LongFormat);
            else if (used == 5)
                nested(m_settings.ShortDateFormat, ADepth);
            else
                nested(m_settings.LongDateFormat, ADepth);
            break;
        }
        case u'e':
            used = std::min<qsizetype>(run, 2);
            m_out += padded(p.year, int(used));
            break;
        case u'g':
            used = std::min<qsizetype>(run, 2);
            m_out += QStringView(used == 1 ? kEraShort : kEraLong);
            break;
        case u'm':
            used = std::min<qsizetype>(run, 4);
            // Only "m" and "mm" can mean minutes; "mmm" and "mmmm" are month names even right
            // after an hour.
            if (afterHour && used <= 2)
                m_out += padded(p.minute, int(used));
            else if (used <= 2)
                m_out += padded(p.month, int(used));
            else
                m_out += m_locale.monthName(p.month,
                                            used == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'y':
            // The whole run is taken, however long. One or two letters give the last two digits,
            // so 2005 prints as "05"; three or more give at least four digits, so the year 33
            // prints as "0033".
            used = run;
            m_out += run <= 2 ? padded(p.year % 100, 2) : padded(p.year, 4);
            break;
        case u'h': {
            used = std::min<qsizetype>(run, 2);
            const bool twelveHour = dayHalfFollows(AFormat, i + used);
            // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
            const int hour = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
            m_out += padded(hour, int(used));
            hourSpecifier = true;
            break;
        }
        case u'n':
            used = std::min<qsizetype>(run, 2);
            m_out += padded(p.minute, int(used));
            break;
        case u's':
            used = std::min<qsizetype>(run, 2);
            m_out += padded(p.second, int(used));
            break;
        case u'z':
            used = run >= 3 ? 3 : 1;
            m_out += padded(p.millisecond, used == 3 ? 3 : 1);
            break;
        case u't':
            used = std::min<qsizetype>(run, 2);
            nested(used == 1 ? m_settings.ShortTimeFormat : m_settings.LongTimeFormat, ADepth);
            break;
        default:
            m_out += c;
            ++i;
            continue; // literal characters leave "m after h" in force: "hh:mm", "h' h 'm"
        }
        // Any specifier other than an hour ends the minutes meaning: in "hh:mm mm" the first "mm"
        // is the minute and the second the month. Quotes, separators and day-half words skip this
        // line through continue and so leave the flag alone.
        afterHour = hourSpecifier;
        i += used;
    }
}

// --- Scanning ---------------------------------------------------------------------------------

class Scanner {
public:
    Scanner(const QString& AText, const FormatSettings& ASettings)
        : m_text(AText), m_settings(ASettings)
    {}

    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool skipChar(QChar AChar)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == AChar) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // An unsigned decimal number of at most 9 digits (more cannot be a date or time part).
    bool number(int& AValue, int& ADigits)
    {
        AValue = 0;
        ADigits = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9') {
            if (ADigits == 9)
                return false;
            AValue = AValue * 10 + (m_text[m_pos].unicode() - u'0');
            ++ADigits;
            ++m_pos;
        }
        return ADigits > 0;
    }
    // 1 for a morning word, 2 for an afternoon word, 0 when none is here.
    int dayHalf()
    {
        const QString* words[] = {&m_settings.TimeAMString, &m_settings.TimePMString};
        static const QString english[] = {u"AM"_s, u"PM"_s};
        int best = 0;
        qsizetype bestLength = 0;
        for (int half = 0; half < 2; ++half) {
            for (const QString* word : {words[half], &english[half]}) {
                if (word->size() > bestLength && startsWithNoCase(m_text, m_pos, *word)) {
                    best = half + 1;
                    bestLength = word->size();
                }
            }
        }
        m_pos += bestLength;
        return best;
    }

    bool scanDate(TDateTime& ADate);
    bool scanTime(TDateTime& ATime);

private:
    const QString& m_text;
    const FormatSettings& m_settings;
    qsizetype m_pos = 0;
};

// "MDY", "DMY" or "YMD" from the first d, m and y of the short date pattern.
QString dateOrder(const FormatSettings& ASettings)
{
    QString order;
    for (QChar c : ASettings.ShortDateFormat) {
        const char16_t lower = c.toLower().unicode();
        const QChar field = lower == u'd'   ? u'D'
                            : lower == u'm' ? u'M'
                            : lower == u'y' ? u'Y'
                                            : QChar();
        if (!field.isNull() && !order.contains(field))
            order += field;
    }
    return order.size() == 3 ? order : u"MDY"_s;
}

// Two-digit years fall within 50 years of the current year.
int expandYear(int AYear, int ADigits)
{
    if (ADigits > 2)
        return AYear;
    const int current = QDate::currentDate().year();
    int year = current - current % 100 + AYear;
    if (year > current + 50)
        year -= 100;
    else if (year <= current - 50)
        year += 100;
    return year;
}

// date -> number sep number [sep number]
bool Scanner::scanDate(TDateTime& ADate)
{
    skipBlanks();
    int values[3] = {};
    int digits[3] = {};
    int count = 0;
    for (;;) {
        if (!number(values[count], digits[count]))
            return false;
        ++count;
        if (count == 3)
            break;
        const qsizetype before = m_pos;
        if (!skipChar(m_settings.DateSeparator))
            break;
        // Looks ahead for a number behind the separator without keeping it. If one is there, the
        // position returns to just after the separator and the top of the loop reads the number
        // into its slot.
        int probe = 0;
        int probeDigits = 0;
        if (!number(probe, probeDigits)) {
            m_pos = before; // a separator with no number after it is not part of the date
            break;
        }
        m_pos = before + 1;
    }
    if (count < 2)
        return false;
    QString order = dateOrder(m_settings);
    if (count == 3 && digits[0] > 2)
        order = u"YMD"_s; // a leading long number can only be a year
    // Without a year the other two fields keep their order: "3/4" is 4 March under "MDY" and 3
    // April under "DMY", in the current year set below.
    if (count == 2)
        order.remove(u'Y');
    int year = QDate::currentDate().year();
    int month = 0;
    int day = 0;
    for (int k = 0; k < count; ++k) {
        if (order[k] == u'Y')
            year = expandYear(values[k], digits[k]);
        else if (order[k] == u'M')
            month = values[k];
        else
            day = values[k];
    }
    return TryEncodeDate(year, month, day, ADate);
}

// time -> [half] number (sep number [sep number [decimal digits]] | half) [half]
bool Scanner::scanTime(TDateTime& ATime)
{
    skipBlanks();
    int half = dayHalf();
    skipBlanks();
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int digits = 0;
    if (!number(hour, digits))
        return false;
    const bool hasMinutes = skipChar(m_settings.TimeSeparator);
    if (hasMinutes) {
        if (!number(minute, digits))
            return false;
        if (skipChar(m_settings.TimeSeparator)) {
            if (!number(second, digits))
                return false;
            if (skipChar(m_settings.DecimalSeparator)) {
                int fraction = 0;
                if (!number(fraction, digits))
                    return false;
                // A fraction of a second: ".5" is 500 ms; digits past the third are dropped.
                for (; digits > 3; --digits)
                    fraction /= 10;
                for (; digits < 3; ++digits)
                    fraction *= 10;
                millisecond = fraction;
            }
        }
    }
    if (half == 0) {
        const qsizetype before = m_pos;
        skipBlanks();
        half = dayHalf();
        // With no word found, the blanks are given back, so the position again stands right after
        // the last number.
        if (half == 0)
            m_pos = before;
    }
    // "9 AM" passes because the word marks it as a time.
    if (!hasMinutes && half == 0)
        return false; // a bare number is not a time
    if (half != 0) {
        // With a day-half word the hour must be on the 12-hour clock, so "0 AM" and "13 PM" fail.
        // The modulo turns 12 into 0: 12 AM becomes hour 0, 12 PM hour 12 and 1 PM hour 13.
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (half == 2 ? 12 : 0);
    }
    return TryEncodeTime(hour, minute, second, millisecond, ATime);
}

// Skips trailing blanks as a side effect, even when it returns false. TryStrToDateTime() uses this
// to tell whether a blank follows the date.
bool finished(Scanner& AScanner)
{
    AScanner.skipBlanks();
    return AScanner.atEnd();
}

[[noreturn]] void raiseConvert(SysMessage AMessage, const QString& AText)
{
    throw EConvertError(message(AMessage, AText));
}

} // namespace

// The overloads without settings pass on what formatSettings() gives at the time of the call; the
// work is done in the overloads that take them.
QString FormatDateTime(const QString& AFormat, TDateTime ADateTime)
{
    return FormatDateTime(AFormat, ADateTime, *formatSettings());
}

QString FormatDateTime(const QString& AFormat, TDateTime ADateTime, const FormatSettings& ASettings)
{
    DateTimeParts parts;
    // Decoding comes first, so a value outside the date range, or NaN, raises before any text is
    // built.
    if (!TryDecodeDateTime(ADateTime, parts))
        raiseConvert(SysMessage::InvalidDateTime, FloatToStr(ADateTime, ASettings));
    DateFormatter formatter(parts, ASettings);
    formatter.format(AFormat.isEmpty() ? u"c"_s : AFormat, 0);
    return formatter.text();
}

QString DateToStr(TDateTime ADate)
{
    return DateToStr(ADate, *formatSettings());
}

QString DateToStr(TDateTime ADate, const FormatSettings& ASettings)
{
    return FormatDateTime(u"ddddd"_s, ADate, ASettings);
}

QString TimeToStr(TDateTime ATime)
{
    return TimeToStr(ATime, *formatSettings());
}

QString TimeToStr(TDateTime ATime, const FormatSettings& ASettings)
{
    // The value takes the same path as a full date, so it must lie in the date range too; its date
    // part does not show unless LongTimeFormat asks for it.
    return FormatDateTime(u"tt"_s, ATime, ASettings);
}

QString DateTimeToStr(TDateTime ADateTime)
{
    return DateTimeToStr(ADateTime, *formatSettings());
}

QString DateTimeToStr(TDateTime ADateTime, const FormatSettings& ASettings)
{
    return FormatDateTime(u"c"_s, ADateTime, ASettings);
}

// The whole text must be a date apart from blanks around it. The result is gathered in a local
// variable, so AValue keeps its old content on failure.
bool TryStrToDate(const QString& AText, TDateTime& AValue, const FormatSettings& ASettings)
{
    Scanner scanner(AText, ASettings);
    TDateTime date = 0;
    if (!scanner.scanDate(date) || !finished(scanner))
        return false;
    AValue = date;
    return true;
}

bool TryStrToTime(const QString& AText, TDateTime& AValue, const FormatSettings& ASettings)
{
    Scanner scanner(AText, ASettings);
    TDateTime time = 0;
    if (!scanner.scanTime(time) || !finished(scanner))
        return false;
    AValue = time;
    return true;
}

// The date reading comes first and wins when both would fit, as can happen when the date and time
// separators are the same character. If the text is neither a date nor a date with a time, it is
// read again from the start as a time alone.
bool TryStrToDateTime(const QString& AText, TDateTime& AValue, const FormatSettings& ASettings)
{
    Scanner scanner(AText, ASettings);
    TDateTime date = 0;
    if (scanner.scanDate(date)) {
        const qsizetype afterDate = scanner.pos();
        if (finished(scanner)) {
            AValue = date;
            return true;
        }
        TDateTime time = 0; // a blank must part the date from the time
        // finished() has just skipped the blanks, so a position beyond afterDate proves there was
        // at least one. Without this test, text running straight on from the date could be read as
        // a time.
        if (scanner.pos() > afterDate && scanner.scanTime(time) && finished(scanner)) {
            AValue = combineDateTime(date, time);
            return true;
        }
    }
    return TryStrToTime(AText, AValue, ASettings);
}

TDateTime StrToDate(const QString& AText)
{
    return StrToDate(AText, *formatSettings());
}

// The raising forms wrap the Try forms and put the text as the caller gave it, blanks included,
// into the error. raiseConvert() does not return, so the last line is reached only with a scanned
// value.
TDateTime StrToDate(const QString& AText, const FormatSettings& ASettings)
{
    TDateTime value = 0;
    if (!TryStrToDate(AText, value, ASettings))
        raiseConvert(SysMessage::InvalidDate, AText);
    return value;
}

TDateTime StrToTime(const QString& AText)
{
    return StrToTime(AText, *formatSettings());
}

TDateTime StrToTime(const QString& AText, const FormatSettings& ASettings)
{
    TDateTime value = 0;
    if (!TryStrToTime(AText, value, ASettings))
        raiseConvert(SysMessage::InvalidTime, AText);
    return value;
}

TDateTime StrToDateTime(const QString& AText)
{
    return StrToDateTime(AText, *formatSettings());
}

TDateTime StrToDateTime(const QString& AText, const FormatSettings& ASettings)
{
    TDateTime value = 0;
    if (!TryStrToDateTime(AText, value, ASettings))
        raiseConvert(SysMessage::InvalidDateTime, AText);
    return value;
}

} // namespace qzv
