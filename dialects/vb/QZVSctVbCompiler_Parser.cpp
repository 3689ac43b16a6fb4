// Parser of the VB dialect: modules, statements and expressions into the syntax tree.
#include "QZVSctVbCompiler.h"

#include "QZVSctVbCompiler_Tree.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace qzv::vb {

using dialect::Restore;

namespace {

// A set of tokens: one bit per token number (75 of them, so two words).
struct TokenSet {
    // Bit n of Lo stands for token n and bit n of Hi for token 64 + n, so token 70 is bit 6 of Hi.
    quint64 Lo = 0;
    quint64 Hi = 0;

    // The branch is needed because shifting a 64-bit word by 64 or more is undefined.
    constexpr bool has(TQZVVbToken AToken) const
    {
        return AToken < 64 ? (Lo >> AToken) & 1u : (Hi >> (AToken - 64)) & 1u;
    }
    constexpr TokenSet operator|(TokenSet AOther) const
    {
        return {Lo | AOther.Lo, Hi | AOther.Hi};
    }
};

// Being constexpr, it lets the sets of statement and expression starts be built at compile time. A
// token listed twice does no harm, since its bit is merely set again.
constexpr TokenSet set(std::initializer_list<TQZVVbToken> ATokens)
{
    TokenSet s;
    for (TQZVVbToken t : ATokens) {
        if (t < 64)
            s.Lo |= quint64(1) << t;
        else
            s.Hi |= quint64(1) << (t - 64);
    }
    return s;
}

// S: tokens a statement starts with.
constexpr TokenSet kStmtStart = set({ptIdentifier, ptDim, ptSet, ptRedim, ptFor, ptIf, ptDo,
                                     ptErase, ptCall, ptSelect, ptExit, ptTry, ptThrow, ptReturn});
// P: tokens a primary starts with.
constexpr TokenSet kPrimaryStart =
    set({ptIdentifier, ptCString, ptCInteger, ptCFloat, ptCDate, ptNot, ptPlus, ptMinus,
         ptOpenRound, ptTrue, ptFalse, ptNothing, ptEmpty, ptNull, ptNew});
// E: tokens an expression starts with.
constexpr TokenSet kExprStart = kPrimaryStart | set({ptTypeOf});

// Recursion of the parser and depth of expression trees (TQZVVbExpression::FDepth). Emission,
// the dump and destruction recurse over the tree except along chains of binary operators, so
// both bounds keep every pass over a parsed text within the native stack of a script thread;
// real scripts stay far below them.
constexpr int kMaxNesting = 500;
constexpr int kMaxExprDepth = 1000;
// Parameter indexes are 16-bit in the instruction operand.
constexpr int kMaxParams = 0xFFFF;

// What surrounds the statement being parsed. ParseThrow tests for ptsInCatch alone; the other
// values serve to hide an outer Catch while a nested Try or Finally part is read.
enum TQZVVbParserTryState : quint8 { ptsNowhere = 0, ptsInTry = 1, ptsInCatch = 2, ptsInFinally = 3 };

// Pairs the spelling of an element type after As with the number ParseTypeName returns for
// FElemType.
struct ArrayTypeName {
    const char16_t* Name;
    quint16 VarType;
};
// Searched from front to back without regard to case, so two entries must not differ in case
// alone: the later one would never be found.
constexpr ArrayTypeName kArrayTypes[] = {
    {u"SmallInt", 2}, {u"Integer", 3},  {u"Single", 4},    {u"Double", 5},   {u"Currency", 6},
    {u"string", 8},   {u"Object", 9},   {u"Error", 10},    {u"Boolean", 11}, {u"Variant", 12},
    {u"ShortInt", 16}, {u"Byte", 17},   {u"Word", 18},     {u"LongWord", 19}, {u"Int64", 20},
    {u"UInt64", 21},
};

} // namespace

// Recursive descent over one current token. A Parse method for a construct starts with the scanner
// on the construct's first token and leaves it on the first token after it; the separator behind a
// statement belongs to the caller. Errors leave through RaiseVbError, and the code behind such a
// call relies on it not returning.
class TQZVVbParserImpl {
public:
    explicit TQZVVbParserImpl(IQZVParserCallbacks& ACbs) : FCbs(ACbs), FScanner(true) {}

    void ParseModule(const QString& ASource);
    TQZVVbStmtPtr ParseStmtOnly(const QString& ASource);
    TQZVVbExprPtr ParseExprOnly(const QString& ASource);

private:
    using ExitCounts = std::array<int, 4>; // by TQZVVbExitType

    // Counts the active levels of recursion. An object is needed in each method that can reach
    // itself again, or a deeply nested text could exhaust the native stack.
    struct Nesting {
        TQZVVbParserImpl& P;
        explicit Nesting(TQZVVbParserImpl& AP) : P(AP)
        {
            // The 500th level passes and the 501st raises. A name alone as an expression takes two
            // levels (ParseExpression, ParsePrimary) and each pair of brackets round it two more,
            // so 249 pairs still fit. If this raises, the destructor does not run and the counter
            // stays too high; Start clears it for the next text.
            if (++P.FNesting > kMaxNesting)
                RaiseVbError(TQZVVbError::veTooDeep, P.FScanner.TokenEndPos());
        }
        ~Nesting() { --P.FNesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    };
    // Raises the counter of Exit kind AType while a construct's body is parsed.
    struct ExitScope {
        // A count rather than a flag because loops nest: when an inner For ends, the counter goes
        // from 2 to 1 and Exit For stays valid in the rest of the outer body.
        int& Counter;
        ExitScope(TQZVVbParserImpl& AP, TQZVVbExitType AType) : Counter(AP.FExitPntCounts[AType])
        {
            ++Counter;
        }
        ~ExitScope() { --Counter; }
        ExitScope(const ExitScope&) = delete;
        ExitScope& operator=(const ExitScope&) = delete;
    };

