// Syntax tree of the VB dialect: expressions, statements, procedures and the compile-time
// namespaces of procedures and Catch clauses. Built by TQZVVbParser; every node owns its
// children and emits its own code (QZVSctVbCompiler_CodeGen.cpp).
#pragma once

#include "QZVSctVbCompiler.h"

#include <dialects/common/QZVSctDialectEmit.h>
#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMCompBase.h>

#include <platform/ole/Variant.h>

#include <QString>

#include <memory>
#include <vector>

namespace qzv::vb {

using dialect::TQZVExprEmitRes;

class TQZVVbProcDecl;

// Where Exit Function/Sub (and Return), Exit For and Exit Do lead from the code being emitted;
// null when nowhere (a procedure's own exit is then icRet).
struct TQZVExitLabels {
    TQZVLabel* ProcL = nullptr;
    TQZVLabel* ForL = nullptr;
    TQZVLabel* DoL = nullptr;
};

// Passed by reference through every emitter.
struct TQZVVbContext {
    TQZVByteCode& Code;
    TQZVAbstractNamespace* CurNamespace = nullptr;
    TQZVExitLabels CurExits;
    TQZVTry* CurReraise = nullptr; // the block whose Catch part is being emitted
    // Local cells of the enclosing For loops whose counter is an Integer all through their
    // body (TQZVVbForStmt::DoEmit): a bound naming one is a known Integer.
    std::vector<int> IntegerCounters;
};

using TQZVVbExprPtr = std::unique_ptr<class TQZVVbExpression>;
using TQZVVbExprList = std::vector<TQZVVbExprPtr>;
using TQZVVbStmtPtr = std::unique_ptr<class TQZVVbStatement>;

// ---- expressions ----------------------------------------------------------------------------

class TQZVVbExpression : public IQZVEmitable {
public:
    ~TQZVVbExpression() override;

    // A prepared expression: its value, whatever its form.
    void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) override;
    // Stamps FSourcePos around the node's code; when the node leaves the mode to the wrapper,
    // appends the pop or the conditional jump to AJmpLabel.
    void EmitByteCode(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel);
    void EmitByteCode(TQZVVbContext& C) { EmitByteCode(C, dialect::erStack, nullptr); }
    // A reference where the expression designates a variable; otherwise its value.
    virtual void EmitRefByteCode(TQZVVbContext& C) { EmitByteCode(C); }
    virtual void Dump(QString& AOut) const = 0;

    int FSourcePos = 0;
    // How deep emission, destruction and the dump recurse into the subtree. They walk a chain
    // of binary operators down its left operands in a loop, so `a + b + c ...` counts as one
    // level however long; every other child counts one more. The parser bounds it, so no pass
    // over a parsed text can exhaust the native stack.
    int FDepth = 1;

protected:
    // Emits the node; true when it handled AEmitRes itself.
    virtual bool DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) = 0;
};

enum TQZVVbUnaryOp : quint8 { uoPlus = 0, uoMinus = 1, uoNot = 2 };

class TQZVVbUnaryOpExpr final : public TQZVVbExpression {
public:
    void Dump(QString& AOut) const override;

    TQZVVbUnaryOp FOpType = uoPlus;
    TQZVVbExprPtr FOperand;

protected:
    bool DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

enum TQZVVbBinaryOp : quint8 {
    boPlus = 0, boMinus = 1, boMult = 2, boDivide = 3, boIntDivide = 4, boImp = 5, boEqv = 6,
    boXor = 7, boOr = 8, boAnd = 9, boGreater = 10, boGreaterEqual = 11, boLess = 12,
    boLessEqual = 13, boEqual = 14, boNotEqual = 15, boStrConcat = 16, boMod = 17, boExp = 18,
    boIs = 19, boIsNot = 20, boTypeOfIs = 21,
};

// Chains of binary operators grow down their left operands (`a Or b Or c` is `(a Or b) Or c`)
// and may be as long as the text; the destructor, the dump and the emitter walk them in a loop.
class TQZVVbBinaryOpExpr final : public TQZVVbExpression {
public:
    ~TQZVVbBinaryOpExpr() override;
    void Dump(QString& AOut) const override;

