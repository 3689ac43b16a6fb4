// The VB dialect's front end: scanner, parser, compile errors and the language object.
//
// Sources by concern: QZVSctVbCompiler_Scanner.cpp (tokens, date constants),
// QZVSctVbCompiler_Parser.cpp (syntax), QZVSctVbCompiler_Tree.h/.cpp (syntax tree nodes and
// their dump), QZVSctVbCompiler_CodeGen.cpp (bytecode emission, namespaces, the language
// object). Built-in routines and constants: QZVSctVbIntrinsics.h.
#pragma once

#include <dialects/common/QZVSctDialectObjects.h>
#include <engine/QZVSctVMCompBase.h>

#include <QString>
#include <QStringView>

#include <memory>

namespace qzv {

// The dialect's own names live in qzv::vb: the token kinds share their spellings with the Pascal
// dialect's (ptIdentifier, ptEOf, ...), and a unit may see both front ends.
namespace vb {

// Token kinds. The numbering is fixed: the parser's token sets are bit sets over it.
// X(name, display text, is keyword) -- grep ORDER VBTOKENS
#define QZV_VB_TOKENS(X)                                                                           \
    X(ptIdentifier, "identifier", false)                                                           \
    X(ptCString, "string constant", false)                                                         \
    X(ptCInteger, "number", false)                                                                 \
    X(ptCFloat, "real constant", false)                                                            \
    X(ptCDate, "date constant", false)                                                             \
    X(ptImp, "Imp", true)                                                                          \
    X(ptEqv, "Eqv", true)                                                                          \
    X(ptXor, "Xor", true)                                                                          \
    X(ptOr, "Or", true)                                                                            \
    X(ptAnd, "And", true)                                                                          \
    X(ptNot, "Not", true)                                                                          \
    X(ptTypeOf, "TypeOf", true)                                                                    \
    X(ptIs, "Is", true)                                                                            \
    X(ptGreater, ">", false)                                                                       \
    X(ptGreaterEqual, ">=", false)                                                                 \
    X(ptLess, "<", false)                                                                          \
    X(ptLessEqual, "<=", false)                                                                    \
    X(ptEqual, "=", false)                                                                         \
    X(ptAssignment, "=", false)                                                                    \
    X(ptNotEqual, "<>", false)                                                                     \
    X(ptStrConcat, "&", false)                                                                     \
    X(ptPlus, "+", false)                                                                          \
    X(ptMinus, "-", false)                                                                         \
    X(ptMultiply, "*", false)                                                                      \
    X(ptDivide, "/", false)                                                                        \
    X(ptIntDivide, "\\", false)                                                                    \
    X(ptMod, "Mod", true)                                                                          \
    X(ptExp, "^", false)                                                                           \
    X(ptOpenRound, "(", false)                                                                     \
    X(ptCloseRound, ")", false)                                                                    \
    X(ptComma, ",", false)                                                                         \
    X(ptColon, ":", false)                                                                         \
    X(ptDot, ".", false)                                                                           \
    X(ptTrue, "True", true)                                                                        \
    X(ptFalse, "False", true)                                                                      \
    X(ptNothing, "Nothing", true)                                                                  \
    X(ptEmpty, "Empty", true)                                                                      \
    X(ptNull, "Null", true)                                                                        \
    X(ptDim, "Dim", true)                                                                          \
    X(ptSet, "Set", true)                                                                          \
    X(ptRedim, "Redim", true)                                                                      \
    X(ptPreserve, "Preserve", true)                                                                \
    X(ptFor, "For", true)                                                                          \
    X(ptTo, "To", true)                                                                            \
    X(ptStep, "Step", true)                                                                        \
    X(ptNext, "Next", true)                                                                        \
    X(ptIf, "If", true)                                                                            \
    X(ptThen, "Then", true)                                                                        \
    X(ptElse, "Else", true)                                                                        \
    X(ptElseIf, "ElseIf", true)                                                                    \
    X(ptEnd, "End", true)                                                                          \
    X(ptDo, "Do", true)                                                                            \
    X(ptLoop, "Loop", true)                                                                        \
    X(ptWhile, "While", true)                                                                      \
    X(ptUntil, "Until", true)                                                                      \
    X(ptFunction, "Function", true)                                                                \
    X(ptSub, "Sub", true)                                                                          \
    X(ptByRef, "ByRef", true)                                                                      \
    X(ptByVal, "ByVal", true)                                                                      \
    X(ptErase, "Erase", true)                                                                      \
    X(ptCall, "Call", true)                                                                        \
    X(ptSelect, "Select", true)                                                                    \
    X(ptCase, "Case", true)                                                                        \
    X(ptExit, "Exit", true)                                                                        \
    X(ptTry, "Try", true)                                                                          \
    X(ptCatch, "Catch", true)                                                                      \
    X(ptAs, "As", true)                                                                            \
    X(ptFinally, "Finally", true)                                                                  \
    X(ptThrow, "Throw", true)                                                                      \
    X(ptReturn, "Return", true)                                                                    \
    X(ptNew, "New", true)                                                                          \
    X(ptComment, "comment", false)                                                                 \
    X(ptHiddenEOl, "hidden end of line", false)                                                    \
    X(ptEOl, "end of line", false)                                                                 \
    X(ptEOf, "end of file", false)

// Unscoped, so a kind converts to int without a cast and can serve as a bit index. Each value is
// the row's place in the list: ptIdentifier is 0, ptImp 5 and ptEOf 74. Moving a row therefore
// changes the numbers of the rows it passes.
enum TQZVVbToken : quint8 {
// Takes only the name from each row. The text and the keyword flag come from the same row
// elsewhere, so the enum and the descriptions can't drift apart as long as both expand the one
// list.
#define QZV_VB_TOKEN_ENUM(name, text, keyword) name,
    QZV_VB_TOKENS(QZV_VB_TOKEN_ENUM)
#undef QZV_VB_TOKEN_ENUM
};
// A new kind before ptEOf makes this fail until the number here is raised. The last value has to
// stay below 128 to have a bit in the masks. The test sees only how many rows come before ptEOf:
// swapping two of them goes unnoticed here.
static_assert(ptEOf == 74, "token sets are 128-bit masks over the fixed numbering");

// The text doesn't identify a token: ptEqual and ptAssignment both show "=". Going from text back
// to a kind works only for the keywords, whose spellings are all different.
struct TQZVVbTokenDescription {
    const char* S; // display text; a keyword's spelling
    // True for operators written as words too, such as Mod and Not. It is false for rows whose
    // text only describes the token: "identifier" is not a word of the language.
    bool IsKeyword;
};
const TQZVVbTokenDescription& VbTokenDescription(TQZVVbToken AToken);

} // namespace vb

// The compile errors of the dialect. %1, %2 are filled in by the thrower.
// X(id, text) -- the texts users see; tests compare them exactly.
#define QZV_VB_ERRORS(X)                                                                           \
    X(veIllegalChar, "Illegal character: '%1' ($%2)")                                             \
    X(veUnterminatedString, "Unterminated string")                                                 \
    X(veUnterminatedIdent, "Unterminated identifier")                                              \
    X(veEmptyIdent, "Identifiers with empty name not supported")                                   \
    X(veFloatConst, "Syntax error in float constant")                                              \
    X(veIntConst, "Syntax error in Integer constant")                                              \
    X(veDateConst, "Syntax error in date constant")                                                \
    X(veInvalidToken, "Invalid token: %1.")                                                        \
    X(veParentheses, "Invalid use of parentheses in procedure call.")                              \
    X(veExit, "Invalid \"Exit\" instruction")                                                      \
    X(veDuplicate, "Object or value named '%1' already exists.")                                   \
    X(veReraise, "Re-raising an exception only allowed in exception handler")                      \
    X(veTypeExpected, "Type identifier expected")                                                  \
    X(veTooDeep, "Statement or expression nested too deeply")                                      \
    X(veTooManyTries, "Too many try statements in one routine")                                    \
    X(veTooManyParams, "Too many parameters")

// Scoped, unlike the token kinds, so an error can't be passed as a number by mistake. The rows
// also fix what the thrower must supply: veIllegalChar takes two arguments, veInvalidToken and
// veDuplicate one, the others none. Code generation raises veTooManyTries itself, when no further
// protected block can be had for the routine.
enum class TQZVVbError : quint8 {
#define QZV_VB_ERROR_ENUM(id, text) id,
    QZV_VB_ERRORS(QZV_VB_ERROR_ENUM)
#undef QZV_VB_ERROR_ENUM
};

QZV_DECLARE_EXCEPTION(EQZVVbCompiler, EQZVCompileBase)

[[noreturn]] void RaiseVbError(TQZVVbError AError, int ASourcePos, const QStringList& AArgs = {});

namespace vb {

// Turns script text into tokens, one token ahead, keeping 1-based positions of each token. Line
// ends are tokens; a `_` at the end of a line joins the next one.
class TVBScanner {
public:
    // FSkipComments has no default value, so this constructor is the one place that sets it; it
    // can't be changed through the public methods afterwards.
    explicit TVBScanner(bool ASkipComments) : FSkipComments(ASkipComments) {}