    TQZVVbToken Tok() const { return FScanner.Token(); }
    bool Is(TokenSet ASet) const { return ASet.has(Tok()); }
    // Raises at the end of the current token and names that token; on success nothing is consumed,
    // so the caller can still read the token's data.
    void Check(TokenSet ASet) const
    {
        if (!Is(ASet))
            RaiseVbError(TQZVVbError::veInvalidToken, FScanner.TokenEndPos(),
                         {TVBScanner::TokenToStr(Tok())});
    }
    // The end position has to be taken before SkipToken, which moves the scanner to the next
    // token. Consuming through this method keeps FLastSkippedPos right for the statements that
    // take their source position from it.
    void Skip()
    {
        FLastSkippedPos = FScanner.TokenEndPos();
        FScanner.SkipToken();
    }
    void Expect(TQZVVbToken AToken)
    {
        Check(set({AToken}));
        Skip();
    }
    // An identifier with all that is needed after the scanner has moved on: its spelling, its id
    // from the callbacks and both ends. Nodes mostly take StartPos, while duplicate errors and
    // designator items take EndPos.
    struct Ident {
        QString Str;
        int Name;
        int StartPos;
        int EndPos;
    };
    // The data is copied before Skip, because the scanner's text and positions describe the
    // current token only.
    Ident ExpectIdent()
    {
        Check(set({ptIdentifier}));
        Ident id{FScanner.SData(), FCbs.GetNameId(FScanner.SData()), FScanner.TokenStartPos(),
                 FScanner.TokenEndPos()};
        Skip();
        return id;
    }
    // Notes a place the current routine may change a variable (TQZVVbProcDecl::FWrites).
    void NoteWrite(int AName, int APos)
    {
        if (FCurrentProc)
            FCurrentProc->FWrites.emplace_back(AName, APos);
    }
    // An argument that is a variable alone is passed by reference: the callee may change it.
    void NoteArgument(const TQZVVbExpression& AArg)
    {
        // `a` qualifies; `a.b`, `a(1)` and `a + 1` do not. Brackets leave no node in the tree, so
        // `(a)` is seen as `a` and counts as well. A New expression has at least two items and
        // fails the size test.
        const auto* var = dynamic_cast<const TQZVVbDesignatorExpr*>(&AArg);
        if (var && var->FItems.size() == 1 && var->FItems.front().FBracketType == bkNon)
            NoteWrite(var->FItems.front().FName, var->FSourcePos);
    }
    // To be called once FDepth of a finished node is known; a depth of exactly 1000 still passes.
    void CheckDepth(TQZVVbExpression& AExpr) const
    {
        if (AExpr.FDepth > kMaxExprDepth)
            RaiseVbError(TQZVVbError::veTooDeep, AExpr.FSourcePos);
    }
    void Start(const QString& ASource);
    void SkipSeparators();
    void ExpectSeparator();
    void ReportGlobal(std::unique_ptr<TQZVGlobalObject> AObj, const Ident& AId);
    void AddLocal(std::unique_ptr<TQZVVbProcLocal> ALocal, int APos);

    void ParseProcedure();
    void ParseStmtList(TQZVVbStmtList& AList);
    TQZVVbStmtPtr ParseStatement();
    TQZVVbStmtPtr ParseIdentStmt();
    TQZVVbStmtPtr ParseSet();
    TQZVVbStmtPtr ParseCall();
    TQZVVbStmtPtr ParseErase();
    TQZVVbStmtPtr ParseExit();
    TQZVVbStmtPtr ParseDim();
    TQZVVbStmtPtr ParseRedim();
    TQZVVbStmtPtr ParseIf();
    TQZVVbStmtPtr ParseFor();
    TQZVVbStmtPtr ParseDo();
    TQZVVbStmtPtr ParseSelect();
    TQZVVbStmtPtr ParseTry();
    TQZVVbStmtPtr ParseThrow();
    TQZVVbStmtPtr ParseReturn();
    quint16 ParseTypeName();
    void ParseBounds(TQZVVbExprList& ADims, bool AAllowEmpty);

    TQZVVbExprPtr ParseExpression();
    TQZVVbExprPtr ParseBinaryLevel(int ALevel);
    TQZVVbExprPtr ParseTypeOf();
    TQZVVbExprPtr ParsePrimary();
    TQZVVbExprPtr MakeBinary(TQZVVbExprPtr ALeft, TQZVVbBinaryOp AOp, TQZVVbExprPtr ARight,
                             int APos);
    std::unique_ptr<TQZVVbDesignatorExpr> ParseDesignator();
    TQZVVbExprPtr ParseNew();
    void ParseDesignatorTail(TQZVVbDesignatorExpr& ANode, int& ADepth);
    // AIndexesLocal: the list indexes a local variable of the routine (`a(j)`), so its
    // arguments are read, never changed.
    void ParseArgs(TQZVVbDesignatorItem& AItem, int& ADepth, bool AIndexesLocal = false);
    std::unique_ptr<TQZVVbDesignatorExpr> OneItem(const Ident& AId);