    TQZVVbExprPtr FLeftExpr;
    TQZVVbExprPtr FRightExpr;
    TQZVVbBinaryOp FOpType = boPlus;

protected:
    bool DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

class TQZVVbLiteralExpr final : public TQZVVbExpression {
public:
    void Dump(QString& AOut) const override;

    // icPushLiteral points here: the tree lives as long as the compiled module.
    Variant FValue;

protected:
    bool DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

// One link of a designator chain: a name with an optional bracket list, or (FName -1) a
// further bracket list applied to the value before it.
struct TQZVVbDesignatorItem {
    int FName = -1;
    QString FStrName; // empty for an unnamed item
    TQZVBracketType FBracketType = bkNon;
    TQZVVbExprList FArgs;
    int FSourcePos = 0; // end of the name; for an unnamed item the start of its `(`
    bool FIsResultUsed = true;

    bool IsNamed() const { return !FStrName.isEmpty(); }
};

class TQZVVbDesignatorExpr : public TQZVVbExpression {
public:
    void EmitRefByteCode(TQZVVbContext& C) override;
    // The assignment form: AValue is emitted after the last item's arguments.
    void EmitAssign(TQZVVbContext& C, TQZVVbExpression& AValue);
    void Dump(QString& AOut) const override;

    std::vector<TQZVVbDesignatorItem> FItems;
    int FNewCallItem = -1; // a New expression: the item that creates the object

protected:
    bool DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;

private:
    void EmitForm(TQZVVbContext& C, dialect::TQZVDesignatorForm AForm, TQZVVbExpression* AValue);
};

// `New T(args)`: the names designate the type, FNewCallItem creates the object.
class TQZVVbNewExpr final : public TQZVVbDesignatorExpr {
};

// ---- statements -----------------------------------------------------------------------------

class TQZVVbStatement : public IQZVEmitable {
public:
    ~TQZVVbStatement() override;

    // A global or prepared statement: a fresh context without labels or re-raise target.
    void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) override;
    // Stamps FSourcePos and marks the statement's first instruction breakable.
    void EmitByteCode(TQZVVbContext& C);
    virtual void Dump(QString& AOut) const = 0;

    int FSourcePos = 0;

protected:
    virtual void DoEmit(TQZVVbContext& C) = 0;
};

struct TQZVVbStmtList {
    void Emit(TQZVVbContext& C) const;
    void Dump(QString& AOut) const;

