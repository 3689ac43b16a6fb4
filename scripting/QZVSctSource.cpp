// Source utilities: the procedure list, handler matching and the edits. Scanners: _Pas, _Vb.
#include "QZVSctSource.h"

#include "QZVSctSource_p.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Lists a script's procedures and edits its text to add or rename event handlers. A scan hands the
// text to the current language's traits, which walk it character by character and collect
// procedures, names that could not be listed, an insert position and the first error; the
// utilities class then takes these over. An edit scans the text, lets the traits build a new text
// from the recorded positions, and scans the result before accepting it. Positions belong to the
// text last parsed, so scan and edit must work on the same text.
const char16_t* const messageTexts[] = {
#define QZV_SOURCE_MESSAGE_TEXT(id, text) u"" text,
    QZV_SOURCE_MESSAGES(QZV_SOURCE_MESSAGE_TEXT)
#undef QZV_SOURCE_MESSAGE_TEXT
};

[[noreturn]] void raise(SourceMessage AId, const QString& A1 = {}, const QString& A2 = {},
                        const QString& A3 = {})
{
    const QString text = sourceMessageText(AId);
    // One pass over all placeholders, so a "%2" inside a name is left alone; only as many
    // arguments as the text has placeholders, since QString::arg warns about the rest.
    if (text.contains(u"%3"))
        throw EQZVSourceUtils(text.arg(A1, A2, A3));
    // Testing runs from %3 down because a text with a higher placeholder also holds the lower
    // ones; a test for %1 first would catch them all and leave the rest unfilled.
    if (text.contains(u"%2"))
        throw EQZVSourceUtils(text.arg(A1, A2));
    if (text.contains(u"%1"))
        throw EQZVSourceUtils(text.arg(A1));
    throw EQZVSourceUtils(text);
}

// Trailing characters up to code 32 removed, as the edits want them.
QString trimmedRight(const QString& AText)
{
    // Only the tail is cut, so 1-based positions in front of it still fit the shortened text.
    qsizetype n = AText.size();
    while (n > 0 && AText.at(n - 1).unicode() <= 32)
        --n;
    return AText.left(n);
}

} // namespace

// The enum and messageTexts are both expanded from QZV_SOURCE_MESSAGES, so an id's value is its
// index in the table. Placeholders come back unfilled, for the caller's arg.
QString sourceMessageText(SourceMessage AId)
{
    return QString::fromUtf16(messageTexts[static_cast<int>(AId)]);
}

// ---- TQZVSrcUtilsProc ----

const TQZVSrcUtilsParam& TQZVSrcUtilsProc::Params(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ParamCount())
        raise(SourceMessage::ListIndexOutOfBounds, QString::number(AIndex));
    return FParams[size_t(AIndex)];
}

// Both positions are 1-based and AEndPos is the name's last character, not the one after it;
// RenameProc cuts by that reading.
void TQZVSrcUtilsProc::SetName(QString AName, int ABeginPos, int AEndPos)
{
    FName = std::move(AName);
    FNameBeginPos = ABeginPos;
    FNameEndPos = AEndPos;
}

// ---- TLangTraits ----

TLangTraits::~TLangTraits() = default;

bool TLangTraits::IsIdentChar(QChar C) const
{
    return isAsciiLetter(C) || isAsciiDigit(C) || C == u'_';
}

bool TLangTraits::IsNameStart(QChar C) const
{
    return isAsciiLetter(C);
}

// The empty test must come first, since front() needs a character. "1abc" fails on its first
// character, "a-b" on the hyphen, and a keyword fails although its characters fit.
bool TLangTraits::IsValidProcName(const QString& AName) const
{
    return !AName.isEmpty() && IsNameStart(AName.front()) &&
           std::all_of(AName.begin(), AName.end(), [&](QChar c) { return IsIdentChar(c); }) &&
           !IsKeyword(AName);
}

