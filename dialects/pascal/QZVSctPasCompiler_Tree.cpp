// Syntax tree nodes of the Pascal dialect: ownership, procedure locals and the one-line dump.
#include "QZVSctPasCompiler_Tree.h"

using namespace Qt::StringLiterals;

namespace qzv {

TQZVExpression::~TQZVExpression() = default;

// The left operand is handed to a loop that takes the chain apart. Default destruction would
// recurse once per operator, and a chain such as `a + b + c ...` may be as long as the text.
// FRightExpr is freed as an ordinary member, at a depth counted by FDepth.
TQZVBinaryExpr::~TQZVBinaryExpr()
{
    dialect::FreeBinaryChain<TQZVBinaryExpr>(std::move(FLeftExpr));
}
TQZVStatement::~TQZVStatement() = default;
TQZVExceptionSubBlock::~TQZVExceptionSubBlock() = default;
TQZVProcLocal::~TQZVProcLocal() = default;

TQZVProcedureDecl::TQZVProcedureDecl(int AName, QString AStrName, TQZVProcKind AProcKind)
    : TQZVProcObject(AName, std::move(AStrName)), FProcKind(AProcKind)
{
    // The result mask follows the routine kind, so it must agree with FProcKind: a function leaves
    // a value, a procedure none.
    FResMask = AProcKind == pkFunction ? ResMaskValue : ResMaskNone;
}

// The typed lists and FLocalResult hold plain pointers into FLocalMap, which frees the locals, so
// nothing else is deleted here.
TQZVProcedureDecl::~TQZVProcedureDecl() = default;

bool TQZVProcedureDecl::AddLocal(std::unique_ptr<TQZVProcLocal>& AItem)
{
    // Taken before the move, because a successful Add leaves AItem empty while the switch below
    // still needs the object.
    TQZVProcLocal* local = AItem.get();
    // The map is asked first, so a refused duplicate leaves the typed lists and FParamCount
    // untouched.
    if (!FLocalMap.Add(std::move(AItem)))
        return false;
    // The casts rely on FLocalType matching the concrete class. Each declaration class passes its
    // own constant to the base constructor, and a new kind needs both a constant and a case here.
    switch (local->FLocalType) {
    case ltVar:
        FLocalVars.push_back(static_cast<TQZVLocalVarDecl*>(local));
        break;
    case ltConst:
        FLocalConsts.push_back(static_cast<TQZVLocalConstDecl*>(local));
        break;
    case ltResult:
        FLocalResult = static_cast<TQZVLocalResultDecl*>(local);
        break;
    case ltParam: {
        auto* param = static_cast<TQZVParamDecl*>(local);
        // The index is the list size before the push, so parameters are numbered from 0 in order
        // of declaration: the third one gets 2.
        param->FParamInfo.Index = quint16(FParams.size());
        FParams.push_back(param);
        // Kept in step with FParams.size(); both grow here.
        ++FParamCount;
        break;
    }
    }
    return true;
}

// ---- dump -----------------------------------------------------------------------------------

namespace {

// A missing child prints as a marker, so an incomplete tree can still be dumped.
void dumpExpr(const TQZVExpression* AExpr, QString& AOut)
{
    if (AExpr)
        AExpr->Dump(AOut);
    else
        AOut += u"<null>"_s;
}

void dumpStmt(const TQZVStatement* AStmt, QString& AOut)
{
    if (AStmt)
        AStmt->Dump(AOut);
    else
        AOut += u"<null>"_s;
}

const char16_t* binaryOpText(TQZVBinaryOp AOp)
{
    // Indexed by the numeric value of TQZVBinaryOp, so the order here must match the enum: bopIn
    // is 6 and finds "in", bopShr is 18 and finds the last entry. A new operator has to be added
    // in both places.
    static const char16_t* const texts[] = {u">",   u">=", u"=",   u"<",   u"<=",  u"<>", u"in",
                                            u"is",  u"+",  u"-",   u"or",  u"xor", u"*",  u"/",
                                            u"div", u"mod", u"and", u"shl", u"shr"};
    return AOp < std::size(texts) ? texts[AOp] : u"?";
}

} // namespace

void TQZVBinaryExpr::Dump(QString& AOut) const
{
    // Collects the left spine from the outermost operator down to the innermost. A loop is used
    // because recursion on the left operand would go as deep as the chain is long.
    std::vector<const TQZVBinaryExpr*> chain{this};
    while (auto* left = dynamic_cast<const TQZVBinaryExpr*>(chain.back()->FLeftExpr.get()))
        chain.push_back(left);
    // The innermost operator is printed first, so the brackets of the whole chain open together.
    // For `a + b - c` the chain holds two nodes and the text grows as `((a`, ` + b)`, ` - c)`,
    // giving `((a + b) - c)`.
    AOut += QString(qsizetype(chain.size()), u'(');
    dumpExpr(chain.back()->FLeftExpr.get(), AOut);
    // Walks back from the innermost node to this one; each step adds its operator and right
    // operand and closes one bracket.
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
        AOut += u' ' + QString::fromUtf16(binaryOpText((*node)->FOperator)) + u' ';
        dumpExpr((*node)->FRightExpr.get(), AOut);
        AOut += u')';
    }
}

