// Syntax tree of the VB dialect: node bookkeeping and the one-line dump.
#include "QZVSctVbCompiler_Tree.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv::vb {

// Destroys syntax tree nodes, records a procedure's locals and renders a tree as one line of text.
// DumpVbTree starts the rendering with an empty string; a node appends its own text and passes the
// same string on to its children, so the order of calls is the order of the output. AddLocal puts
// a local into the owning name map first and only then into the typed lists, which hold plain
// pointers into that map. Dumping is const throughout and leaves the tree as it was.
TQZVVbExpression::~TQZVVbExpression() = default;
// The left operand is handed over before the members are destroyed. Left to the default order,
// each operator would destroy the one below it through FLeftExpr, one native call level per
// operator, and a very long `a + b + c ...` could exhaust the stack. The right operand is still
// freed as an ordinary member.
TQZVVbBinaryOpExpr::~TQZVVbBinaryOpExpr()
{
    dialect::FreeBinaryChain<TQZVVbBinaryOpExpr>(std::move(FLeftExpr));
}
TQZVVbStatement::~TQZVVbStatement() = default;
TQZVVbProcLocal::~TQZVVbProcLocal() = default;
// The special members are defined here because the header only forward-declares
// TQZVVbCatchNamespace at that point, and the unique_ptr to it needs the complete type to be
// destroyed. Declaring the move constructor also removes copying and assignment, so a vector of
// clauses can grow by moving but can't overwrite an element in place.
TQZVVbCatch::TQZVVbCatch() = default;
TQZVVbCatch::~TQZVVbCatch() = default;
TQZVVbCatch::TQZVVbCatch(TQZVVbCatch&&) noexcept = default;

TQZVVbProcDecl::TQZVVbProcDecl(int AName, QString AStrName, TQZVVbProcKind AProcKind)
    : TQZVProcObject(AName, std::move(AStrName)), FProcKind(AProcKind)
{
    // Only a Function yields a value to its caller; a Sub gets the empty mask.
    FResMask = AProcKind == pkFunction ? ResMaskValue : ResMaskNone;
}

TQZVVbProcDecl::~TQZVVbProcDecl() = default;

// True when a write of AName lies strictly between the two positions.
bool TQZVVbProcDecl::WritesBetween(int AName, int AFrom, int ATo) const
{
    // Both ends are excluded: with a write of the name at position 10, the range 10 to 20 gives
    // false and 9 to 20 gives true. The whole list is scanned, so FWrites needs no particular
    // order.
    return std::any_of(FWrites.begin(), FWrites.end(), [&](const std::pair<int, int>& AWrite) {
        return AWrite.first == AName && AWrite.second > AFrom && AWrite.second < ATo;
    });
}

bool TQZVVbProcDecl::AddLocal(std::unique_ptr<TQZVVbProcLocal>& AItem)
{
    // A parameter may not take the procedure's own name (a Sub has no result to clash with).
    if (AItem->FLocalType == ltParam && AItem->Name() == Name())
        return false;
    // The plain pointer is taken before the move, because AItem no longer holds the object once
    // the map has accepted it.
    TQZVVbProcLocal* local = AItem.get();
    if (!FLocalMap.Add(std::move(AItem)))
        return false;
    // The casts below are unchecked: FLocalType must agree with the item's real class, which the
    // constructors of the derived classes see to.
    switch (local->FLocalType) {
    case ltVar:
        FLocalVars.push_back(static_cast<TQZVVbLocalVarDecl*>(local));
        break;
    case ltResult:
        FLocalResult = static_cast<TQZVVbLocalResultDecl*>(local);
        break;
    case ltParam: {
        auto* param = static_cast<TQZVVbParamDecl*>(local);
        // Taken before the push, so the index is the parameter's zero-based place in FParams: the
        // first gets 0, the second 1.
        param->FParamInfo.Index = quint16(FParams.size());
        FParams.push_back(param);
        ++FParamCount;
        break;
    }
    }
    return true;
}

// ---- dump -----------------------------------------------------------------------------------