// Expects ATok on the opening parenthesis and on success leaves it on the token after the closing
// one. False means the list does not fit the handler form; parameters read up to then stay in
// AProc. An empty "()" succeeds with no parameters.
bool TLangTraits::ParseParams(TQZVSrcUtilsProc& AProc, SrcToken& ATok)
{
    const int open = ATok.begin;
    bool ok = true;
    int count = 0;
    ATok = NextToken();
    for (;;) {
        if (IsSymbol(ATok, u')')) {
            ATok = NextToken();
            return ok;
        }
        // Stop before the body instead of reading the rest of the unit as a parameter list.
        if (ATok.kind == SrcToken::Kind::Eof || EndsParamList(ATok)) {
            Fail(sourceMessageText(SourceMessage::Missing).arg(u")"_s), open);
            return false;
        }
        // After a misfit the tokens are only skipped, up to the closing parenthesis or the stop
        // above, so the caller resumes behind the list and not inside it.
        if (!ok) {
            ATok = NextToken();
            continue;
        }
        // A separator is required ahead of every parameter but the first. In "(a,)" the separator
        // is consumed, the parenthesis is then no identifier, and the list is rejected.
        if (count > 0) {
            if (!IsSymbol(ATok, ParamSeparator())) {
                ok = false;
                continue;
            }
            ATok = NextToken();
        }
        TQZVSrcUtilsParam param;
        ReadParamModifier(ATok, param);
        if (ATok.kind != SrcToken::Kind::Ident || IsKeyword(ATok.text)) {
            ok = false;
            continue;
        }
        param.Name = ATok.text.toString();
        AProc.AddParam(std::move(param));
        ++count;
        ATok = NextToken();
        // A suffix that cannot be read does not return at once: it switches the loop to skipping.
        ok = ReadParamSuffix(ATok);
    }
}

QString TLangTraits::JoinParams(const TQZVSrcUtilsProc& AProc, const QString& AByRefPrefix,
                                const QString& ASeparator)
{
    QStringList params;
    for (int i = 0; i < AProc.ParamCount(); ++i)
        params.append((AProc.Params(i).ByRef ? AByRefPrefix : QString()) + AProc.Params(i).Name);
    return params.join(ASeparator);
}

// Code 0 counts as a break because Advance sets FCurChar to it past the end, so text that runs to
// a line's end also ends with the source.
bool TLangTraits::IsLineBreak(QChar C) const
{
    return C.unicode() == 0 || C == u'\n' || C == u'\r';
}

void TLangTraits::SkipBlanks()
{
    // The AtEnd test keeps this from looping forever: past the end FCurChar is code 0, which
    // passes as a blank, and Advance no longer moves.
    while (!AtEnd() && FCurChar.unicode() <= 32)
        Advance();
}

QStringView TLangTraits::ReadIdent()
{
    const int begin = FCurPos;
    while (!AtEnd() && IsIdentChar(FCurChar))
        Advance();
    // FCurPos stands one past the identifier, so begin 5 and FCurPos 8 give mid(4, 3). The view
    // points into FSource and must not be used after the next Parse replaces it.
    return QStringView(FSource).mid(begin - 1, FCurPos - begin);
}

QString TLangTraits::BuildRenamed(const QString& ANewName, const TQZVSrcUtilsProc&) const
{
    return ANewName;
}

// Resets everything a previous scan left, so one traits object can serve many texts. FInsertPos 0
// means no place was found, and CreateProc then appends.
void TLangTraits::Parse(const QString& ASource)
{
    FSource = ASource;
    FSrcLength = int(ASource.size());
    FCurPos = 0;
    FProcs.clear();
    FUnlistedNames.clear();
    FError.reset();
    FInsertPos = 0;
    // FCurPos was set to 0, one before the text, so this first step loads character 1.
    Advance();
    SkipBlanks();
    ParseBody();
}

// FCurPos stops at FSrcLength + 1, where FCurChar is code 0; further calls change nothing.
void TLangTraits::Advance()
{
    if (FCurPos <= FSrcLength)
        ++FCurPos;
    FCurChar = FCurPos <= FSrcLength ? FSource.at(FCurPos - 1) : QChar();
}