    // Held by reference, so the callbacks object must outlive the parser.
    IQZVParserCallbacks& FCbs;
    TVBScanner FScanner;
    // End of the token consumed last. It is not part of the scanner's state, so a rollback of the
    // scanner must restore it separately.
    int FLastSkippedPos = 0;
    // The routine whose header or body is being read, null at module level. Not owned:
    // ParseProcedure holds the object until it is reported.
    TQZVVbProcDecl* FCurrentProc = nullptr;
    // How many constructs of each kind enclose the current statement; ParseExit refuses a kind
    // whose count is zero.
    ExitCounts FExitPntCounts{};
    // Number of single-line Ifs around the current statement. While it is above zero, an end of
    // line closes the statement list instead of separating statements.
    int FOnlyColonBRCount = 0;
    TQZVVbParserTryState FTryState = ptsNowhere;
    int FNesting = 0;
};

// Puts every piece of parse state back to its initial value, so one parser can be used for several
// texts, also after one that ended in an error.
void TQZVVbParserImpl::Start(const QString& ASource)
{
    FScanner.Start(ASource);
    FLastSkippedPos = 0;
    FCurrentProc = nullptr;
    FExitPntCounts = {};
    FOnlyColonBRCount = 0;
    FTryState = ptsNowhere;
    FNesting = 0;
}

// Blank lines and `:` cost nothing between statements.
void TQZVVbParserImpl::SkipSeparators()
{
    while (Tok() == ptEOl || Tok() == ptColon)
        Skip();
}

// separator -> `:` { `:` } | end-of-line { end-of-line | `:` }; inside a single-line If only `:`.
void TQZVVbParserImpl::ExpectSeparator()
{
    // The end of the line must not be consumed here, as it is what ends the single-line If. At
    // least one colon is required; further ones are skipped.
    if (FOnlyColonBRCount > 0) {
        Expect(ptColon);
        while (Tok() == ptColon)
            Skip();
        return;
    }
    Check(set({ptColon, ptEOl}));
    SkipSeparators();
}

// The callback decides whether the name is taken and says so through the flag. Whatever it leaves
// in AObj is destroyed on return.
void TQZVVbParserImpl::ReportGlobal(std::unique_ptr<TQZVGlobalObject> AObj, const Ident& AId)
{
    bool duplicate = false;
    FCbs.GlobalObjParsed(AObj, duplicate);
    if (duplicate)
        RaiseVbError(TQZVVbError::veDuplicate, AId.EndPos, {AId.Str});
}

// Needs a current routine. The message reads ALocal after a refusal, so the routine's AddLocal has
// to leave the pointer filled when it returns false.
void TQZVVbParserImpl::AddLocal(std::unique_ptr<TQZVVbProcLocal> ALocal, int APos)
{
    if (!FCurrentProc->AddLocal(ALocal))
        RaiseVbError(TQZVVbError::veDuplicate, APos, {ALocal->FStrName});
}

// ---- module ---------------------------------------------------------------------------------

// module -> separators { stmt-list | procedure } end-of-file
void TQZVVbParserImpl::ParseModule(const QString& ASource)
{
    Start(ASource);
    SkipSeparators();
    // Runs of statements and procedures may alternate freely. Each round ends past its separators,
    // so the next token either starts another part or ends the loop.
    for (;;) {
        if (Tok() == ptFunction || Tok() == ptSub) {
            ParseProcedure();
        } else if (Is(kStmtStart)) {
            TQZVVbStmtList list;
            ParseStmtList(list);
            // A run is delivered once it has been read up to the next procedure or the end, so an
            // error in its second statement keeps the first from being reported too. Globals from
            // Dim are different: ParseDim reports them while the run is still being read.
            for (TQZVVbStmtPtr& stmt : list.FItems)
                FCbs.GlobalStmtParsed(std::move(stmt));
        } else {
            break;
        }
    }
    // A stray token such as Next or End starts neither part, ends the loop and is reported here.
    Check(set({ptEOf}));
}

// Parses as at module level: no routine is current, so a Dim reports a global and Return takes no
// value. Leading separators are not skipped, and the text has to yield one end-of-line token
// before the end of file.
TQZVVbStmtPtr TQZVVbParserImpl::ParseStmtOnly(const QString& ASource)
{
    Start(ASource);
    TQZVVbStmtPtr stmt = ParseStatement();
    Expect(ptEOl);
    Check(set({ptEOf}));
    return stmt;
}

// The whole text must be one expression; anything left over before the end of the line raises an
// error.
TQZVVbExprPtr TQZVVbParserImpl::ParseExprOnly(const QString& ASource)
{
    Start(ASource);
    TQZVVbExprPtr expr = ParseExpression();
    Expect(ptEOl);
    Check(set({ptEOf}));
    return expr;
}

// procedure -> (Function | Sub) ident [ ( [ param { , param } ] ) ] separator stmt-list
//              End (Function | Sub) separator
// param -> [ ByRef | ByVal ] ident
void TQZVVbParserImpl::ParseProcedure()
{
    // Kept so that the closing word can be compared with it: a Function ended by End Sub is an
    // error.
    const TQZVVbToken opening = Tok();
    const TQZVVbProcKind kind = opening == ptFunction ? pkFunction : pkSub;
    Skip();
    const Ident id = ExpectIdent();
    auto proc = std::make_unique<TQZVVbProcDecl>(id.Name, id.Str, kind);
    proc->FSourcePos = id.StartPos;
    // Declared after proc, so it is undone first and FCurrentProc does not point to a destroyed
    // routine when an error unwinds.
    const Restore<TQZVVbProcDecl*> current(FCurrentProc, proc.get());
    // Assigning to the function's own name inside it sets the result.
    if (kind == pkFunction)
        AddLocal(std::make_unique<TQZVVbLocalResultDecl>(id.Name, id.Str), id.EndPos);
    // The list is optional: `Sub P` and `Sub P()` give the same declaration. A function's result
    // is already among the locals here, so a parameter with the function's name is the one that
    // meets the duplicate check.
    if (Tok() == ptOpenRound) {
        Skip();
        if (Tok() != ptCloseRound) {
            for (;;) {
                // A parameter without a keyword is passed by reference, the same as with ByRef.
                TQZVParamKind paramKind = pkByRef;
                if (Tok() == ptByVal) {
                    paramKind = pkSimple;
                    Skip();
                } else if (Tok() == ptByRef) {
                    Skip();
                }
                const Ident param = ExpectIdent();
                // Tested before adding: with 65535 parameters present the next one is refused, so
                // the highest index is 65534.
                if (int(proc->FParams.size()) >= kMaxParams)
                    RaiseVbError(TQZVVbError::veTooManyParams, param.EndPos);
                AddLocal(std::make_unique<TQZVVbParamDecl>(param.Name, param.Str, paramKind),
                         param.EndPos);
                if (Tok() != ptComma)
                    break;
                Skip();
            }
        }
        Expect(ptCloseRound);
    }
    ExpectSeparator();
    {
        // Only the kind being parsed is raised, so Exit Sub inside a Function is refused.
        // Procedures cannot nest, since Function and Sub start no statement.
        const ExitScope exits(*this, kind == pkFunction ? etFunction : etSub);
        ParseStmtList(proc->FStmtList);
    }
    Expect(ptEnd);
    Check(set({opening}));
    Skip();
    // The end of the closing Function or Sub word; it must be read before the separator below is
    // skipped, which would move it.
    proc->FEndSourcePos = FLastSkippedPos;
    ExpectSeparator();
    // Reported last, so the callbacks receive a routine with its full body, and one with a syntax
    // error is never reported.
    ReportGlobal(std::move(proc), id);
}

// ---- statements -----------------------------------------------------------------------------

// stmt-list -> { stmt separator }, ending at the first token that starts no statement; inside a
// single-line If also at the end of the line.
void TQZVVbParserImpl::ParseStmtList(TQZVVbStmtList& AList)
{
    // The list may be empty. Each statement needs a separator after it, even before a closing
    // word: `x = 1 End If` on one line is an error.
    while (Is(kStmtStart)) {
        AList.FItems.push_back(ParseStatement());
        // With `If a Then b = 1 : c = 2` the colon is consumed by ExpectSeparator after the first
        // statement, and the end of line after the second stops the list. It stays current, so the
        // list that contains the If finds its own separator.
        if (FOnlyColonBRCount > 0 && Tok() == ptEOl)
            return;
        ExpectSeparator();
    }
}

TQZVVbStmtPtr TQZVVbParserImpl::ParseStatement()
{
    // Blocks reach this method again through ParseStmtList, so one level is counted for each
    // enclosing statement.
    const Nesting nesting(*this);
    Check(kStmtStart);
    switch (Tok()) {
    case ptSet: return ParseSet();
    case ptCall: return ParseCall();
    case ptErase: return ParseErase();
    case ptExit: return ParseExit();
    case ptDim: return ParseDim();
    case ptRedim: return ParseRedim();
    case ptIf: return ParseIf();
    case ptFor: return ParseFor();
    case ptDo: return ParseDo();
    case ptSelect: return ParseSelect();
    case ptTry: return ParseTry();
    case ptThrow: return ParseThrow();
    case ptReturn: return ParseReturn();
    // Check has let through only tokens that start a statement, and all but the identifier have a
    // case above.
    default: return ParseIdentStmt();
    }
}

// ident-stmt -> designator `=` expression | designator [ args-without-parentheses ]
//
// The call rule: a statement call passes its arguments without parentheses (`MsgBox "a", 1`);
// a single parenthesised argument is an argument in brackets (`MsgBox ("a"), 1`); more than one
// inside parentheses is an error, as a statement.
TQZVVbStmtPtr TQZVVbParserImpl::ParseIdentStmt()
{
    const int start = FScanner.TokenStartPos();
    std::unique_ptr<TQZVVbDesignatorExpr> target = ParseDesignator();
    // The first `=` after the designator assigns and later ones compare: `a = b = c` stores the
    // result of `b = c` in a.
    if (Tok() == ptEqual) {
        Skip();
        // The first name is recorded even when an element or a member is assigned, so `a(1) = 2`
        // and `a.b = 2` both count as a change of a.
        NoteWrite(target->FItems.front().FName, start);
        auto stmt = std::make_unique<TQZVVbAssignmentStmt>();
        // The position just behind the `=`; it has to be taken before the right side is parsed,
        // which moves FLastSkippedPos.
        stmt->FSourcePos = FLastSkippedPos;
        stmt->FLeftExpr = std::move(target);
        stmt->FRightExpr = ParseExpression();
        return stmt;
    }
    TQZVVbDesignatorItem& lastItem = target->FItems.back();
    // Only the last item matters: in `a(1, 2).b` the brackets belong to an inner item, so the
    // statement is accepted.
    const bool hasList = lastItem.FBracketType != bkNon;
    const int listArgs = hasList ? int(lastItem.FArgs.size()) : 0;
    const bool canStartArg = Is(kExprStart) || Tok() == ptComma;
    // `P`, `P()` and `P(1)` at the end of a statement pass through here unchanged, while `P(1, 2)`
    // raises. A list of exactly one argument goes to the other branch only if something follows it
    // that could be a further argument, as in `P (a), b`.
    if (!canStartArg || (hasList && listArgs != 1)) {
        if (listArgs > 1)
            RaiseVbError(TQZVVbError::veParentheses, FScanner.TokenEndPos());
    } else {
        TQZVVbExprList* args = &lastItem.FArgs;
        if (hasList) {
            // `P (a), b`: the bracketed expression is the first argument of an argument list
            // without brackets. The item keeps its brackets, as the machine tells a call by them.
            Q_ASSERT(listArgs == 1);
        } else {
            // Only an argument read here needs noting; one in brackets was already noted by
            // ParseArgs.
            args->push_back(ParseExpression());
            NoteArgument(*args->back());
            // An argument lies one level below the designator, the same count ParseDesignator uses
            // for arguments in brackets.
            target->FDepth = std::max(target->FDepth, args->back()->FDepth + 1);
        }
        while (Tok() == ptComma) {
            Skip();
            args->push_back(ParseExpression());
            NoteArgument(*args->back());
            target->FDepth = std::max(target->FDepth, args->back()->FDepth + 1);
        }
        CheckDepth(*target);
    }
    auto stmt = std::make_unique<TQZVVbExpressionStmt>();
    stmt->FSourcePos = start;
    // Just the last item's result is dropped: in `a.b.c` the values of a and b are still needed to
    // reach c.
    target->FItems.back().FIsResultUsed = false;
    stmt->FExpr = std::move(target);
    return stmt;
}

// set -> Set designator `=` expression
TQZVVbStmtPtr TQZVVbParserImpl::ParseSet()
{
    // The result is the same node type as for a plain assignment, and nothing in it records that
    // Set was written.
    Skip();
    std::unique_ptr<TQZVVbDesignatorExpr> target = ParseDesignator();
    NoteWrite(target->FItems.front().FName, target->FSourcePos);
    Expect(ptEqual);
    auto stmt = std::make_unique<TQZVVbAssignmentStmt>();
    stmt->FSourcePos = FLastSkippedPos;
    stmt->FLeftExpr = std::move(target);
    stmt->FRightExpr = ParseExpression();
    return stmt;
}

// call -> Call designator
TQZVVbStmtPtr TQZVVbParserImpl::ParseCall()
{
    auto stmt = std::make_unique<TQZVVbCallStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    // Arguments have to be in brackets here, and several are allowed: `Call P(1, 2)`. In `Call P
    // 1` the number is left over and the caller's separator check rejects it.
    stmt->FDesignator = ParseDesignator();
    stmt->FDesignator->FItems.back().FIsResultUsed = false;
    return stmt;
}

// erase -> Erase designator
TQZVVbStmtPtr TQZVVbParserImpl::ParseErase()
{
    auto stmt = std::make_unique<TQZVVbEraseStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    stmt->FExpr = ParseDesignator();
    // Erasing changes the variable, so it is recorded like an assignment, under the first name of
    // the designator.
    NoteWrite(stmt->FExpr->FItems.front().FName, stmt->FExpr->FSourcePos);
    return stmt;
}

// exit -> Exit (For | Do | Function | Sub)
TQZVVbStmtPtr TQZVVbParserImpl::ParseExit()
{
    auto stmt = std::make_unique<TQZVVbExitStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    Check(set({ptFor, ptDo, ptFunction, ptSub}));
    stmt->FExitType = Tok() == ptFor ? etFor : Tok() == ptDo ? etDo : Tok() == ptFunction ? etFunction : etSub;
    // The construct need not be the innermost one: Exit For is valid inside a Do that stands in a
    // For. Checked before Skip, so the error points at the word after Exit.
    if (FExitPntCounts[stmt->FExitType] <= 0)
        RaiseVbError(TQZVVbError::veExit, FScanner.TokenEndPos());
    Skip();
    return stmt;
}

// type-name -> one of the element type names; As has been read
quint16 TQZVVbParserImpl::ParseTypeName()
{
    // Type names come from the scanner as plain identifiers, so they are recognised here by their
    // text.
    Check(set({ptIdentifier}));
    const QString name = FScanner.SData();
    const auto* type = std::find_if(std::begin(kArrayTypes), std::end(kArrayTypes),
                                    [&](const ArrayTypeName& t) {
                                        return name.compare(QStringView(t.Name),
                                                            Qt::CaseInsensitive) == 0;
                                    });
    if (type == std::end(kArrayTypes))
        RaiseVbError(TQZVVbError::veTypeExpected, FScanner.TokenEndPos());
    (void)FCbs.GetNameId(name);
    Skip();
    return type->VarType;
}

// bounds -> `(` [ expression { , expression } ] `)`; empty only where AAllowEmpty
void TQZVVbParserImpl::ParseBounds(TQZVVbExprList& ADims, bool AAllowEmpty)
{
    Expect(ptOpenRound);
    // `Dim a()` may leave the bounds out and yields no dimensions; ReDim passes false and needs at
    // least one. A trailing comma fails in either case, as an expression must follow it.
    if (AAllowEmpty && Tok() == ptCloseRound) {
        Skip();
        return;
    }
    for (;;) {
        ADims.push_back(ParseExpression());
        if (Tok() != ptComma)
            break;
        Skip();
    }
    Expect(ptCloseRound);
}

// dim -> Dim var-decl { , var-decl }
// var-decl -> ident [ bounds [ As type-name ] | `=` expression ]
TQZVVbStmtPtr TQZVVbParserImpl::ParseDim()
{
    auto stmt = std::make_unique<TQZVVbDimStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    for (;;) {
        const Ident id = ExpectIdent();
        // The reference is used only within this round, before another declaration is added to the
        // list.
        TQZVVbDimVarDecl& decl = stmt->FVarDecls.emplace_back();
        decl.FIdentifier = id.Name;
        decl.FStrName = id.Str;
        decl.FSourcePos = id.StartPos;
        // Declared as soon as its name is read: an initializer may already use it.
        if (FCurrentProc) {
            // The raw pointer is stored before ownership moves on; the Dim statement refers to the
            // variable without owning it.
            auto local = std::make_unique<TQZVVbLocalVarDecl>(id.Name, id.Str);
            decl.FLocalVar = local.get();
            AddLocal(std::move(local), id.EndPos);
        } else {
            auto global = std::make_unique<TQZVVarObject>(id.Name, id.Str);
            decl.FGlobalVar = global.get();
            ReportGlobal(std::move(global), id);
        }
        // Bounds and an initializer exclude each other, and As is read only after bounds: `Dim
        // a(3) As Byte` and `Dim x = 1` are accepted, `Dim x As Byte` is not.
        if (Tok() == ptOpenRound) {
            decl.FIsArray = true;
            ParseBounds(decl.FArrayDims, true);
            if (Tok() == ptAs) {
                Skip();
                decl.FElemType = ParseTypeName();
            }
        } else if (Tok() == ptEqual) {
            Skip();
            decl.FIniter = ParseExpression();
        }
        // A bare `Dim x` is not recorded as a write; one with bounds, even empty, or with an
        // initializer is.
        if (decl.FIsArray || decl.FIniter)
            NoteWrite(id.Name, id.StartPos);
        if (Tok() != ptComma)
            break;
        Skip();
    }
    return stmt;
}

// redim -> ReDim [ Preserve ] redim-decl { , redim-decl }
// redim-decl -> ident bounds [ As type-name ]
TQZVVbStmtPtr TQZVVbParserImpl::ParseRedim()
{
    auto stmt = std::make_unique<TQZVVbRedimStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    if (Tok() == ptPreserve) {
        stmt->FPreserve = true;
        Skip();
    }
    for (;;) {
        const Ident id = ExpectIdent();
        TQZVVbRedimVarDecl& decl = stmt->FVarDecls.emplace_back();
        // The target is built from a single identifier, so a member such as `a.b` cannot be
        // redimensioned.
        decl.FVarExpr = OneItem(id);
        decl.FSourcePos = id.StartPos;
        NoteWrite(id.Name, id.StartPos);
        ParseBounds(decl.FArrayDims, false);
        if (Tok() == ptAs) {
            Skip();
            decl.FElemType = ParseTypeName();
        }
        if (Tok() != ptComma)
            break;
        Skip();
    }
    return stmt;
}

// if -> If expression Then ( single-line | separator stmt-list
//       { ElseIf expression Then separator stmt-list } [ Else separator stmt-list ] End If )
// single-line -> stmt-list-with-colons [ Else stmt-list-with-colons ]
TQZVVbStmtPtr TQZVVbParserImpl::ParseIf()
{
    auto stmt = std::make_unique<TQZVVbIfStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    // Points at the block being filled and is set anew after each ElseIf adds one; the old value
    // is not used once the list has grown.
    TQZVVbIfBlock* block = &stmt->FBlocks.emplace_back();
    block->FSourcePos = FScanner.TokenStartPos();
    Skip();
    block->FCondition = ParseExpression();
    Expect(ptThen);
    // The token after Then selects the form: a statement on the same line makes it a single-line
    // If without End If, a separator starts the block form.
    if (Is(kStmtStart)) {
        // Raised by one, not set to one, so that a single-line If nested in another leaves the
        // outer count in place. The guard covers the Else part too and ends before the caller
        // looks for the separator.
        const Restore<int> colons(FOnlyColonBRCount, FOnlyColonBRCount + 1);
        ParseStmtList(block->FStmtList);
        if (Tok() == ptElse) {
            Skip();
            ParseStmtList(stmt->FElseStmtList);
        }
        return stmt;
    }
    ExpectSeparator();
    ParseStmtList(block->FStmtList);
    while (Tok() == ptElseIf) {
        block = &stmt->FBlocks.emplace_back();
        block->FSourcePos = FScanner.TokenStartPos();
        Skip();
        block->FCondition = ParseExpression();
        Expect(ptThen);
        ExpectSeparator();
        ParseStmtList(block->FStmtList);
    }
    // Else closes the chain: an ElseIf after it is refused by the check for End.
    if (Tok() == ptElse) {
        Skip();
        ExpectSeparator();
        ParseStmtList(stmt->FElseStmtList);
    }
    Expect(ptEnd);
    Expect(ptIf);
    return stmt;
}

// for -> For ident `=` expression To expression [ Step expression ] separator stmt-list Next
TQZVVbStmtPtr TQZVVbParserImpl::ParseFor()
{
    auto stmt = std::make_unique<TQZVVbForStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    const Ident id = ExpectIdent();
    // The loop itself changes its variable, so the header counts as a write.
    NoteWrite(id.Name, id.StartPos);
    stmt->FVarSourcePos = id.StartPos;
    stmt->FVarExpr = OneItem(id);
    // Replaces the start of the name that OneItem set with the position of For; the name's own
    // position is kept in FVarSourcePos.
    stmt->FVarExpr->FSourcePos = stmt->FSourcePos;
    Expect(ptEqual);
    stmt->FFromExpr = ParseExpression();
    Expect(ptTo);
    stmt->FToExpr = ParseExpression();
    // Without Step the expression stays null.
    if (Tok() == ptStep) {
        Skip();
        stmt->FStepExpr = ParseExpression();
    }
    ExpectSeparator();
    {
        const ExitScope exits(*this, etFor);
        ParseStmtList(stmt->FStmts);
    }
    stmt->FEndSourcePos = FScanner.TokenStartPos();
    // Next takes no name: in `Next i` the i is left over and fails the caller's separator check.
    Expect(ptNext);
    return stmt;
}

// do -> Do (While | Until) expression [ separator ] stmt-list Loop
//     | Do separator stmt-list Loop [ (While | Until) expression ]
TQZVVbStmtPtr TQZVVbParserImpl::ParseDo()
{
    auto stmt = std::make_unique<TQZVVbDoLoopStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    const ExitScope exits(*this, etDo);
    // A condition at the head rules out one at the end, since this branch returns right after
    // Loop.
    if (Tok() == ptWhile || Tok() == ptUntil) {
        stmt->FLoopType = Tok() == ptWhile ? ltWhile : ltUntil;
        stmt->FCondCheck = ccBeforeStmts;
        Skip();
        stmt->FExpr = ParseExpression();
        // The separator is optional, because the condition ends by itself: in `Do While i < 3 i =
        // i + 1` the second i cannot continue the expression and starts the body.
        if (Tok() == ptColon || Tok() == ptEOl)
            SkipSeparators();
        ParseStmtList(stmt->FStmts);
        Expect(ptLoop);
        return stmt;
    }
    ExpectSeparator();
    ParseStmtList(stmt->FStmts);
    Expect(ptLoop);
    // Without a condition in either place FExpr stays null.
    if (Tok() == ptWhile || Tok() == ptUntil) {
        stmt->FLoopType = Tok() == ptWhile ? ltWhile : ltUntil;
        stmt->FCondCheck = ccAfterStmts;
        Skip();
        stmt->FExpr = ParseExpression();
    }
    return stmt;
}

// select -> Select Case expression separator { Case expression { , expression } [ separator ]
//           stmt-list } [ Case Else [ separator ] stmt-list ] End Select
TQZVVbStmtPtr TQZVVbParserImpl::ParseSelect()
{
    auto stmt = std::make_unique<TQZVVbSelectStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    Expect(ptCase);
    stmt->FExpr = ParseExpression();
    ExpectSeparator();
    // A Select without any Case is accepted; a statement before the first Case is refused here.
    Check(set({ptCase, ptEnd}));
    while (Tok() == ptCase) {
        const int casePos = FScanner.TokenStartPos();
        Skip();
        if (Is(kExprStart)) {
            // One selector holds all labels of its Case: `Case 1, 2` gives one selector with two
            // labels and one statement list.
            TQZVVbCaseSelector& selector = stmt->FSelectors.emplace_back();
            selector.FSourcePos = casePos;
            for (;;) {
                selector.FLabels.push_back(ParseExpression());
                if (Tok() != ptComma)
                    break;
                Skip();
            }
            if (Tok() == ptColon || Tok() == ptEOl)
                SkipSeparators();
            ParseStmtList(selector.FStmts);
            continue;
        }
        // A Case not followed by an expression has to be Case Else. The break after its statements
        // makes it the last part, so a further Case fails at the check for End.
        Expect(ptElse);
        if (Tok() == ptColon || Tok() == ptEOl)
            SkipSeparators();
        ParseStmtList(stmt->FElseStmts);
        break;
    }
    Expect(ptEnd);
    Expect(ptSelect);
    return stmt;
}

// try -> Try separator stmt-list { Catch [ ident As expression ] separator stmt-list }
//        [ Finally separator stmt-list ] End Try; a catch-all clause is the last one, and
//        without Catch clauses Finally is required
TQZVVbStmtPtr TQZVVbParserImpl::ParseTry()
{
    auto stmt = std::make_unique<TQZVVbTryStmt>();
    stmt->FSourcePos = FScanner.TokenStartPos();
    Skip();
    ExpectSeparator();
    {
        // Also hides an outer Catch: in a Try nested in a Catch part a Throw without an expression
        // is refused, and the old state returns when this block ends.
        const Restore<TQZVVbParserTryState> state(FTryState, ptsInTry);
        ParseStmtList(stmt->FTryStmts);
    }
    while (Tok() == ptCatch) {
        TQZVVbCatch& clause = stmt->FCatches.emplace_back();
        clause.FSourcePos = FScanner.TokenStartPos();
        Skip();
        bool named = false;
        if (Tok() == ptIdentifier) {
            // Lookahead of one token: only a following As makes the identifier a variable.
            const int savepoint = FScanner.GetSavepoint();
            // Rollback restores only the scanner, so the position changed by the trial Skip is
            // saved and put back by hand.
            const int lastSkipped = FLastSkippedPos;
            Skip();
            named = Tok() == ptAs;
            FScanner.Rollback(savepoint);
            FLastSkippedPos = lastSkipped;
        }
        if (named) {
            const Ident id = ExpectIdent();
            clause.FName = id.Name;
            clause.FStrName = id.Str;
            Expect(ptAs);
            clause.FExpr = ParseExpression();
        }
        // For an identifier without As the token is current again here and is reported as invalid;
        // a catch-all clause has nothing between Catch and the separator.
        ExpectSeparator();
        // Lives for one round of the loop, so each clause sets the state itself and the Finally
        // part starts from the state outside the Try.
        const Restore<TQZVVbParserTryState> state(FTryState, ptsInCatch);
        ParseStmtList(clause.FStmts);
        if (!named)
            break;
    }
    // Try with neither Catch nor Finally is an error, raised at the token that stands in their
    // place.
    if (stmt->FCatches.empty())
        Check(set({ptFinally}));
    if (Tok() == ptFinally) {
        Skip();
        ExpectSeparator();
        const Restore<TQZVVbParserTryState> state(FTryState, ptsInFinally);
        ParseStmtList(stmt->FFinallyStmts);
    }
    Expect(ptEnd);
    Expect(ptTry);
    return stmt;
}

// throw -> Throw [ expression ]; without one only inside a Catch part
TQZVVbStmtPtr TQZVVbParserImpl::ParseThrow()
{
    auto stmt = std::make_unique<TQZVVbThrowStmt>();
    Skip();
    stmt->FSourcePos = FLastSkippedPos;
    // A bare Throw leaves FExpr null. The test is by position in the text: the Throw must stand in
    // a Catch part, also inside a loop or an If there.
    if (Is(kExprStart))
        stmt->FExpr = ParseExpression();
    else if (FTryState != ptsInCatch)
        RaiseVbError(TQZVVbError::veReraise, FLastSkippedPos);
    return stmt;
}

// return -> Return [ expression, inside a Function ]
TQZVVbStmtPtr TQZVVbParserImpl::ParseReturn()
{
    auto stmt = std::make_unique<TQZVVbReturnStmt>();
    Skip();
    stmt->FSourcePos = FLastSkippedPos;
    // In a Function the value is required, and a bare Return fails in ParseExpression. In a Sub or
    // at module level no value is read, so one that is written is rejected as a missing separator.
    if (FCurrentProc && FCurrentProc->FProcKind == pkFunction)
        stmt->FExpr = ParseExpression();
    return stmt;
}

// ---- expressions ----------------------------------------------------------------------------

TQZVVbExprPtr TQZVVbParserImpl::MakeBinary(TQZVVbExprPtr ALeft, TQZVVbBinaryOp AOp,
                                           TQZVVbExprPtr ARight, int APos)
{
    auto node = std::make_unique<TQZVVbBinaryOpExpr>();
    // A chain goes on down its left operand without a new level (TQZVVbExpression::FDepth).
    const bool chained = dynamic_cast<TQZVVbBinaryOpExpr*>(ALeft.get()) != nullptr;
    // With names of depth 1, `a + b` has depth 2 and `a + b + c` stays at 2, as its left operand
    // is a chain, while `a + (b + c)` has depth 3. Both depths must be read before the operands
    // are moved into the node.
    node->FDepth = std::max(chained ? ALeft->FDepth : ALeft->FDepth + 1, ARight->FDepth + 1);
    node->FSourcePos = APos;
    node->FLeftExpr = std::move(ALeft);
    node->FRightExpr = std::move(ARight);
    node->FOpType = AOp;
    CheckDepth(*node);
    return node;
}

TQZVVbExprPtr TQZVVbParserImpl::ParseExpression()
{
    // Counted here and not in ParseBinaryLevel, so one level stands for the whole descent through
    // the binary levels.
    const Nesting nesting(*this);
    return ParseBinaryLevel(1);
}

// The binary levels, weakest first; all are left-associative. Level 7 is TypeOf ... Is, level
// 14 the primary.
//   1 Imp  2 Eqv  3 Xor  4 Or  5 And  6 = <> < <= > >= Is [Not]  8 &  9 + -  10 Mod
//   11 \ (integer division)  12 * /  13 ^
TQZVVbExprPtr TQZVVbParserImpl::ParseBinaryLevel(int ALevel)
{
    if (ALevel == 7)
        return ParseTypeOf();
    if (ALevel == 14)
        return ParsePrimary();
    // The operand comes from the next stronger level, which gives precedence: in `a + b * c` level
    // 9 reads a, sees the plus, and its right operand takes `b * c` whole at level 12.
    TQZVVbExprPtr left = ParseBinaryLevel(ALevel + 1);
    for (;;) {
        // Every path through the switch either sets op or returns, so it has a value once the
        // switch is left.
        TQZVVbBinaryOp op;
        const TQZVVbToken t = Tok();
        switch (ALevel) {
        case 1: if (t != ptImp) return left; op = boImp; break;
        case 2: if (t != ptEqv) return left; op = boEqv; break;
        case 3: if (t != ptXor) return left; op = boXor; break;
        case 4: if (t != ptOr) return left; op = boOr; break;
        case 5: if (t != ptAnd) return left; op = boAnd; break;
        case 6:
            // All comparisons share one level, so `a < b = c` compares the result of `a < b` with
            // c.
            switch (t) {
            case ptEqual: op = boEqual; break;
            case ptNotEqual: op = boNotEqual; break;
            case ptLess: op = boLess; break;
            case ptLessEqual: op = boLessEqual; break;
            case ptGreater: op = boGreater; break;
            case ptGreaterEqual: op = boGreaterEqual; break;
            case ptIs: op = boIs; break;
            default: return left;
            }
            break;
        case 8: if (t != ptStrConcat) return left; op = boStrConcat; break;
        case 9:
            if (t == ptPlus) op = boPlus;
            else if (t == ptMinus) op = boMinus;
            else return left;
            break;
        case 10: if (t != ptMod) return left; op = boMod; break;
        case 11: if (t != ptIntDivide) return left; op = boIntDivide; break;
        case 12:
            if (t == ptMultiply) op = boMult;
            else if (t == ptDivide) op = boDivide;
            else return left;
            break;
        default: if (t != ptExp) return left; op = boExp; break;
        }
        // The node carries the position of its operator, not that of its left operand.
        const int pos = FScanner.TokenStartPos();
        Skip();
        // Read as one operator: otherwise the Not in `a Is Not b` would be taken as a unary
        // operator on b.
        if (op == boIs && Tok() == ptNot) {
            op = boIsNot;
            Skip();
        }
        // The right side is one level stronger, so a second operator of this level is left to the
        // loop: `a - b - c` becomes `(a - b) - c`, and `2 ^ 3 ^ 2` is `(2 ^ 3) ^ 2`, which is 64.
        left = MakeBinary(std::move(left), op, ParseBinaryLevel(ALevel + 1), pos);
    }
}

// typeof -> TypeOf level-8 Is level-8 | level-8
TQZVVbExprPtr TQZVVbParserImpl::ParseTypeOf()
{
    if (Tok() != ptTypeOf)
        return ParseBinaryLevel(8);
    // This method calls itself for the object without passing through ParseExpression, so it has
    // to count its own level.
    const Nesting nesting(*this);
    const int pos = FScanner.TokenStartPos();
    Skip();
    // Levels 8 and up do not consume Is, so the operand stops in front of the Is expected next.
    // TypeOf starts no primary, so after Not or a plus it needs brackets: `Not (TypeOf x Is A)`.
    TQZVVbExprPtr object = ParseTypeOf();
    Expect(ptIs);
    return MakeBinary(std::move(object), boTypeOfIs, ParseBinaryLevel(8), pos);
}

// primary -> string | number | real | date | True | False | Nothing | Empty | Null
//          | ( expression ) | (Not | - | +) primary | new | designator
TQZVVbExprPtr TQZVVbParserImpl::ParsePrimary()
{
    const Nesting nesting(*this);
    Check(kPrimaryStart);
    // The value is taken from the scanner when the argument is evaluated, before the Skip in here
    // moves to the next token.
    auto literal = [this](Variant AValue) {
        auto node = std::make_unique<TQZVVbLiteralExpr>();
        node->FValue = std::move(AValue);
        node->FSourcePos = FScanner.TokenStartPos();
        Skip();
        return node;
    };
    switch (Tok()) {
    case ptCInteger:
        return literal(Variant(qint32(FScanner.IData())));
    case ptCFloat:
        return literal(Variant(double(FScanner.FData())));
    case ptCDate:
        return literal(Variant::fromDate(FScanner.DData()));
    case ptCString:
        return literal(Variant(FScanner.SData()));
    case ptTrue:
        return literal(Variant(true));
    case ptFalse:
        return literal(Variant(false));
    // Nothing, Empty and Null are three distinct values: a null object reference, an empty variant
    // and the null variant.
    case ptNothing:
        return literal(Variant::fromDispatch(nullptr));
    case ptEmpty:
        return literal(Variant());
    case ptNull:
        return literal(Variant::null());
    case ptOpenRound: {
        Skip();
        TQZVVbExprPtr inner = ParseExpression();
        Expect(ptCloseRound);
        // No node is made for the brackets; they only shape the tree. So `(a + b) + c` is the same
        // chain as `a + b + c`.
        return inner;
    }
    case ptNot:
    case ptMinus:
    case ptPlus: {
        auto node = std::make_unique<TQZVVbUnaryOpExpr>();
        node->FOpType = Tok() == ptNot ? uoNot : Tok() == ptMinus ? uoMinus : uoPlus;
        node->FSourcePos = FScanner.TokenStartPos();
        Skip();
        // The operand is a primary, so a unary operator binds tighter than any binary one: `-2 ^
        // 2` is `(-2) ^ 2`, which is 4, and `Not a = b` is `(Not a) = b`.
        node->FOperand = ParsePrimary();
        node->FDepth = node->FOperand->FDepth + 1;
        CheckDepth(*node);
        return node;
    }
    case ptNew:
        return ParseNew();
    default:
        return ParseDesignator();
    }
}

// The item gets the end of the name as its position and the node gets the start, so the two differ
// even for a single name.
std::unique_ptr<TQZVVbDesignatorExpr> TQZVVbParserImpl::OneItem(const Ident& AId)
{
    auto node = std::make_unique<TQZVVbDesignatorExpr>();
    TQZVVbDesignatorItem& item = node->FItems.emplace_back();
    item.FName = AId.Name;
    item.FStrName = AId.Str;
    item.FSourcePos = AId.EndPos;
    node->FSourcePos = AId.StartPos;
    return node;
}

// args -> `(` [ expression { , expression } ] `)`; no argument may be left out
void TQZVVbParserImpl::ParseArgs(TQZVVbDesignatorItem& AItem, int& ADepth, bool AIndexesLocal)
{
    Skip();
    // Set even when the list is empty, which is what tells `f()` from `f`.
    AItem.FBracketType = bkVbRound;
    if (Tok() != ptCloseRound) {
        for (;;) {
            AItem.FArgs.push_back(ParseExpression());
            if (!AIndexesLocal)
                NoteArgument(*AItem.FArgs.back());
            // Collects the deepest argument over all lists of the designator; the caller adds one
            // for the designator itself. `f(a, b + c)` has arguments of depth 1 and 2 and ends up
            // with depth 3.
            ADepth = std::max(ADepth, AItem.FArgs.back()->FDepth);
            if (Tok() != ptComma)
                break;
            Skip();
        }
    }
    Expect(ptCloseRound);
}

// designator-tail -> { . ident | args }; a list after a list starts a new unnamed item
void TQZVVbParserImpl::ParseDesignatorTail(TQZVVbDesignatorExpr& ANode, int& ADepth)
{
    for (;;) {
        if (Tok() == ptDot) {
            Skip();
            const Ident id = ExpectIdent();
            TQZVVbDesignatorItem& item = ANode.FItems.emplace_back();
            item.FName = id.Name;
            item.FStrName = id.Str;
            item.FSourcePos = id.EndPos;
        } else if (Tok() == ptOpenRound) {
            // In `a(1)(2)` the first list belongs to the item a, and the second needs an item of
            // its own, since an item holds one list.
            if (ANode.FItems.back().FBracketType != bkNon) {
                TQZVVbDesignatorItem& item = ANode.FItems.emplace_back();
                item.FSourcePos = FScanner.TokenStartPos();
            }
            // Only the first list directly after the first name can index a local, hence the test
            // for one item. The lookup sees what has been declared so far; for any other name the
            // list may be a call, so its arguments are recorded as possibly changed.
            const TQZVVbProcLocal* local =
                FCurrentProc && ANode.FItems.size() == 1
                    ? FCurrentProc->FindLocal(ANode.FItems.front().FName)
                    : nullptr;
            ParseArgs(ANode.FItems.back(), ADepth, local && local->FLocalType == ltVar);
        } else {
            return;
        }
    }
}

// designator -> ident designator-tail
std::unique_ptr<TQZVVbDesignatorExpr> TQZVVbParserImpl::ParseDesignator()
{
    std::unique_ptr<TQZVVbDesignatorExpr> node = OneItem(ExpectIdent());
    int depth = 0;
    ParseDesignatorTail(*node, depth);
    // Items form a flat list, so a long `a.b.c` stays at depth 1 and only arguments add levels.
    node->FDepth = depth + 1;
    CheckDepth(*node);
    return node;
}

// new -> New ident { . ident } [ args ] designator-tail
TQZVVbExprPtr TQZVVbParserImpl::ParseNew()
{
    auto node = std::make_unique<TQZVVbNewExpr>();
    Skip();
    node->FSourcePos = FScanner.TokenStartPos();
    // Takes all dotted names before the arguments as the name of what is created: `New A.B` does
    // not read a member of a new A.
    for (;;) {
        const Ident id = ExpectIdent();
        TQZVVbDesignatorItem& item = node->FItems.emplace_back();
        item.FName = id.Name;
        item.FStrName = id.Str;
        item.FSourcePos = id.EndPos;
        if (Tok() != ptDot)
            break;
        Skip();
    }
    int depth = 0;
    // The index of the item that performs the creation: for `New A.B(1)` the items are A, B and
    // the creator, so it is 2.
    node->FNewCallItem = int(node->FItems.size());
    TQZVVbDesignatorItem& creator = node->FItems.emplace_back();
    // Marked as a call even without brackets, so `New A` and `New A()` give the same tree. It also
    // makes a second list, as in `New A(1)(2)`, start an item of its own in the tail.
    creator.FBracketType = bkVbRound;
    creator.FSourcePos = FScanner.TokenStartPos();
    if (Tok() == ptOpenRound)
        ParseArgs(creator, depth);
    ParseDesignatorTail(*node, depth);
    node->FDepth = depth + 1;
    CheckDepth(*node);
    return node;
}

// ---- TQZVVbParser ---------------------------------------------------------------------------

TQZVVbParser::TQZVVbParser(IQZVParserCallbacks& ACbs)
    : FImpl(std::make_unique<TQZVVbParserImpl>(ACbs))
{
}

// Defined here, where TQZVVbParserImpl is a complete type, as destroying the unique_ptr requires.
TQZVVbParser::~TQZVVbParser() = default;

// Returns nothing: statements, routines and globals go out through the callbacks, and those
// delivered before an error stay delivered.
void TQZVVbParser::Parse(const QString& ASource)
{
    FImpl->ParseModule(ASource);
}

// The caller owns the returned tree. A Dim in the text has still reported its variable through the
// callbacks.
std::unique_ptr<IQZVEmitable> TQZVVbParser::ParseStmt(const QString& ASource)
{
    return FImpl->ParseStmtOnly(ASource);
}

std::unique_ptr<IQZVEmitable> TQZVVbParser::ParseExpr(const QString& ASource)
{
    return FImpl->ParseExprOnly(ASource);
}

} // namespace qzv::vb
