// The script control: the component through which the host compiles and runs one script. The
// runners that drive an engine for it are private to the control (QZVSctScripter_p.h); the
// script debugger is in QZVSctScripterDebug.h.
//
// A control holds the script's source and language, the objects and values the host publishes
// to the script (named items) and the handler objects that route host events into script
// procedures. Its states:
//
//        Prepare            Open
//   ssInactive ──▶ ssPrepared ──▶ ssActive
//        ▲   └───────── Open ─────────┘│
//        └──────── Close (any state) ◀─┘
//
// Every operation checks the state against its allowed set first (CheckState) and raises
// EQZVScriptControl "Invalid script control state" outside it. The runner exists exactly while
// the state is ssPrepared or ssActive. Names of items, values, handler procedures and languages
// compare case-insensitively.
#pragma once

#include "Fwd.h"
#include "QZVSctLanguage.h"
#include "QZVSctScripterErrors.h"

#include <binding/Fwd.h>
#include <binding/QZVSctScriptLink.h>
#include <engine/Fwd.h>

#include <platform/ole/Dispatch.h>
#include <platform/ole/Variant.h>
#include <platform/rtl/Component.h>
#include <platform/rtl/Method.h>
#include <platform/rtl/StringList.h>

#include <QHash>
#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace qzv {

class TQZVVirtMachine;
class TQZVVMDebugger;
class TPreparedDynCode;
class TQZVScriptDebugger;
class TQZVDebugModule;
class TRunnerBase;
class TRunnerDebugBase;
class TNativeRunnerDebug;
class TNamedValuesHolder;
struct TPropInfo;

enum TQZVScriptLangKind : int { slkActiveX, slkNative };
enum TQZVScriptControlState : int { ssInactive, ssPrepared, ssActive };
enum TNamedItemKind : int { nikObject, nikValue };

// The language's name: the engine's program identifier for the Active Scripting languages.
QString ScriptLanguageToName(TQZVScriptLanguage ALanguage);
// The language of that name (case-insensitive); raises "Invalid script language name.".
TQZVScriptLanguage ScriptLanguageFromName(const QString& AName);
TQZVScriptLangKind ScriptLanguageKind(TQZVScriptLanguage ALanguage);

// One object or value the host publishes to a script. For an object, Value holds its dispatch
// interface; for a value, the value itself (the script reads and writes it in place).
struct TNamedItem {
    TNamedItemKind Kind = nikObject;
    QString UppName; // the key
    QString Name;    // as given
    Variant Value;
    bool PubMembers = false; // the object's members are bare global names of the script
};

// An expression or statement compiled by a runner (PrepareExpr, PrepareStmt). Only the runner
// that made it runs it; after the control closes it can no longer be run.
class TQZVPreparedCode {
public:
    virtual ~TQZVPreparedCode();
};

// The control's source: a string list that refuses changes unless the control is inactive.
class TScriptSourceStrings final : public TStringList {
public:
    explicit TScriptSourceStrings(TQZVScriptControl& AScript) : FScript(AScript) {}

protected:
    void Changing() override;

private:
    TQZVScriptControl& FScript;
};

// The component through which the host runs a script. It is also the binding's link to the
// script (event handlers, unit instances, the exception a running handler is for).
class TQZVScriptControl : public TComponent, public TQZVScriptControlLink {
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_CLASSINFO("Active", "default False")
    Q_PROPERTY(qzv::TStrings* Source READ Source WRITE SetSource)
    Q_PROPERTY(qzv::TQZVScriptDebugger* Debugger READ Debugger WRITE SetDebugger)
    Q_PROPERTY(QString DebugName READ DebugName WRITE SetDebugName)
    Q_PROPERTY(qzv::script_lang::TQZVScriptLanguage Language READ Language WRITE SetLanguage)
    Q_CLASSINFO("Language", "default slVBScript")
    Q_PROPERTY(bool ExceptionSourceInfo READ ExceptionSourceInfo WRITE SetExceptionSourceInfo)
    Q_CLASSINFO("ExceptionSourceInfo", "default True")
    Q_PROPERTY(qzv::TNotifyEvent BeforePrepare READ BeforePrepare WRITE SetBeforePrepare)
    Q_PROPERTY(qzv::TNotifyEvent BeforeOpen READ BeforeOpen WRITE SetBeforeOpen)
    Q_PROPERTY(qzv::TNotifyEvent AfterClose READ AfterClose WRITE SetAfterClose)
public:
    Q_INVOKABLE explicit TQZVScriptControl(qzv::TComponent* AOwner = nullptr);
    ~TQZVScriptControl() override;

