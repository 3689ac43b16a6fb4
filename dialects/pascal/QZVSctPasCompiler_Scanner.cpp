// Tokens of the Pascal dialect: the token table, the compile error texts and the scanner.
#include "QZVSctPasCompiler.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// grep ORDER PASTOKENS
constexpr std::array<TQZVPasTokenDescription, 64> kTokens = {{
#define QZV_PAS_TOKEN_DESC(name, text, keyword) {text, keyword},
    QZV_PAS_TOKENS(QZV_PAS_TOKEN_DESC)
#undef QZV_PAS_TOKEN_DESC
}};

// RaisePasError indexes this array with the numeric value of a TQZVPasError, so the texts must
// stand in the order of that enum.
constexpr const char* kErrorTexts[] = {
#define QZV_PAS_ERROR_TEXT(id, text) text,
    QZV_PAS_ERRORS(QZV_PAS_ERROR_TEXT)
#undef QZV_PAS_ERROR_TEXT
};

bool isLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
// Blanks and control codes, and everything beyond Latin-1: such characters separate tokens and
// are never part of one.
bool isSeparator(char16_t c)
{
    // NUL is left out on purpose of the 1..32 range: ScanToken then stops at it and reports it
    // instead of skipping it. Characters 127 to 255 are no separators either, so outside strings
    // and comments they are illegal.
    return (c >= 1 && c <= 32) || c > 255;
}

// A control character is named by its code: the message may reach a terminal.
[[noreturn]] void illegalChar(char16_t AChar, int APos)
{
    const bool control = AChar < 32 || (AChar >= 127 && AChar < 160);
    // The message gets the character and its hexadecimal code. For code 27 the arguments are "#27"
    // and "1B".
    RaisePasError(TQZVPasError::peIllegalChar, APos,
                  {control ? u"#%1"_s.arg(int(AChar)) : QString(QChar(AChar)),
                   QString::number(int(AChar), 16).toUpper()});
}

// The keyword spelled AText (ignoring case), or ptIdentifier.
TQZVPasToken keywordOf(QStringView AText)
{
    // The longest keyword is "procedure".
    if (AText.size() < 2 || AText.size() > 9)
        return ptIdentifier;
    // Nine characters fit and no terminating zero is written, because the string_view below
    // carries the length.
    char lower[10];
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t c = AText[i].unicode();
        lower[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    const std::string_view word(lower, std::size_t(AText.size()));
    // The index found is cast straight to the token, so the table must keep the order of the enum.
    for (std::size_t t = 0; t < kTokens.size(); ++t)
        if (kTokens[t].IsKeyword && word == kTokens[t].S)
            return TQZVPasToken(t);
    return ptIdentifier;
}

} // namespace

const TQZVPasTokenDescription& PasTokenDescription(TQZVPasToken AToken)
{
    // A value outside the table, including a negative one that wraps to a huge size_t, gets the
    // entry of ptEOf.
    return kTokens[std::size_t(AToken) < kTokens.size() ? std::size_t(AToken) : std::size_t(ptEOf)];
}

void RaisePasError(TQZVPasError AError, int ASourcePos, const QStringList& AArgs)
{
    throw EQZVPasCompiler(QString::fromLatin1(kErrorTexts[int(AError)]), AArgs, ASourcePos);
}

QString TQZVPasScanner::TokenToStr(TQZVPasToken AToken)
{
    return u'\'' + QString::fromLatin1(PasTokenDescription(AToken).S) + u'\'';
}

// The first token is scanned at once, so FSkipComments must already have its intended value when
// this is called.
void TQZVPasScanner::Start(const QString& ASource)
{
    FStrSource = ASource;
    FCurChar = 0;
    SkipToken();
}

// ASavepoint is a position counted from 1, like FTokenStartPos. Rollback(7) goes back to index 6
// and scans again from there, which sets the token fields anew; the position is not checked here.
void TQZVPasScanner::Rollback(int ASavepoint)
{
    FCurChar = qsizetype(ASavepoint) - 1;
    SkipToken();
}

void TQZVPasScanner::SkipToken()
{
    // The loop ends at the latest at the end of the text, where ScanToken keeps giving ptEOf
    // without moving.
    do
        ScanToken();
    while (FSkipComments && FToken == ptComment);
}