namespace {

// Stands in for a missing child with a visible mark. Dumps that call a child directly instead rely
// on it being present or have tested it first.
void dumpExpr(const TQZVVbExpression* AExpr, QString& AOut)
{
    if (AExpr)
        AExpr->Dump(AOut);
    else
        AOut += u"<null>"_s;
}

void dumpList(const TQZVVbStmtList& AList, QString& AOut)
{
    AOut += u'{';
    AList.Dump(AOut);
    AOut += u'}';
}

void dumpExprs(const TQZVVbExprList& AList, QString& AOut)
{
    for (std::size_t i = 0; i < AList.size(); ++i) {
        if (i)
            AOut += u", "_s;
        dumpExpr(AList[i].get(), AOut);
    }
}

// The table is indexed by the enum's value, so its order must follow TQZVVbBinaryOp: boIntDivide
// is 4 and gives the backslash, boIsNot is 20 and gives `Is Not`. An operator added to the enum
// but not here prints as `?`.
const char16_t* binaryOpText(TQZVVbBinaryOp AOp)
{
    static const char16_t* const texts[] = {
        u"+",   u"-",   u"*",  u"/",  u"\\", u"Imp", u"Eqv", u"Xor", u"Or",     u"And",  u">",
        u">=",  u"<",   u"<=", u"=",  u"<>", u"&",   u"Mod", u"^",   u"Is", u"Is Not", u"TypeOf Is"};
    return AOp < std::size(texts) ? texts[AOp] : u"?";
}

} // namespace

void TQZVVbBinaryOpExpr::Dump(QString& AOut) const
{
    // Collects the operators from the outermost down the left operands; this node is first and the
    // innermost last.
    std::vector<const TQZVVbBinaryOpExpr*> chain{this};
    while (auto* left = dynamic_cast<const TQZVVbBinaryOpExpr*>(chain.back()->FLeftExpr.get()))
        chain.push_back(left);
    // All opening brackets come first, one per operator, and each is closed after its right
    // operand. For `a + b - c` the chain is `-`, `+`, so two brackets are written, then `a`, then
    // ` + b)` and ` - c)`, giving `((a + b) - c)`.
    AOut += QString(qsizetype(chain.size()), u'(');
    dumpExpr(chain.back()->FLeftExpr.get(), AOut);
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
        AOut += u' ' + QString::fromUtf16(binaryOpText((*node)->FOpType)) + u' ';
        dumpExpr((*node)->FRightExpr.get(), AOut);
        AOut += u')';
    }
}

void TQZVVbUnaryOpExpr::Dump(QString& AOut) const
{
    AOut += FOpType == uoNot ? u"(Not "_s : FOpType == uoMinus ? u"(-"_s : u"(+"_s;
    dumpExpr(FOperand.get(), AOut);
    AOut += u')';
}

void TQZVVbLiteralExpr::Dump(QString& AOut) const
{
    switch (FValue.vt()) {
    case VT_EMPTY:
        AOut += u"Empty"_s;
        break;
    case VT_NULL:
        AOut += u"Null"_s;
        break;
    case VT_I4:
        AOut += QString::number(FValue.i4());
        break;
    case VT_R8:
        AOut += QString::number(FValue.r8(), 'g', 17);
        if (!AOut.contains(u'.') && !AOut.contains(u'e'))
            AOut += u".0"_s;
        break;
    case VT_DATE:
        // Prints the raw day number between the hash signs, not a calendar date; 17 significant
        // digits are enough to tell any two doubles apart.
        AOut += u"#%1#"_s.arg(FValue.date(), 0, 'g', 17);
        break;
    case VT_BOOL:
        AOut += FValue.boolVal() ? u"True"_s : u"False"_s;
        break;
    case VT_BSTR:
        // Quotes inside the text are doubled as in VB source, so say "hi" prints as `"say
        // ""hi"""`. The replacement works on a temporary copy, leaving the literal unchanged.
        AOut += u'"' + QString(FValue.bstr()).replace(u'"', u"\"\""_s) + u'"';
        break;
    case VT_DISPATCH:
        AOut += u"Nothing"_s;
        break;
    default:
        AOut += u"<vt%1>"_s.arg(FValue.vt());
        break;
    }
}