    std::vector<TQZVVbStmtPtr> FItems;
};

class TQZVVbExpressionStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVVbDesignatorExpr> FExpr;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbAssignmentStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVVbDesignatorExpr> FLeftExpr;
    TQZVVbExprPtr FRightExpr;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbCallStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVVbDesignatorExpr> FDesignator;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

enum TQZVVbExitType : quint8 { etFor = 0, etDo = 1, etFunction = 2, etSub = 3 };

class TQZVVbExitStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVVbExitType FExitType = etFor;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbReturnStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVVbExprPtr FExpr; // null when none

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbThrowStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVVbExprPtr FExpr; // null for a re-raise

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbLocalVarDecl;

struct TQZVVbDimVarDecl {
    int FIdentifier = -1;
    QString FStrName;
    bool FIsArray = false;
    TQZVVbExprList FArrayDims; // upper bounds
    int FSourcePos = 0;        // start of the name
    // The declared variable, not owned: a local inside a procedure, a global at module level.
    TQZVVbLocalVarDecl* FLocalVar = nullptr;
    TQZVVarObject* FGlobalVar = nullptr;
    quint16 FElemType = VT_VARIANT;
    TQZVVbExprPtr FIniter;
};

class TQZVVbDimStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    std::vector<TQZVVbDimVarDecl> FVarDecls;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

struct TQZVVbRedimVarDecl {
    std::unique_ptr<TQZVVbDesignatorExpr> FVarExpr; // one item, no brackets
    TQZVVbExprList FArrayDims;
    int FSourcePos = 0;
    quint16 FElemType = VT_VARIANT;
};

class TQZVVbRedimStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    bool FPreserve = false;
    std::vector<TQZVVbRedimVarDecl> FVarDecls;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbEraseStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVVbDesignatorExpr> FExpr;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

struct TQZVVbIfBlock {
    TQZVVbExprPtr FCondition;
    TQZVVbStmtList FStmtList;
    int FSourcePos = 0; // start of its If or ElseIf
};

class TQZVVbIfStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    std::vector<TQZVVbIfBlock> FBlocks;
    TQZVVbStmtList FElseStmtList;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbForStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVVbDesignatorExpr> FVarExpr; // one item, no brackets
    TQZVVbExprPtr FFromExpr;
    TQZVVbExprPtr FToExpr;
    TQZVVbExprPtr FStepExpr; // null without Step
    TQZVVbStmtList FStmts;
    int FVarSourcePos = 0; // start of the control variable's name
    int FEndSourcePos = 0; // start of Next

protected:
    void DoEmit(TQZVVbContext& C) override;
};

enum TQZVVbLoopType : quint8 { ltWhile = 0, ltUntil = 1 };
enum TQZVVbConditionCheck : quint8 { ccNoCondition = 0, ccBeforeStmts = 1, ccAfterStmts = 2 };

class TQZVVbDoLoopStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVVbLoopType FLoopType = ltWhile;
    TQZVVbConditionCheck FCondCheck = ccNoCondition;
    TQZVVbExprPtr FExpr; // null for ccNoCondition
    TQZVVbStmtList FStmts;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

struct TQZVVbCaseSelector {
    TQZVVbExprList FLabels;
    TQZVVbStmtList FStmts;
    int FSourcePos = 0; // start of its Case
};

class TQZVVbSelectStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVVbExprPtr FExpr;
    std::vector<TQZVVbCaseSelector> FSelectors;
    TQZVVbStmtList FElseStmts;

protected:
    void DoEmit(TQZVVbContext& C) override;
};

class TQZVVbCatchNamespace;

// One Catch clause. FName is the exception variable's name id, -1 for a catch-all.
struct TQZVVbCatch {
    TQZVVbCatch();
    ~TQZVVbCatch();
    TQZVVbCatch(TQZVVbCatch&&) noexcept;

    bool HasAs() const { return !FStrName.isEmpty(); }

    int FName = -1;
    QString FStrName;
    TQZVVbExprPtr FExpr; // the exception type; null for a catch-all
    TQZVVbStmtList FStmts;
    int FSourcePos = 0;
    std::unique_ptr<TQZVVbCatchNamespace> FNamespace; // created at code generation
};

class TQZVVbTryStmt final : public TQZVVbStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVVbStmtList FTryStmts;
    std::vector<TQZVVbCatch> FCatches;
    TQZVVbStmtList FFinallyStmts;

protected:
    void DoEmit(TQZVVbContext& C) override;

private:
    void EmitCatchPart(TQZVVbContext& C);
};

// ---- declarations ---------------------------------------------------------------------------

enum TQZVVbProcLocalType : quint8 { ltVar = 0, ltResult = 1, ltParam = 2 };

class TQZVVbProcLocal : public TQZVNamedItem {
public:
    TQZVVbProcLocal(int AName, QString AStrName, TQZVVbProcLocalType ALocalType)
        : TQZVNamedItem(AName), FStrName(std::move(AStrName)), FLocalType(ALocalType)
    {
    }
    ~TQZVVbProcLocal() override;

    QString FStrName;
    TQZVVbProcLocalType FLocalType;
};

class TQZVVbLocalVarDecl final : public TQZVVbProcLocal {
public:
    TQZVVbLocalVarDecl(int AName, QString AStrName)
        : TQZVVbProcLocal(AName, std::move(AStrName), ltVar)
    {
    }
    int FIndex = -1; // local cell, set at code generation
};

