// The script control: languages, settings, lifecycle and the calls it hands to its runner.
// Named items: QZVSctScripter_Items.cpp; event handlers: QZVSctScripter_Events.cpp; the
// debugger link: QZVSctScripter_Attach.cpp; the native runner: QZVSctScripter_Native.cpp.
#include "QZVSctScripter.h"
#include "QZVSctScripterDebug.h" // for the meta-object's Debugger property
#include "QZVSctScripter_p.h"

#include <array>

namespace qzv {

using namespace Qt::StringLiterals;

// --- Languages ----------------------------------------------------------------------------------

namespace {

// Name points at a string literal, so a row owns nothing and the table can be constexpr.
struct LanguageRow {
    TQZVScriptLangKind Kind;
    const char16_t* Name;
};

// One row per TQZVScriptLanguage value, in its order. The Active Scripting names are the
// engines' program identifiers.
constexpr std::array<LanguageRow, 9> kLanguages{{
    {slkActiveX, u"VBScript"},
    {slkActiveX, u"JScript"},
    {slkActiveX, u"PerlScript"},
    {slkActiveX, u"ObjectREXXScript"},
    {slkActiveX, u"TclScript"},
    {slkActiveX, u"Python"},
    {slkActiveX, u"LuaScript"},
    {slkNative, u"Pascal"},
    {slkNative, u"NativeVb"},
}};
// The last ordinal is 8, and 8 + 1 equals the 9 rows. This catches a missing or extra row but not
// two swapped ones, and a language added after slNativeVb must also replace it here.
static_assert(int(TQZVScriptLanguage::slNativeVb) + 1 == int(kLanguages.size()));

// The ordinal is the row index: slPascal is 7 and gives the slkNative row "Pascal". Q_ASSERT is
// compiled out of release builds, so callers must pass a declared enumerator.
const LanguageRow& rowOf(TQZVScriptLanguage ALanguage)
{
    Q_ASSERT(int(ALanguage) >= 0 && size_t(ALanguage) < kLanguages.size());
    return kLanguages[size_t(ALanguage)];
}

} // namespace

QString ScriptLanguageToName(TQZVScriptLanguage ALanguage)
{
    return QString::fromUtf16(rowOf(ALanguage).Name);
}

// Searches the table's names, not the enumerator names: "perlscript" gives slPerl, while "slPerl"
// matches no row. An empty name matches none either and raises.
TQZVScriptLanguage ScriptLanguageFromName(const QString& AName)
{
    for (size_t i = 0; i < kLanguages.size(); ++i)
        if (AName.compare(QStringView(kLanguages[i].Name), Qt::CaseInsensitive) == 0)
            return TQZVScriptLanguage(i);
    raiseScriptControl(ScripterMessage::InvalidLanguageName);
}

TQZVScriptLangKind ScriptLanguageKind(TQZVScriptLanguage ALanguage)
{
    return rowOf(ALanguage).Kind;
}

// --- Small classes ------------------------------------------------------------------------------

TQZVPreparedCode::~TQZVPreparedCode() = default;

TRunnerBase::~TRunnerBase() = default;

// The state is checked before the base class hears of the change, so a refused edit raises first.
void TScriptSourceStrings::Changing()
{
    FScript.CheckState({ssInactive});
    TStringList::Changing();
}

// --- TQZVScriptControl: settings ----------------------------------------------------------------

TQZVScriptControl::TQZVScriptControl(TComponent* AOwner)
    : TComponent(AOwner), FSource(std::make_unique<TScriptSourceStrings>(*this))
{
}

TQZVScriptControl::~TQZVScriptControl()
{
    // Quietly: nothing is announced while a component is being destroyed.
    if (FState != ssInactive)
        DropRunner();
    // The runner was prepared with the debugger's adaptor, which is freed when the last script
    // leaves, so the runner has to go before the control detaches.
    DetachDebugger();
    FEventHandlers.Clear();
}

void TQZVScriptControl::SetActive(bool AValue)
{
    // Active is stored before Source and Language: opening must wait until they are read.
    if (ComponentState().testFlag(TComponentStateFlag::csLoading)) {
        // Only remembered here; Loaded acts on it.
        FStreamedActive = AValue;
        return;
    }
    // Active() is true only in ssActive. Writing False to a prepared control therefore returns
    // here and leaves it prepared, while writing True goes on to open it.
    if (AValue == Active())
        return;
    if (AValue)
        Open(true);
    else
        Close(false, true);
}

TStrings* TQZVScriptControl::Source() const
{
    return FSource.get();
}

// The control keeps its own list and takes over the lines; the state check comes from
// TScriptSourceStrings::Changing.
void TQZVScriptControl::SetSource(TStrings* AValue)
{
    FSource->Assign(AValue);
}

// CreateRunner hands the value to the runner once, so a change made while a runner exists would
// not reach it.
void TQZVScriptControl::SetExceptionSourceInfo(bool AValue)
{
    CheckState({ssInactive});
    FExceptionSourceInfo = AValue;
}

void TQZVScriptControl::Loaded()
{
    TComponent::Loaded();
    ApplyLoadingDebugName();
    if (FStreamedActive) {
        // Cleared before opening, so an error raised by SetActive leaves no pending request
        // behind. SetActive opens only once csLoading is gone; until then it would just store the
        // flag again.
        FStreamedActive = false;
        SetActive(true);
    }
}

// --- Lifecycle ----------------------------------------------------------------------------------

void TQZVScriptControl::CheckState(std::initializer_list<TQZVScriptControlState> AAllowed) const
{
    for (TQZVScriptControlState state : AAllowed)
        if (state == FState)
            return;
    raiseScriptControl(ScripterMessage::InvalidState);
}

// Reads the language and ExceptionSourceInfo at the moment of preparing. The default language,
// slVBScript, is of kind slkActiveX and so ends in the raise below; slPascal and slNativeVb get a
// runner.
std::unique_ptr<TRunnerBase> TQZVScriptControl::CreateRunner()
{
    switch (ScriptLanguageKind(FLanguage)) {
    case slkNative:
        return std::make_unique<TNativeRunner>(*this, FExceptionSourceInfo);
    case slkActiveX:
        break;
    }
    // There is no Active Scripting host on this platform.
    raiseScriptControl(ScripterMessage::CannotCreateEngine, ScriptLanguageToName(FLanguage));
}

void TQZVScriptControl::Prepare()
{
    CheckState({ssInactive});
    // Fires while the state is still ssInactive and before the language is read, so a handler may
    // still change the source, language or named items.
    DoBeforePrepare();
    FRunner = CreateRunner();
    try {
        FNamedValuesHolder = makeCom<TNamedValuesHolder>();
        // The holder gets pointers to the items' own Value cells, so what the script writes is
        // what TryReadValue later finds. Objects are not added to it.
        for (const auto& item : FNamedItems)
            if (item->Kind == nikValue)
                FNamedValuesHolder->Add(item->Name, &item->Value);
        FRunner->Prepare(DebuggerAdaptor());
        FCodeObject = FRunner->GetCodeObject();
    } catch (...) {
        // Undoes the steps in reverse. FState is set only after the try block, so the control is
        // still inactive when the error propagates.
        FCodeObject.reset();
        ReleaseValuesHolder();
        FRunner.reset();
        throw;
    }
    FState = ssPrepared;
}

void TQZVScriptControl::Open(bool ACloseOnRuntimeError)
{
    CheckState({ssInactive, ssPrepared});
    if (FState == ssInactive)
        Prepare();
    // Fires in ssPrepared, whether Prepare ran just now or earlier. If it raises, the control
    // stays prepared and Open can be called again.
    DoBeforeOpen();
    // Active before the main code runs, so event handlers and RunProc calls made from the
    // main code are accepted.
    FState = ssActive;
    try {
        FRunner->Open();
    } catch (...) {
        // Without ACloseOnRuntimeError the control stays in ssActive after the error, with its
        // runner alive, and the caller has to close it.
        if (ACloseOnRuntimeError)
            Close(false, true);
        throw;
    }
}

// On an inactive control only the runner step is skipped; the requested clearing and AfterClose
// still happen. The runner goes first because named items can be removed only while inactive, and
// the values holder points into them.
void TQZVScriptControl::Close(bool AClearObjects, bool AClearEventHandler)
{
    if (FState != ssInactive)
        DropRunner();
    if (AClearObjects)
        ClearObjects();
    if (AClearEventHandler)
        ClearEventHandlers();
    DoAfterClose();
}

void TQZVScriptControl::DropRunner()
{
    // The state is inactive afterwards even when the engine fails to close.
    struct Reset {
        TQZVScriptControl& C;
        ~Reset()
        {
            // Released in the reverse of the order in which Prepare made them, with the state
            // changed last.
            C.FCodeObject.reset();
            C.ReleaseValuesHolder();
            C.FRunner.reset();
            C.FState = ssInactive;
        }
    } reset{*this};
    // The destructor of reset runs after this call, on return or on an exception, so the engine
    // closes while the code object, the values and the old state are still in place.
    FRunner->Close();
}

// The holder is reference-counted and may outlive this pointer, so it is detached before the
// reference is dropped. It is null when Prepare failed before making it.
void TQZVScriptControl::ReleaseValuesHolder()
{
    if (FNamedValuesHolder) {
        FNamedValuesHolder->Detach();
        FNamedValuesHolder.reset();
    }
}

// The running calls below go through here, so a merely prepared script is refused. The dereference
// relies on the runner existing throughout ssActive.
TRunnerBase& TQZVScriptControl::ActiveRunner() const
{
    CheckState({ssActive});
    return *FRunner;
}

ComPtr<IDispatch> TQZVScriptControl::CodeObject() const
{
    CheckState({ssPrepared, ssActive});
    return FCodeObject;
}

Variant TQZVScriptControl::Script() const
{
    // The temporary ComPtr lives until the end of the full expression, so the raw pointer stays
    // valid during the conversion. An inactive control raises inside CodeObject.
    return Variant::fromDispatch(CodeObject().get());
}

// This and the next two hooks are virtual; an override that does not call the base version keeps
// the event from firing.
void TQZVScriptControl::DoBeforePrepare()
{
    FBeforePrepare(this);
}

void TQZVScriptControl::DoBeforeOpen()
{
    FBeforeOpen(this);
}

void TQZVScriptControl::DoAfterClose()
{
    FAfterClose(this);
}

// --- Running ------------------------------------------------------------------------------------

Variant TQZVScriptControl::RunProc(const QString& AName)
{
    return ActiveRunner().RunProc(AName);
}

Variant TQZVScriptControl::RunProc(const QString& AName, std::span<Variant> AArgs)
{
    // The span is passed on without copying, so the runner works on the caller's own Variants.
    return ActiveRunner().RunProc(AName, AArgs);
}

Variant TQZVScriptControl::Eval(const QString& AExpression)
{
    return ActiveRunner().Eval(AExpression);
}

Variant TQZVScriptControl::Eval(const TQZVPreparedCode& APreparedExpr)
{
    return ActiveRunner().Eval(APreparedExpr);
}

void TQZVScriptControl::ExecuteStatement(const QString& AStatement)
{
    ActiveRunner().ExecStmt(AStatement);
}

void TQZVScriptControl::ExecuteStatement(const TQZVPreparedCode& APreparedStmt)
{
    ActiveRunner().ExecStmt(APreparedStmt);
}

Variant TQZVScriptControl::ReadVar(const QString& AName)
{
    return ActiveRunner().ReadVar(AName);
}

void TQZVScriptControl::WriteVar(const QString& AName, const Variant& AValue)
{
    ActiveRunner().WriteVar(AName, AValue);
}

std::unique_ptr<TQZVPreparedCode> TQZVScriptControl::PrepareExpr(const QString& AExpression)
{
    // Compiling is also allowed before the main code has run, so this bypasses ActiveRunner;
    // FRunner is non-null in both states.
    CheckState({ssPrepared, ssActive});
    return FRunner->PrepareExpr(AExpression);
}

std::unique_ptr<TQZVPreparedCode> TQZVScriptControl::PrepareStmt(const QString& AStatement)
{
    CheckState({ssPrepared, ssActive});
    return FRunner->PrepareStmt(AStatement);
}

} // namespace qzv

#include "moc_QZVSctScripter.cpp"
