// Pascal-dialect traits of the source utilities: scanner, block structure and handler template.
#include "QZVSctSource_p.h"

#include <QStringView>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// The dialect's reserved words; none of them can name a procedure or a parameter.
constexpr QStringView pascalKeywords[] = {
    u"and",       u"array", u"begin",  u"case",    u"const", u"div",      u"do", u"downto",
    u"else",      u"end",   u"except", u"finally", u"for",   u"function", u"if", u"in",
    u"is",        u"mod",   u"nil",    u"not",     u"of",    u"on",       u"or", u"out",
    u"procedure", u"raise", u"repeat", u"shl",     u"shr",   u"then",     u"to", u"try",
    u"until",     u"uses",  u"var",    u"while",   u"xor"};

bool isPascalKeyword(QStringView AWord)
{
    return isOneOf(AWord, pascalKeywords);
}

bool isRoutineKeyword(const SrcToken& ATok)
{
    return ATok.isWord(u"procedure") || ATok.isWord(u"function");
}

// Words that open a block closed by `end` (`repeat` is closed by `until`).
bool isBlockOpener(const SrcToken& ATok)
{
    return ATok.isWord(u"begin") || ATok.isWord(u"case") || ATok.isWord(u"try") ||
           ATok.isWord(u"repeat");
}

} // namespace

// Blanks are codes up to 32 and, as for the compiler, every character above 255. Comments:
// { ... }, (* ... *), // to the end of the line. A comment still open at the end of the text is
// a problem: whatever is added after it would be swallowed by it.
void TPasScriptTraits::SkipBlanks()
{
    for (;;) {
        while (!AtEnd() && (FCurChar.unicode() <= 32 || FCurChar.unicode() > 255))
            Advance();
        const int start = FCurPos;
        if (FCurChar == u'{') {
            while (!AtEnd() && FCurChar != u'}')
                Advance();
            if (AtEnd())
                return Fail(sourceMessageText(SourceMessage::UnterminatedComment), start);
            Advance();
        } else if (FCurChar == u'(' && Peek(1) == u'*') {
            Advance();
            Advance();
            while (!AtEnd() && !(FCurChar == u'*' && Peek(1) == u')'))
                Advance();
            if (AtEnd())
                return Fail(sourceMessageText(SourceMessage::UnterminatedComment), start);
            Advance();
            Advance();
        } else if (FCurChar == u'/' && Peek(1) == u'/') {
            while (!IsLineBreak(FCurChar))
                Advance();
        } else {
            return;
        }
    }
}

// string = { "'" { char | "''" } "'" | "#" number }. A quoted part ends at the line's end.
void TPasScriptTraits::SkipString()
{
    for (;;) {
        if (FCurChar == u'\'') {
            const int start = FCurPos;
            Advance();
            while (!IsLineBreak(FCurChar) && FCurChar != u'\'')
                Advance();
            if (FCurChar != u'\'')
                return Fail(sourceMessageText(SourceMessage::UnterminatedString), start);
            Advance();
        } else if (FCurChar == u'#') {
            Advance();
            if (FCurChar == u'$')
                Advance();
            while (!AtEnd() && IsIdentChar(FCurChar))
                Advance();
        } else {
            return;
        }
    }
}

SrcToken TPasScriptTraits::NextToken()
{
    SkipBlanks();
    SrcToken tok;
    tok.begin = FCurPos;
    if (AtEnd()) {
        tok.end = FCurPos;
        return tok;
    }
    if (FCurChar == u'\'' || FCurChar == u'#') {
        tok.kind = SrcToken::Kind::String;
        SkipString();
    } else if (IsNameStart(FCurChar)) {
        tok.kind = SrcToken::Kind::Ident;
        tok.text = ReadIdent();
    } else if (isAsciiDigit(FCurChar) || FCurChar == u'$') {
        // Digits, hexadecimal letters and a decimal part; `1..5` leaves the range to the symbols.
        tok.kind = SrcToken::Kind::Number;
        Advance();
        while (!AtEnd() && (IsIdentChar(FCurChar) || (FCurChar == u'.' && isAsciiDigit(Peek(1)))))
            Advance();
    } else {
        tok.kind = SrcToken::Kind::Symbol;
        Advance();
    }
    tok.end = FCurPos - 1;
    return tok;
}

// module = { routine | block | other token }. The first block outside a routine is the main
// block, which the compiler wants last: new procedures go in front of it.
void TPasScriptTraits::ParseBody()
{
    SrcToken tok = NextToken();
    bool mainBlockSeen = false;
    while (tok.kind != SrcToken::Kind::Eof) {
        if (isRoutineKeyword(tok)) {
            tok = ParseRoutine(tok, true);
        } else if (isBlockOpener(tok)) {
            if (!mainBlockSeen && tok.isWord(u"begin")) {
                mainBlockSeen = true;
                int lineStart = tok.begin;
                while (lineStart > 1 && FSource.at(lineStart - 2) != u'\n' &&
                       FSource.at(lineStart - 2) != u'\r' &&
                       FSource.at(lineStart - 2).unicode() <= 32)
                    --lineStart;
                const bool ownLine = lineStart == 1 || FSource.at(lineStart - 2) == u'\n' ||
                                     FSource.at(lineStart - 2) == u'\r';
                SetInsertPos(ownLine ? lineStart : tok.begin);
            }
            tok = ParseBlock(tok);
        } else if (tok.isWord(u"end") || tok.isWord(u"until")) {
            Fail(sourceMessageText(SourceMessage::Unmatched)
                     .arg(tok.text.toString(), tok.isWord(u"end") ? u"begin"_s : u"repeat"_s),
                 tok.begin);
            tok = NextToken();
        } else {
            tok = NextToken();
        }
    }
}