class TQZVVbLocalResultDecl final : public TQZVVbProcLocal {
public:
    TQZVVbLocalResultDecl(int AName, QString AStrName)
        : TQZVVbProcLocal(AName, std::move(AStrName), ltResult)
    {
    }
};

class TQZVVbParamDecl final : public TQZVVbProcLocal {
public:
    TQZVVbParamDecl(int AName, QString AStrName, TQZVParamKind AKind)
        : TQZVVbProcLocal(AName, std::move(AStrName), ltParam)
    {
        FParamInfo.Kind = AKind;
    }
    TQZVParamInfo FParamInfo;
};

// Names of a procedure: parameters, local variables and the result.
class TQZVVbProcLocalNamespace final : public TQZVAbstractNamespace {
public:
    TQZVVbProcLocalNamespace(TQZVVbProcDecl& AProc, TQZVAbstractNamespace* AParent)
        : TQZVAbstractNamespace(AParent), FProc(AProc)
    {
    }
    TQZVNameSearchRes Find(TQZVThread& AThread, int AName, const QString& AStrName) override;
    void EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc) override;
    TQZVNameSearchRes CompileTimeFind(int AName) override;
    bool KeepsAnswers() const override { return !FParent || FParent->KeepsAnswers(); }

    TQZVVbProcDecl& FProc;

private:
    TQZVNameSearchRes Lookup(int AName) const;
};

// The exception variable of a Catch clause, seen inside the clause only.
class TQZVVbCatchNamespace final : public dialect::TQZVHandlerVarNamespace {
public:
    TQZVVbCatchNamespace(const TQZVVbCatch& ACatch, int AVarIndex, TQZVAbstractNamespace* AParent)
        : TQZVHandlerVarNamespace(ACatch.FName, ACatch.FStrName, AVarIndex, AParent),
          FCatch(ACatch)
    {
    }

    const TQZVVbCatch& FCatch;
};

enum TQZVVbProcKind : quint8 { pkFunction = 0, pkSub = 1 };

class TQZVVbProcDecl final : public TQZVProcObject {
public:
    TQZVVbProcDecl(int AName, QString AStrName, TQZVVbProcKind AProcKind);
    ~TQZVVbProcDecl() override;

    // Refused (false, AItem kept) when a local of that name exists, or for a parameter named
    // like the procedure.
    bool AddLocal(std::unique_ptr<TQZVVbProcLocal>& AItem);
    void EmitByteCode(TQZVAbstractNamespace& AGlobalNamespace) override;
    void Dump(QString& AOut) const;
    TQZVVbProcLocal* FindLocal(int AName) const
    {
        return static_cast<TQZVVbProcLocal*>(FLocalMap.Find(AName));
    }

    TQZVVbProcKind FProcKind;
    std::unique_ptr<TQZVVbProcLocalNamespace> FLocalNamespace;
    TQZVNameHashTable FLocalMap{true}; // owns every local
    std::vector<TQZVVbParamDecl*> FParams;
    std::vector<TQZVVbLocalVarDecl*> FLocalVars;
    TQZVVbLocalResultDecl* FLocalResult = nullptr;
    TQZVVbStmtList FStmtList;
    int FSourcePos = 0;    // start of the name
    int FEndSourcePos = 0; // end of the Function or Sub that closes it
    // Every place the routine's text may change a variable, as (name id, position): an
    // assignment, a Dim with a value or bounds, ReDim, Erase, a For's control variable, and a
    // variable passed as an argument (by reference). A For loop whose text holds none for its
    // counter keeps an Integer counter whole through its body.
    std::vector<std::pair<int, int>> FWrites;
    bool WritesBetween(int AName, int AFrom, int ATo) const;
};

// One-line text of a parsed tree, for tests and debugging: statements, expressions, and
// procedures as the parser built them.
QString DumpVbTree(const IQZVEmitable& ANode);

} // namespace qzv::vb
