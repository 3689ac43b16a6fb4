// Tokens of the VB dialect: the token table, the compile error texts and the scanner.
#include "QZVSctVbCompiler.h"

#include <QDate>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Turns VB source text into tokens, one at a time, for a caller that looks at the current token
// and then asks for the next. Start and Rollback set the read position, and like SkipToken they
// end in Scan, which repeats ScanToken until a token worth showing turns up. ScanToken picks the
// token by its first character and hands numbers, hex constants, strings and dates to their own
// methods. All of them share FCurChar as the zero-based read position and leave the result in
// FToken plus the value field that fits its kind. Malformed text ends in RaiseVbError, which
// throws.
constexpr const char* kErrorTexts[] = {
#define QZV_VB_ERROR_TEXT(id, text) text,
    QZV_VB_ERRORS(QZV_VB_ERROR_TEXT)
#undef QZV_VB_ERROR_TEXT
};

} // namespace

// Callers rely on this never returning: they go on as if the failed check had passed. The enum
// value is used directly as an index, so the order of the texts must match TQZVVbError.
void RaiseVbError(TQZVVbError AError, int ASourcePos, const QStringList& AArgs)
{
    throw EQZVVbCompiler(QString::fromLatin1(kErrorTexts[int(AError)]), AArgs, ASourcePos);
}

