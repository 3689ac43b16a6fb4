// Parser of the Pascal dialect: modules, statements and expressions into the syntax tree.
#include "QZVSctPasCompiler.h"

#include "QZVSctPasCompiler_Tree.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

using TokenSet = quint64;

// Each token takes the bit given by its enum value, so a token used in a set must have a value
// below 64. Membership is then a shift and a mask, and sets are joined with `|`.
constexpr TokenSet set(std::initializer_list<TQZVPasToken> ATokens)
{
    TokenSet s = 0;
    for (TQZVPasToken t : ATokens)
        s |= TokenSet(1) << t;
    return s;
}

// S: tokens a statement may start with (the empty statement included).
constexpr TokenSet kStmtStart = set({ptIdentifier, ptBegin, ptCase, ptElse, ptEnd, ptFor, ptIf,
                                     ptRaise, ptRepeat, ptTry, ptUntil, ptWhile, ptSemiColon});
// E: tokens an expression may start with.
constexpr TokenSet kExprStart = set({ptIdentifier, ptCString, ptCInteger, ptCFloat, ptArray, ptNil,
                                     ptMinus, ptNot, ptPlus, ptOpenBlock, ptOpenRound, ptReference});
// A statement list ends before these without a `;`; except and finally close the protected
// part of a try (`try x := 1 finally end`).
constexpr TokenSet kListEnd = set({ptElse, ptEnd, ptUntil, ptExcept, ptFinally});

// Recursion of the parser and depth of expression trees (TQZVExpression::FDepth). Emission,
// the dump and destruction recurse over the tree except along chains of binary operators, so
// both bounds keep every pass over a parsed text within the native stack of a script thread;
// real scripts stay far below them.
constexpr int kMaxNesting = 500;
// Tree depth has its own limit because it can grow faster than the recursion count: each bracket
// level in `a = b + c * (a = b + c * (...))` adds three binary levels.
constexpr int kMaxExprDepth = 1000;
// Parameter indexes are 16-bit in the instruction operand.
constexpr int kMaxParams = 0xFFFF;

// ParseRaise tests for ptsInExcept alone. The other states matter because they cover an outer
// except state: a bare `raise` is refused in the try part of a `try` nested in a handler.
enum TQZVPasParserTryState : quint8 {
    ptsNowhere = 0, ptsInTry = 1, ptsInExcept = 2, ptsInFinally = 3
};

// Pairs a type name allowed after `array[...] of` with the element type code stored in the array
// node.
struct ArrayTypeName {
    const char16_t* Name;
    quint16 VarType;
};
constexpr ArrayTypeName kArrayTypes[] = {
    {u"SmallInt", 2}, {u"Integer", 3},  {u"Single", 4},    {u"Double", 5},   {u"Currency", 6},
    {u"string", 8},   {u"Object", 9},   {u"Error", 10},    {u"Boolean", 11}, {u"Variant", 12},
    {u"ShortInt", 16}, {u"Byte", 17},   {u"Word", 18},     {u"LongWord", 19}, {u"Int64", 20},
    {u"UInt64", 21},
};

} // namespace

// A recursive descent parser with one current token. Each parse method starts on the first token
// of its construct and stops on the first token it does not use. Nodes are built bottom-up and
// owned by unique_ptr, so a syntax error part way through frees what has been built.
class TQZVPasParserImpl {
public:
    explicit TQZVPasParserImpl(IQZVParserCallbacks& ACbs) : FCbs(ACbs), FScanner(true) {}

    void ParseModule(const QString& ASource);
    TQZVStmtPtr ParseStmtOnly(const QString& ASource);
    TQZVExprPtr ParseExprOnly(const QString& ASource);

private:
    template <class T> using Restore = dialect::Restore<T>;
    // One level of nesting, held for the lifetime of the object. ParseStatement and ParseFactor
    // create one, and each recursion of the parser passes through one of these two.
    struct Nesting {
        TQZVPasParserImpl& P;
        explicit Nesting(TQZVPasParserImpl& AP) : P(AP)
        {
            // The count is raised first and then compared, so level 500 is accepted and level 501
            // is an error.
            if (++P.FNesting > kMaxNesting)
                RaisePasError(TQZVPasError::peTooDeep, P.FScanner.TokenEndPos());
        }
        ~Nesting() { --P.FNesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    };

    TQZVPasToken Tok() const { return FScanner.Token(); }
    // Shifting the set right by the token value brings the token's own bit to the lowest place.
    bool Is(TokenSet ASet) const { return (ASet >> Tok()) & 1u; }
    void Check(TokenSet ASet) const
    {
        if (!Is(ASet))
            RaisePasError(TQZVPasError::peInvalidToken, FScanner.TokenEndPos(),
                          {TQZVPasScanner::TokenToStr(Tok())});
    }
    // Tokens are consumed through this method so that FLastSkippedPos keeps up with the scanner.
    // Most nodes take their source position from it.
    void Skip()
    {
        // The end position has to be read before the scanner moves on to the next token.
        FLastSkippedPos = FScanner.TokenEndPos();
        FScanner.SkipToken();
    }
    void Expect(TQZVPasToken AToken)
    {
        Check(set({AToken}));
        Skip();
    }
    // Reads an identifier: its text, its name id, and its end position.
    struct Ident {
        QString Str;
        int Name;
        int Pos;
    };
    Ident ExpectIdent()
    {
        Check(set({ptIdentifier}));
        // Text and position belong to the current token, so they are taken before Skip replaces
        // it.
        Ident id{FScanner.SData(), FCbs.GetNameId(FScanner.SData()), FScanner.TokenEndPos()};
        Skip();
        return id;
    }
    void CheckDepth(TQZVExpression& AExpr) const
    {
        if (AExpr.FDepth > kMaxExprDepth)
            RaisePasError(TQZVPasError::peTooDeep, AExpr.FSourcePos);
    }
    void ReportGlobal(std::unique_ptr<TQZVGlobalObject> AObj, const Ident& AId);