void TQZVUnaryExpr::Dump(QString& AOut) const
{
    // The brackets show how far the operator reaches: `-x` prints as `(-x)`, `not x` as `(not x)`.
    AOut += FOperator == uopNot ? u"(not "_s : FOperator == uopMinus ? u"(-"_s : u"(+"_s;
    dumpExpr(FExpr.get(), AOut);
    AOut += u')';
}

void TQZVLiteral::Dump(QString& AOut) const
{
    switch (FValue.vt()) {
    case VT_I4:
        AOut += QString::number(FValue.i4());
        break;
    case VT_R8:
        AOut += QString::number(FValue.r8(), 'g', 17);
        if (!AOut.contains(u'.') && !AOut.contains(u'e'))
            AOut += u".0"_s;
        break;
    case VT_BSTR:
        // Inner quotes are doubled as in Pascal source, so it's prints as 'it''s'. The replacement
        // works on a temporary, leaving FValue as it was.
        AOut += u'\'' + QString(FValue.bstr()).replace(u'\'', u"''"_s) + u'\'';
        break;
    // An object literal prints as nil without a look at its pointer.
    case VT_DISPATCH:
        AOut += u"nil"_s;
        break;
    // Other types show their numeric variant type, for example <vt11> for a VT_BOOL value.
    default:
        AOut += u"<vt%1>"_s.arg(FValue.vt());
        break;
    }
}

void TQZVDesignatorExpr::Dump(QString& AOut) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const TQZVDesignatorItem& item = FItems[i];
        // A nameless item is a further bracket list on the value before it and gets no dot. Items
        // `a`, `b` with (1), and a nameless one with [2] print as `a.b(1)[2]`.
        if (item.FName >= 0)
            AOut += (i ? u"."_s : QString()) + item.FStrName;
        // The bracket type decides, not the argument count, so `f` and `f()` stay distinct in the
        // dump.
        if (item.FBracketType == bkNon)
            continue;
        AOut += item.FBracketType == bkRound ? u'(' : u'[';
        for (std::size_t a = 0; a < item.FArgs.size(); ++a) {
            if (a)
                AOut += u", "_s;
            dumpExpr(item.FArgs[a].get(), AOut);
        }
        AOut += item.FBracketType == bkRound ? u')' : u']';
    }
}

void TQZVPasSetExpr::Dump(QString& AOut) const
{
    AOut += u'[';
    for (std::size_t i = 0; i < FSetElements.size(); ++i) {
        if (i)
            AOut += u", "_s;
        dumpExpr(FSetElements[i].FLeftExpr.get(), AOut);
        // A right bound marks a range, so the elements 1 and 3 to 5 print as `[1, 3..5]`.
        if (FSetElements[i].FRightExpr) {
            AOut += u".."_s;
            dumpExpr(FSetElements[i].FRightExpr.get(), AOut);
        }
    }
    AOut += u']';
}