namespace vb {

namespace {

// grep ORDER VBTOKENS
constexpr std::array<TQZVVbTokenDescription, 75> kTokens = {{
#define QZV_VB_TOKEN_DESC(name, text, keyword) {text, keyword},
    QZV_VB_TOKENS(QZV_VB_TOKEN_DESC)
#undef QZV_VB_TOKEN_DESC
}};

bool isLetter(char16_t c)
{
    // Only ASCII letters count. Characters 128 to 255 are therefore neither letters nor
    // separators, and are rejected as illegal unless they stand in a string, a comment or a
    // bracketed name.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
bool isLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}
// Blanks and control codes other than line breaks, and everything beyond Latin-1: such
// characters separate tokens and are never part of one.
bool isSeparator(char16_t c)
{
    // NUL is left out on purpose, because ScanToken takes it as the end of the text.
    return ((c >= 1 && c <= 32) || c > 255) && !isLineBreak(c);
}

// The keyword spelled AText (ignoring case), or ptIdentifier.
TQZVVbToken keywordOf(QStringView AText)
{
    // The longest keyword is "Preserve"/"Function"/"Nothing" (8 letters).
    if (AText.size() < 2 || AText.size() > 8)
        return ptIdentifier;
    // The size matches the length limit above; a longer keyword in the table needs both raised.
    // There is no terminating zero, so the view below carries the length.
    char lower[8];
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t c = AText[i].unicode();
        lower[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    const std::string_view word(lower, std::size_t(AText.size()));
    for (std::size_t t = 0; t < kTokens.size(); ++t) {
        // Skips operators and other entries that are not words.
        if (!kTokens[t].IsKeyword)
            continue;
        const std::string_view spelling(kTokens[t].S);
        if (spelling.size() != word.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) {
            const char c = spelling[i];
            same = (c >= 'A' && c <= 'Z' ? char(c + 32) : c) == word[i];
        }
        // The table index is the token value, so the table has to keep the order of the enum.
        if (same)
            return TQZVVbToken(t);
    }
    return ptIdentifier;
}

// Days from 30 December 1899 to ADate.
double dayNumber(const QDate& ADate)
{
    // 30 December 1899 itself is day 0, so 1 January 1900 gives 2; earlier dates come out
    // negative.
    static const qint64 kEpoch = QDate(1899, 12, 30).toJulianDay();
    return double(ADate.toJulianDay() - kEpoch);
}

} // namespace

const TQZVVbTokenDescription& VbTokenDescription(TQZVVbToken AToken)
{
    // A value outside the table, including a negative one that turns huge in the cast, gets the
    // ptEOf entry instead of reading past the end.
    return kTokens[std::size_t(AToken) < kTokens.size() ? std::size_t(AToken) : std::size_t(ptEOf)];
}

QString TVBScanner::TokenToStr(TQZVVbToken AToken)
{
    return u'\'' + QString::fromLatin1(VbTokenDescription(AToken).S) + u'\'';
}

// Resets the state left from an earlier text and reads the first token at once, so the caller has
// a current token without calling SkipToken.
void TVBScanner::Start(const QString& ASource)
{
    FStrSource = ASource;
    FCurChar = 0;
    FLastEOlSkipped = false;
    Scan();
}

void TVBScanner::Rollback(int ASavepoint)
{
    // Savepoints are one-based like FTokenStartPos: passing 5 resumes at index 4 and scans the
    // token there again.
    FCurChar = qsizetype(ASavepoint) - 1;
    // A savepoint at the end gives the final end of line again, then the end of file.
    FLastEOlSkipped = false;
    Scan();
}

void TVBScanner::SkipToken()
{
    Scan();
}

void TVBScanner::Scan()
{
    // Line continuations are dropped in every case, comments only while FSkipComments is set.
    do
        ScanToken();
    while (FToken == ptHiddenEOl || (FSkipComments && FToken == ptComment));
}

void TVBScanner::SkipSeparators()
{
    while (FCurChar < FStrSource.size() && isSeparator(FStrSource[FCurChar].unicode()))
        ++FCurChar;
}

void TVBScanner::ScanToken()
{
    SkipSeparators();
    const qsizetype start = FCurChar;
    FTokenStartPos = int(start + 1);
    const char16_t c = At(start).unicode();
    // The text ends at its end or at a NUL character; reading stops there for good. One end of
    // line comes first, so that the last line always ends like the others.
    if (c == 0) {
        // FCurChar stays put here, so the first call at the end gives ptEOl and each later one
        // ptEOf, however often the caller asks.
        FToken = FLastEOlSkipped ? ptEOf : ptEOl;
        FLastEOlSkipped = true;
        FTokenEndPos = FTokenStartPos;
        return;
    }
    // Counts from start rather than from FCurChar, so the length covers the whole token.
    auto single = [&](TQZVVbToken AToken, qsizetype ALength = 1) {
        FToken = AToken;
        FCurChar = start + ALength;
    };
    switch (c) {
    case u'\r':
        // CR LF is one line end; taking only the CR would give the caller a second, empty line.
        single(ptEOl, At(start + 1) == u'\n' ? 2 : 1);
        break;
    case u'\n':
        single(ptEOl);
        break;
    // The comment stops before the line break, so the statement it follows still gets its ptEOl.
    case u'\'': {
        qsizetype end = start + 1;
        while (end < FStrSource.size() && !isLineBreak(FStrSource[end].unicode())
               && FStrSource[end] != u'\0')
            ++end;
        FCurChar = end;
        FToken = ptComment;
        FSData = FStrSource.mid(start + 1, end - start - 1);
        break;
    }
    case u'"':
        ScanString();
        break;
    case u'&':
        // A hex digit right after `&` decides for a constant: `&F` is 15, while `& F` is a
        // concatenation followed by the name F.
        if (isHexDigit(At(start + 1).unicode()))
            ScanHex();
        else
            single(ptStrConcat);
        break;
    case u'#':
        ScanDate();
        break;
    case u'[': {
        qsizetype end = start + 1;
        // Anything but a line break or NUL may stand in the brackets, blanks included, and there
        // is no way to escape `]`. The text is not looked up as a keyword, so `[Next]` is always
        // an identifier.
        for (;;) {
            const char16_t d = At(end).unicode();
            if (d == 0 || isLineBreak(d))
                RaiseVbError(TQZVVbError::veUnterminatedIdent, int(end));
            if (d == u']')
                break;
            ++end;
        }
        if (end == start + 1)
            RaiseVbError(TQZVVbError::veEmptyIdent, int(end + 1));
        FCurChar = end + 1;
        FToken = ptIdentifier;
        FSData = FStrSource.mid(start + 1, end - start - 1);
        break;
    }
    case u'_': {
        // An underscore that starts a token joins two lines: only separators may follow it before
        // the line break, which is swallowed with it. At the end of the text nothing more is
        // consumed and the next scan gives the final end of line.
        ++FCurChar;
        SkipSeparators();
        const char16_t d = At(FCurChar).unicode();
        if (d == u'\r')
            FCurChar += At(FCurChar + 1) == u'\n' ? 2 : 1;
        else if (d == u'\n')
            ++FCurChar;
        else if (d != 0)
            RaiseVbError(TQZVVbError::veIllegalChar, int(FCurChar + 1),
                         {QString(QChar(d)), QString::number(int(d), 16).toUpper()});
        FToken = ptHiddenEOl;
        break;
    }
    case u'<':
        if (At(start + 1) == u'=')
            single(ptLessEqual, 2);
        else if (At(start + 1) == u'>')
            single(ptNotEqual, 2);
        else
            single(ptLess);
        break;
    case u'>':
        At(start + 1) == u'=' ? single(ptGreaterEqual, 2) : single(ptGreater);
        break;
    case u'=': single(ptEqual); break;
    case u'(': single(ptOpenRound); break;
    case u')': single(ptCloseRound); break;
    case u'*': single(ptMultiply); break;
    case u'+': single(ptPlus); break;
    case u',': single(ptComma); break;
    case u'-': single(ptMinus); break;
    case u'.': single(ptDot); break;
    case u'/': single(ptDivide); break;
    case u':': single(ptColon); break;
    case u'\\': single(ptIntDivide); break;
    case u'^': single(ptExp); break;
    default:
        if (isDigit(c)) {
            ScanNumber();
        } else if (isLetter(c)) {
            qsizetype end = start + 1;
            while (end < FStrSource.size()
                   && (isLetter(FStrSource[end].unicode()) || isDigit(FStrSource[end].unicode())
                       || FStrSource[end] == u'_'))
                ++end;
            FCurChar = end;
            const QStringView text = QStringView(FStrSource).mid(start, end - start);
            FToken = keywordOf(text);
            // FSData is refreshed for identifiers only; after a keyword it still holds the value
            // of an earlier token.
            if (FToken == ptIdentifier)
                FSData = text.toString();
        } else {
            RaiseVbError(TQZVVbError::veIllegalChar, FTokenStartPos,
                         {QString(QChar(c)), QString::number(int(c), 16).toUpper()});
        }
        break;
    }
    // The zero-based index after the token equals the one-based position of its last character:
    // `If` at the start of the text spans 1 to 2.
    FTokenEndPos = int(FCurChar);
}

// number: digits [ `.` digits ] [ (`E`|`e`) [sign] digits ]. A `.` is taken only after a
// digit, so `1.5.2` is one malformed real.
void TVBScanner::ScanNumber()
{
    const qsizetype start = FCurChar;
    qsizetype end = start;
    bool isReal = false;
    // A dot needs a digit before it but none after it, so `1.` is a real, and in `1..2` the second
    // dot is left for the next token.
    while (isDigit(At(end).unicode()) || (At(end) == u'.' && isDigit(At(end - 1).unicode()))) {
        isReal = isReal || At(end) == u'.';
        ++end;
    }
    // An exponent without digits, as in `1E+`, is taken in here and fails below, because strtold
    // stops before the `E`.
    if (At(end) == u'E' || At(end) == u'e') {
        isReal = true;
        ++end;
        if (At(end) == u'+' || At(end) == u'-')
            ++end;
        while (isDigit(At(end).unicode()))
            ++end;
    }
    FCurChar = end;
    const QByteArray text = QStringView(FStrSource).mid(start, end - start).toLatin1();
    if (isReal) {
        // strtold sets errno on a range error but never clears it, so a stale ERANGE would reject
        // a good number.
        errno = 0;
        char* stop = nullptr;
        const long double value = std::strtold(text.constData(), &stop);
        // A value beyond the range of Double cannot become a literal.
        if (stop != text.constData() + text.size() || errno == ERANGE
            || !std::isfinite(double(value)))
            RaiseVbError(TQZVVbError::veFloatConst, int(end));
        FToken = ptCFloat;
        FFData = value;
    } else {
        bool ok = false;
        // An integer beyond 2147483647 is an error, not a real. The minus sign is a token of its
        // own, so the digits of -2147483648 fail as well.
        const int value = text.toInt(&ok, 10);
        if (!ok)
            RaiseVbError(TQZVVbError::veIntConst, int(end));
        FToken = ptCInteger;
        FIData = value;
    }
}

// hex: `&` hexdigits, up to 32 bits; &80000000..&FFFFFFFF wrap to the negative integers.
void TVBScanner::ScanHex()
{
    // FCurChar is still on the `&`, and ScanToken has already seen one hex digit after it, so the
    // digits are never empty.
    const qsizetype start = FCurChar + 1;
    qsizetype end = start;
    while (isHexDigit(At(end).unicode()))
        ++end;
    FCurChar = end;
    bool ok = false;
    const quint64 value = QStringView(FStrSource).mid(start, end - start).toULongLong(&ok, 16);
    // ok is false for values beyond 64 bits; the comparison catches those between 33 and 64 bits.
    if (!ok || value > 0xFFFFFFFFull)
        RaiseVbError(TQZVVbError::veIntConst, int(end));
    FToken = ptCInteger;
    // Going through quint32 keeps the bit pattern: &FF is 255 and &FFFFFFFF is -1.
    FIData = qint32(quint32(value));
}

// string: `"` { char | `""` } `"`, on one line.
void TVBScanner::ScanString()
{
    QString value;
    qsizetype i = FCurChar + 1;
    for (;;) {
        const char16_t d = At(i).unicode();
        if (i >= FStrSource.size() || d == 0 || isLineBreak(d))
            RaiseVbError(TQZVVbError::veUnterminatedString, int(i));
        // A quote followed by another is a literal quote: one is skipped and the other appended,
        // so `"a""b"` yields a"b. A single quote ends the string.
        if (d == u'"') {
            if (At(i + 1) != u'"')
                break;
            ++i;
        }
        value += QChar(d);
        ++i;
    }
    FCurChar = i + 1;
    FToken = ptCString;
    FSData = std::move(value);
}

// date: `#` items `#`, a date part and a time part in either order (see the item kinds below).
void TVBScanner::ScanDate()
{
    // Dates are read in two passes: first the text becomes a flat list of items ending in Close,
    // then the list is matched against the allowed shapes.
    enum Kind { Number, DateSep, TimeSep, AM, PM, Close };
    struct Item {
        Kind K;
        int N;
    };
    constexpr int kMaxItems = 12; // eleven items and the closing mark
    Item items[kMaxItems];
    int count = 0;
    qsizetype i = FCurChar + 1;
    // Reports whatever i holds at the time. Since i is zero-based and errors are one-based, it
    // must already be past the offending character; once the list is read, it points at the
    // closing `#`.
    auto fail = [&] { RaiseVbError(TQZVVbError::veDateConst, int(i)); };
    for (;;) {
        while (i < FStrSource.size() && isSeparator(FStrSource[i].unicode()))
            ++i;
        const char16_t d = At(i).unicode();
        Item item{Close, 0};
        if (isDigit(d)) {
            qsizetype end = i;
            while (isDigit(At(end).unicode()))
                ++end;
            bool ok = false;
            item = {Number, QStringView(FStrSource).mid(i, end - i).toInt(&ok)};
            if (!ok) {
                i = end;
                fail();
            }
            i = end;
        } else if (d == u',' || d == u'-' || d == u'/') {
            item.K = DateSep;
            ++i;
        } else if (d == u'.' || d == u':') {
            item.K = TimeSep;
            ++i;
        } else if ((d == u'A' || d == u'a' || d == u'P' || d == u'p')
                   && (At(i + 1) == u'M' || At(i + 1) == u'm')) {
            item.K = d == u'A' || d == u'a' ? AM : PM;
            i += 2;
        } else if (d == u'#') {
            ++i;
        } else {
            // A line break or the end of the text also lands here, so a date has to close on its
            // own line.
            ++i;
            fail();
        }
        // Checked before the store, which keeps the write inside the array for the closing mark
        // too.
        if (count == kMaxItems)
            fail();
        items[count++] = item;
        if (item.K == Close)
            break;
    }
    FCurChar = i;

    int at = 0;
    // Reads past the list give Close, so the parts below can look ahead without checking bounds.
    auto kindAt = [&](int AIndex) { return AIndex < count ? items[AIndex].K : Close; };
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    bool hasDate = false;
    // Expects at on a number. Three numbers are year, month and day, as in `2024-3-5`; two are
    // month and day of the current year.
    auto datePart = [&] {
        const int first = items[at++].N;
        if (kindAt(at) == DateSep)
            ++at;
        if (kindAt(at) != Number)
            fail();
        const int second2 = items[at++].N;
        if (kindAt(at) == DateSep && kindAt(at + 1) == Number) {
            year = first;
            month = second2;
            day = items[at + 1].N;
            at += 2;
        } else if (kindAt(at) == Number && kindAt(at + 1) != TimeSep) {
            // A third number without a separator belongs to the date unless a time mark follows:
            // in `3/5 10:30` the 10 is left over as the hour.
            year = first;
            month = second2;
            day = items[at++].N;
        } else {
            year = QDate::currentDate().year();
            month = first;
            day = second2;
        }
        hasDate = true;
    };
    // Expects at on the hour; minutes are required and seconds optional.
    auto timePart = [&] {
        hour = items[at++].N;
        if (kindAt(at) != TimeSep)
            fail();
        ++at;
        if (kindAt(at) != Number)
            fail();
        minute = items[at++].N;
        if (kindAt(at) == TimeSep) {
            ++at;
            if (kindAt(at) != Number)
                fail();
            second = items[at++].N;
        }
        if (kindAt(at) == AM) {
            ++at;
        } else if (kindAt(at) == PM) {
            ++at;
            // 3 PM becomes 15, while 12 PM stays 12.
            if (hour < 12)
                hour += 12;
        }
    };
    if (kindAt(0) != Number)
        fail();
    // The mark after the first number tells which part comes first; the other part may follow.
    if (kindAt(1) == TimeSep) {
        timePart();
        if (kindAt(at) == Number)
            datePart();
    } else {
        datePart();
        if (kindAt(at) == Number)
            timePart();
    }
    // Everything up to the closing mark must be used up, so a stray separator or a third part
    // fails.
    if (kindAt(at) != Close || at != count - 1)
        fail();
    // Two-digit years fall between 1930 and 2029: 29 becomes 2029 and 30 becomes 1930. Years from
    // 100 on are kept.
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    const QDate date(year, month, day);
    // A time without a date is rejected, as are impossible days such as 30 February.
    if (!hasDate || !date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        fail();
    FToken = ptCDate;
    // Whole days plus the fraction of the day: `#1900-1-1 12:00#` gives 2 + 43200 / 86400 = 2.5.
    FDData = dayNumber(date) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

} // namespace vb
} // namespace qzv
