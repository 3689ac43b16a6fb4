// VB-dialect traits of the source utilities: line-oriented scanner, Sub/Function/Class nesting and
// the handler template.
#include "QZVSctSource_p.h"

#include <QStringView>

#include <optional>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Reserved words of the VB dialect and of VBScript; none of them can name a procedure.
constexpr QStringView vbKeywords[] = {
    u"And",    u"As",       u"ByRef",   u"ByVal",    u"Call",   u"Case",     u"Catch",   u"Class",
    u"Const",  u"Dim",      u"Do",      u"Else",     u"ElseIf", u"Empty",    u"End",     u"Eqv",
    u"Erase",  u"Exit",     u"False",   u"Finally",  u"For",    u"Function", u"If",      u"Imp",
    u"Is",     u"Loop",     u"Mod",     u"New",      u"Next",   u"Not",      u"Nothing", u"Null",
    u"Or",     u"Preserve", u"Private", u"Property", u"Public", u"Redim",    u"Rem",     u"Return",
    u"Select", u"Set",      u"Step",    u"Sub",      u"Then",   u"Throw",    u"To",      u"True",
    u"Try",    u"TypeOf",   u"Until",   u"Wend",     u"While",  u"With",     u"Xor"};

bool isProcKeyword(const SrcToken& ATok)
{
    return ATok.isWord(u"sub") || ATok.isWord(u"function");
}

bool isStatementEnd(const SrcToken& ATok)
{
    return ATok.kind == SrcToken::Kind::EndOfStatement || ATok.kind == SrcToken::Kind::Eof;
}

// "End Sub" or "End Function" for an open procedure keyword.
QString closerOf(const SrcToken& AOpener)
{
    return AOpener.isWord(u"sub") ? u"End Sub"_s : u"End Function"_s;
}

} // namespace

// True at a "_" that continues the line: only blanks follow it up to the line's end.
bool TVBScriptTraits::AtContinuation() const
{
    if (FCurChar != u'_')
        return false;
    for (int k = 1;; ++k) {
        const QChar c = Peek(k);
        if (IsLineBreak(c))
            return true;
        if (c.unicode() > 32 && c.unicode() <= 255)
            return false;
    }
}

// Blanks are codes up to 32 but the line breaks (statement ends here) and every character above
// 255. A "'" comment runs to the line's end; a continuation joins the next line.
void TVBScriptTraits::SkipBlanks()
{
    for (;;) {
        while (!AtEnd() && FCurChar != u'\r' && FCurChar != u'\n' &&
               (FCurChar.unicode() <= 32 || FCurChar.unicode() > 255))
            Advance();
        if (FCurChar == u'\'') {
            while (!IsLineBreak(FCurChar))
                Advance();
        } else if (AtContinuation()) {
            Advance();
            while (!IsLineBreak(FCurChar))
                Advance();
            if (FCurChar == u'\r' && Peek(1) == u'\n')
                Advance();
            Advance();
        } else {
            return;
        }
    }
}

SrcToken TVBScriptTraits::NextToken()
{
    SkipBlanks();
    SrcToken tok;
    tok.begin = FCurPos;
    if (AtEnd()) {
        tok.end = FCurPos;
        return tok;
    }
    const QChar c = FCurChar;
    Advance();
    if (c == u'\r' || c == u'\n' || c == u':') {
        tok.kind = SrcToken::Kind::EndOfStatement;
        if (c == u'\r' && FCurChar == u'\n')
            Advance();
    } else if (c == u'"') {
        // "..." with doubled quotes; the line's end before the closing quote is a problem.
        tok.kind = SrcToken::Kind::String;
        for (;;) {
            while (!IsLineBreak(FCurChar) && FCurChar != u'"')
                Advance();
            if (FCurChar != u'"') {
                Fail(sourceMessageText(SourceMessage::UnterminatedString), tok.begin);
                break;
            }
            Advance();
            if (FCurChar != u'"')
                break;
            Advance();
        }
    } else if (c == u'[') {
        tok.kind = SrcToken::Kind::Ident;
        while (!IsLineBreak(FCurChar) && FCurChar != u']')
            Advance();
        if (FCurChar == u']') {
            tok.text = QStringView(FSource).mid(tok.begin, FCurPos - tok.begin - 1);
            Advance();
        } else {
            Fail(sourceMessageText(SourceMessage::UnterminatedIdentifier), tok.begin);
        }
    } else if (isAsciiLetter(c)) {
        tok.kind = SrcToken::Kind::Ident;
        ReadIdent();
        tok.text = QStringView(FSource).mid(tok.begin - 1, FCurPos - tok.begin);
    } else if (isAsciiDigit(c)) {
        tok.kind = SrcToken::Kind::Number;
        while (!AtEnd() && (IsIdentChar(FCurChar) || (FCurChar == u'.' && isAsciiDigit(Peek(1)))))
            Advance();
    } else {
        tok.kind = SrcToken::Kind::Symbol;
    }
    tok.end = FCurPos - 1;
    return tok;
}

