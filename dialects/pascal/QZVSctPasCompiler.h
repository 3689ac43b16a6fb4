// The Pascal dialect's front end: scanner, parser, compile errors and the language object.
//
// Sources by concern: QZVSctPasCompiler_Scanner.cpp (tokens), QZVSctPasCompiler_Parser.cpp
// (syntax), QZVSctPasCompiler_Tree.h/.cpp (syntax tree nodes and their dump),
// QZVSctPasCompiler_CodeGen.cpp (bytecode emission, namespaces, the language object).
#pragma once

#include <dialects/common/QZVSctDialectObjects.h>
#include <engine/Fwd.h>
#include <engine/QZVSctVMCompBase.h>

#include <QString>
#include <QStringView>

#include <memory>

namespace qzv {

// Token kinds. The numbering is fixed: the parser's token sets are bit sets over it.
// X(name, display text, is keyword) -- grep ORDER PASTOKENS
#define QZV_PAS_TOKENS(X)                                                                          \
    X(ptIdentifier, "identifier", false)                                                           \
    X(ptCString, "string constant", false)                                                         \
    X(ptCInteger, "number", false)                                                                 \
    X(ptCFloat, "real constant", false)                                                            \
    X(ptArray, "array", true)                                                                      \
    X(ptBegin, "begin", true)                                                                      \
    X(ptCase, "case", true)                                                                        \
    X(ptConst, "const", true)                                                                      \
    X(ptDo, "do", true)                                                                            \
    X(ptDownto, "downto", true)                                                                    \
    X(ptElse, "else", true)                                                                        \
    X(ptEnd, "end", true)                                                                          \
    X(ptExcept, "except", true)                                                                    \
    X(ptFinally, "finally", true)                                                                  \
    X(ptFor, "for", true)                                                                          \
    X(ptFunction, "function", true)                                                                \
    X(ptIf, "if", true)                                                                            \
    X(ptNil, "nil", true)                                                                          \
    X(ptOf, "of", true)                                                                            \
    X(ptOn, "on", true)                                                                            \
    X(ptOut, "out", true)                                                                          \
    X(ptProcedure, "procedure", true)                                                              \
    X(ptRaise, "raise", true)                                                                      \
    X(ptRepeat, "repeat", true)                                                                    \
    X(ptThen, "then", true)                                                                        \
    X(ptTo, "to", true)                                                                            \
    X(ptTry, "try", true)                                                                          \
    X(ptUntil, "until", true)                                                                      \
    X(ptUses, "uses", true)                                                                        \
    X(ptVar, "var", true)                                                                          \
    X(ptWhile, "while", true)                                                                      \
    X(ptAnd, "and", true)                                                                          \
    X(ptDiv, "div", true)                                                                          \
    X(ptDivide, "/", false)                                                                        \
    X(ptEqual, "=", false)                                                                         \
    X(ptGreater, ">", false)                                                                       \
    X(ptGreaterEqual, ">=", false)                                                                 \
    X(ptIn, "in", true)                                                                            \
    X(ptIs, "is", true)                                                                            \
    X(ptLess, "<", false)                                                                          \
    X(ptLessEqual, "<=", false)                                                                    \
    X(ptMinus, "-", false)                                                                         \
    X(ptMod, "mod", true)                                                                          \
    X(ptMultiply, "*", false)                                                                      \
    X(ptNot, "not", true)                                                                          \
    X(ptNotEqual, "<>", false)                                                                     \
    X(ptOr, "or", true)                                                                            \
    X(ptPlus, "+", false)                                                                          \
    X(ptShl, "shl", true)                                                                          \
    X(ptShr, "shr", true)                                                                          \
    X(ptXor, "xor", true)                                                                          \
    X(ptAssignment, ":=", false)                                                                   \
    X(ptCloseBlock, "]", false)                                                                    \
    X(ptCloseRound, ")", false)                                                                    \
    X(ptColon, ":", false)                                                                         \
    X(ptComma, ",", false)                                                                         \
    X(ptOpenBlock, "[", false)                                                                     \
    X(ptOpenRound, "(", false)                                                                     \
    X(ptPeriod, ".", false)                                                                        \
    X(ptDoublePeriod, "..", false)                                                                 \
    X(ptSemiColon, ";", false)                                                                     \
    X(ptReference, "@", false)                                                                     \
    X(ptComment, "comment", false)                                                                 \
    X(ptEOf, "end of file", false)

// Declares the path from Pascal source text to a syntax tree, and the object through which the
// machine reaches it. The language object creates a parser for a given set of callbacks, and the
// parser reads text that the scanner cuts into tokens. Tokens and errors are each listed once in a
// macro table, from which the enumerations here are generated. The language object is reference
// counted and its base deletes it as a TQZVPasLanguage on the last release, so it has to be
// created with new.
enum TQZVPasToken : quint8 {
#define QZV_PAS_TOKEN_ENUM(name, text, keyword) name,
    // Each row contributes its name alone, so the value is the row's place in the table:
    // ptIdentifier is 0, ptArray 4, ptEOf 63. Moving a row renumbers the ones between its old and
    // new place.
    QZV_PAS_TOKENS(QZV_PAS_TOKEN_ENUM)
#undef QZV_PAS_TOKEN_ENUM
};
// Value 63 is the highest bit of a 64-bit mask, so one more token would not fit. The check notices
// an added or removed row, but not two rows that changed places. A mask has to be built by
// shifting a 64-bit one, since ptDiv is already 32.
static_assert(ptEOf == 63, "token sets are 64-bit masks over the fixed numbering");

// The second and third columns of a token's row: ptDownto has "downto" and true, ptDivide has "/"
// and false.
struct TQZVPasTokenDescription {
    const char* S; // display text; a keyword's spelling
    // True for word operators such as div, in and not as well, so it does not separate operators
    // from statement words.
    bool IsKeyword;
};
// Answers by reference, so asking for a description copies nothing. AToken has to be one of the
// enumerators.
const TQZVPasTokenDescription& PasTokenDescription(TQZVPasToken AToken);

// The compile errors of the dialect. %1, %2 are filled in by the thrower.
// X(id, text) -- the texts users see; tests compare them exactly.
#define QZV_PAS_ERRORS(X)                                                                          \
    X(peIllegalChar, "Illegal character: '%1' ($%2)")                                              \
    X(peIntConst, "Syntax error in Integer constant")                                              \
    X(peFloatConst, "Syntax error in float constant")                                              \
    X(peUnterminatedString, "Unterminated string")                                                 \
    X(peInvalidToken, "Invalid token: %1.")                                                        \
    X(peDuplicate, "Object or value named '%1' already exists.")                                   \
    X(peReraise, "Re-raising an exception only allowed in exception handler")                      \
    X(peTypeExpected, "Type identifier expected")                                                  \
    X(peTooDeep, "Statement or expression nested too deeply")                                      \
    X(peTooManyTries, "Too many try statements in one routine")                                    \
    X(peTooManyParams, "Too many parameters")                                                      \
    X(peConstAssign, "Invalid assignment")

// Generated like the tokens, with the text column left out: peIllegalChar is 0 and peConstAssign
// 11. Being a scoped enumeration, it does not turn into a number without a cast. The texts differ
// in how many arguments they need: peIllegalChar takes two, peInvalidToken and peDuplicate one,
// the others none. Arguments "?" and "3F" make "Illegal character: '?' ($3F)".
enum class TQZVPasError : quint8 {
#define QZV_PAS_ERROR_ENUM(id, text) id,
    QZV_PAS_ERRORS(QZV_PAS_ERROR_ENUM)
#undef QZV_PAS_ERROR_ENUM
};

QZV_DECLARE_EXCEPTION(EQZVPasCompiler, EQZVCompileBase)

[[noreturn]] void RaisePasError(TQZVPasError AError, int ASourcePos, const QStringList& AArgs = {});

// Turns script text into tokens, one token ahead, keeping 1-based positions of each token.
class TQZVPasScanner {
public:
    // The choice about comments is made once for the scanner's life; nothing in the class's
    // interface changes it later.
    explicit TQZVPasScanner(bool ASkipComments) : FSkipComments(ASkipComments) {}

