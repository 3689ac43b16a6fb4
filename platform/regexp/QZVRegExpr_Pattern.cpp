// Preparing patterns for PCRE2: variables in text patterns, translation of codes patterns.
#include "QZVRegExpr_p.h"

namespace qzv::regexp_detail {

namespace {

using namespace Qt::StringLiterals;

constexpr int MaxVarId = 99; // two digits: callers keep one slot per variable

bool isBlank(QChar c) { return c.isSpace(); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Raises the error for a malformed pattern. The offset into the written pattern goes both into the
// message text and into the exception, so callers can point at the spot.
[[noreturn]] void fail(const char16_t* AMessage, qsizetype AOffset)
{
    throw EQZVRegExpError(QString::fromUtf16(AMessage).arg(AOffset), AOffset);
}

// Reads the digits of a variable reference at p[i] (just after '$'); advances i past them.
int readVarId(const QString& p, qsizetype& i, qsizetype dollarOffset)
{
    qsizetype end = i;
    while (end < p.size() && isDigit(p[end]))
        ++end;
    // One or two digits are accepted, so ids run from 0 to 99; `$123` is an error, not $12
    // followed by 3. Codes mode comes here for every '$', so having no digit at all must be caught
    // too.
    if (end == i || end - i > 2)
        fail(messageText(RegExpMessage::BadVariable), dollarOffset);
    const int id = QStringView(p).mid(i, end - i).toInt();
    i = end;
    return id;
}

// Appends one code as an escape, 0x41 as `\x{41}`. Since no character is written as itself, a
// value or code can never act as pattern syntax.
void appendHex(QString& out, uint32_t code)
{
    out += u"\\x{"_s;
    out += QString::number(code, 16);
    out += u'}';
}

// Skips a character class starting at p[i] == '['; returns the offset after its ']'.
qsizetype skipClass(const QString& p, qsizetype i)
{
    ++i;
    if (i < p.size() && p[i] == u'^')
        ++i;
    if (i < p.size() && p[i] == u']') // a ']' first is a member, not the end
        ++i;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == u'\\') {
            // Between \Q and \E a ']' is an ordinary member, so the search for the end of the
            // class resumes only after \E.
            if (i + 1 < p.size() && p[i + 1] == u'Q') {
                const qsizetype e = p.indexOf(u"\\E"_s, i + 2);
                i = e < 0 ? p.size() : e + 2;
            } else {
                // A backslash that ends the pattern takes i one past the end. The loops only test
                // for i below the size, and the caller's last flush uses p.size(), so this is
                // tolerated.
                i += 2;
            }
        } else if (c == u'[' && i + 1 < p.size() && (p[i + 1] == u':' || p[i + 1] == u'.' || p[i + 1] == u'=')) {
            // The ']' that closes `[:alpha:]` must not end the class. Without a matching
            // terminator the '[' is an ordinary member and only that one character is skipped.
            const qsizetype e = p.indexOf(QString(p[i + 1]) + u']', i + 2);
            i = e < 0 ? i + 1 : e + 2;
        } else if (c == u']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return i; // unterminated: PCRE2 reports it
}

} // namespace

// Walks the pattern once, stepping over the places where '$' and a digit are not a variable:
// escapes, quoted runs, classes and comments. `a$1b` gives the piece "a" at offset 0, variable 1
// at offset 1 and "b" at offset 3.
TPreparedPattern prepareTextPattern(const QString& APattern, bool AExtended)
{
    TPreparedPattern out;
    out.writtenLength = APattern.size();
    const QString& p = APattern;
    qsizetype chunkStart = 0;
    auto flush = [&](qsizetype end) {
        // Adjacent variables such as `$1$2` leave no text between them, so no empty piece is
        // stored.
        if (end > chunkStart)
            out.pieces.push_back({p.mid(chunkStart, end - chunkStart), -1, chunkStart, true});
    };
    qsizetype i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == u'\\') {
            if (i + 1 < p.size() && p[i + 1] == u'Q') {
                const qsizetype e = p.indexOf(u"\\E"_s, i + 2);
                i = e < 0 ? p.size() : e + 2;
            } else if (i + 1 < p.size() && p[i + 1] == u'c') {
                i += 3; // \cX: X is taken literally, even '$'
            } else {
                i += 2;
            }
        } else if (c == u'[') {
            i = skipClass(p, i);
        } else if (c == u'(' && p.mid(i, 3) == u"(?#"_s) {
            const qsizetype e = p.indexOf(u')', i + 3);
            // An unterminated comment swallows the rest of the pattern; the text is still passed
            // on unchanged, so PCRE2 sees it as written.
            i = e < 0 ? p.size() : e + 1;
        } else if (c == u'#' && AExtended) {
            const qsizetype e = p.indexOf(u'\n', i + 1);
            // Needs a digit after the '$'; any other '$' stays in the text as PCRE2's own
            // assertion.
            i = e < 0 ? p.size() : e + 1;
        } else if (c == u'$' && i + 1 < p.size() && isDigit(p[i + 1])) {
            flush(i);
            const qsizetype dollar = i;
            ++i;
            const int id = readVarId(p, i, dollar);
            out.pieces.push_back({QString(), id, dollar, false});
            out.maxVarId = std::max(out.maxVarId, id);
            chunkStart = i;
        } else {
            ++i;
        }
    }
    flush(p.size());
    return out;
}