QChar TLangTraits::Peek(int AOffset) const
{
    const int pos = FCurPos + AOffset;
    return pos >= 1 && pos <= FSrcLength ? FSource.at(pos - 1) : QChar();
}

void TLangTraits::Fail(const QString& AMessage, int APos)
{
    if (FError)
        return;
    TQZVSourceError error{AMessage, APos, 1, 1};
    // A CR LF pair is one break; a lone CR or LF is one as well.
    for (int i = 0; i < APos - 1 && i < FSrcLength; ++i) {
        const QChar c = FSource.at(i);
        if (c == u'\n' || (c == u'\r' && (i + 1 >= FSrcLength || FSource.at(i + 1) != u'\n'))) {
            ++error.Line;
            error.Column = 1;
        } else if (c != u'\r') {
            ++error.Column;
        }
    }
    FError = std::move(error);
}

// ASource must be the text last parsed, as FInsertPos points into it. With FInsertPos 10 the first
// 9 characters, less trailing blanks, go before the new procedure and the rest follows it. An
// insert position of 0 or beyond the trimmed text appends at the end.
QString TLangTraits::CreateProc(const QString& ASource, const TQZVSrcUtilsProc& AProc) const
{
    const QString text = trimmedRight(ASource);
    const QString procText = BuildProc(AProc);
    if (FInsertPos > 0 && FInsertPos <= text.size()) {
        const QString head = trimmedRight(text.left(FInsertPos - 1));
        return head + (head.isEmpty() ? QString() : u"\r\n\r\n"_s) + procText + LineBreak +
               text.mid(FInsertPos - 1);
    }
    return text + (text.isEmpty() ? QString() : u"\r\n\r\n"_s) + procText;
}

QString TLangTraits::RenameProc(const QString& ASource, const QString& ANewName,
                                const TQZVSrcUtilsProc& AProc) const
{
    const QString text = trimmedRight(ASource);
    Q_ASSERT(AProc.NameBeginPos() >= 1 && AProc.NameBeginPos() <= AProc.NameEndPos() &&
             AProc.NameEndPos() <= text.size());
    // The name's span is inclusive: for 5 to 7, the first 4 characters are kept and copying
    // resumes at character 8.
    return text.left(AProc.NameBeginPos() - 1) + BuildRenamed(ANewName, AProc) +
           text.mid(AProc.NameEndPos());
}

// Null stands for a language without a scanner; SetLanguage turns it into an exception.
std::unique_ptr<TLangTraits> createLangTraits(TQZVScriptLanguage ALanguage)
{
    switch (ALanguage) {
    case TQZVScriptLanguage::slPascal:
        return std::make_unique<TPasScriptTraits>();
    // The built-in VB dialect declares procedures, writes strings and comments as VBScript does.
    case TQZVScriptLanguage::slVBScript:
    case TQZVScriptLanguage::slNativeVb:
        return std::make_unique<TVBScriptTraits>();
    default:
        return nullptr;
    }
}

// ---- TQZVSourceUtils ----

TQZVSourceUtils::TQZVSourceUtils() : FTraits(createLangTraits(FLanguage))
{
    // FLanguage is declared ahead of FTraits, so its default is already set when the initializer
    // reads it. Later calls use FTraits without a null test.
    Q_ASSERT(FTraits);
}

TQZVSourceUtils::~TQZVSourceUtils() = default;

void TQZVSourceUtils::SetLanguage(TQZVScriptLanguage AValue)
{
    if (AValue == FLanguage)
        return;
    // Created before anything is cleared, so a language without traits leaves the procedures and
    // the old traits untouched.
    std::unique_ptr<TLangTraits> traits = createLangTraits(AValue);
    if (!traits)
        raise(SourceMessage::NoTraits);
    Clear();
    FTraits = std::move(traits);
    FLanguage = AValue;
}