    void Start(const QString& ASource);
    void SkipToken();
    // The display text in single quotes, for messages: 'begin', 'end of file'.
    static QString TokenToStr(TQZVPasToken AToken);
    // A savepoint is the start of the current token and nothing more. The token's kind and value
    // are not part of it.
    int GetSavepoint() const { return FTokenStartPos; }
    // ASavepoint is a 1-based position from GetSavepoint and belongs to the same source text,
    // while FCurChar counts from 0: savepoint 1 stands for index 0.
    void Rollback(int ASavepoint);

    TQZVPasToken Token() const { return FToken; }
    int TokenStartPos() const { return FTokenStartPos; }
    int TokenEndPos() const { return FTokenEndPos; }
    // Refers to the scanner's own string, which scanning may overwrite. Copy it if the text is
    // needed after moving to another token.
    const QString& SData() const { return FSData; }
    qint32 IData() const { return FIData; }
    // How much more than a double this holds depends on the platform; with some compilers long
    // double is no wider.
    long double FData() const { return FFData; }

private:
    void ScanToken();
    void ScanComment(qsizetype AStart, qsizetype AEnd);
    void ScanNumber(bool AAllowReal);
    void ScanString();
    // Lets the scanner look ahead without testing for the end first: for the source "ab", At(2)
    // and At(3) both give the null character. A null character inside the text gives the same
    // answer, so only a comparison with the size tells the real end. AIndex must not be negative,
    // as only the upper bound is tested.
    QChar At(qsizetype AIndex) const
    {
        return AIndex < FStrSource.size() ? FStrSource[AIndex] : QChar(u'\0');
    }