void TQZVPasScanner::ScanToken()
{
    while (FCurChar < FStrSource.size() && isSeparator(FStrSource[FCurChar].unicode()))
        ++FCurChar;
    const qsizetype start = FCurChar;
    // Indexes into the text count from 0, reported positions from 1. An identifier of three
    // letters at index 4 has start position 5 and end position 7, the end being inclusive.
    FTokenStartPos = int(start + 1);
    // The text ends at its end only: a NUL inside it is an illegal character like any other.
    if (start >= FStrSource.size()) {
        FToken = ptEOf;
        FTokenEndPos = FTokenStartPos;
        return;
    }
    const char16_t c = FStrSource[start].unicode();
    // Takes a token of fixed length. The length counts from start, as FCurChar has not moved yet.
    auto single = [&](TQZVPasToken AToken, qsizetype ALength = 1) {
        FToken = AToken;
        FCurChar = start + ALength;
    };
    switch (c) {
    case u'\'':
    case u'#':
        ScanString();
        break;
    case u'(':
        if (At(start + 1) == u'*') {
            // `(*)` opens a comment: the closing `*)` is looked for after the opening one.
            const qsizetype close = FStrSource.indexOf(u"*)"_s, start + 2);
            ScanComment(start, close < 0 ? FStrSource.size() : close + 2);
        } else {
            single(ptOpenRound);
        }
        break;
    case u'{': {
        const qsizetype close = FStrSource.indexOf(u'}', start + 1);
        // Without a closing brace the comment takes the rest of the text, and no error is raised.
        ScanComment(start, close < 0 ? FStrSource.size() : close + 1);
        break;
    }
    case u'/':
        if (At(start + 1) == u'/') {
            qsizetype end = start + 2;
            // The line break stays outside the comment and is skipped as a separator by the next
            // scan.
            while (end < FStrSource.size() && FStrSource[end] != u'\r' && FStrSource[end] != u'\n')
                ++end;
            ScanComment(start, end);
        } else {
            single(ptDivide);
        }
        break;
    case u'.':
        At(start + 1) == u'.' ? single(ptDoublePeriod, 2) : single(ptPeriod);
        break;
    case u':':
        At(start + 1) == u'=' ? single(ptAssignment, 2) : single(ptColon);
        break;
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
    case u')': single(ptCloseRound); break;
    case u'*': single(ptMultiply); break;
    case u'+': single(ptPlus); break;
    case u',': single(ptComma); break;
    case u'-': single(ptMinus); break;
    case u';': single(ptSemiColon); break;
    case u'@': single(ptReference); break;
    case u'[': single(ptOpenBlock); break;
    case u']': single(ptCloseBlock); break;
    default:
        if (c == u'$' || isDigit(c)) {
            ScanNumber(true);
        } else if (isLetter(c)) {
            qsizetype end = start + 1;
            while (end < FStrSource.size()
                   && (isLetter(FStrSource[end].unicode()) || isDigit(FStrSource[end].unicode())))
                ++end;
            FCurChar = end;
            const QStringView text = QStringView(FStrSource).mid(start, end - start);
            FToken = keywordOf(text);
            // FSData is set for identifiers only; after a keyword it still holds the text of an
            // earlier token.
            if (FToken == ptIdentifier)
                FSData = text.toString();
        } else {
            illegalChar(c, FTokenStartPos);
        }
        break;
    }
    FTokenEndPos = int(FCurChar);
}

// The comment from AStart up to AEnd (exclusive). Comments hold any character but NUL.
void TQZVPasScanner::ScanComment(qsizetype AStart, qsizetype AEnd)
{
    const qsizetype nul = QStringView(FStrSource).mid(AStart, AEnd - AStart).indexOf(QChar(0));
    if (nul >= 0)
        illegalChar(0, int(AStart + nul + 1));
    // The stored text includes the comment's delimiters.
    FCurChar = AEnd;
    FToken = ptComment;
    FSData = FStrSource.mid(AStart, AEnd - AStart);
}