    // Until this is called the scanner holds its default values and looks like one at the end of
    // its source: Token() is ptEOf and both positions are 0, which no real token has, since
    // positions count from 1.
    void Start(const QString& ASource);
    // There is room for one token only. Whatever the caller needs from the current one (text,
    // number, positions) must be taken before moving on.
    void SkipToken();
    // The display text in single quotes, for messages: 'Then', 'end of line'.
    static QString TokenToStr(TQZVVbToken AToken);
    // A savepoint is just the 1-based start of the current token. Its kind and value are not part
    // of it, so Rollback has nothing but this number to restore them from.
    int GetSavepoint() const { return FTokenStartPos; }
    // Expects a number from GetSavepoint taken on the same source. Any other position may lie
    // inside a token, for example in the middle of a string constant, where the text reads
    // differently.
    void Rollback(int ASavepoint);

    TQZVVbToken Token() const { return FToken; }
    int TokenStartPos() const { return FTokenStartPos; }
    int TokenEndPos() const { return FTokenEndPos; }
    // Refers to the scanner's own string, not to a copy. A caller that keeps the text beyond the
    // current token has to copy it.
    const QString& SData() const { return FSData; }
    // 32 bits wide, so the largest value it can give is 2147483647.
    qint32 IData() const { return FIData; }
    long double FData() const { return FFData; }
    double DData() const { return FDData; }

private:
    // The scanning methods return nothing: what they find reaches the caller through the fields
    // below, and bad input has to be reported by an exception.
    void Scan();
    void ScanToken();
    void ScanNumber();
    void ScanHex();
    void ScanString();
    void ScanDate();
    void SkipSeparators();
    // Reading past the end gives a null character, so looking ahead needs no length check: in "a<"
    // of length 2, At(2) is '\0'. A null character inside the text looks the same, so only
    // comparing the index with the size proves the end. Negative indexes are not caught.
    QChar At(qsizetype AIndex) const
    {
        return AIndex < FStrSource.size() ? FStrSource[AIndex] : QChar(u'\0');
    }

