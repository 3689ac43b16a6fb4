// OLE dates: serial numbers to calendar parts and back, and date text in both directions.
#include "VarDate.h"

#include <platform/base/FormatSettings.h>

#include <QDate>
#include <QLocale>

#include <cmath>
#include <vector>

namespace qzv {

namespace {

// Day zero of the serial numbers. decodeDate adds whole days to it and encodeDate counts days from
// it, so both directions depend on this one value.
const QDate& epoch()
{
    static const QDate day(1899, 12, 30);
    return day;
}

// Pads on the left, 7 becoming "07". A value of 100 or more keeps its digits, which is why a year
// is reduced modulo 100 before it comes here.
QString twoDigits(int AValue)
{
    return QString::number(AValue).rightJustified(2, u'0');
}

// Counts how often the character at APos repeats.
qsizetype runLength(const QString& APattern, qsizetype APos)
{
    // Starts at 1 because the character at APos counts itself, so a caller that steps by the
    // result always moves forward. Case is ignored: "Mm" is one run of two.
    qsizetype n = 1;
    while (APos + n < APattern.size() && APattern[APos + n].toLower() == APattern[APos].toLower())
        ++n;
    return n;
}

// Walks the pattern run by run: the letter picks the part, the run length its form. For day 5, "d"
// gives 5, "dd" gives 05, "ddd" the short day name and a longer run the long one. The weekday is
// computed from the parts, so they must form a valid day.
QString formatDatePart(const DateParts& AParts, const FormatSettings& ASettings)
{
    const QString& pattern = ASettings.ShortDateFormat;
    const QLocale locale;
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lower = c.toLower();
        const qsizetype n = runLength(pattern, i);
        if (lower == u'd') {
            out += n == 1 ? QString::number(AParts.day)
                   : n == 2
                       ? twoDigits(AParts.day)
                       : locale.dayName(QDate(AParts.year, AParts.month, AParts.day).dayOfWeek(),
                                        n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (lower == u'm') {
            out += n == 1   ? QString::number(AParts.month)
                   : n == 2 ? twoDigits(AParts.month)
                            : locale.monthName(AParts.month,
                                               n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (lower == u'y') {
            // Year 2024 gives "24" for one or two letters and "2024" for three or more; year 100
            // is padded to "0100".
            out += n <= 2 ? twoDigits(AParts.year % 100)
                          : QString::number(AParts.year).rightJustified(4, u'0');
        } else if (c == u'/') {
            out += ASettings.DateSeparator;
            i += 1;
            continue;
        } else if (c == u'\'' || c == u'"') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // Quoted text is copied without its quotes, so a d, m or y inside it stays a letter.
            // With no closing quote the rest of the pattern is literal, and i then lands past the
            // end, which stops the loop.
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        } else {
            out += c;
            i += 1;
            continue;
        }
        i += n;
    }
    return out;
}

QString formatTimePart(const DateParts& AParts, const FormatSettings& ASettings)
{
    const QString& pattern = ASettings.LongTimeFormat;
    // Searched before the loop because the hour usually precedes the marker, and its form has to
    // be known by the time it is written.
    const bool twelveHour = pattern.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive) ||
                            pattern.contains(QStringLiteral("ampm"), Qt::CaseInsensitive);
    // Hours 0 and 12 both show as 12 on the twelve-hour clock; 13 shows as 1.
    const int hour12 = AParts.hour % 12 == 0 ? 12 : AParts.hour % 12;
    const int hour = twelveHour ? hour12 : AParts.hour;
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lower = c.toLower();
        // Tested before the single letters: otherwise the "a" would be copied as text and an "m"
        // after the hour would be read as minutes.
        if (pattern.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
            const QString text = AParts.hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            // The marker's first letter sets the case: "AM/PM" writes AM, "am/pm" writes am. The
            // "ampm" form takes its text from the settings instead.
            out += pattern[i].isUpper() ? text.toUpper() : text;
            i += 5;
            continue;
        }
        if (pattern.mid(i, 4).compare(QStringLiteral("ampm"), Qt::CaseInsensitive) == 0) {
            out += AParts.hour < 12 ? ASettings.TimeAMString : ASettings.TimePMString;
            i += 4;
            continue;
        }
        const qsizetype n = runLength(pattern, i);
        if (lower == u'h') {
            out += n == 1 ? QString::number(hour) : twoDigits(hour);
            afterHour = true;
        } else if (lower == u'n' || (lower == u'm' && afterHour)) {
            // An "n" always means minutes, an "m" only once an hour has been written. Before that
            // an "m" falls through to the last branch and is copied as text.
            out += n == 1 ? QString::number(AParts.minute) : twoDigits(AParts.minute);
        } else if (lower == u's') {
            out += n == 1 ? QString::number(AParts.second) : twoDigits(AParts.second);
        } else if (c == u':') {
            out += ASettings.TimeSeparator;
            i += 1;
            continue;
        } else {
            out += c;
            i += 1;
            continue;
        }
        i += n;
    }
    return out;
}

// --- Parsing ---------------------------------------------------------------------------------

struct Token {
    enum Kind { Number, Word, TimeSep, DateSep, Dot } kind;
    int value = 0;  // numbers; month number for month words; 1 AM / 2 PM for the day-half words
    int digits = 0; // numbers
    QString text;   // words
};

// Returns 1 to 12, or 0 when nothing matches, which textToDate takes as a reason to reject the
// whole text. English names are tried beside those of the default locale, so "Mar" is understood
// under either.
int monthOfWord(const QString& AWord)
{
    static const QLocale english(QLocale::English);
    const QLocale system;
    for (int m = 1; m <= 12; ++m) {
        for (const QLocale* l : {&english, &system}) {
            // Dots are removed from the short names because tokenize collects letters only; a
            // locale name stored with a final dot could not match otherwise.
            if (AWord.compare(l->monthName(m, QLocale::LongFormat), Qt::CaseInsensitive) == 0 ||
                AWord.compare(l->monthName(m, QLocale::ShortFormat).remove(u'.'),
                              Qt::CaseInsensitive) == 0)
                return m;
        }
    }
    return 0;
}

// Cuts the text into tokens from left to right. Blanks and commas end a token but leave none
// themselves, and a character of no known class fails the whole text. Empty text succeeds with an
// empty list, so the caller has to check for that.
bool tokenize(const QString& AText, const FormatSettings& ASettings, std::vector<Token>& ATokens)
{
    for (qsizetype i = 0; i < AText.size();) {
        const QChar c = AText[i];
        if (c.isSpace() || c == u',') {
            ++i;
        } else if (c.isDigit()) {
            Token t{Token::Number};
            while (i < AText.size() && AText[i].isDigit()) {
                // Nine digits is the limit, since 999999999 still fits an int; a tenth digit
                // rejects the text before the value could overflow.
                if (t.digits >= 9)
                    return false;
                t.value = t.value * 10 + AText[i].digitValue();
                ++t.digits;
                ++i;
            }
            ATokens.push_back(t);
        } else if (c.isLetter()) {
            Token t{Token::Word};
            while (i < AText.size() && AText[i].isLetter())
                t.text += AText[i++];
            t.text.remove(u'.');
            ATokens.push_back(t);
        } else if (c == u':' || c == ASettings.TimeSeparator) {
            ATokens.push_back({Token::TimeSep});
            ++i;
        } else if (c == u'.') {
            // This branch precedes the date separator, so with "." as DateSeparator "15.3.2024"
            // yields Dot tokens. The date step skips those just as it skips DateSep.
            ATokens.push_back({Token::Dot});
            ++i;
        } else if (c == u'/' || c == u'-' || c == ASettings.DateSeparator) {
            ATokens.push_back({Token::DateSep});
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// Decides by the digits written, not by the value: "05" is 2005 and "30" is 1930, while "005"
// stays 5, which encodeDate then refuses.
int expandYear(const Token& AYear)
{
    if (AYear.digits <= 2)
        return AYear.value < 30 ? 2000 + AYear.value : 1900 + AYear.value;
    return AYear.value;
}

// The order of day, month and year in the short date pattern: "MDY", "DMY" or "YMD".
QString dateOrder(const FormatSettings& ASettings)
{
    QString order;
    for (QChar c : ASettings.ShortDateFormat) {
        const QChar f = c.toLower() == u'd'   ? u'D'
                        : c.toLower() == u'm' ? u'M'
                        : c.toLower() == u'y' ? u'Y'
                                              : QChar();
        // Only the first appearance of a letter counts, so "dd/mm/yyyy" reduces to DMY.
        if (!f.isNull() && !order.contains(f))
            order += f;
    }
    // A pattern lacking one of the parts falls back to MDY, so textToDate can index three
    // positions.
    return order.size() == 3 ? order : QStringLiteral("MDY");
}

} // namespace

bool decodeDate(double ADate, DateParts& AParts) noexcept
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(ADate >= kMinDate && ADate <= kMaxDate + 1.0 / 86400.0))
        return false;
    // Truncation goes toward zero and the fraction is taken without its sign. So -1.25 splits into
    // day -1 and 0.25, that is 21600 seconds or 06:00 on 29 December.
    double whole = std::trunc(ADate);
    int64_t seconds = std::llround(std::fabs(ADate - whole) * 86400.0);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which would decode as hour 24.
    // It becomes midnight of day 2 instead.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += 1; // 24:00:00 is the next calendar day for negative serials too
    }
    const QDate day = epoch().addDays(int64_t(whole));
    AParts.year = day.year();
    AParts.month = day.month();
    AParts.day = day.day();
    AParts.hour = int(seconds / 3600);
    AParts.minute = int(seconds / 60 % 60);
    AParts.second = int(seconds % 60);
    return true;
}

bool encodeDate(const DateParts& AParts, double& ADate) noexcept
{
    const QDate day(AParts.year, AParts.month, AParts.day);
    // The last gate for everything textToDate collects, such as 31 February or a year below 100.
    // ADate is left untouched on failure.
    if (!day.isValid() || AParts.year < 100 || AParts.year > 9999)
        return false;
    if (AParts.hour < 0 || AParts.hour > 23 || AParts.minute < 0 || AParts.minute > 59 ||
        AParts.second < 0 || AParts.second > 59)
        return false;
    const double days = double(epoch().daysTo(day));
    const double time = (AParts.hour * 3600 + AParts.minute * 60 + AParts.second) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight: -1.25 is 29 Dec 06:00.
    ADate = days < 0 ? days - time : days + time;
    return true;
}

QString dateToText(double ADate, const FormatSettings& ASettings)
{
    DateParts parts;
    // A serial outside the date range is written as a plain number instead of failing.
    if (!decodeDate(ADate, parts))
        return QString::number(ADate);
    // Judged on the parts after rounding to the second, so a serial less than half a second past
    // midnight counts as having no time.
    const bool hasTime = parts.hour || parts.minute || parts.second;
    const bool isEpochDay = parts.year == 1899 && parts.month == 12 && parts.day == 30;
    // This comes before the epoch-day test, so serial 0 is written as a date and the result is not
    // empty.
    if (!hasTime)
        return formatDatePart(parts, ASettings);
    if (isEpochDay)
        return formatTimePart(parts, ASettings);
    return formatDatePart(parts, ASettings) + u' ' + formatTimePart(parts, ASettings);
}

// Works in three steps: tokenize, lift out the first time of day, then read the remaining tokens
// as a date. Both halves fill one DateParts, and encodeDate validates the result.
bool textToDate(const QString& AText, const FormatSettings& ASettings, double& ADate)
{
    std::vector<Token> tokens;
    if (!tokenize(AText, ASettings, tokens) || tokens.empty())
        return false;

    // Pick out the time: number ':' number [':' number ['.' number]] [AM|PM].
    DateParts parts;
    // Only one time is accepted. The colon of a second one reaches the TimeSep test below and
    // rejects the text.
    bool haveTime = false;
    std::vector<Token> dateTokens;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // The time is recognised by looking ahead, either number, separator, number or a number
        // followed by a half-day word, so "3 PM" works without minutes.
        const bool startsTime = t.kind == Token::Number && i + 2 < tokens.size() &&
                                tokens[i + 1].kind == Token::TimeSep &&
                                tokens[i + 2].kind == Token::Number;
        const bool hourWithHalf =
            t.kind == Token::Number && i + 1 < tokens.size() && tokens[i + 1].kind == Token::Word &&
            (tokens[i + 1].text.compare(ASettings.TimeAMString, Qt::CaseInsensitive) == 0 ||
             tokens[i + 1].text.compare(ASettings.TimePMString, Qt::CaseInsensitive) == 0 ||
             tokens[i + 1].text.compare(u"AM", Qt::CaseInsensitive) == 0 ||
             tokens[i + 1].text.compare(u"PM", Qt::CaseInsensitive) == 0);
        if (!haveTime && (startsTime || hourWithHalf)) {
            haveTime = true;
            parts.hour = t.value;
            size_t j = i + 1;
            if (startsTime) {
                parts.minute = tokens[i + 2].value;
                j = i + 3;
                if (j + 1 < tokens.size() && tokens[j].kind == Token::TimeSep &&
                    tokens[j + 1].kind == Token::Number) {
                    parts.second = tokens[j + 1].value;
                    j += 2;
                    if (j + 1 < tokens.size() && tokens[j].kind == Token::Dot &&
                        tokens[j + 1].kind == Token::Number)
                        j += 2; // fractions of a second are dropped
                }
            }
            if (j < tokens.size() && tokens[j].kind == Token::Word) {
                const QString& w = tokens[j].text;
                const bool am = w.compare(ASettings.TimeAMString, Qt::CaseInsensitive) == 0 ||
                                w.compare(u"AM", Qt::CaseInsensitive) == 0;
                const bool pm = w.compare(ASettings.TimePMString, Qt::CaseInsensitive) == 0 ||
                                w.compare(u"PM", Qt::CaseInsensitive) == 0;
                if (am || pm) {
                    if (parts.hour < 1 || parts.hour > 12)
                        return false;
                    // The remainder turns 12 into 0 before the half is added: 12 AM is 0, 12 PM is
                    // 12 and 1 PM is 13.
                    parts.hour = parts.hour % 12 + (pm ? 12 : 0);
                    ++j;
                }
            }
            // The loop's own increment then continues at j, the first token after the time.
            i = j - 1;
            continue;
        }
        if (t.kind == Token::TimeSep)
            return false;
        // Separators are kept here but ignored below, so "15 3 2024" reads like "15/3/2024".
        dateTokens.push_back(t);
    }

