// The machine's lifecycle (Initialize, Open, Close), the parser callbacks, and the host's entry
// points: RunProc, ReadVar, WriteVar, Lock, published objects, runtime error texts.
#include "QZVSctVM.h"

#include "QZVSctVM_p.h"

#include <platform/base/Messages.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

// --- Runtime errors -----------------------------------------------------------------------------

QString RuntimeErrorMessage(int AErrorType, const QString& AName)
{
    // The error code indexes this table directly, so the order of QZV_RUNTIME_ERRORS must match
    // the numeric error values.
    static const char* const texts[] = {
#define QZV_RUNTIME_ERROR_TEXT(name, text) text,
        QZV_RUNTIME_ERRORS(QZV_RUNTIME_ERROR_TEXT)
#undef QZV_RUNTIME_ERROR_TEXT
    };
    // The code arrives as a plain int, so both ends are checked: -1 and the table's size both get
    // the fixed text instead of reading outside the array.
    if (AErrorType < 0 || AErrorType >= int(std::size(texts)))
        return u"Internal error: Invalid exception type"_s;
    const QString name[] = {AName};
    return fillMessage(QString::fromLatin1(texts[AErrorType]), name);
}

void RaiseRuntimeError(TQZVRuntimeErrorType AErrorType, const QString& AName)
{
    throw EQZVVMRuntime(AErrorType, AName);
}

// --- Parser callbacks ---------------------------------------------------------------------------

class TVMParserCallbacks final : public IQZVParserCallbacks {
public:
    // Keeps a reference only, so the machine must outlive the callbacks; Initialize makes them on
    // its own stack.
    explicit TVMParserCallbacks(TQZVVirtMachine& AVM) : FVM(AVM) {}

    int GetNameId(QStringView AName) override
    {
        // The true flag asks for an id even for a new name; FindGlobalByStrName passes false and
        // handles a negative id.
        return TQZVNameTable::Instance().GetNameIndex(AName, true);
    }
    void GlobalStmtParsed(std::unique_ptr<IQZVEmitable> AStmt) override
    {
        // Kept in the order parsed, which is the order Initialize emits them into the main code.
        FVM.FGlobalStmts.push_back(std::move(AStmt));
    }
    // Takes ownership of AObj only when the name is new. For a duplicate it returns before the
    // move, so the object stays with the parser and no id is used up.
    void GlobalObjParsed(std::unique_ptr<TQZVGlobalObject>& AObj, bool& ADuplicateName) override
    {
        // Taken before the move below empties AObj; the steps after Add work through this pointer.
        TQZVGlobalObject* object = AObj.get();
        if (FVM.FScriptGlobals->Find(object->Name())) {
            ADuplicateName = true;
            return;
        }
        ADuplicateName = false;
        (void)FVM.FScriptGlobals->Add(std::move(AObj));
        auto* withId = static_cast<TQZVDispIdObject*>(object);
        // The id and the slot must advance together, so that an object's id is its index in
        // FScriptGlobalsByDispId. With slot 0 holding null and the count starting at 1, the first
        // global gets id 1 and lands in slot 1.
        withId->SetDispId(FVM.FDispIdsCount++);
        FVM.FScriptGlobalsByDispId.push_back(withId);
        switch (object->GlobalObjType()) {
        case gtVar:
            FVM.FGlobalVars.push_back(static_cast<TQZVVarObject*>(object));
            break;
        case gtConst:
            FVM.FGlobalConsts.push_back(static_cast<TQZVConstObject*>(object));
            break;
        case gtProcedure:
            FVM.FProcedures.push_back(static_cast<TQZVProcObject*>(object));
            break;
        default:
            Q_ASSERT_X(false, "GlobalObjParsed", "a parser reported a global of another kind");
            break;
        }
    }
    void UsedUnitParsed(const QString&, bool& ADuplicateName) override { ADuplicateName = false; }

private:
    TQZVVirtMachine& FVM;
};

// Callbacks of prepared code: names get ids, but no global object or unit is taken and global
// statements are ignored.
class TVMEvalParserCallbacks final : public IQZVParserCallbacks {
public:
    int GetNameId(QStringView AName) override
    {
        return TQZVNameTable::Instance().GetNameIndex(AName, true);
    }
    void GlobalStmtParsed(std::unique_ptr<IQZVEmitable>) override {}
    void GlobalObjParsed(std::unique_ptr<TQZVGlobalObject>&, bool& ADuplicateName) override
    {
        // Reporting a duplicate without touching AObj leaves the object with the caller, so
        // prepared code cannot add globals to the module.
        ADuplicateName = true;
    }
    void UsedUnitParsed(const QString&, bool& ADuplicateName) override { ADuplicateName = true; }
};