// Emits one piece for each token and drops the blanks between them. With Foo as 5 and Bar as 18,
// `( Foo | Bar )` joins to `(\x{5}|\x{12})`. A name runs up to a blank, so `Foo +` is a repeated
// code but `Foo+` is a single name.
TPreparedPattern prepareCodesPattern(const QString& APattern, const TQZVCodeResolver& AResolver)
{
    TPreparedPattern out;
    out.writtenLength = APattern.size();
    const QString& p = APattern;
    const qsizetype n = p.size();
    // The text is translated, not copied, so verbatim is false and an error anywhere in the piece
    // maps to the start of its token.
    auto push = [&](QString text, qsizetype at) { out.pieces.push_back({std::move(text), -1, at, false}); };

    // name := a run of non-blank characters, '\' taking the next one literally; or `{...}`.
    auto readName = [&](qsizetype& i) -> QString {
        QString name;
        const qsizetype start = i;
        // Callers guarantee that i is below n and p[i] is not blank. An unbraced name therefore
        // has at least one character, and only `{}` can produce the empty-name error.
        if (p[i] == u'{') {
            ++i;
            while (i < n && p[i] != u'}') {
                if (p[i] == u'\\' && i + 1 < n)
                    ++i;
                name += p[i++];
            }
            if (i >= n)
                fail(messageText(RegExpMessage::UnterminatedBraces), start);
            ++i;
        } else {
            while (i < n && !isBlank(p[i])) {
                if (p[i] == u'\\' && i + 1 < n)
                    ++i;
                name += p[i++];
            }
        }
        if (name.isEmpty())
            fail(messageText(RegExpMessage::EmptyCodeName), start);
        return name;
    };
    auto codeOf = [&](const QString& name, qsizetype at) -> uint32_t {
        // A negative result means the name is unknown; without a resolver every name is.
        const int32_t code = AResolver ? AResolver(name) : -1;
        if (code < 0)
            throw EQZVRegExpError(message(RegExpMessage::UnknownCodeName, name, at), at);
        return uint32_t(code);
    };
    // `{n}`, `{n,}`, `{n,m}` at p[i]: its length, or 0 when the brace opens a name instead.
    auto quantifierLength = [&](qsizetype i) -> qsizetype {
        // At least one digit is needed: `{2,5}` gives 5, while `{,5}` and `{2x}` give 0 and are
        // read as names. Outside a set `{12}` is thus a quantifier; a code named 12 is written
        // `12` or `{\12}`.
        qsizetype j = i + 1;
        const qsizetype digitsStart = j;
        while (j < n && isDigit(p[j]))
            ++j;
        if (j == digitsStart)
            return 0;
        if (j < n && p[j] == u',') {
            ++j;
            while (j < n && isDigit(p[j]))
                ++j;
        }
        return j < n && p[j] == u'}' ? j + 1 - i : 0;
    };
    auto quantifierSuffix = [&](qsizetype& i, QString& text) {
        if (i < n && (p[i] == u'?' || p[i] == u'+'))
            text += p[i++];
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = p[i];
        const qsizetype start = i;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'(': {
            QString text = u"("_s;
            ++i;
            if (i < n && p[i] == u'?') {
                const QStringView rest = QStringView(p).mid(i + 1, 2);
                qsizetype take = 0;
                // The length taken includes the '?', so `(?:` adds two characters and `(?<=`
                // three. Other `(?` forms, such as named groups and inline options, are refused.
                if (rest.startsWith(u':') || rest.startsWith(u'=') || rest.startsWith(u'!') || rest.startsWith(u'>'))
                    take = 2;
                else if (rest == u"<=" || rest == u"<!")
                    take = 3;
                if (take == 0)
                    fail(messageText(RegExpMessage::BadGroup), start);
                text += p.mid(i, take);
                i += take;
            }
            push(text, start);
            break;
        }
        case u')':
        case u'|':
        case u'.':
            push(QString(c), start);
            ++i;
            break;
        case u'?':
        case u'*':
        case u'+': {
            QString text(c);
            ++i;
            quantifierSuffix(i, text);
            push(text, start);
            break;
        }
        case u'{': {
            if (const qsizetype len = quantifierLength(i)) {
                QString text = p.mid(i, len);
                i += len;
                quantifierSuffix(i, text);
                push(text, start);
            } else {
                QString text;
                appendHex(text, codeOf(readName(i), start));
                push(text, start);
            }
            break;
        }
        case u'[': {
            ++i;
            // The '^' negates only directly after the '['; after a blank it starts a name.
            const bool negated = i < n && p[i] == u'^';
            if (negated)
                ++i;
            QString members;
            for (;;) {
                while (i < n && isBlank(p[i]))
                    ++i;
                if (i >= n)
                    fail(messageText(RegExpMessage::UnterminatedSet), start);
                // The ']' closes the set only where an item could start, so a blank must precede
                // it after an unbraced name. In `[A B]` the second name is `B]` and the set stays
                // open.
                if (p[i] == u']') {
                    ++i;
                    break;
                }
                const qsizetype at = i;
                // Operator characters cannot start an item unless escaped, as in `\*`. Only the
                // first character is tested, so `a.b` is accepted as a name.
                if (p[i] != u'{' && p[i] != u'\\' && QStringView(u"()|?*+[.$").contains(p[i]))
                    fail(messageText(RegExpMessage::BadSetItem), at);
                appendHex(members, codeOf(readName(i), at));
            }
            if (members.isEmpty()) // nothing, or anything; PCRE2 has no empty class
                push(negated ? u"[\\x{0}-\\x{ffffffff}]"_s : u"[^\\x{0}-\\x{ffffffff}]"_s, start);
            else
                push((negated ? u"[^"_s : u"["_s) + members + u']', start);
            break;
        }
        case u']':
            // No break is needed, because fail does not return.
            fail(messageText(RegExpMessage::UnexpectedBracket), start);
        // In codes mode '$' is always a variable and never an end-of-subject assertion.
        case u'$': {
            ++i;
            const int id = readVarId(p, i, start);
            out.pieces.push_back({QString(), id, start, false});
            out.maxVarId = std::max(out.maxVarId, id);
            break;
        }
        default: {
            QString text;
            appendHex(text, codeOf(readName(i), start));
            push(text, start);
            break;
        }
        }
    }
    return out;
}

