// Syntax tree of the Pascal dialect: expressions, statements, declarations, the compile-time
// namespaces of procedures and exception handlers. Built by TQZVPasParser; every node owns its
// children and emits its own code (QZVSctPasCompiler_CodeGen.cpp).
#pragma once

#include <dialects/common/QZVSctDialectEmit.h>
#include <dialects/common/QZVSctDialectObjects.h>
#include <engine/Fwd.h>
#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMCompBase.h>

#include <platform/ole/Variant.h>

#include <QString>

#include <memory>
#include <vector>

namespace qzv {

class TQZVProcedureDecl;

using dialect::TQZVExprEmitRes;
using dialect::erNoRes;
using dialect::erStack;
using dialect::erPopJmpIfTrue;
using dialect::erPopJmpIfFalse;

// Where Exit, Break and Continue lead from the code being emitted; null when nowhere.
struct TQZVEBC {
    TQZVLabel* ExitL = nullptr;
    TQZVLabel* BreakL = nullptr;
    TQZVLabel* ContinueL = nullptr;
};

// Passed by reference through every emitter.
struct TQZVContext {
    TQZVByteCode& Code;
    TQZVTry* CurReraise = nullptr; // the block whose except part is being emitted
    TQZVAbstractNamespace* CurNamespace = nullptr;
    TQZVEBC CurEBC;
};

using TQZVExprPtr = std::unique_ptr<class TQZVExpression>;
using TQZVExprList = std::vector<TQZVExprPtr>;
using TQZVStmtPtr = std::unique_ptr<class TQZVStatement>;

// ---- expressions ----------------------------------------------------------------------------

class TQZVExpression : public IQZVEmitable {
public:
    ~TQZVExpression() override;

    // A prepared expression: its value, inside its own position.
    void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) override;
    // Stamps FSourcePos around the node's code; when the node leaves the mode to the wrapper,
    // appends the pop or the conditional jump to AJmpLabel.
    void EmitByteCode(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel);
    void EmitByteCode(TQZVContext& C) { EmitByteCode(C, erStack, nullptr); }
    // A reference where the expression designates a variable; otherwise its value.
    virtual void EmitRefByteCode(TQZVContext& C) { EmitByteCode(C); }
    virtual void Dump(QString& AOut) const = 0;

    int FSourcePos = 0;
    // How deep emission, destruction and the dump recurse into the subtree. They walk a chain
    // of binary operators down its left operands in a loop, so `a + b + c ...` counts as one
    // level however long; every other child counts one more. The parser bounds it, so no pass
    // over a parsed text can exhaust the native stack.
    int FDepth = 1;

protected:
    // Emits the node; true when it handled AEmitRes itself.
    virtual bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) = 0;
};

enum TQZVBinaryOp : quint8 {
    bopGreater = 0, bopGreaterEqual = 1, bopEqual = 2, bopLess = 3, bopLessEqual = 4,
    bopNotEqual = 5, bopIn = 6, bopIs = 7, bopPlus = 8, bopMinus = 9, bopOr = 10, bopXor = 11,
    bopMultiply = 12, bopDivide = 13, bopDiv = 14, bopMod = 15, bopAnd = 16, bopShl = 17,
    bopShr = 18,
};

// Chains of binary operators grow down their left operands (`a + b + c` is `(a + b) + c`) and
// may be as long as the text; the destructor, the dump and the emitter walk them in a loop.
class TQZVBinaryExpr final : public TQZVExpression {
public:
    ~TQZVBinaryExpr() override;
    void Dump(QString& AOut) const override;

    TQZVExprPtr FLeftExpr;
    TQZVExprPtr FRightExpr;
    TQZVBinaryOp FOperator = bopPlus;

protected:
    bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

enum TQZVUnaryOp : quint8 { uopPlus = 0, uopMinus = 1, uopNot = 2 };

class TQZVUnaryExpr final : public TQZVExpression {
public:
    void Dump(QString& AOut) const override;