// --- Lifecycle ------------------------------------------------------------------------------------

TQZVVirtMachine::TQZVVirtMachine(ComPtr<IQZVLanguage> ALanguage)
    : FLanguage(std::move(ALanguage)),
      FScriptGlobals(std::make_unique<TQZVNameHashTable>(true)),
      FExternObjects(std::make_unique<TQZVExternObjects>()),
      FIntrinsicObjects(std::make_unique<TQZVNameHashTable>(true)),
      FGlobalNamespace(std::make_unique<TGlobalObjectsNamespace>(*this)),
      FBreakpoints(std::make_unique<TQZVVMBreakpoints>())
{
    // The slot index selects this machine's entry in each thread's data; index and id together are
    // later handed to the code object.
    FIndex = TVMIndexes::Instance().AsquireId(this, FId);
    // Fills slot 0, so that dispatch ids starting at 1 index the vector directly. Discard restores
    // the same single null.
    FScriptGlobalsByDispId.push_back(nullptr);
}

TQZVVirtMachine::~TQZVVirtMachine()
{
    // Must come before ReleaseId, because Close still uses FIndex to stop threads and clear their
    // data.
    Close();
    TVMIndexes::Instance().ReleaseId(FIndex);
}

TQZVAbstractNamespace& TQZVVirtMachine::GlobalNamespace() const
{
    return *FGlobalNamespace;
}

// Reads FState without locking, so callers hold FSection. It returns at the first matching state
// and throws when none matches.
void TQZVVirtMachine::CheckState(std::initializer_list<TQZVVMState> AAllowed,
                                 const char16_t* AMessage) const
{
    for (TQZVVMState state : AAllowed)
        if (FState == state)
            return;
    throw EQZVVirtMachine(QString::fromUtf16(AMessage));
}

// Parses the whole module first, then emits the procedures and last the main code, so that all
// script globals are registered before any code is emitted. The state changes only at the end: a
// failure discards the partial module, and Initialize can be called again.
void TQZVVirtMachine::Initialize(const QString& ASource)
{
    std::lock_guard lock(FSection);
    CheckState({msUninitialized}, vm_msg::NotUninitialized);
    try {
        FSource.SetText(ASource);
        // Declared before the parser, so it is destroyed after it.
        TVMParserCallbacks callbacks(*this);
        std::unique_ptr<IQZVParserBase> parser = FLanguage->CreateParser(callbacks);
        parser->Parse(ASource);
        FLanguage->EnumIntrinsics([this](std::unique_ptr<TQZVGlobalObject> AItem) {
            (void)FIntrinsicObjects->Add(std::move(AItem));
        });
        for (TQZVProcObject* proc : FProcedures)
            proc->EmitByteCode(*FGlobalNamespace);
        auto main = std::make_unique<TQZVByteCode>();
        main->BeginEmit(u"Global code"_s, FGlobalNamespace.get(), 0);
        for (const auto& stmt : FGlobalStmts)
            stmt->Emit(*FGlobalNamespace, *main);
        // A module without global statements still gets a unit ending in icRet, so Open has
        // something to run.
        main->Emit(icRet);
        main->EndEmit();
        FGlobalByteCode = std::move(main);
        FCodeObject = makeCom<TQZVCodeObject>(*this, FIndex, FId);
    } catch (EQZVCompileBase& error) {
        // The handler must run before Discard, which clears the text that PosToLine needs. It
        // receives the exception by reference, and the bare throw passes on that same object, so
        // changes the handler makes reach the caller.
        if (OnFormatException) {
            int line = -1;
            int column = -1;
            FSource.PosToLine(error.SourcePos(), line, column);
            OnFormatException(*this, line, column, error);
        }
        Discard();
        throw;
    } catch (...) {
        Discard();
        throw;
    }
    FState = msInitialized;
}