void TQZVArrayExpr::Dump(QString& AOut) const
{
    AOut += u"array["_s;
    for (std::size_t i = 0; i < FArrayDims.size(); ++i) {
        if (i)
            AOut += u", "_s;
        dumpExpr(FArrayDims[i].FLeftExpr.get(), AOut);
        AOut += u".."_s;
        dumpExpr(FArrayDims[i].FRightExpr.get(), AOut);
    }
    // The element type is printed as its variant type number; the default, VT_VARIANT, gives `of
    // 12`.
    AOut += u"] of %1"_s.arg(FElemVarType);
}

void TQZVEventMakeExpr::Dump(QString& AOut) const
{
    AOut += u'@' + FStrProcName;
}

void TQZVStmtList::Dump(QString& AOut) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        // The separator goes between items, with none after the last; callers add their own
        // spacing around the list.
        if (i)
            AOut += u"; "_s;
        dumpStmt(FItems[i].get(), AOut);
    }
}

void TQZVCompound::Dump(QString& AOut) const
{
    AOut += u"begin "_s;
    FStmtList.Dump(AOut);
    // The opening word already ends in a space, so an empty list gives `begin end` with a single
    // blank.
    AOut += FStmtList.FItems.empty() ? u"end"_s : u" end"_s;
}

void TQZVIfStmt::Dump(QString& AOut) const
{
    AOut += u"if "_s;
    dumpExpr(FIfExpr.get(), AOut);
    AOut += u" then "_s;
    dumpStmt(FThenStmt.get(), AOut);
    if (FElseStmt) {
        AOut += u" else "_s;
        dumpStmt(FElseStmt.get(), AOut);
    }
}

void TQZVCaseStmt::Dump(QString& AOut) const
{
    AOut += u"case "_s;
    dumpExpr(FCaseExpr.get(), AOut);
    AOut += u" of"_s;
    // Each selector ends in a semicolon, so two selectors and an else read `case x of 1, 3..5: s;
    // 7: t; else u end`.
    for (const TQZVCaseSelector& selector : FSelectors) {
        AOut += u' ';
        for (std::size_t i = 0; i < selector.FLabels.size(); ++i) {
            if (i)
                AOut += u", "_s;
            dumpExpr(selector.FLabels[i].FFirstExpr.get(), AOut);
            if (selector.FLabels[i].FSecondExpr) {
                AOut += u".."_s;
                dumpExpr(selector.FLabels[i].FSecondExpr.get(), AOut);
            }
        }
        AOut += u": "_s;
        dumpStmt(selector.FStmt.get(), AOut);
        AOut += u';';
    }
    // Empty statements are not kept in lists, so an else part made up of those alone leaves no
    // trace in the text.
    if (!FElseStmts.FItems.empty()) {
        AOut += u" else "_s;
        FElseStmts.Dump(AOut);
    }
    AOut += u" end"_s;
}

void TQZVRepeatStmt::Dump(QString& AOut) const
{
    AOut += u"repeat "_s;
    FStmtList.Dump(AOut);
    AOut += FStmtList.FItems.empty() ? u"until "_s : u" until "_s;
    dumpExpr(FRepeatExpr.get(), AOut);
}

void TQZVWhileStmt::Dump(QString& AOut) const
{
    AOut += u"while "_s;
    dumpExpr(FWhileExpr.get(), AOut);
    AOut += u" do "_s;
    dumpStmt(FStmt.get(), AOut);
}

void TQZVForStmt::Dump(QString& AOut) const
{
    AOut += u"for "_s;
    dumpExpr(FVarExpr.get(), AOut);
    AOut += u" := "_s;
    dumpExpr(FFromExpr.get(), AOut);
    AOut += FCounterKind == ckTo ? u" to "_s : u" downto "_s;
    dumpExpr(FToExpr.get(), AOut);
    AOut += u" do "_s;
    dumpStmt(FStmt.get(), AOut);
}

void TQZVRaiseStmt::Dump(QString& AOut) const
{
    AOut += u"raise"_s;
    if (FExpr) {
        AOut += u' ';
        FExpr->Dump(AOut);
    }
}