void TQZVVbDesignatorExpr::Dump(QString& AOut) const
{
    if (FNewCallItem >= 0)
        AOut += u"New "_s;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const TQZVVbDesignatorItem& item = FItems[i];
        if (item.IsNamed())
            AOut += (i ? u"."_s : QString()) + item.FStrName;
        else if (int(i) == FNewCallItem)
            AOut += u"<new>"_s;
        // A call written without brackets keeps that form: `Foo 1, 2` stays distinct from `Foo(1,
        // 2)`, and a bare `Foo` from `Foo()`.
        if (item.FBracketType == bkNon) {
            if (!item.FArgs.empty()) {
                AOut += u' ';
                dumpExprs(item.FArgs, AOut);
            }
            continue;
        }
        AOut += u'(';
        dumpExprs(item.FArgs, AOut);
        AOut += u')';
    }
}

void TQZVVbStmtList::Dump(QString& AOut) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (i)
            AOut += u"; "_s;
        FItems[i]->Dump(AOut);
    }
}

void TQZVVbExpressionStmt::Dump(QString& AOut) const
{
    FExpr->Dump(AOut);
}

void TQZVVbAssignmentStmt::Dump(QString& AOut) const
{
    FLeftExpr->Dump(AOut);
    AOut += u" = "_s;
    dumpExpr(FRightExpr.get(), AOut);
}

void TQZVVbCallStmt::Dump(QString& AOut) const
{
    AOut += u"Call "_s;
    FDesignator->Dump(AOut);
}

void TQZVVbExitStmt::Dump(QString& AOut) const
{
    // Indexed by TQZVVbExitType, so the order must match the enum: etFunction is 2 and prints
    // `Exit Function`.
    static const char16_t* const kinds[] = {u"For", u"Do", u"Function", u"Sub"};
    AOut += u"Exit "_s + QString::fromUtf16(kinds[FExitType]);
}

void TQZVVbReturnStmt::Dump(QString& AOut) const
{
    AOut += u"Return"_s;
    if (FExpr) {
        AOut += u' ';
        FExpr->Dump(AOut);
    }
}

void TQZVVbThrowStmt::Dump(QString& AOut) const
{
    AOut += u"Throw"_s;
    if (FExpr) {
        AOut += u' ';
        FExpr->Dump(AOut);
    }
}

void TQZVVbDimStmt::Dump(QString& AOut) const
{
    AOut += u"Dim "_s;
    for (std::size_t i = 0; i < FVarDecls.size(); ++i) {
        const TQZVVbDimVarDecl& decl = FVarDecls[i];
        if (i)
            AOut += u", "_s;
        AOut += decl.FStrName;
        if (decl.FIsArray) {
            AOut += u'(';
            dumpExprs(decl.FArrayDims, AOut);
            AOut += u')';
            // The element type appears as its numeric variant code, so an array of VT_I4 ends in `
            // As 3`. Variant, the default, is left out.
            if (decl.FElemType != VT_VARIANT)
                AOut += u" As %1"_s.arg(decl.FElemType);
        }
        if (decl.FIniter) {
            AOut += u" = "_s;
            decl.FIniter->Dump(AOut);
        }
    }
}

void TQZVVbRedimStmt::Dump(QString& AOut) const
{
    AOut += FPreserve ? u"ReDim Preserve "_s : u"ReDim "_s;
    for (std::size_t i = 0; i < FVarDecls.size(); ++i) {
        const TQZVVbRedimVarDecl& decl = FVarDecls[i];
        if (i)
            AOut += u", "_s;
        decl.FVarExpr->Dump(AOut);
        AOut += u'(';
        dumpExprs(decl.FArrayDims, AOut);
        AOut += u')';
        if (decl.FElemType != VT_VARIANT)
            AOut += u" As %1"_s.arg(decl.FElemType);
    }
}

void TQZVVbEraseStmt::Dump(QString& AOut) const
{
    AOut += u"Erase "_s;
    FExpr->Dump(AOut);
}