    void ParseUses();
    void ParseGlobalVars();
    void ParseGlobalConsts();
    void ParseRoutine();
    void ParseLocalVars(TQZVProcedureDecl& AProc);
    void ParseLocalConsts(TQZVProcedureDecl& AProc);
    void AddLocal(TQZVProcedureDecl& AProc, std::unique_ptr<TQZVProcLocal> ALocal, int APos);

    void ParseStmtList(TQZVStmtList& AList);
    TQZVStmtPtr ParseStatement();
    TQZVStmtPtr ParseCompound();
    TQZVStmtPtr ParseIf();
    TQZVStmtPtr ParseCase();
    TQZVStmtPtr ParseRepeat();
    TQZVStmtPtr ParseWhile();
    TQZVStmtPtr ParseFor();
    TQZVStmtPtr ParseTry();
    void ParseExceptionBlock(TQZVExceptionBlock& ABlock);
    TQZVStmtPtr ParseRaise();
    TQZVStmtPtr ParseDesignatorStmt();

    TQZVExprPtr ParseExpression();
    TQZVExprPtr ParseSimpleExpression();
    TQZVExprPtr ParseTerm();
    TQZVExprPtr ParseFactor();
    TQZVExprPtr MakeBinary(TQZVExprPtr ALeft, TQZVBinaryOp AOp, TQZVExprPtr ARight);
    std::unique_ptr<TQZVDesignatorExpr> ParseDesignator();
    // ADepth is raised to the deepest argument seen, so a designator with several argument lists
    // passes the same variable to each call.
    void ParseArgs(TQZVDesignatorItem& AItem, TQZVPasToken AClose, int& ADepth);
    TQZVExprPtr ParseArray();
    TQZVExprPtr ParseSet();