    TQZVUnaryOp FOperator = uopPlus;
    TQZVExprPtr FExpr;

protected:
    bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

class TQZVLiteral final : public TQZVExpression {
public:
    void Dump(QString& AOut) const override;

    // icPushLiteral points here: the tree lives as long as the compiled module.
    Variant FValue;

protected:
    bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

// One link of a designator chain: a name with an optional bracket list, or (FName -1) a
// further bracket list applied to the value before it.
struct TQZVDesignatorItem {
    int FName = -1;
    QString FStrName;
    TQZVExprList FArgs;
    TQZVBracketType FBracketType = bkNon;
    int FSourcePos = 0;
    bool FIsResultUsed = true;
};

class TQZVDesignatorExpr final : public TQZVExpression {
public:
    // How the chain is used; the last item's instruction differs.
    using Form = dialect::TQZVDesignatorForm;

    void EmitRefByteCode(TQZVContext& C) override;
    // The assignment form: AValue is emitted after the last item's arguments.
    void EmitAssign(TQZVContext& C, TQZVExpression& AValue);
    void Dump(QString& AOut) const override;

    std::vector<TQZVDesignatorItem> FItems;

protected:
    bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;

private:
    void EmitForm(TQZVContext& C, Form AForm, TQZVExpression* AValue);
};

struct TQZVSetElement {
    TQZVExprPtr FLeftExpr;
    TQZVExprPtr FRightExpr; // null for a single element
    int FSourcePos = 0;
};

class TQZVPasSetExpr final : public TQZVExpression {
public:
    void Dump(QString& AOut) const override;

    std::vector<TQZVSetElement> FSetElements;

protected:
    bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

struct TQZVArrayDim {
    TQZVExprPtr FLeftExpr;
    TQZVExprPtr FRightExpr;
    int FSourcePos = 0;
};

class TQZVArrayExpr final : public TQZVExpression {
public:
    void Dump(QString& AOut) const override;

    std::vector<TQZVArrayDim> FArrayDims;
    quint16 FElemVarType = VT_VARIANT;

protected:
    bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

class TQZVEventMakeExpr final : public TQZVExpression {
public:
    void Dump(QString& AOut) const override;

    int FProcName = -1;
    QString FStrProcName; // icEventHandlerMake points here

protected:
    bool DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel) override;
};

// ---- statements -----------------------------------------------------------------------------

class TQZVStatement : public IQZVEmitable {
public:
    ~TQZVStatement() override;

    // A global or prepared statement: a fresh context without labels or re-raise target.
    void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) override;
    // Stamps FSourcePos and marks the statement's first instruction breakable.
    void EmitByteCode(TQZVContext& C);
    virtual void Dump(QString& AOut) const = 0;

    int FSourcePos = 0;

protected:
    virtual void DoEmit(TQZVContext& C) = 0;
};

// Empty statements are never kept in lists.
struct TQZVStmtList {
    void Emit(TQZVContext& C) const;
    void Dump(QString& AOut) const;

    std::vector<TQZVStmtPtr> FItems;
};

class TQZVCompound final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVStmtList FStmtList;

protected:
    void DoEmit(TQZVContext& C) override;
};

class TQZVIfStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVExprPtr FIfExpr;
    TQZVStmtPtr FThenStmt;
    TQZVStmtPtr FElseStmt; // may be null

protected:
    void DoEmit(TQZVContext& C) override;
};

struct TQZVCaseLabel {
    TQZVExprPtr FFirstExpr;
    TQZVExprPtr FSecondExpr; // null unless a range
    int FSourcePos = 0;
};

struct TQZVCaseSelector {
    std::vector<TQZVCaseLabel> FLabels;
    TQZVStmtPtr FStmt;
};

class TQZVCaseStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVExprPtr FCaseExpr;
    std::vector<TQZVCaseSelector> FSelectors;
    TQZVStmtList FElseStmts;

protected:
    void DoEmit(TQZVContext& C) override;
};

class TQZVRepeatStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVStmtList FStmtList;
    TQZVExprPtr FRepeatExpr;

protected:
    void DoEmit(TQZVContext& C) override;
};

class TQZVWhileStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVStmtPtr FStmt;
    TQZVExprPtr FWhileExpr;

protected:
    void DoEmit(TQZVContext& C) override;
};

enum TQZVCounterKind : quint8 { ckTo = 0, ckDownto = 1 };

class TQZVForStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVDesignatorExpr> FVarExpr; // one item, no brackets
    TQZVCounterKind FCounterKind = ckTo;
    TQZVExprPtr FFromExpr;
    TQZVExprPtr FToExpr;
    TQZVStmtPtr FStmt;

protected:
    void DoEmit(TQZVContext& C) override;
};

class TQZVRaiseStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVExprPtr FExpr; // null for a re-raise

protected:
    void DoEmit(TQZVContext& C) override;
};

// The variable of an `on E: T do` branch, seen inside the branch only.
using TQZVExcSubBlockNamespace = dialect::TQZVHandlerVarNamespace;

// One `on [E:] T do S` branch. FName is the variable's name id, -1 when the branch names none.
class TQZVExceptionSubBlock final : public TQZVNamedItem {
public:
    TQZVExceptionSubBlock() : TQZVNamedItem(-1) {}
    ~TQZVExceptionSubBlock() override;
    void SetName(int AName) { FName = AName; }

    TQZVExprPtr FExpr;
    TQZVStmtPtr FStmt;
    int FSourcePos = 0;
    QString FStrName;
    std::unique_ptr<TQZVExcSubBlockNamespace> FNamespace; // created at code generation
};

struct TQZVExceptionBlock {
    TQZVStmtList FElseStmtList;
    std::vector<std::unique_ptr<TQZVExceptionSubBlock>> FBlocks;
    bool FHasElse = false;
    int FElseSourcePos = 0;
};

enum TQZVTryStmtType : quint8 { ttFinally = 0, ttExcept = 1 };

class TQZVTryStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    TQZVStmtList FTryStmtList;
    TQZVStmtList FExceptStmtList;
    std::unique_ptr<TQZVExceptionBlock> FExceptionBlock; // null without on/else branches
    TQZVStmtList FFinallyStmtList;
    TQZVTryStmtType FTryStmtType = ttExcept;

protected:
    void DoEmit(TQZVContext& C) override;

private:
    void EmitExcept(TQZVContext& C);
    void EmitFinally(TQZVContext& C);
};

class TQZVExpressionStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVDesignatorExpr> FExpr;

protected:
    void DoEmit(TQZVContext& C) override;
};

class TQZVAssignmentStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;
    std::unique_ptr<TQZVDesignatorExpr> FLeftExpr;
    TQZVExprPtr FRightExpr;

protected:
    void DoEmit(TQZVContext& C) override;
};

class TQZVPasEmptyStmt final : public TQZVStatement {
public:
    void Dump(QString& AOut) const override;

protected:
    void DoEmit(TQZVContext& C) override;
};

// ---- declarations ---------------------------------------------------------------------------

enum TQZVLocalType : quint8 { ltVar = 0, ltConst = 1, ltResult = 2, ltParam = 3 };

class TQZVProcLocal : public TQZVNamedItem {
public:
    TQZVProcLocal(int AName, QString AStrName, TQZVLocalType ALocalType)
        : TQZVNamedItem(AName), FStrName(std::move(AStrName)), FLocalType(ALocalType)
    {
    }
    ~TQZVProcLocal() override;

    QString FStrName;
    TQZVLocalType FLocalType;
};

class TQZVLocalVarDecl final : public TQZVProcLocal {
public:
    TQZVLocalVarDecl(int AName, QString AStrName) : TQZVProcLocal(AName, std::move(AStrName), ltVar) {}
    TQZVExprPtr FExpr; // initializer or null
    int FIndex = -1;   // local cell
};