// routine = ("procedure" | "function") name [ "(" params ")" ] ";" { declaration | routine }
//           block. Only routines at module level are listed; nested ones are walked over so that
// their blocks stay balanced. Returns the token after the routine.
SrcToken TPasScriptTraits::ParseRoutine(const SrcToken& AKeyword, bool ATopLevel)
{
    SrcToken tok = NextToken();
    if (tok.kind != SrcToken::Kind::Ident || isPascalKeyword(tok.text)) {
        Fail(sourceMessageText(SourceMessage::NameExpected), tok.begin);
        return tok;
    }
    auto proc = std::make_unique<TQZVSrcUtilsProc>();
    proc->SetName(tok.text.toString(), tok.begin, tok.end);
    tok = NextToken();
    bool listed = true;
    if (IsSymbol(tok, u'('))
        listed = ParseParams(*proc, tok);
    // The dialect has no result types; whatever stands before the ";" is the compiler's business.
    while (tok.kind != SrcToken::Kind::Eof && !IsSymbol(tok, u';') && !tok.isWord(u"begin") &&
           !tok.isWord(u"var") && !tok.isWord(u"const") && !isRoutineKeyword(tok))
        tok = NextToken();
    if (IsSymbol(tok, u';'))
        tok = NextToken();
    if (ATopLevel)
        AddProc(std::move(proc), listed);

    for (;;) {
        if (tok.kind == SrcToken::Kind::Eof) {
            Fail(sourceMessageText(SourceMessage::Missing).arg(u"begin"_s), AKeyword.begin);
            return tok;
        }
        if (tok.isWord(u"begin"))
            return ParseBlock(tok);
        if (isRoutineKeyword(tok)) {
            tok = ParseRoutine(tok, false);
        } else if (isBlockOpener(tok)) {
            tok = ParseBlock(tok);
        } else if (tok.isWord(u"end") || tok.isWord(u"until")) {
            Fail(sourceMessageText(SourceMessage::Unmatched)
                     .arg(tok.text.toString(), tok.isWord(u"end") ? u"begin"_s : u"repeat"_s),
                 tok.begin);
            return NextToken();
        } else {
            tok = NextToken();
        }
    }
}

// The dialect is untyped: a parameter with a type or a default value does not fit the form.
bool TPasScriptTraits::EndsParamList(const SrcToken& ATok) const
{
    return isRoutineKeyword(ATok) || ATok.isWord(u"begin") || ATok.isWord(u"end");
}

// [ "var" | "out" | "const" ]
void TPasScriptTraits::ReadParamModifier(SrcToken& ATok, TQZVSrcUtilsParam& AParam)
{
    if (ATok.isWord(u"var"))
        AParam.Kind = TQZVSrcUtilsParamKind::spkVar;
    else if (ATok.isWord(u"out"))
        AParam.Kind = TQZVSrcUtilsParamKind::spkOut;
    else if (ATok.isWord(u"const"))
        AParam.Kind = TQZVSrcUtilsParamKind::spkConst;
    else
        return;
    AParam.ByRef = AParam.Kind != TQZVSrcUtilsParamKind::spkConst;
    ATok = NextToken();
}

bool TPasScriptTraits::IsKeyword(QStringView AWord) const
{
    return isPascalKeyword(AWord);
}

bool TPasScriptTraits::IsNameStart(QChar C) const
{
    return isAsciiLetter(C) || C == u'_';
}

// block = opener { block | token } closer, where begin, case and try close with "end" and
// repeat with "until". A routine keyword inside a block means an "end" is missing: the block is
// closed there so the routine still gets listed.
SrcToken TPasScriptTraits::ParseBlock(const SrcToken& AOpener)
{
    std::vector<SrcToken> open{AOpener};
    auto missingCloser = [&] {
        const bool repeat = open.back().isWord(u"repeat");
        Fail(sourceMessageText(SourceMessage::Missing).arg(repeat ? u"until"_s : u"end"_s),
             open.back().begin);
    };
    for (;;) {
        SrcToken tok = NextToken();
        if (tok.kind == SrcToken::Kind::Eof || isRoutineKeyword(tok)) {
            missingCloser();
            return tok;
        }
        if (isBlockOpener(tok)) {
            open.push_back(tok);
        } else if (tok.isWord(u"end")) {
            if (open.back().isWord(u"repeat"))
                missingCloser();
            open.pop_back();
        } else if (tok.isWord(u"until")) {
            if (!open.back().isWord(u"repeat")) {
                Fail(sourceMessageText(SourceMessage::Unmatched)
                         .arg(tok.text.toString(), u"repeat"_s),
                     tok.begin);
                continue;
            }
            open.pop_back();
        } else {
            continue;
        }
        if (open.empty())
            return NextToken();
    }
}

// procedure Name(P1; var P2);
// begin
//
// end;
QString TPasScriptTraits::BuildProc(const TQZVSrcUtilsProc& AProc) const
{
    QString text = u"procedure "_s + AProc.Name();
    if (AProc.ParamCount() > 0)
        text += u'(' + JoinParams(AProc, u"var "_s, u"; "_s) + u')';
    return text + u";"_s + LineBreak + u"begin"_s + LineBreak + LineBreak + u"end;"_s + LineBreak;
}

} // namespace qzv