// Holds FSection while the main code runs, so other threads calling Prepare or AddExternObject
// wait until it ends. The mutex is recursive, so calls from the running thread itself get through.
void TQZVVirtMachine::Open(TQZVVMDebugger* ADebugger)
{
    std::lock_guard lock(FSection);
    CheckState({msInitialized}, vm_msg::NotInitialized);
    FState = msActive;
    // Set before MarkOpened, so code starts with no stop pending. An instruction code ANDed with
    // 255 is unchanged, while with 0 it becomes 0, which is icBreak.
    FTerminateFlag.store(255, std::memory_order_relaxed);
    FDebugger = ADebugger;
    if (ADebugger) {
        // The machine's section is taken first and the debugger's second; Close uses the same
        // order, which must stay so to avoid a deadlock.
        std::lock_guard debuggerLock(ADebugger->FSection);
        ADebugger->FVMs.push_back(this);
    }
    // Has to precede Enter, which throws while the machine is not open.
    TVMIndexes::Instance().MarkOpened(FIndex);
    TQZVThreadVM& thread = Enter();
    struct Leave {
        TQZVThreadVM& t;
        // Also runs when the main code throws; a thread that never left would keep Close waiting.
        ~Leave() { t.Unlock(); }
    } leave{thread};
    const TQZVVMInterpretContext ctx{FGlobalByteCode.get(), nullptr, nullptr, nullptr};
    Interpret(thread, ctx);
}

// Brings the module's data back to what the constructor set up. Both a failed Initialize and Close
// use it; it leaves FState alone, and the caller deals with that.
void TQZVVirtMachine::Discard()
{
    {
        // Before the code units go: the records point into them.
        std::lock_guard bpLock(FBreakpoints->FSection);
        FBreakpoints->Clear();
    }
    FCodeObject.reset();
    FSource.Clear();
    FGlobalStmts.clear();
    FGlobalByteCode.reset();
    FDispIdsCount = 1;
    // These lists hold plain pointers to objects owned by FScriptGlobals, so they are emptied
    // before the table is.
    FProcedures.clear();
    FGlobalVars.clear();
    FGlobalConsts.clear();
    FScriptGlobalsByDispId.assign(1, nullptr);
    FScriptGlobals->Clear();
    FIntrinsicObjects->Clear();
    FExternObjects->Close();
}

void TQZVVirtMachine::Close()
{
    // Stop the running threads before taking the section: the main code may still be running
    // inside Open, which holds it.
    TVMIndexes::Instance().MarkClosingAndWait(FIndex, FTerminateFlag);
    std::lock_guard lock(FSection);
    // Checked only under the section, after the wait, so a second Close finds nothing left to
    // discard.
    if (FState == msUninitialized)
        return;
    // Per-thread caches hold pointers to the script's globals, so they go before Discard destroys
    // those objects.
    TVMIndexes::Instance().ClearThreadData(FIndex);
    if (FDebugger) {
        std::lock_guard debuggerLock(FDebugger->FSection);
        auto& list = FDebugger->FVMs;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FDebugger = nullptr;
    }
    Discard();
    FState = msUninitialized;
}

bool TQZVVirtMachine::AddExternObject(IDispatch* AObj, const QString& AName, bool APublishMembers)
{
    std::lock_guard lock(FSection);
    CheckState({msInitialized, msActive}, vm_msg::NotInitialized);
    const int name = TQZVNameTable::Instance().GetNameIndex(AName, true);
    // Takes a reference of its own; the host keeps the one it holds.
    ComPtr<IDispatch> object = ComPtr<IDispatch>::retain(AObj);
    // Another machine's code object: its members are then called directly by name id.
    ComPtr<TQZVCodeObject> code = object.query<TQZVCodeObject>(IID_IQZVCodeObject);
    // The query above had to come before this move empties object. The local code reference ends
    // on return, and the reference moved into the extern object is what keeps the target alive.
    return FExternObjects->Add(std::make_unique<TQZVExternObject>(
        name, AName, std::move(object), APublishMembers, code.get()));
}

void TQZVVirtMachine::MakeEventHandler(const QString& AProcName, Variant& AResult)
{
    // Cleared first, so without a handler the caller gets an empty result and not an old value.
    AResult.clear();
    if (OnEventMake)
        OnEventMake(*this, AProcName, AResult);
}

// --- Thread entry ---------------------------------------------------------------------------------

TQZVThreadVM& TQZVVirtMachine::Enter()
{
    // Each thread has its own entry per machine slot, so Unlock must run on the thread that
    // entered. When Lock fails, the exception leaves before any scope exists, and nothing is
    // unlocked.
    TQZVThreadVM& thread = TQZVThread::Current().ForSlot(FIndex);
    if (!thread.Lock())
        throw EQZVVirtMachine(QString::fromUtf16(vm_msg::NotActive));
    return thread;
}

void TQZVVirtMachine::Lock()
{
    (void)Enter();
}

void TQZVVirtMachine::Unlock()
{
    TQZVThread::Current().ForSlot(FIndex).Unlock();
}