    // --- Settings ---
    QString About() const { return FAbout; }
    void SetAbout(const QString& AValue) { FAbout = AValue; }
    // True only in ssActive. Writing True opens (closing again on a runtime error), writing
    // False closes and frees the event handlers. While the control is read from a form file the
    // value is kept and applied when loading ends, after Source and Language are read.
    bool Active() const { return FState == ssActive; }
    void SetActive(bool AValue);
    TStrings* Source() const;
    // Copies the lines (inactive only).
    void SetSource(TStrings* AValue);
    TQZVScriptLanguage Language() const { return FLanguage; }
    void SetLanguage(TQZVScriptLanguage AValue);
    bool ExceptionSourceInfo() const { return FExceptionSourceInfo; }
    void SetExceptionSourceInfo(bool AValue);
    TQZVScriptDebugger* Debugger() const { return FDebugger; }
    void SetDebugger(TQZVScriptDebugger* AValue);
    TQZVDebugModule* DebugModule() const { return FDebugModule; }
    void SetDebugModule(TQZVDebugModule* AValue);
    QString DebugName() const;
    void SetDebugName(const QString& AValue);

    TNotifyEvent BeforePrepare() const { return FBeforePrepare; }
    void SetBeforePrepare(const TNotifyEvent& AValue) { FBeforePrepare = AValue; }
    TNotifyEvent BeforeOpen() const { return FBeforeOpen; }
    void SetBeforeOpen(const TNotifyEvent& AValue) { FBeforeOpen = AValue; }
    TNotifyEvent AfterClose() const { return FAfterClose; }
    void SetAfterClose(const TNotifyEvent& AValue) { FAfterClose = AValue; }

    // --- Lifecycle ---
    TQZVScriptControlState State() const { return FState; }
    // The runner; null while inactive.
    TRunnerBase* Runner() const { return FRunner.get(); }
    // The built-in machine running the script: null while inactive or for another engine.
    TQZVVirtMachine* NativeMachine() const;
    // Raises "Invalid script control state" unless the state is one of AAllowed.
    void CheckState(std::initializer_list<TQZVScriptControlState> AAllowed) const;

    // Compiles the source (inactive only). A failure leaves the control inactive.
    void Prepare();
    // Prepares if inactive, then runs the main code. The state is ssActive while the main code
    // runs. If it raises and ACloseOnRuntimeError is set, the control closes (keeping its named
    // items, freeing its event handlers) before the error propagates.
    void Open(bool ACloseOnRuntimeError);
    // Releases the runner (any state); AfterClose fires in every case.
    void Close(bool AClearObjects, bool AClearEventHandler);

    // The compiled script's globals (prepared or active).
    ComPtr<IDispatch> CodeObject() const;
    Variant Script() const;

    // --- Named items (any state unless said otherwise) ---
    // Publishes a dispatch object under AName. A name already used by an object or a value
    // raises EOleSysError (E_FAIL) "Object or value named '%1' already exists.".
    void AddObject(const QString& AName, IUnknown* AObj, bool APublishMembers);
    // Publishes a host object through its wrapper.
    void AddObject(const QString& AName, QObject* AObj, bool APublishMembers);
    // A value the script sees as a global variable; raises EOleSysError (E_FAIL) "Value named
    // item required. '%1' is an object." when AName is an object.
    void AddOrSetValue(const QString& AName, const Variant& AValue);
    // The current value of a value item (as the script left it); false for objects and unknown
    // names, with AResult cleared.
    bool TryReadValue(const QString& AName, Variant& AResult) const;
    // Every named component AOwner owns, in ownership order, under its component name.
    void AddChildren(TComponent* AOwner, bool APublishMembers);
    void AddUnit(const TQZVUnitWrapperClass& AWrapperClass, bool APublishMembers);
    void AddUnits(std::span<const TQZVUnitWrapperClass* const> AWrapperClasses,
                  bool APublishMembers);
    // Every unit wrapper registered with the binding, in registration order.
    void AddAllUnits(bool APublishMembers);
    // A new instance of a unit wrapper bound to this control (a dispatch value).
    Variant GetUnitInstance(const TQZVUnitWrapperClass& AWrapperClass) override;
    // Inactive only.
    void RemoveObject(const QString& AName);
    void ClearObjects();
    int NamedItemCount() const { return int(FNamedItems.size()); }
    // The item of that name (case-insensitive), or null.
    const TNamedItem* FindNamedItem(const QString& AName) const;