const TQZVSrcUtilsProc& TQZVSourceUtils::Procs(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ProcCount())
        raise(SourceMessage::ListIndexOutOfBounds, QString::number(AIndex));
    return *FProcs[size_t(AIndex)];
}

QString TQZVSourceUtils::JoinLines(const QStringList& ALines)
{
    QString text;
    for (const QString& line : ALines)
        text += line + LineBreak;
    return text;
}

// Takes CR LF as one break, so "a", CR LF, LF, "b" gives three lines: "a", an empty one and "b".
// An empty text gives no lines.
QStringList TQZVSourceUtils::SplitLines(const QString& AText)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(AText.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && AText.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(AText.mid(start));
    return lines;
}

// Fills the results without calling FAfterRefresh, which lets EnsureProcAndRefresh scan
// intermediate texts unseen by the listener. Pointers from FindProc or Procs are invalid
// afterwards.
void TQZVSourceUtils::Scan(const QString& AText)
{
    Clear();
    FTraits->Parse(AText);
    FProcs = FTraits->TakeProcs();
    FUnlistedNames = FTraits->TakeUnlistedNames();
    FParseError = FTraits->Error();
}

void TQZVSourceUtils::Refresh(const QStringList& ASource)
{
    Refresh(JoinLines(ASource));
}

void TQZVSourceUtils::Refresh(const QString& AText)
{
    Scan(AText);
    // Called last, so the handler sees the new list and error.
    if (FAfterRefresh)
        FAfterRefresh(*this);
}

void TQZVSourceUtils::Clear()
{
    FProcs.clear();
    FUnlistedNames.clear();
    FParseError.reset();
}