QString literalText(QStringView AText)
{
    // The group makes a quantifier after the variable apply to the whole value: "ab" becomes
    // `(?:\x{61}\x{62})`, so `$1+` repeats both characters. Empty text gives `(?:)`.
    QString out = u"(?:"_s;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        // A surrogate pair becomes one code point, D83D DE00 giving `\x{1f600}`, because PCRE2
        // refuses escapes for single surrogates in UTF mode.
        if (c.isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate()) {
            appendHex(out, QChar::surrogateToUcs4(c, AText[i + 1]));
            ++i;
        } else if (c.isSurrogate()) {
            return u"(?!)"_s; // text that is not valid UTF-16 can match nothing
        } else {
            appendHex(out, c.unicode());
        }
    }
    return out + u')';
}

QString literalCodes(std::span<const int32_t> ACodes)
{
    QString out = u"(?:"_s;
    for (const int32_t code : ACodes)
        appendHex(out, uint32_t(code));
    return out + u')';
}

QString joinPieces(const TPreparedPattern& APattern, const std::vector<QString>& AValues)
{
    QString out;
    for (const TPiece& piece : APattern.pieces) {
        // AValues may be shorter than the highest variable id; a missing or empty entry becomes
        // `(?:)`, which matches the empty string and still gives a following quantifier something
        // to repeat.
        if (piece.varId < 0)
            out += piece.text;
        else if (size_t(piece.varId) < AValues.size() && !AValues[piece.varId].isEmpty())
            out += AValues[piece.varId];
        else
            out += u"(?:)"_s;
    }
    return out;
}

// Holds only for text joined without values, where every variable takes the four characters of
// `(?:)`. For `a$1b*`, joined as `a(?:)b*`, offset 6 lies one into the piece that starts at 5 and
// was written at 3, so the result is 4.
qsizetype writtenOffset(const TPreparedPattern& APattern, qsizetype AJoinedOffset)
{
    qsizetype joined = 0;
    for (const TPiece& piece : APattern.pieces) {
        const qsizetype length = piece.varId < 0 ? piece.text.size() : 4; // "(?:)"
        if (AJoinedOffset < joined + length)
            return piece.verbatim ? piece.writtenOffset + (AJoinedOffset - joined) : piece.writtenOffset;
        joined += length;
    }
    // Offsets at or past the end of the joined text map to the end of the written pattern.
    return APattern.writtenLength;
}

} // namespace qzv::regexp_detail