    QString FStrSource;
    // Counts from 0 while token positions count from 1: the character at index 0 is at position 1.
    qsizetype FCurChar = 0; // index of the next character to read
    bool FSkipComments;
    bool FLastEOlSkipped = false;
    // Set explicitly because the zero value of the enum is ptIdentifier, which would make an
    // unused scanner seem to hold a name.
    TQZVVbToken FToken = ptEOf;
    int FTokenStartPos = 0;
    int FTokenEndPos = 0;
    // This and the three fields below carry the value of a constant or name. The token kind tells
    // which one applies, so check Token() before reading any of them.
    QString FSData;
    qint32 FIData = 0;
    long double FFData = 0;
    double FDData = 0;
};

// Declared only, so that users of this header don't depend on the parser's inner workings.
class TQZVVbParserImpl;

// Reads a module, a statement or an expression and builds the syntax tree
// (QZVSctVbCompiler_Tree.h); reports globals and global statements to the callbacks.
class TQZVVbParser final : public IQZVParserBase {
public:
    // The callbacks are not owned. Parse takes no callbacks of its own, so the object given here
    // must live as long as the parser is used.
    explicit TQZVVbParser(IQZVParserCallbacks& ACbs);
    // Must be defined where TQZVVbParserImpl is complete: the unique_ptr below can't delete a type
    // that is only declared.
    ~TQZVVbParser() override;

    // Returns nothing: the module's contents go to the callbacks while it is read.
    void Parse(const QString& ASource) override;
    // The caller owns the tree and must keep it while its byte code can still run: the code for a
    // typed Catch refers by plain pointer to a namespace owned by the clause. Such a tree can be
    // emitted only once, because emission creates that namespace. At this level no exit labels are
    // set, so a Return outside any Try becomes icRet rather than a jump.
    std::unique_ptr<IQZVEmitable> ParseStmt(const QString& ASource) override;
    // Emitting an expression through its public Emit leaves the result on the stack, for the code
    // that follows to use.
    std::unique_ptr<IQZVEmitable> ParseExpr(const QString& ASource) override;

private:
    std::unique_ptr<TQZVVbParserImpl> FImpl;
};

} // namespace vb

// The dialect as the machine sees it.
class TQZVVbLanguage final : public dialect::TQZVLanguageObject<TQZVVbLanguage> {
public:
    // Makes a new parser on each call and hands it to the caller, so parsers share no state
    // through the language object.
    std::unique_ptr<IQZVParserBase> CreateParser(IQZVParserCallbacks& ACallbacks) override;
    void EnumIntrinsics(const TQZVIntrinsicProc& AProc) override;
    // This text and the next two match the spellings of the keywords ptEmpty, ptNothing and
    // ptNull, so a displayed value reads as it would be written in a script.
    QString EmptyValueText() const override;
    QString NilValueText() const override;
    QString NullValueText() const override;
    // Doubles each inner quote and adds one at either end: say "hi" becomes "say ""hi""", and an
    // empty text becomes "". Other characters, line ends included, pass through unchanged. The
    // argument is copied first because the replacement works in place.
    QString QuoteString(const QString& S) const override;
};

} // namespace qzv