// Ignores case and returns the first match when a name is declared twice. The pointer belongs to
// FProcs and lasts until the next scan or Clear.
const TQZVSrcUtilsProc* TQZVSourceUtils::FindProc(const QString& AName) const
{
    for (const auto& proc : FProcs)
        if (proc->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return proc.get();
    return nullptr;
}

// Appends in source order and does not clear AResult first.
void TQZVSourceUtils::GetProcList(const TQZVEventTypeInfo& AEventTypeInfo,
                                  QStringList& AResult) const
{
    for (const auto& proc : FProcs)
        if (IsCompatibleProc(*proc, AEventTypeInfo))
            AResult.append(proc->Name());
}

// Compares the count and, where the language has them, the by-reference flags position by
// position; parameter names play no part. An event with a value and a var parameter fits (a, ByRef
// b) but not (a, b).
bool TQZVSourceUtils::IsCompatibleProc(const TQZVSrcUtilsProc& AProc,
                                       const TQZVEventTypeInfo& AEventTypeInfo) const
{
    if (!FTraits->HasParamDefinitions())
        return true;
    if (AProc.ParamCount() != AEventTypeInfo.Params.size())
        return false;
    if (!FTraits->HasByRefs())
        return true;
    for (int i = 0; i < AProc.ParamCount(); ++i)
        if (AProc.Params(i).ByRef != AEventTypeInfo.Params.at(i).IsByRef())
            return false;
    return true;
}

// A name that no procedure may take: not an identifier, or the name of a declared procedure that
// is not listed because its parameters do not fit (a second declaration would not compile).
void TQZVSourceUtils::CheckNewName(const QString& AName) const
{
    if (!FTraits->IsValidProcName(AName))
        raise(SourceMessage::InvalidProcName, AName);
    for (const QString& declared : FUnlistedNames)
        if (declared.compare(AName, Qt::CaseInsensitive) == 0)
            raise(SourceMessage::NotCompatible, declared);
}

void TQZVSourceUtils::CheckEditable() const
{
    if (FParseError)
        raise(SourceMessage::CannotChangeSource, FParseError->Message,
              QString::number(FParseError->Line), QString::number(FParseError->Column));
}

TQZVEnsureProcRes TQZVSourceUtils::EnsureProcAndRefresh(QStringList& ASource, const QString& AName,
                                                        const QString& AOldName,
                                                        const TQZVEventTypeInfo& AEventTypeInfo)
{
    // Callers pass names taken from the list, which the scan below replaces: keep copies.
    const QString newName = AName;
    const QString oldName = AOldName;
    // Positions from an earlier refresh may not match this text: scan it first, so an edit lands
    // on the name it means.
    const QString text = JoinLines(ASource);
    Scan(text);

    TQZVEnsureProcRes result;
    QString newText;
    // An existing handler is accepted even if the scan met an error, since nothing is edited. The
    // match ignores case, so a new name that differs only in case also ends here and the source
    // keeps its spelling.
    if (const TQZVSrcUtilsProc* proc = FindProc(newName)) {
        if (!IsCompatibleProc(*proc, AEventTypeInfo))
            raise(SourceMessage::NotCompatible, proc->Name());
        result = TQZVEnsureProcRes::sprExist;
    } else if (const TQZVSrcUtilsProc* old = oldName.isEmpty() ? nullptr : FindProc(oldName)) {
        if (!IsCompatibleProc(*old, AEventTypeInfo))
            raise(SourceMessage::NotCompatible, old->Name());
        // Checked before the positions in old are used; an exception here leaves ASource as it
        // was.
        CheckEditable();
        CheckNewName(newName);
        if (old->Name() != newName)
            newText = FTraits->RenameProc(text, newName, *old);
        result = TQZVEnsureProcRes::sprRenamed;
    } else {
        CheckEditable();
        CheckNewName(newName);
        TQZVSrcUtilsProc handler(newName);
        for (const TQZVEventParam& param : AEventTypeInfo.Params)
            handler.AddParam({param.Name, param.IsByRef()});
        newText = FTraits->CreateProc(text, handler);
        result = TQZVEnsureProcRes::sprCreated;
    }

    // A null newText means no edit was made.
    if (!newText.isNull()) {
        // The edit must read back as the procedure it meant to make, in a text that still scans
        // whole; otherwise (an event parameter named like a keyword, say) the source is kept.
        Scan(newText);
        const TQZVSrcUtilsProc* made = FindProc(newName);
        if (FParseError || !made || !IsCompatibleProc(*made, AEventTypeInfo)) {
            // Puts the list back to the original text and notifies the listener; made is invalid
            // from here on, so the message uses newName.
            Refresh(text);
            raise(SourceMessage::EditNotFound, newName);
        }
        ASource = SplitLines(newText);
    }
    // Runs after every successful outcome, including sprExist, so the listener is told once about
    // the final text.
    Refresh(ASource);
    return result;
}

// Judges by the last scan and does not rescan, so Refresh must have seen the current text. It
// changes nothing itself; the caller acts on the returned value.
TQZVValidateProcAction TQZVSourceUtils::ValidateProc(const QString& AInstancePath,
                                                     const QString& APropName,
                                                     const TQZVEventTypeInfo& AEventTypeInfo,
                                                     const QString& AName) const
{
    const TQZVSrcUtilsProc* proc = FindProc(AName);
    if (proc && IsCompatibleProc(*proc, AEventTypeInfo))
        return TQZVValidateProcAction::vpaDoNothing;
    const QString question = sourceMessageText(proc ? SourceMessage::IncompatibleReference
                                                    : SourceMessage::MissingReference)
                                 .arg(AName, AInstancePath, APropName);
    // Without anyone to ask, the reference stays: removing it would lose the user's link silently.
    if (!FQueryHandler)
        return TQZVValidateProcAction::vpaDoNothing;
    switch (FQueryHandler(question)) {
    case QueryAnswer::Yes:
        return TQZVValidateProcAction::vpaResetEvent;
    case QueryAnswer::Cancel:
        return TQZVValidateProcAction::vpaCancel;
    // No keeps the reference, with the same result as a handler that fits.
    case QueryAnswer::No:
        break;
    }
    return TQZVValidateProcAction::vpaDoNothing;
}

} // namespace qzv