// module = { statement separator }. Only the first words of a statement matter:
//   [ Public | Private | Default ] ( Sub | Function ) declaration
//   End ( Sub | Function | Class | other word )
//   Class name          (VBScript; procedures inside a class are its methods, not listed)
//   Rem ...             (a comment to the line's end)
// Everything else up to the next line end or ":" is skipped, so "Exit Sub" or "If x Then Exit
// Sub" opens nothing.
void TVBScriptTraits::ParseBody()
{
    std::optional<SrcToken> proc;
    int classBegin = 0; // position of the open Class keyword, 0 outside a class
    const QString missing = sourceMessageText(SourceMessage::Missing);
    const QString unmatched = sourceMessageText(SourceMessage::Unmatched);
    auto closeProc = [&] {
        if (proc)
            Fail(missing.arg(closerOf(*proc)), proc->begin);
        proc.reset();
    };

    SrcToken tok = NextToken();
    while (tok.kind != SrcToken::Kind::Eof) {
        if (tok.kind == SrcToken::Kind::EndOfStatement) {
            tok = NextToken();
            continue;
        }
        if (tok.isWord(u"rem")) {
            while (!IsLineBreak(FCurChar))
                Advance();
            tok = NextToken();
            continue;
        }
        while (tok.isWord(u"public") || tok.isWord(u"private") || tok.isWord(u"default"))
            tok = NextToken();
        if (isProcKeyword(tok)) {
            closeProc();
            proc = tok;
            tok = ParseDeclaration(classBegin == 0);
        } else if (tok.isWord(u"end")) {
            const SrcToken end = tok;
            tok = NextToken();
            if (isProcKeyword(tok)) {
                if (!proc || !proc->isWord(tok.text))
                    Fail(unmatched.arg(u"End "_s + tok.text.toString(), tok.text.toString()),
                         end.begin);
                proc.reset();
            } else if (tok.isWord(u"class")) {
                closeProc();
                if (classBegin == 0)
                    Fail(unmatched.arg(u"End Class"_s, u"Class"_s), end.begin);
                classBegin = 0;
            }
        } else if (tok.isWord(u"class") && !proc) {
            const SrcToken keyword = tok;
            tok = NextToken();
            if (tok.kind == SrcToken::Kind::Ident) {
                if (classBegin != 0)
                    Fail(missing.arg(u"End Class"_s), classBegin);
                classBegin = keyword.begin;
            }
        }
        while (!isStatementEnd(tok))
            tok = NextToken();
    }
    closeProc();
    if (classBegin != 0)
        Fail(missing.arg(u"End Class"_s), classBegin);
}

// declaration = name [ "(" params ")" ] ... The rest of the statement is not read. Returns the
// token after what was read.
SrcToken TVBScriptTraits::ParseDeclaration(bool ATopLevel)
{
    SrcToken tok = NextToken();
    const bool bracketed = tok.kind == SrcToken::Kind::Ident && FSource.at(tok.begin - 1) == u'[';
    if (tok.kind != SrcToken::Kind::Ident || (!bracketed && IsKeyword(tok.text))) {
        Fail(sourceMessageText(SourceMessage::NameExpected), tok.begin);
        return tok;
    }
    auto proc = std::make_unique<TQZVSrcUtilsProc>();
    proc->SetName(tok.text.toString(), tok.begin, tok.end);
    tok = NextToken();
    bool listed = true;
    if (IsSymbol(tok, u'('))
        listed = ParseParams(*proc, tok);
    if (ATopLevel)
        AddProc(std::move(proc), listed);
    return tok;
}

// Anything but a type or a default may follow on the line, so only the statement's end stops.
bool TVBScriptTraits::EndsParamList(const SrcToken& ATok) const
{
    return isStatementEnd(ATok);
}

// [ "ByVal" | "ByRef" ]
void TVBScriptTraits::ReadParamModifier(SrcToken& ATok, TQZVSrcUtilsParam& AParam)
{
    if (!ATok.isWord(u"byval") && !ATok.isWord(u"byref"))
        return;
    AParam.ByRef = ATok.isWord(u"byref");
    AParam.Kind = AParam.ByRef ? TQZVSrcUtilsParamKind::spkByRef : TQZVSrcUtilsParamKind::spkByVal;
    ATok = NextToken();
}

// An array parameter: name "(" ")".
bool TVBScriptTraits::ReadParamSuffix(SrcToken& ATok)
{
    if (!IsSymbol(ATok, u'('))
        return true;
    ATok = NextToken();
    if (!IsSymbol(ATok, u')'))
        return false;
    ATok = NextToken();
    return true;
}

bool TVBScriptTraits::IsKeyword(QStringView AWord) const
{
    return isOneOf(AWord, vbKeywords);
}

// Sub Name(P1, ByRef P2)
//
// End Sub
QString TVBScriptTraits::BuildProc(const TQZVSrcUtilsProc& AProc) const
{
    QString text = u"Sub "_s + AProc.Name();
    if (AProc.ParamCount() > 0)
        text += u'(' + JoinParams(AProc, u"ByRef "_s, u", "_s) + u')';
    return text + LineBreak + LineBreak + u"End Sub"_s + LineBreak;
}

} // namespace qzv