    // --- Event handlers ---
    // The method that runs AProcName for events of AEventType; one handler object per
    // (procedure name, event type), kept until ClearEventHandlers.
    TMethod GetEventHandler(const QString& AProcName,
                            const TQZVEventWrapperClass& AEventType) override;
    // The exception the innermost running except block on this thread handles (any machine's),
    // as an exception object; no object outside every handler.
    Variant ExceptObject() override;
    // Binds an event property of AInstance to a script procedure. An unregistered event type
    // raises "Event type %1 is not registered.", an unknown property name "Property not
    // found: %1".
    void HookEvent(QObject* AInstance, const TPropInfo& APropInfo, const QString& AProcName);
    void HookEvent(QObject* AInstance, const QString& APropName, const QString& AProcName);
    // Frees the handler objects; host events still holding their methods must not fire after.
    void ClearEventHandlers();
    int EventHandlerCount() const;

    // --- Running (active only, except PrepareExpr/PrepareStmt: prepared or active) ---
    Variant RunProc(const QString& AName);
    Variant RunProc(const QString& AName, std::span<Variant> AArgs) override;
    Variant Eval(const QString& AExpression);
    Variant Eval(const TQZVPreparedCode& APreparedExpr);
    void ExecuteStatement(const QString& AStatement);
    void ExecuteStatement(const TQZVPreparedCode& APreparedStmt);
    Variant ReadVar(const QString& AName);
    void WriteVar(const QString& AName, const Variant& AValue);
    std::unique_ptr<TQZVPreparedCode> PrepareExpr(const QString& AExpression);
    std::unique_ptr<TQZVPreparedCode> PrepareStmt(const QString& AStatement);

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation AOperation) override;

protected:
    virtual void DoBeforePrepare();
    virtual void DoBeforeOpen();
    virtual void DoAfterClose();

private:
    friend class TRunnerBase;
    friend class TNativeRunner;

    std::unique_ptr<TRunnerBase> CreateRunner();
    void DropRunner();
    void ReleaseValuesHolder();
    // The attached debugger's engine adaptor, or null.
    TRunnerDebugBase* DebuggerAdaptor() const;
    // Leaves the debugger without checks (destruction, the debugger going away).
    void DetachDebugger();
    void ApplyLoadingDebugName();
    TRunnerBase& ActiveRunner() const;
    TNamedItem& AddItem(const QString& AName, TNamedItemKind AKind);

    QString FAbout;
    TQZVScriptControlState FState = ssInactive;
    std::unique_ptr<TRunnerBase> FRunner;
    ComPtr<IDispatch> FCodeObject;
    ComPtr<TNamedValuesHolder> FNamedValuesHolder;
    // In the order added, indexed by the upper-cased name. An item stays where it was made
    // until removed: the values holder points at its Value cell.
    std::vector<std::unique_ptr<TNamedItem>> FNamedItems;
    QHash<QString, TNamedItem*> FNamedItemIndex;
    TQZVEventHandlers FEventHandlers;
    std::unique_ptr<TScriptSourceStrings> FSource;
    TQZVScriptDebugger* FDebugger = nullptr;
    TQZVScriptLanguage FLanguage = TQZVScriptLanguage::slVBScript;
    bool FExceptionSourceInfo = true;
    TNotifyEvent FAfterClose;
    TNotifyEvent FBeforePrepare;
    TNotifyEvent FBeforeOpen;
    TQZVDebugModule* FDebugModule = nullptr;
    QString FLoadingDebugName;
    bool FStreamedActive = false;
};

} // namespace qzv