void TQZVTryStmt::Dump(QString& AOut) const
{
    AOut += u"try "_s;
    FTryStmtList.Dump(AOut);
    // Three shapes share this node: finally, except with on/else branches, and except with a plain
    // statement list. FTryStmtType and then FExceptionBlock select the list that is printed.
    if (FTryStmtType == ttFinally) {
        AOut += u" finally "_s;
        FFinallyStmtList.Dump(AOut);
    } else if (FExceptionBlock) {
        AOut += u" except"_s;
        for (const auto& branch : FExceptionBlock->FBlocks) {
            AOut += u" on "_s;
            // A branch without a variable has the name id -1 and prints just its type, as in `on T
            // do s;`.
            if (branch->Name() >= 0)
                AOut += branch->FStrName + u": "_s;
            dumpExpr(branch->FExpr.get(), AOut);
            AOut += u" do "_s;
            dumpStmt(branch->FStmt.get(), AOut);
            AOut += u';';
        }
        // The flag is tested rather than the list, so an else without statements still shows.
        if (FExceptionBlock->FHasElse) {
            AOut += u" else "_s;
            FExceptionBlock->FElseStmtList.Dump(AOut);
        }
    } else {
        AOut += u" except "_s;
        FExceptStmtList.Dump(AOut);
    }
    AOut += u" end"_s;
}

void TQZVExpressionStmt::Dump(QString& AOut) const
{
    dumpExpr(FExpr.get(), AOut);
}

void TQZVAssignmentStmt::Dump(QString& AOut) const
{
    dumpExpr(FLeftExpr.get(), AOut);
    AOut += u" := "_s;
    dumpExpr(FRightExpr.get(), AOut);
}

void TQZVPasEmptyStmt::Dump(QString& AOut) const
{
    AOut += u"<empty>"_s;
}

void TQZVProcedureDecl::Dump(QString& AOut) const
{
    AOut += (FProcKind == pkFunction ? u"function "_s : u"procedure "_s) + StrName();
    if (!FParams.empty()) {
        AOut += u'(';
        for (std::size_t i = 0; i < FParams.size(); ++i) {
            if (i)
                AOut += u"; "_s;
            // Const and by-reference parameters carry a prefix; any other kind prints the bare
            // name, as in `(const a; var b; c)`.
            const TQZVParamKind kind = FParams[i]->FParamInfo.Kind;
            AOut += (kind == pkConst ? u"const "_s : kind == pkByRef ? u"var "_s : QString())
                    + FParams[i]->FStrName;
        }
        AOut += u')';
    }
    for (const TQZVLocalVarDecl* var : FLocalVars) {
        AOut += u" var "_s + var->FStrName;
        if (var->FExpr) {
            AOut += u" = "_s;
            var->FExpr->Dump(AOut);
        }
        AOut += u';';
    }
    // Constants are printed after the variables, although on entry to the routine their values are
    // computed first; the dump does not show execution order.
    for (const TQZVLocalConstDecl* constant : FLocalConsts) {
        AOut += u" const "_s + constant->FStrName + u" = "_s;
        dumpExpr(constant->FExpr.get(), AOut);
        AOut += u';';
    }
    AOut += u" begin "_s;
    FStmtList.Dump(AOut);
    AOut += FStmtList.FItems.empty() ? u"end"_s : u" end"_s;
}

// The node's dynamic type picks the form. Statements and expressions print themselves, while
// module-level initializers are put together here and need FVar or FConst to be set, since the
// name is read through it. A node of another type gives an empty string.
QString DumpPasTree(const IQZVEmitable& ANode)
{
    QString text;
    if (const auto* stmt = dynamic_cast<const TQZVStatement*>(&ANode)) {
        stmt->Dump(text);
    } else if (const auto* expr = dynamic_cast<const TQZVExpression*>(&ANode)) {
        expr->Dump(text);
    } else if (const auto* var = dynamic_cast<const TQZVGlobalVarIniter*>(&ANode)) {
        text = u"var "_s + var->FVar->StrName() + u" = "_s;
        dumpExpr(var->FIniter.get(), text);
    } else if (const auto* constant = dynamic_cast<const TQZVGlobalConstIniter*>(&ANode)) {
        text = u"const "_s + constant->FConst->StrName() + u" = "_s;
        dumpExpr(constant->FIniter.get(), text);
    }
    return text;
}

} // namespace qzv