namespace {

// Leaves the machine on every way out of a host entry point.
class EntryScope {
public:
    // Takes over an entry that Enter has already made; it does not lock by itself.
    explicit EntryScope(TQZVThreadVM& AThread) : FThread(AThread) {}
    ~EntryScope() { FThread.Unlock(); }
    // A copy would unlock the same entry twice.
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

private:
    TQZVThreadVM& FThread;
};

} // namespace

void TQZVVirtMachine::RunByteCode(const TQZVByteCode& ACode, Variant* AArgs, Variant* AResult,
                                  const TQZVVMSource* ASource)
{
    // Nests: Eval and ExecStmt of a text have already entered when they reach this.
    TQZVThreadVM& thread = Enter();
    EntryScope scope(thread);
    const TQZVVMInterpretContext ctx{&ACode, AArgs, AResult, ASource};
    Interpret(thread, ctx);
}

// --- RunProc, ReadVar, WriteVar -----------------------------------------------------------------

TQZVGlobalObject* TQZVVirtMachine::FindGlobalByStrName(TQZVThreadVM& AThreadVM,
                                                       const QString& AName, bool AProcedures)
{
    TQZVThreadGlobals& globals = AThreadVM.FGlobals;
    // The spelling caches are emptied whenever the name cache is rebuilt.
    globals.EnsureCurrent(*this);
    // Procedures and values are cached apart, so a procedure's name asked for as a value is not a
    // hit and still reaches the kind check below.
    TQZVIdentifierHashTable& cache = AProcedures ? globals.FProcsCache : globals.FValObjCache;
    if (TQZVIdentifierItem* hit = cache.Find(AName))
        return hit->Object<TQZVGlobalObject>();
    // Looks the name up without adding it, so misspelt names from the host do not grow the name
    // table. A negative id skips the search.
    const int id = TQZVNameTable::Instance().GetNameIndex(AName, false);
    const TQZVNameSearchRes res =
        id < 0 ? TQZVNameSearchRes{} : globals.Search(*this, id, AName);
    switch (res.ObjKind) {
    case srNotFound:
        // RaiseRuntimeError always throws, so control does not fall into the next case.
        RaiseRuntimeError(retUndeclaredId, AName);
    case srProcedure:
        if (!AProcedures)
            RaiseRuntimeError(retValObjRequired);
        break;
    case srGlobalVar:
    case srGlobalConst:
        if (AProcedures)
            RaiseRuntimeError(retProcRequired);
        break;
    default:
        RaiseRuntimeError(AProcedures ? retProcRequired : retValObjRequired);
    }
    // Only a name that passed the kind check gets here and is cached. RunProc, ReadVar and
    // WriteVar rely on that check when they cast the result.
    auto* object = static_cast<TQZVGlobalObject*>(res.NamedObject);
    (void)cache.Add(std::make_unique<TQZVIdentifierItem>(AName, object));
    return object;
}

void TQZVVirtMachine::CallProc(TQZVThreadVM& AThreadVM, TQZVProcObject& AProc, Variant* AArgs,
                               Variant* AResult)
{
    const TQZVVMInterpretContext ctx{&AProc.ByteCode(), AArgs, AResult, nullptr};
    Interpret(AThreadVM, ctx);
}

Variant TQZVVirtMachine::RunProc(const QString& AName)
{
    return RunProc(AName, {});
}

Variant TQZVVirtMachine::RunProc(const QString& AName, std::span<Variant> AArgs)
{
    TQZVThreadVM& thread = Enter();
    EntryScope scope(thread);
    auto* proc = static_cast<TQZVProcObject*>(FindGlobalByStrName(thread, AName, true));
    // The count must match exactly: one argument for a procedure with two parameters raises an
    // error before any code runs.
    if (int(AArgs.size()) != proc->ParamCount())
        RaiseRuntimeError(retInvalidParamCount);
    Variant result;
    // The caller's cells are passed on without a copy, so what the procedure does to its arguments
    // shows in the span afterwards.
    CallProc(thread, *proc, AArgs.empty() ? nullptr : AArgs.data(), &result);
    return result;
}

Variant TQZVVirtMachine::ReadVar(const QString& AName)
{
    TQZVThreadVM& thread = Enter();
    EntryScope scope(thread);
    auto* object = static_cast<TQZVGlobalValuedObject*>(FindGlobalByStrName(thread, AName, false));
    // The returned copy is made before the scope leaves the machine, so Close cannot discard the
    // object meanwhile.
    return object->Value;
}