void TQZVVbIfStmt::Dump(QString& AOut) const
{
    for (std::size_t i = 0; i < FBlocks.size(); ++i) {
        AOut += i ? u" ElseIf "_s : u"If "_s;
        dumpExpr(FBlocks[i].FCondition.get(), AOut);
        AOut += u" Then "_s;
        dumpList(FBlocks[i].FStmtList, AOut);
    }
    // An Else with no statements can't be told from a missing one, here or in the Case Else and
    // Finally parts below.
    if (!FElseStmtList.FItems.empty()) {
        AOut += u" Else "_s;
        dumpList(FElseStmtList, AOut);
    }
}

void TQZVVbForStmt::Dump(QString& AOut) const
{
    AOut += u"For "_s;
    FVarExpr->Dump(AOut);
    AOut += u" = "_s;
    dumpExpr(FFromExpr.get(), AOut);
    AOut += u" To "_s;
    dumpExpr(FToExpr.get(), AOut);
    if (FStepExpr) {
        AOut += u" Step "_s;
        FStepExpr->Dump(AOut);
    }
    AOut += u' ';
    dumpList(FStmts, AOut);
}

void TQZVVbDoLoopStmt::Dump(QString& AOut) const
{
    const QString condition = FExpr ? (FLoopType == ltWhile ? u" While "_s : u" Until "_s) : QString();
    AOut += u"Do"_s;
    // FExpr is used without a null test, so it must be set whenever FCondCheck is not
    // ccNoCondition. The same prefix serves either end: `Do While x {...} Loop` or `Do {...} Loop
    // While x`.
    if (FCondCheck == ccBeforeStmts) {
        AOut += condition;
        FExpr->Dump(AOut);
    }
    AOut += u' ';
    dumpList(FStmts, AOut);
    AOut += u" Loop"_s;
    if (FCondCheck == ccAfterStmts) {
        AOut += condition;
        FExpr->Dump(AOut);
    }
}

void TQZVVbSelectStmt::Dump(QString& AOut) const
{
    AOut += u"Select Case "_s;
    dumpExpr(FExpr.get(), AOut);
    for (const TQZVVbCaseSelector& selector : FSelectors) {
        AOut += u" Case "_s;
        dumpExprs(selector.FLabels, AOut);
        AOut += u' ';
        dumpList(selector.FStmts, AOut);
    }
    if (!FElseStmts.FItems.empty()) {
        AOut += u" Case Else "_s;
        dumpList(FElseStmts, AOut);
    }
}

void TQZVVbTryStmt::Dump(QString& AOut) const
{
    AOut += u"Try "_s;
    dumpList(FTryStmts, AOut);
    for (const TQZVVbCatch& clause : FCatches) {
        AOut += u" Catch "_s;
        if (clause.HasAs()) {
            AOut += clause.FStrName + u" As "_s;
            dumpExpr(clause.FExpr.get(), AOut);
            AOut += u' ';
        }
        dumpList(clause.FStmts, AOut);
    }
    if (!FFinallyStmts.FItems.empty()) {
        AOut += u" Finally "_s;
        dumpList(FFinallyStmts, AOut);
    }
}

void TQZVVbProcDecl::Dump(QString& AOut) const
{
    AOut += (FProcKind == pkFunction ? u"Function "_s : u"Sub "_s) + StrName() + u'(';
    for (std::size_t i = 0; i < FParams.size(); ++i) {
        if (i)
            AOut += u", "_s;
        // Every kind other than pkSimple is shown as ByRef.
        AOut += (FParams[i]->FParamInfo.Kind == pkSimple ? u"ByVal "_s : u"ByRef "_s)
                + FParams[i]->FStrName;
    }
    AOut += u") "_s;
    dumpList(FStmtList, AOut);
}

// Picks the Dump to call by the node's dynamic type; a node that is neither an expression nor a
// statement gives an empty string.
QString DumpVbTree(const IQZVEmitable& ANode)
{
    QString out;
    if (const auto* expr = dynamic_cast<const TQZVVbExpression*>(&ANode))
        expr->Dump(out);
    else if (const auto* stmt = dynamic_cast<const TQZVVbStatement*>(&ANode))
        stmt->Dump(out);
    return out;
}

} // namespace qzv::vb