// A constant's value is computed on every entry of the routine, before the variables'
// initializers, into a hidden local cell: the expression may call routines, and each activation
// (and thread) then reads its own value.
class TQZVLocalConstDecl final : public TQZVProcLocal {
public:
    TQZVLocalConstDecl(int AName, QString AStrName)
        : TQZVProcLocal(AName, std::move(AStrName), ltConst)
    {
    }
    TQZVExprPtr FExpr;
    int FIndex = -1; // hidden local cell holding the value
};

class TQZVLocalResultDecl final : public TQZVProcLocal {
public:
    TQZVLocalResultDecl(int AName, QString AStrName)
        : TQZVProcLocal(AName, std::move(AStrName), ltResult)
    {
    }
};

class TQZVParamDecl final : public TQZVProcLocal {
public:
    TQZVParamDecl(int AName, QString AStrName, TQZVParamKind AKind)
        : TQZVProcLocal(AName, std::move(AStrName), ltParam)
    {
        FParamInfo.Kind = AKind;
    }
    TQZVParamInfo FParamInfo;
};

// Names of a procedure: parameters, local variables, constants and the result.
class TQZVProcLocalNamespace final : public TQZVAbstractNamespace {
public:
    TQZVProcLocalNamespace(TQZVProcedureDecl& AProcedure, TQZVAbstractNamespace* AParent)
        : TQZVAbstractNamespace(AParent), FProcedure(AProcedure)
    {
    }
    TQZVNameSearchRes Find(TQZVThread& AThread, int AName, const QString& AStrName) override;
    void EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc) override;
    TQZVNameSearchRes CompileTimeFind(int AName) override;
    bool KeepsAnswers() const override { return !FParent || FParent->KeepsAnswers(); }

    TQZVProcedureDecl& FProcedure;

private:
    TQZVNameSearchRes Lookup(int AName) const;
};

enum TQZVProcKind : quint8 { pkFunction = 0, pkProcedure = 1 };

class TQZVProcedureDecl final : public TQZVProcObject {
public:
    TQZVProcedureDecl(int AName, QString AStrName, TQZVProcKind AProcKind);
    ~TQZVProcedureDecl() override;

    // Refused (false, AItem kept) when a local of that name exists.
    bool AddLocal(std::unique_ptr<TQZVProcLocal>& AItem);
    void EmitByteCode(TQZVAbstractNamespace& AGlobalNamespace) override;
    void Dump(QString& AOut) const;
    TQZVProcLocal* FindLocal(int AName) const
    {
        return static_cast<TQZVProcLocal*>(FLocalMap.Find(AName));
    }

    TQZVProcKind FProcKind;
    std::unique_ptr<TQZVProcLocalNamespace> FLocalNamespace;
    TQZVNameHashTable FLocalMap{true}; // owns every local
    std::vector<TQZVParamDecl*> FParams;
    std::vector<TQZVLocalVarDecl*> FLocalVars;
    std::vector<TQZVLocalConstDecl*> FLocalConsts;
    TQZVLocalResultDecl* FLocalResult = nullptr;
    TQZVStmtList FStmtList;
    int FSourcePos = 0;    // end of the name
    int FEndSourcePos = 0; // end of the closing `end`
};

// `var x = e` at module level, reported as a global statement.
class TQZVGlobalVarIniter final : public IQZVEmitable {
public:
    void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) override;
    TQZVVarObject* FVar = nullptr; // owned by the machine
    TQZVExprPtr FIniter;
};

class TQZVGlobalConstIniter final : public IQZVEmitable {
public:
    void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) override;
    TQZVConstObject* FConst = nullptr; // owned by the machine
    TQZVExprPtr FIniter;
};

// One-line text of a parsed tree, for tests and debugging: statements, expressions, and
// procedures as the parser built them.
QString DumpPasTree(const IQZVEmitable& ANode);

} // namespace qzv