// number: `$` hexdigits | digits [ `.` digits ] [ (`E`|`e`) [sign] digits ]
void TQZVPasScanner::ScanNumber(bool AAllowReal)
{
    const qsizetype start = FCurChar;
    qsizetype end = start;
    bool isReal = false;
    if (At(end) == u'$') {
        ++end;
        while (isHexDigit(At(end).unicode()))
            ++end;
        FCurChar = end;
        // Up to 32 bits; $80000000..$FFFFFFFF wrap to the negative integers.
        bool ok = end > start + 1;
        const quint64 value = ok ? QStringView(FStrSource).mid(start + 1, end - start - 1)
                                       .toULongLong(&ok, 16)
                                 : 0;
        if (!ok || value > 0xFFFFFFFFull)
            RaisePasError(TQZVPasError::peIntConst, int(end + 1));
        FToken = ptCInteger;
        // $7FFFFFFF gives 2147483647, $80000000 gives -2147483648 and $FFFFFFFF gives -1.
        FIData = qint32(quint32(value));
        return;
    }
    while (isDigit(At(end).unicode()))
        ++end;
    // The second period is checked so that a range stays whole: `1..5` scans as 1, `..` and 5. A
    // single period is enough for a real, so `1.` is a float.
    if (AAllowReal && At(end) == u'.' && At(end + 1) != u'.') {
        isReal = true;
        ++end;
        while (isDigit(At(end).unicode()))
            ++end;
    }
    if (AAllowReal && (At(end) == u'E' || At(end) == u'e')) {
        // The exponent is looked at ahead and taken only if a digit follows. In `2E+x` the number
        // ends after the 2, and E starts an identifier.
        qsizetype digits = end + 1;
        if (At(digits) == u'+' || At(digits) == u'-')
            ++digits;
        if (isDigit(At(digits).unicode())) {
            isReal = true;
            end = digits;
            while (isDigit(At(end).unicode()))
                ++end;
        }
    }
    FCurChar = end;
    const QByteArray text = QStringView(FStrSource).mid(start, end - start).toLatin1();
    if (isReal) {
        // strtold sets errno on a range error but never clears it, so an old ERANGE would reject a
        // good number.
        errno = 0;
        char* stop = nullptr;
        const long double value = std::strtold(text.constData(), &stop);
        // A value beyond the range of Double cannot become a literal.
        if (stop != text.constData() + text.size() || errno == ERANGE
            || !std::isfinite(double(value)))
            RaisePasError(TQZVPasError::peFloatConst, int(end + 1));
        FToken = ptCFloat;
        FFData = value;
    } else {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        // Decimal literals do not wrap: 2147483648 is an error here, though $80000000 is accepted
        // above.
        if (!ok)
            RaisePasError(TQZVPasError::peIntConst, int(end + 1));
        FToken = ptCInteger;
        FIData = value;
    }
}

// string: { `'` chars `'` | `#` integer }
void TQZVPasScanner::ScanString()
{
    // Quoted parts and character codes that touch are joined into one token, as in `'a'#13#10'b'`.
    // A blank between them ends the string.
    QString value;
    for (;;) {
        const char16_t c = At(FCurChar).unicode();
        if (c == u'\'') {
            qsizetype i = FCurChar + 1;
            for (;;) {
                const char16_t d = At(i).unicode();
                // The end of the text is tested before NUL, so a missing quote is reported as an
                // unterminated string.
                if (i >= FStrSource.size() || d == u'\r' || d == u'\n')
                    RaisePasError(TQZVPasError::peUnterminatedString, int(i));
                if (d == 0)
                    illegalChar(d, int(i + 1));
                if (d == u'\'') {
                    // A doubled quote stands for one: the first is stepped over and the second is
                    // added, so `'it''s'` gives it's. A quote with no other behind it closes the
                    // part.
                    if (At(i + 1) != u'\'')
                        break;
                    ++i;
                }
                value += QChar(d);
                ++i;
            }
            FCurChar = i + 1;
        } else if (c == u'#') {
            ++FCurChar;
            if (At(FCurChar) != u'$' && !isDigit(At(FCurChar).unicode()))
                RaisePasError(TQZVPasError::peIntConst, int(FCurChar + 1));
            // Reals are off, so in `#65.` the period is left for the next token. The call
            // overwrites FToken and FIData; the token is put right after the loop.
            ScanNumber(false);
            // Code points beyond Unicode (or negative through $ wrap) have no character.
            if (FIData < 0 || FIData > 0x10FFFF)
                RaisePasError(TQZVPasError::peIntConst, int(FCurChar + 1));
            const char32_t code = char32_t(FIData);
            // A code above $FFFF is added as a surrogate pair and lengthens the string by two.
            // `#0` is accepted, unlike a raw NUL between quotes.
            value += QString::fromUcs4(&code, 1);
        } else {
            break;
        }
    }
    FToken = ptCString;
    FSData = std::move(value);
}

} // namespace qzv