    // The date: up to three numbers and at most one month name, separators in between.
    std::vector<Token> numbers;
    int monthWord = 0;
    for (const Token& t : dateTokens) {
        if (t.kind == Token::Number) {
            numbers.push_back(t);
        } else if (t.kind == Token::Word) {
            const int m = monthOfWord(t.text);
            // Any word that is not a month name, a weekday included, fails the text, and so does a
            // second month.
            if (!m || monthWord)
                return false;
            monthWord = m;
        }
    }
    const bool haveDate = !numbers.empty() || monthWord;
    if (!haveDate && !haveTime)
        return false;
    // Without a date the parts keep their defaults, the epoch day, so "13:45" encodes as 49500 /
    // 86400, about 0.573.
    if (haveDate) {
        const QString order = dateOrder(ASettings);
        const int currentYear = QDate::currentDate().year();
        if (monthWord) {
            parts.month = monthWord;
            if (numbers.size() == 1) {
                parts.day = numbers[0].value;
                parts.year = currentYear;
            } else if (numbers.size() == 2) {
                // More than two digits or a value above 31 cannot be a day, so "2024 Mar 15" and
                // "15 Mar 2024" give the same date.
                const bool yearFirst = numbers[0].digits > 2 || numbers[0].value > 31;
                parts.day = yearFirst ? numbers[1].value : numbers[0].value;
                parts.year = expandYear(yearFirst ? numbers[0] : numbers[1]);
            } else {
                return false;
            }
        } else if (numbers.size() == 3) {
            // A first number of three or more digits overrides the locale order, so "2024-03-15"
            // reads the same under every setting.
            const QString effective = numbers[0].digits > 2 ? QStringLiteral("YMD") : order;
            for (int k = 0; k < 3; ++k) {
                const QChar f = effective[k];
                if (f == u'D')
                    parts.day = numbers[size_t(k)].value;
                else if (f == u'M')
                    parts.month = numbers[size_t(k)].value;
                else
                    parts.year = expandYear(numbers[size_t(k)]);
            }
        } else if (numbers.size() == 2) {
            // Day and month in locale order, this year; a number that can only be a year makes
            // it month and year.
            const bool secondIsYear = numbers[1].digits > 2 || numbers[1].value > 31;
            // "3/2024" becomes 1 March 2024, while "3/15" in MDY order is 15 March of the current
            // year.
            if (secondIsYear) {
                parts.month = numbers[0].value;
                parts.day = 1;
                parts.year = expandYear(numbers[1]);
            } else {
                const bool dayFirst = order.indexOf(u'D') < order.indexOf(u'M');
                parts.day = dayFirst ? numbers[0].value : numbers[1].value;
                parts.month = dayFirst ? numbers[1].value : numbers[0].value;
                parts.year = currentYear;
            }
        } else {
            return false;
        }
    }
    return encodeDate(parts, ADate);
}

} // namespace qzv