void TQZVVirtMachine::WriteVar(const QString& AName, const Variant& AValue)
{
    TQZVThreadVM& thread = Enter();
    EntryScope scope(thread);
    auto* object = static_cast<TQZVGlobalValuedObject*>(FindGlobalByStrName(thread, AName, false));
    // The lookup accepts constants as well as variables, so assignment needs this further check.
    if (object->GlobalObjType() != gtVar)
        RaiseRuntimeError(retCannotAssign);
    object->Value = AValue;
}

} // namespace qzv

namespace qzv {

// --- Prepared code --------------------------------------------------------------------------------

TPreparedDynCode::TPreparedDynCode() = default;
TPreparedDynCode::~TPreparedDynCode() = default;

// Compiles a text into a unit that stands apart from the module: it resolves names through the
// namespace but adds no globals. A null ANamespace means the module's own.
std::unique_ptr<TPreparedDynCode> TQZVVirtMachine::Prepare(const QString& AText, bool AIsExpr,
                                                           TQZVAbstractNamespace* ANamespace)
{
    std::lock_guard lock(FSection);
    CheckState({msInitialized, msActive}, vm_msg::NotInitialized);
    auto prepared = std::make_unique<TPreparedDynCode>();
    prepared->FVM = this;
    prepared->FSource.SetText(AText);
    TQZVAbstractNamespace& ns = ANamespace ? *ANamespace : *FGlobalNamespace;
    try {
        TVMEvalParserCallbacks callbacks;
        std::unique_ptr<IQZVParserBase> parser = FLanguage->CreateParser(callbacks);
        // The parsed tree stays in the prepared object next to its byte code, so both live equally
        // long.
        prepared->FParsed = AIsExpr ? parser->ParseExpr(AText) : parser->ParseStmt(AText);
        auto code = std::make_unique<TQZVByteCode>();
        code->BeginEmit(AIsExpr ? u"Expression"_s : u"Statement"_s, &ns, 0);
        if (prepared->FParsed)
            prepared->FParsed->Emit(ns, *code);
        // Moves the expression's value to the result cell that Eval supplies; a statement has no
        // value to move.
        if (AIsExpr)
            code->Emit(icAssignResult);
        code->Emit(icRet);
        code->EndEmit();
        prepared->FByteCode = std::move(code);
    } catch (EQZVCompileBase& error) {
        if (OnFormatException) {
            int line = -1;
            int column = -1;
            // The position refers to the prepared text, so its own source is used and not the
            // module's. Unlike in Initialize, nothing needs discarding: the unfinished object is
            // freed as the exception leaves.
            prepared->FSource.PosToLine(error.SourcePos(), line, column);
            OnFormatException(*this, line, column, error);
        }
        throw;
    }
    return prepared;
}

std::unique_ptr<TPreparedDynCode> TQZVVirtMachine::PrepareExpr(const QString& AExpr,
                                                               TQZVAbstractNamespace* ANamespace)
{
    return Prepare(AExpr, true, ANamespace);
}

std::unique_ptr<TPreparedDynCode> TQZVVirtMachine::PrepareStmt(const QString& AStmt)
{
    return Prepare(AStmt, false, nullptr);
}

Variant TQZVVirtMachine::Eval(const TPreparedDynCode& APreparedExpr)
{
    Variant result;
    // Passing the text's own source makes positions refer to it; null would mean the module's
    // text.
    RunByteCode(*APreparedExpr.FByteCode, nullptr, &result, &APreparedExpr.FSource);
    return result;
}

void TQZVVirtMachine::ExecStmt(const TPreparedDynCode& APreparedStmt)
{
    RunByteCode(*APreparedStmt.FByteCode, nullptr, nullptr, &APreparedStmt.FSource);
}

Variant TQZVVirtMachine::Eval(const QString& AExpr)
{
    // Enter first: a closed machine answers "should be active", as Eval of prepared code does.
    TQZVThreadVM& thread = Enter();
    EntryScope scope(thread);
    // The prepared code is a temporary that lives until the full expression ends, so it outlasts
    // the run.
    return Eval(*PrepareExpr(AExpr));
}

void TQZVVirtMachine::ExecStmt(const QString& AStmt)
{
    TQZVThreadVM& thread = Enter();
    EntryScope scope(thread);
    // Preparing happens inside the entry too, so the machine cannot finish closing between
    // compiling and running.
    ExecStmt(*PrepareStmt(AStmt));
}

} // namespace qzv