    QString FStrSource;
    qsizetype FCurChar = 0; // index of the next character to read
    bool FSkipComments;
    // Before the first Start the scanner stands at the end of an empty text.
    TQZVPasToken FToken = ptEOf;
    // 0 lies outside the 1-based positions, so it means that no token has been read yet.
    int FTokenStartPos = 0;
    int FTokenEndPos = 0;
    QString FSData;
    qint32 FIData = 0;
    long double FFData = 0;
};

// Only declared here, so that units including this header do not depend on the parser's internals.
class TQZVPasParserImpl;

// Reads a module, a statement or an expression and builds the syntax tree
// (QZVSctPasCompiler_Tree.h); reports globals and global statements to the callbacks.
class TQZVPasParser final : public IQZVParserBase {
public:
    explicit TQZVPasParser(IQZVParserCallbacks& ACbs);
    // Has to be defined where TQZVPasParserImpl is complete. An inline default destructor here
    // would make unique_ptr delete an incomplete type, which does not compile.
    ~TQZVPasParser() override;

    // Returns no tree, unlike the two methods below: what it finds reaches the caller through the
    // callbacks given to the constructor.
    void Parse(const QString& ASource) override;
    // The caller owns the returned node.
    std::unique_ptr<IQZVEmitable> ParseStmt(const QString& ASource) override;
    std::unique_ptr<IQZVEmitable> ParseExpr(const QString& ASource) override;

private:
    // Sole owner of the implementation, which also makes the parser impossible to copy.
    std::unique_ptr<TQZVPasParserImpl> FImpl;
};

// The dialect as the machine sees it.
class TQZVPasLanguage final : public dialect::TQZVLanguageObject<TQZVPasLanguage> {
public:
    // The parser belongs to the caller. ACallbacks is passed by reference and stays the caller's
    // own, so it should outlive the parser that reports to it.
    std::unique_ptr<IQZVParserBase> CreateParser(IQZVParserCallbacks& ACallbacks) override;
    void EnumIntrinsics(const TQZVIntrinsicProc& AProc) override;
    // Empty, nil and Null are asked for separately, so the dialect can show each in its own way.
    QString EmptyValueText() const override;
    QString NilValueText() const override;
    QString NullValueText() const override;
    QString QuoteString(const QString& S) const override;
};

} // namespace qzv