    // The callbacks receive units, global objects and global statements as they are parsed. The
    // parser holds a reference, so the object behind it must live at least as long.
    IQZVParserCallbacks& FCbs;
    TQZVPasScanner FScanner;
    // Describes the innermost part of a `try` being parsed, and so decides whether a `raise`
    // without an expression is allowed.
    TQZVPasParserTryState FTryState = ptsNowhere;
    // End position of the last token consumed. It must be saved and put back together with the
    // scanner position when the parser backs up, as ParseExceptionBlock does.
    int FLastSkippedPos = 0;
    int FNesting = 0;
};

// ---- module ---------------------------------------------------------------------------------

// module -> [uses-clause] { var-section | const-section | routine } [ begin stmt-list end ; ]
void TQZVPasParserImpl::ParseModule(const QString& ASource)
{
    // The state left by an earlier parse is reset here, since one parser object can be given
    // several sources.
    FScanner.Start(ASource);
    FTryState = ptsNowhere;
    FLastSkippedPos = 0;
    // An empty source is a valid module. `uses` is accepted at the very start and nowhere else.
    Check(set({ptBegin, ptConst, ptFunction, ptProcedure, ptUses, ptVar, ptEOf}));
    if (Tok() == ptUses)
        ParseUses();
    // Sections and routines may be mixed and repeated in any order, but all come before the main
    // block.
    for (;;) {
        if (Tok() == ptVar)
            ParseGlobalVars();
        else if (Tok() == ptConst)
            ParseGlobalConsts();
        else if (Tok() == ptFunction || Tok() == ptProcedure)
            ParseRoutine();
        else
            break;
    }
    if (Tok() == ptBegin) {
        Skip();
        // The main statements are held back until `end;` has been read. A syntax error in the main
        // block therefore means none of them is reported, while the declarations before it have
        // already gone to the callbacks.
        TQZVStmtList main;
        ParseStmtList(main);
        Expect(ptEnd);
        Expect(ptSemiColon);
        for (TQZVStmtPtr& stmt : main.FItems)
            FCbs.GlobalStmtParsed(std::move(stmt));
    }
    // Anything after the main block, or a token that starts no section, ends up here as an error.
    Check(set({ptEOf}));
}

TQZVStmtPtr TQZVPasParserImpl::ParseStmtOnly(const QString& ASource)
{
    FScanner.Start(ASource);
    FTryState = ptsNowhere;
    FLastSkippedPos = 0;
    // Exactly one statement is read: `x := 1` is accepted, but `x := 1;` fails at the check below
    // because the `;` is not part of the statement. An empty source fails in ParseStatement.
    TQZVStmtPtr stmt = ParseStatement();
    Check(set({ptEOf}));
    return stmt;
}

TQZVExprPtr TQZVPasParserImpl::ParseExprOnly(const QString& ASource)
{
    FScanner.Start(ASource);
    FTryState = ptsNowhere;
    FLastSkippedPos = 0;
    // The text must be a single expression up to its end, so `a b` is refused at `b`.
    TQZVExprPtr expr = ParseExpression();
    Check(set({ptEOf}));
    return expr;
}

void TQZVPasParserImpl::ReportGlobal(std::unique_ptr<TQZVGlobalObject> AObj, const Ident& AId)
{
    // The callback gets the owning pointer by reference and may take the object over. The error
    // below is therefore built from AId and not from the object.
    bool duplicate = false;
    FCbs.GlobalObjParsed(AObj, duplicate);
    if (duplicate)
        RaisePasError(TQZVPasError::peDuplicate, AId.Pos, {AId.Str});
}

// uses-clause -> uses ident { , ident } ;
void TQZVPasParserImpl::ParseUses()
{
    Skip();
    for (;;) {
        const Ident id = ExpectIdent();
        bool duplicate = false;
        FCbs.UsedUnitParsed(id.Str, duplicate);
        if (duplicate)
            RaisePasError(TQZVPasError::peDuplicate, id.Pos, {id.Str});
        // A comma leads to the next unit; any other token must be the closing `;`.
        if (Tok() != ptComma)
            break;
        Skip();
    }
    Expect(ptSemiColon);
}

// var-section -> var var-decl { , var-decl } ; { var-decl { , var-decl } ; }
// var-decl -> ident [ = expression ]
void TQZVPasParserImpl::ParseGlobalVars()
{
    Skip();
    // The section goes on without a new `var` as long as an identifier follows the `;`, as in `var
    // a = 1, b; c;`.
    do {
        for (;;) {
            const Ident id = ExpectIdent();
            TQZVExprPtr initer;
            if (Tok() == ptEqual) {
                Skip();
                initer = ParseExpression();
            }
            // The variable is reported before its initializer, which points at it.
            auto var = std::make_unique<TQZVVarObject>(id.Name, id.Str);
            // Ownership is about to move to the callback, so the plain pointer is kept for the
            // initializer statement that refers to the variable.
            TQZVVarObject* raw = var.get();
            ReportGlobal(std::move(var), id);
            // A variable without an initializer produces no statement. The others are reported in
            // source order, which is the order in which they reach the callback.
            if (initer) {
                auto stmt = std::make_unique<TQZVGlobalVarIniter>();
                stmt->FVar = raw;
                stmt->FIniter = std::move(initer);
                FCbs.GlobalStmtParsed(std::move(stmt));
            }
            if (Tok() != ptComma)
                break;
            Skip();
        }
        Expect(ptSemiColon);
    } while (Tok() == ptIdentifier);
}

// const-section -> const ident = expression ; { ident = expression ; }
void TQZVPasParserImpl::ParseGlobalConsts()
{
    Skip();
    do {
        const Ident id = ExpectIdent();
        // Unlike a variable, a constant must have a value, and one declaration names a single
        // constant.
        Expect(ptEqual);
        TQZVExprPtr initer = ParseExpression();
        auto constant = std::make_unique<TQZVConstObject>(id.Name, id.Str);
        TQZVConstObject* raw = constant.get();
        // As with variables, the object is reported before the statement that fills it, and a
        // duplicate name stops the parse before that statement is made.
        ReportGlobal(std::move(constant), id);
        auto stmt = std::make_unique<TQZVGlobalConstIniter>();
        stmt->FConst = raw;
        stmt->FIniter = std::move(initer);
        FCbs.GlobalStmtParsed(std::move(stmt));
        Expect(ptSemiColon);
    } while (Tok() == ptIdentifier);
}

void TQZVPasParserImpl::AddLocal(TQZVProcedureDecl& AProc, std::unique_ptr<TQZVProcLocal> ALocal,
                                 int APos)
{
    // ALocal is still read for the error message, so a refused local must be left in place by the
    // declaration.
    if (!AProc.AddLocal(ALocal))
        RaisePasError(TQZVPasError::peDuplicate, APos, {ALocal->FStrName});
}

// routine -> (function | procedure) ident [ ( [ param { ; param } ] ) ] ;
//            { local-var-section | local-const-section } begin stmt-list end ;
// param -> [ const | var | out ] ident
void TQZVPasParserImpl::ParseRoutine()
{
    // The keyword decides the kind and has to be read before it is skipped.
    const TQZVProcKind kind = Tok() == ptFunction ? pkFunction : pkProcedure;
    Skip();
    const Ident id = ExpectIdent();
    auto proc = std::make_unique<TQZVProcedureDecl>(id.Name, id.Str, kind);
    proc->FSourcePos = id.Pos;
    // The result is registered before the parameters, so no parameter may be named Result.
    if (kind == pkFunction)
        AddLocal(*proc, std::make_unique<TQZVLocalResultDecl>(FCbs.GetNameId(u"Result"), u"Result"_s),
                 id.Pos);
    // The parameter list may be missing, and `()` means the same as leaving it out.
    if (Tok() == ptOpenRound) {
        Skip();
        if (Tok() != ptCloseRound) {
            for (;;) {
                // A parameter without a modifier is a value parameter, for which the routine's
                // entry code makes a copy.
                TQZVParamKind paramKind = pkSimple;
                if (Tok() == ptConst) {
                    paramKind = pkConst;
                    Skip();
                } else if (Tok() == ptVar || Tok() == ptOut) {
                    // `out` is treated exactly like `var`: both are by-reference parameters.
                    paramKind = pkByRef;
                    Skip();
                }
                const Ident param = ExpectIdent();
                // The limit is tested before adding, so 65535 parameters fit and the next one is
                // an error. Indexes then run from 0 to 65534.
                if (int(proc->FParams.size()) >= kMaxParams)
                    RaisePasError(TQZVPasError::peTooManyParams, param.Pos);
                AddLocal(*proc, std::make_unique<TQZVParamDecl>(param.Name, param.Str, paramKind),
                         param.Pos);
                if (Tok() != ptSemiColon)
                    break;
                Skip();
            }
        }
        Expect(ptCloseRound);
    }
    Expect(ptSemiColon);
    // Variable and constant sections may alternate. The check lets `begin` through as the one way
    // out of the loop.
    for (;;) {
        Check(set({ptBegin, ptConst, ptVar}));
        if (Tok() == ptVar)
            ParseLocalVars(*proc);
        else if (Tok() == ptConst)
            ParseLocalConsts(*proc);
        else
            break;
    }
    Skip();
    Check(kStmtStart);
    ParseStmtList(proc->FStmtList);
    Expect(ptEnd);
    // At this point the last token consumed is `end`; reading the position after the `;` would
    // give the wrong place for the return instruction.
    proc->FEndSourcePos = FLastSkippedPos;
    Expect(ptSemiColon);
    // The routine is reported when its body is complete, so a duplicate routine name comes to
    // light after the whole body has been parsed.
    ReportGlobal(std::move(proc), id);
}

// local-var-section -> var var-item { , var-item } ; { var-item { , var-item } ; }
// var-item -> ident [ = expression ]
void TQZVPasParserImpl::ParseLocalVars(TQZVProcedureDecl& AProc)
{
    Skip();
    do {
        for (;;) {
            const Ident id = ExpectIdent();
            auto var = std::make_unique<TQZVLocalVarDecl>(id.Name, id.Str);
            if (Tok() == ptEqual) {
                Skip();
                // A local initializer stays in the declaration and is emitted in the routine's
                // entry code, whereas a global one becomes a separate statement.
                var->FExpr = ParseExpression();
            }
            // The name is added after its initializer has been parsed, so an error in the
            // expression is reported before a duplicate name.
            AddLocal(AProc, std::move(var), id.Pos);
            if (Tok() != ptComma)
                break;
            Skip();
        }
        Expect(ptSemiColon);
    } while (Tok() == ptIdentifier);
}

// local-const-section -> const ident = expression ; { ident = expression ; }
void TQZVPasParserImpl::ParseLocalConsts(TQZVProcedureDecl& AProc)
{
    Skip();
    do {
        const Ident id = ExpectIdent();
        Expect(ptEqual);
        auto constant = std::make_unique<TQZVLocalConstDecl>(id.Name, id.Str);
        // The expression is kept as a tree and not evaluated here; the entry code of the routine
        // computes it into a hidden cell.
        constant->FExpr = ParseExpression();
        AddLocal(AProc, std::move(constant), id.Pos);
        Expect(ptSemiColon);
    } while (Tok() == ptIdentifier);
}

// ---- statements -----------------------------------------------------------------------------

// stmt-list -> stmt { ; stmt }, ending before else, end, until, except or finally; empty
// statements dropped
void TQZVPasParserImpl::ParseStmtList(TQZVStmtList& AList)
{
    // For `a; ; b end` the list receives a and b: the empty statement between the two semicolons
    // is parsed and dropped, and `end` stops the loop.
    for (;;) {
        TQZVStmtPtr stmt = ParseStatement();
        if (!dynamic_cast<TQZVPasEmptyStmt*>(stmt.get()))
            AList.FItems.push_back(std::move(stmt));
        // The last statement needs no `;` before one of these tokens. The token is left for the
        // caller, which knows which one it expects.
        if (Is(kListEnd))
            return;
        Expect(ptSemiColon);
        // After a `;` a token that starts no statement also ends the list without an error here.
        // This is how `try x := 1; finally` gets out, since `finally` is not in kStmtStart; the
        // caller then accepts or refuses the token.
        if (!Is(kStmtStart))
            return;
    }
}

// stmt -> compound | if | case | repeat | while | for | try | raise
//       | designator [ := expression ] | <empty>
TQZVStmtPtr TQZVPasParserImpl::ParseStatement()
{
    // Held until the statement is complete, so nested statements add up while statements in a row
    // do not.
    const Nesting nesting(*this);
    Check(kStmtStart);
    switch (Tok()) {
    case ptBegin:
        return ParseCompound();
    case ptIf:
        return ParseIf();
    case ptCase:
        return ParseCase();
    case ptRepeat:
        return ParseRepeat();
    case ptWhile:
        return ParseWhile();
    case ptFor:
        return ParseFor();
    case ptTry:
        return ParseTry();
    case ptRaise:
        return ParseRaise();
    case ptIdentifier:
        return ParseDesignatorStmt();
    // What is left is `;`, `else`, `end` or `until`. The empty statement consumes none of them and
    // takes the end of the previous token as its position.
    default: {
        auto empty = std::make_unique<TQZVPasEmptyStmt>();
        empty->FSourcePos = FLastSkippedPos;
        return empty;
    }
    }
}

// compound -> begin stmt-list end
TQZVStmtPtr TQZVPasParserImpl::ParseCompound()
{
    auto stmt = std::make_unique<TQZVCompound>();
    Skip();
    Check(kStmtStart);
    ParseStmtList(stmt->FStmtList);
    Expect(ptEnd);
    // The position of a compound is its closing `end`.
    stmt->FSourcePos = FLastSkippedPos;
    return stmt;
}

// if -> if expression then stmt [ else stmt ]
TQZVStmtPtr TQZVPasParserImpl::ParseIf()
{
    auto stmt = std::make_unique<TQZVIfStmt>();
    Skip();
    // The position is the `if` keyword, so it has to be taken before the condition is parsed.
    stmt->FSourcePos = FLastSkippedPos;
    stmt->FIfExpr = ParseExpression();
    Expect(ptThen);
    stmt->FThenStmt = ParseStatement();
    // An inner `if` has already looked for its `else` by now, so in `if a then if b then x else y`
    // the `else` belongs to `if b`.
    if (Tok() == ptElse) {
        Skip();
        stmt->FElseStmt = ParseStatement();
    }
    return stmt;
}

// case -> case expression of selector ; { selector ; } [ else stmt-list ] end
// selector -> label { , label } : stmt;  label -> expression [ .. expression ]
TQZVStmtPtr TQZVPasParserImpl::ParseCase()
{
    auto stmt = std::make_unique<TQZVCaseStmt>();
    Skip();
    stmt->FSourcePos = FLastSkippedPos;
    stmt->FCaseExpr = ParseExpression();
    Expect(ptOf);
    // At least one selector is required: `case x of end` fails when the first label is parsed as
    // an expression.
    do {
        TQZVCaseSelector& selector = stmt->FSelectors.emplace_back();
        for (;;) {
            TQZVCaseLabel& label = selector.FLabels.emplace_back();
            label.FFirstExpr = ParseExpression();
            if (Tok() == ptDoublePeriod) {
                Skip();
                label.FSecondExpr = ParseExpression();
            }
            // The position is the end of the label, range included. The test instruction for this
            // label carries it.
            label.FSourcePos = FLastSkippedPos;
            if (Tok() != ptComma)
                break;
            Skip();
        }
        Expect(ptColon);
        selector.FStmt = ParseStatement();
        // The `;` is required after each selector, also before `else` and `end`.
        Expect(ptSemiColon);
        // Without this check an unexpected token would leave the loop and be reported merely as a
        // missing `end`; here it is refused as soon as it is seen.
        Check(kExprStart | set({ptElse, ptEnd}));
    } while (Is(kExprStart));
    if (Tok() == ptElse) {
        Skip();
        ParseStmtList(stmt->FElseStmts);
    }
    Expect(ptEnd);
    return stmt;
}

// repeat -> repeat stmt-list until expression
TQZVStmtPtr TQZVPasParserImpl::ParseRepeat()
{
    auto stmt = std::make_unique<TQZVRepeatStmt>();
    Skip();
    // `until` counts as a possible statement start, so `repeat until x` parses with an empty body.
    ParseStmtList(stmt->FStmtList);
    Expect(ptUntil);
    stmt->FRepeatExpr = ParseExpression();
    // Taken after the condition, so the position of the loop is the end of `until expression`.
    stmt->FSourcePos = FLastSkippedPos;
    return stmt;
}

// while -> while expression do stmt
TQZVStmtPtr TQZVPasParserImpl::ParseWhile()
{
    auto stmt = std::make_unique<TQZVWhileStmt>();
    Skip();
    stmt->FWhileExpr = ParseExpression();
    Expect(ptDo);
    stmt->FStmt = ParseStatement();
    // Taken after the body, so the position of the loop is the end of its last token.
    stmt->FSourcePos = FLastSkippedPos;
    return stmt;
}

// for -> for ident := expression (to | downto) expression do stmt
TQZVStmtPtr TQZVPasParserImpl::ParseFor()
{
    auto stmt = std::make_unique<TQZVForStmt>();
    Skip();
    stmt->FSourcePos = FLastSkippedPos;
    const Ident id = ExpectIdent();
    // The loop variable must be a plain name. It is wrapped in a designator with one item, so the
    // code generator can take a reference to it like any other variable.
    stmt->FVarExpr = std::make_unique<TQZVDesignatorExpr>();
    TQZVDesignatorItem& item = stmt->FVarExpr->FItems.emplace_back();
    item.FName = id.Name;
    item.FStrName = id.Str;
    item.FSourcePos = id.Pos;
    stmt->FVarExpr->FSourcePos = id.Pos;
    Expect(ptAssignment);
    stmt->FFromExpr = ParseExpression();
    // The check guarantees that the next line has just two cases to tell apart.
    Check(set({ptTo, ptDownto}));
    stmt->FCounterKind = Tok() == ptTo ? ckTo : ckDownto;
    Skip();
    stmt->FToExpr = ParseExpression();
    Expect(ptDo);
    stmt->FStmt = ParseStatement();
    return stmt;
}

// try -> try [ stmt-list ] ( except handler-part | finally stmt-list ) end
// handler-part -> exception-block | stmt-list
TQZVStmtPtr TQZVPasParserImpl::ParseTry()
{
    auto stmt = std::make_unique<TQZVTryStmt>();
    Skip();
    // `try except` and `try finally` with nothing in between are allowed, so these two keywords
    // are accepted next to a statement start.
    Check(kStmtStart | set({ptExcept, ptFinally}));
    if (Is(kStmtStart)) {
        // The state applies to this block and then goes back to the outer one, so after a nested
        // `try` a bare `raise` in the surrounding handler is legal again.
        const Restore<TQZVPasParserTryState> state(FTryState, ptsInTry);
        ParseStmtList(stmt->FTryStmtList);
    }
    Check(set({ptExcept, ptFinally}));
    if (Tok() == ptExcept) {
        Skip();
        stmt->FTryStmtType = ttExcept;
        const Restore<TQZVPasParserTryState> state(FTryState, ptsInExcept);
        // `on` or `else` right after `except` starts branches by class. `except else ...` gives a
        // block with no branches, and its else list handles everything.
        if (Tok() == ptOn || Tok() == ptElse) {
            stmt->FExceptionBlock = std::make_unique<TQZVExceptionBlock>();
            ParseExceptionBlock(*stmt->FExceptionBlock);
        } else {
            // `except end` gives an empty list, for which the code generator still emits a handler
            // that finishes the exception.
            ParseStmtList(stmt->FExceptStmtList);
        }
    } else {
        Skip();
        stmt->FTryStmtType = ttFinally;
        const Restore<TQZVPasParserTryState> state(FTryState, ptsInFinally);
        ParseStmtList(stmt->FFinallyStmtList);
    }
    Expect(ptEnd);
    stmt->FSourcePos = FLastSkippedPos;
    return stmt;
}

// exception-block -> { on [ ident : ] expression do stmt ; } [ else stmt-list ]
void TQZVPasParserImpl::ParseExceptionBlock(TQZVExceptionBlock& ABlock)
{
    while (Tok() == ptOn) {
        // The branches are held by pointer, so this reference stays good while the branch is
        // filled in, and the branch can later own its namespace.
        auto& branch = *ABlock.FBlocks.emplace_back(std::make_unique<TQZVExceptionSubBlock>());
        Skip();
        branch.FSourcePos = FLastSkippedPos;
        if (Tok() == ptIdentifier) {
            // One token of lookahead: only a following `:` makes the identifier a variable.
            const int savepoint = FScanner.GetSavepoint();
            const int lastSkipped = FLastSkippedPos;
            // The text must be copied before Skip, because the scanner then holds the next token.
            const QString name = FScanner.SData();
            Skip();
            if (Tok() == ptColon) {
                // The name id is requested once the `:` has been seen. Until then the identifier
                // may be the start of the class expression.
                branch.SetName(FCbs.GetNameId(name));
                branch.FStrName = name;
                Skip();
            } else {
                // In `on EFoo do` the identifier is the class itself. Scanner and last position go
                // back together, and ParseExpression reads it again.
                FScanner.Rollback(savepoint);
                FLastSkippedPos = lastSkipped;
            }
        }
        branch.FExpr = ParseExpression();
        Expect(ptDo);
        branch.FStmt = ParseStatement();
        // As in `case`, the `;` is required after each branch, the last one included.
        Expect(ptSemiColon);
    }
    if (Tok() == ptElse) {
        Skip();
        // A flag is needed because the else list may be empty: with `else` the exception is
        // finished, without it the exception is raised again.
        ABlock.FHasElse = true;
        ABlock.FElseSourcePos = FLastSkippedPos;
        ParseStmtList(ABlock.FElseStmtList);
    }
}

// raise -> raise [ expression ]
TQZVStmtPtr TQZVPasParserImpl::ParseRaise()
{
    auto stmt = std::make_unique<TQZVRaiseStmt>();
    Skip();
    // Any token that can start an expression makes this a `raise` with an operand. Otherwise it is
    // a reraise, which needs ptsInExcept as the innermost state.
    if (Is(kExprStart))
        stmt->FExpr = ParseExpression();
    else if (FTryState != ptsInExcept)
        RaisePasError(TQZVPasError::peReraise, FLastSkippedPos);
    stmt->FSourcePos = FLastSkippedPos;
    return stmt;
}

// designator-stmt -> designator [ := expression ]
TQZVStmtPtr TQZVPasParserImpl::ParseDesignatorStmt()
{
    // Whether this is an assignment or a call is known only after the whole designator has been
    // read, so the target is parsed first and then moved into the fitting node.
    std::unique_ptr<TQZVDesignatorExpr> target = ParseDesignator();
    if (Tok() == ptAssignment) {
        Skip();
        auto stmt = std::make_unique<TQZVAssignmentStmt>();
        // The position of an assignment is the `:=` sign.
        stmt->FSourcePos = FLastSkippedPos;
        stmt->FLeftExpr = std::move(target);
        stmt->FRightExpr = ParseExpression();
        return stmt;
    }
    auto stmt = std::make_unique<TQZVExpressionStmt>();
    // The statement uses no value, so the last item is marked accordingly; items before it still
    // deliver theirs.
    target->FItems.back().FIsResultUsed = false;
    stmt->FExpr = std::move(target);
    stmt->FSourcePos = FLastSkippedPos;
    return stmt;
}

// ---- expressions ----------------------------------------------------------------------------

TQZVExprPtr TQZVPasParserImpl::MakeBinary(TQZVExprPtr ALeft, TQZVBinaryOp AOp, TQZVExprPtr ARight)
{
    auto node = std::make_unique<TQZVBinaryExpr>();
    // A chain goes on down its left operand without a new level (TQZVExpression::FDepth).
    const bool chained = dynamic_cast<TQZVBinaryExpr*>(ALeft.get()) != nullptr;
    // If a leaf has depth d, `a + b + c` gives d+1 for both nodes, because the second one
    // continues the chain. In `a + (b + (c + e))` each bracket is a right operand, and the depths
    // are d+1, d+2, d+3.
    node->FDepth = std::max(chained ? ALeft->FDepth : ALeft->FDepth + 1, ARight->FDepth + 1);
    // Read before ARight is moved away. The operator is placed at the end of its right operand.
    node->FSourcePos = ARight->FSourcePos;
    node->FLeftExpr = std::move(ALeft);
    node->FRightExpr = std::move(ARight);
    node->FOperator = AOp;
    CheckDepth(*node);
    return node;
}

// expression -> simple-expression { relop simple-expression }
TQZVExprPtr TQZVPasParserImpl::ParseExpression()
{
    // Relations bind weakest, so `a > 0 and b > 0` reads as `(a > (0 and b)) > 0` and needs
    // brackets to mean two comparisons.
    TQZVExprPtr left = ParseSimpleExpression();
    for (;;) {
        TQZVBinaryOp op;
        switch (Tok()) {
        case ptEqual: op = bopEqual; break;
        case ptNotEqual: op = bopNotEqual; break;
        case ptLess: op = bopLess; break;
        case ptLessEqual: op = bopLessEqual; break;
        case ptGreater: op = bopGreater; break;
        case ptGreaterEqual: op = bopGreaterEqual; break;
        case ptIn: op = bopIn; break;
        case ptIs: op = bopIs; break;
        default: return left;
        }
        Skip();
        // Operators of one level group to the left: `a = b = c` becomes `(a = b) = c`. The order
        // in which C++ evaluates the arguments does not matter, as parsing the right operand does
        // not touch `left`.
        left = MakeBinary(std::move(left), op, ParseSimpleExpression());
    }
}

// simple-expression -> term { (+ | - | or | xor) term }
TQZVExprPtr TQZVPasParserImpl::ParseSimpleExpression()
{
    // `or` and `xor` share this level with plus and minus; `a - b - c` becomes `(a - b) - c`.
    TQZVExprPtr left = ParseTerm();
    for (;;) {
        TQZVBinaryOp op;
        switch (Tok()) {
        case ptPlus: op = bopPlus; break;
        case ptMinus: op = bopMinus; break;
        case ptOr: op = bopOr; break;
        case ptXor: op = bopXor; break;
        default: return left;
        }
        Skip();
        left = MakeBinary(std::move(left), op, ParseTerm());
    }
}

// term -> factor { (* | / | div | mod | and | shl | shr) factor }
TQZVExprPtr TQZVPasParserImpl::ParseTerm()
{
    // The strongest binary level. Signs and `not` bind tighter still, as ParseFactor handles them:
    // `not a and b` is `(not a) and b`.
    TQZVExprPtr left = ParseFactor();
    for (;;) {
        TQZVBinaryOp op;
        switch (Tok()) {
        case ptMultiply: op = bopMultiply; break;
        case ptDivide: op = bopDivide; break;
        case ptDiv: op = bopDiv; break;
        case ptMod: op = bopMod; break;
        case ptAnd: op = bopAnd; break;
        case ptShl: op = bopShl; break;
        case ptShr: op = bopShr; break;
        default: return left;
        }
        Skip();
        left = MakeBinary(std::move(left), op, ParseFactor());
    }
}

// factor -> integer | real | string | nil | ( expression ) | (not | - | +) factor
//         | set | array | @ ident | designator
TQZVExprPtr TQZVPasParserImpl::ParseFactor()
{
    // Brackets, signs, arguments, sets and array bounds all lead back to this method, so the one
    // counter here limits nested expressions of each kind.
    const Nesting nesting(*this);
    Check(kExprStart);
    // The value is read from the scanner when the lambda is called, which is before the Skip
    // inside it moves on.
    auto literal = [this](Variant AValue) {
        auto node = std::make_unique<TQZVLiteral>();
        node->FValue = std::move(AValue);
        Skip();
        node->FSourcePos = FLastSkippedPos;
        return node;
    };
    switch (Tok()) {
    case ptCInteger:
        return literal(Variant(qint32(FScanner.IData())));
    case ptCFloat:
        return literal(Variant(double(FScanner.FData())));
    case ptCString:
        return literal(Variant(FScanner.SData()));
    case ptNil:
        return literal(Variant::fromDispatch(nullptr));
    case ptOpenRound: {
        Skip();
        TQZVExprPtr inner = ParseExpression();
        Expect(ptCloseRound);
        // No node is made for the brackets. The inner expression is returned itself, with its
        // position moved to the closing bracket.
        inner->FSourcePos = FLastSkippedPos;
        return inner;
    }
    case ptNot:
    case ptMinus:
    case ptPlus: {
        auto node = std::make_unique<TQZVUnaryExpr>();
        // The operator depends on the current token, so it is chosen before Skip.
        node->FOperator = Tok() == ptNot ? uopNot : Tok() == ptMinus ? uopMinus : uopPlus;
        Skip();
        // The operand is a factor, so `-a * b` is `(-a) * b`, and signs may be repeated, as in `-
        // -a`.
        node->FExpr = ParseFactor();
        node->FDepth = node->FExpr->FDepth + 1;
        node->FSourcePos = FLastSkippedPos;
        CheckDepth(*node);
        return node;
    }
    case ptOpenBlock:
        return ParseSet();
    case ptArray:
        return ParseArray();
    case ptReference: {
        Skip();
        // A plain name must follow `@`; neither a member nor an argument list is taken as part of
        // it.
        const Ident id = ExpectIdent();
        auto node = std::make_unique<TQZVEventMakeExpr>();
        node->FProcName = id.Name;
        node->FStrProcName = id.Str;
        node->FSourcePos = FLastSkippedPos;
        return node;
    }
    default:
        return ParseDesignator();
    }
}

// set -> [ [ element { , element } ] ];  element -> expression [ .. expression ]
TQZVExprPtr TQZVPasParserImpl::ParseSet()
{
    auto node = std::make_unique<TQZVPasSetExpr>();
    Skip();
    // Collects the deepest element, since the set node lies one level above all of them.
    int depth = 0;
    if (Tok() != ptCloseBlock) {
        for (;;) {
            TQZVSetElement& element = node->FSetElements.emplace_back();
            element.FLeftExpr = ParseExpression();
            depth = std::max(depth, element.FLeftExpr->FDepth);
            if (Tok() == ptDoublePeriod) {
                Skip();
                element.FRightExpr = ParseExpression();
                depth = std::max(depth, element.FRightExpr->FDepth);
            }
            element.FSourcePos = FLastSkippedPos;
            if (Tok() != ptComma)
                break;
            Skip();
        }
    }
    Expect(ptCloseBlock);
    node->FSourcePos = FLastSkippedPos;
    node->FDepth = depth + 1;
    CheckDepth(*node);
    return node;
}

// array -> array [ dim { , dim } ] [ of type-name ];  dim -> expression [ .. expression ]
TQZVExprPtr TQZVPasParserImpl::ParseArray()
{
    auto node = std::make_unique<TQZVArrayExpr>();
    Skip();
    Expect(ptOpenBlock);
    int depth = 0;
    for (;;) {
        TQZVArrayDim& dim = node->FArrayDims.emplace_back();
        // Parsed before it is known whether it is the lower or the upper bound; the token after it
        // decides.
        TQZVExprPtr first = ParseExpression();
        depth = std::max(depth, first->FDepth);
        if (Tok() == ptDoublePeriod) {
            Skip();
            dim.FLeftExpr = std::move(first);
            dim.FRightExpr = ParseExpression();
            depth = std::max(depth, dim.FRightExpr->FDepth);
        } else {
            // A single bound n stands for 0..n.
            auto zero = std::make_unique<TQZVLiteral>();
            zero->FValue = Variant(qint32(0));
            // The added zero has no text of its own, so it borrows the position of the bound that
            // was written.
            zero->FSourcePos = first->FSourcePos;
            dim.FLeftExpr = std::move(zero);
            dim.FRightExpr = std::move(first);
        }
        dim.FSourcePos = FLastSkippedPos;
        if (Tok() != ptComma)
            break;
        Skip();
    }
    Expect(ptCloseBlock);
    // Without `of` the node keeps its default element type.
    if (Tok() == ptOf) {
        Skip();
        Check(set({ptIdentifier}));
        const QString name = FScanner.SData();
        const auto* type = std::find_if(std::begin(kArrayTypes), std::end(kArrayTypes),
                                        [&](const ArrayTypeName& t) {
                                            return name.compare(QStringView(t.Name),
                                                                Qt::CaseInsensitive) == 0;
                                        });
        // An unknown name is an error at the name itself, because the token has not been skipped
        // yet.
        if (type == std::end(kArrayTypes))
            RaisePasError(TQZVPasError::peTypeExpected, FScanner.TokenEndPos());
        (void)FCbs.GetNameId(name);
        node->FElemVarType = type->VarType;
        Skip();
    }
    node->FSourcePos = FLastSkippedPos;
    node->FDepth = depth + 1;
    CheckDepth(*node);
    return node;
}

// args -> expression { , expression }
void TQZVPasParserImpl::ParseArgs(TQZVDesignatorItem& AItem, TQZVPasToken AClose, int& ADepth)
{
    Skip();
    AItem.FBracketType = AClose == ptCloseRound ? bkRound : bkBlock;
    // `f()` is allowed but `a[]` is not: with square brackets the loop always asks for a first
    // expression and reports the `]` as an invalid token.
    if (AClose != ptCloseRound || Tok() != ptCloseRound) {
        for (;;) {
            AItem.FArgs.push_back(ParseExpression());
            ADepth = std::max(ADepth, AItem.FArgs.back()->FDepth);
            if (Tok() != ptComma)
                break;
            Skip();
        }
    }
    Expect(AClose);
    // The item's position moves from its name to the closing bracket.
    AItem.FSourcePos = FLastSkippedPos;
}

// designator -> ident { . ident | ( [ args ] ) | [ args ] }
std::unique_ptr<TQZVDesignatorExpr> TQZVPasParserImpl::ParseDesignator()
{
    auto node = std::make_unique<TQZVDesignatorExpr>();
    int depth = 0;
    // Used for the first name and for each name after a period. The new item has no bracket list
    // until one follows.
    auto addNamed = [&] {
        const Ident id = ExpectIdent();
        TQZVDesignatorItem& item = node->FItems.emplace_back();
        item.FName = id.Name;
        item.FStrName = id.Str;
        item.FSourcePos = id.Pos;
    };
    addNamed();
    for (;;) {
        if (Tok() == ptPeriod) {
            Skip();
            addNamed();
        } else if (Tok() == ptOpenRound || Tok() == ptOpenBlock) {
            // A second bracket list applies to the value of the first: a new unnamed item.
            if (node->FItems.back().FBracketType != bkNon)
                node->FItems.emplace_back();
            // `a.b(1)[2]` gives three items: `a`, `b` with the round list, and an unnamed one with
            // the square list. The closing token is worked out from the current one before
            // ParseArgs skips it.
            ParseArgs(node->FItems.back(), Tok() == ptOpenRound ? ptCloseRound : ptCloseBlock,
                      depth);
        } else {
            break;
        }
    }
    node->FSourcePos = FLastSkippedPos;
    // Only arguments add depth. The items lie side by side in a vector, so a long `a.b.c.d` counts
    // as one level.
    node->FDepth = depth + 1;
    CheckDepth(*node);
    return node;
}

// ---- TQZVPasParser --------------------------------------------------------------------------

TQZVPasParser::TQZVPasParser(IQZVParserCallbacks& ACbs)
    : FImpl(std::make_unique<TQZVPasParserImpl>(ACbs))
{
}

// Defaulted here, where TQZVPasParserImpl is a complete type, because unique_ptr needs that to
// delete it.
TQZVPasParser::~TQZVPasParser() = default;

void TQZVPasParser::Parse(const QString& ASource)
{
    FImpl->ParseModule(ASource);
}

std::unique_ptr<IQZVEmitable> TQZVPasParser::ParseStmt(const QString& ASource)
{
    // The statement is handed over through its emitting interface, so the caller can have it
    // emitted without knowing the tree classes.
    return FImpl->ParseStmtOnly(ASource);
}

std::unique_ptr<IQZVEmitable> TQZVPasParser::ParseExpr(const QString& ASource)
{
    return FImpl->ParseExprOnly(ASource);
}

} // namespace qzv
