// The project runner, its live forms and the ScriptApplication object.
#include "d_RunnerUnit.h"

#include <designer/QZVDsgModule.h>
#include <editor/QZVSedDocument.h>
#include <ide/QZVIdeProjNodes.h>
#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>

#include <binding/QZVSctSysWrappers.h>
#include <binding/QZVSctWrappers.h>
#include <platform/base/Exception.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// These two names serve both to open a document's streams and to report where a start failed.
// FailedFilePath compares against the second, so the same constants must be used in each step
// call.
const QString CodeFileIdent = u"code"_s;
const QString FormFileIdent = u"form"_s;

// A unit file larger than this is refused before it is read: no script comes near it, and the
// compiler holds its text several times over.
constexpr qint64 MaxUnitFileSize = qint64(64) << 20;

// The text of a unit's code file, decoded as the code editor decodes a file.
QString readUnitText(TQZVProjDocument& ADocument)
{
    // The stream is owned here and closed on every way out, including the exceptions below. A null
    // stream means that the document has no code file.
    std::unique_ptr<TStream> stream = ADocument.OpenFileStream(CodeFileIdent);
    if (!stream)
        throw Exception(u"The unit has no code file."_s);
    // Counts from the current position, so only what is still unread is measured and read.
    const qint64 size = stream->Size() - stream->Position();
    // The limit is 64 << 20 = 67108864 bytes, and a file of exactly that size still passes.
    // Shifting it back by 20 gives the 64 shown in the message.
    if (size > MaxUnitFileSize)
        throw Exception(u"The file is larger than %1 MiB."_s.arg(MaxUnitFileSize >> 20));
    // The buffer is left unfilled because ReadBuffer overwrites it; its bytes mean nothing before
    // that call.
    QByteArray bytes(size, Qt::Uninitialized);
    stream->ReadBuffer(bytes.data(), size);
    TQZVUnicodeText decoded = DecodeUnicodeText(bytes);
    // A negative ErrorAt means that the text decoded cleanly; 0 is already an error, at the first
    // byte.
    if (decoded.ErrorAt >= 0)
        throw Exception(u"Invalid byte sequence near byte %1 (line %2, column %3); a unit "
                        "without a byte order mark must be UTF-8."_s.arg(decoded.ErrorAt)
                            .arg(decoded.ErrorLine)
                            .arg(decoded.ErrorColumn));
    return std::move(decoded.Text);
}

// A form of the run is freed only here and in ClearRun: it leaves the runner's list itself.
void freeForm(TRuntimeForm* AForm)
{
    // The destructor of the local pointer deletes the form. Null is fine and does nothing, which
    // CreateRuntimeForm relies on when it fails before there is a form.
    std::unique_ptr<TRuntimeForm> owned(AForm);
}

} // namespace

// ---- TScriptApplication ----

TScriptApplication::TScriptApplication(TProjectRunner* ARunner)
    : TComponent(nullptr), FRunner(ARunner)
{
}

TScriptApplication::~TScriptApplication() = default;

TForm* TScriptApplication::CreateForm(const QString& AFormName)
{
    // Documents are searched in project order and the first match wins, so "form2" finds "Form2".
    // A name used twice always gives the earlier form.
    TQZVScriptProject* project = FRunner->Project();
    for (int i = 0; i < project->DocumentCount(); ++i) {
        auto* form = dynamic_cast<TQZVScriptForm*>(project->Documents(i));
        if (form && form->FormName().compare(AFormName, Qt::CaseInsensitive) == 0)
            return FRunner->CreateRuntimeForm(*form, false);
    }
    throw Exception(u"The project has no form %1."_s.arg(AFormName));
}

TForm* TScriptApplication::MainForm() const
{
    // Null when the project has no form, and again once the main form has begun to be destroyed.
    return FRunner->MainForm();
}

int TScriptApplication::FormCount() const
{
    return FRunner->FormCount();
}

TForm* TScriptApplication::Forms(int AIndex) const
{
    // Checked here so that a script gets an EListError and not the std::out_of_range of the
    // runner's own lookup. With two forms, 0 and 1 pass, while -1 and 2 raise.
    if (AIndex < 0 || AIndex >= FRunner->FormCount())
        throw EListError(u"List index out of bounds (%1)"_s.arg(AIndex));
    return FRunner->Forms(AIndex);
}

// ---- TRuntimeForm ----

TRuntimeForm::TRuntimeForm(TProjectRunner* ARunner, std::unique_ptr<TQZVScriptControl> AVM,
                           bool AIsMain)
    : TForm(nullptr), FRunner(ARunner), FVM(std::move(AVM)),
      FModule(std::make_unique<TQZVModule>(nullptr))
{
    FModule->SetRoot(this);
    // Taken from FVM because AVM is empty after the move. The handler below keeps this plain
    // pointer, so the module must never outlive the control; the destructor resets them in that
    // order.
    TQZVScriptControl* vm = FVM.get();
    FModule->OnHookEvent = [vm](TObject*, TPersistent* AInstance, const TPropInfo& APropInfo,
                                const TQZVEventValue& AHandler) {
        vm->HookEvent(AInstance, APropInfo, AHandler.Name);
    };
    // From here on the runner owns the form and ClearRun will free it, even if a later step of the
    // start fails.
    FRunner->FForms.push_back(this);
    if (AIsMain)
        FRunner->FMainForm = this;
}

TRuntimeForm::~TRuntimeForm()
{
    // Done first, so an OnDestroy handler that asks ScriptApplication no longer finds this form
    // among Forms or as MainForm, and ClearRun's loop moves on.
    FRunner->removeForm(this);
    // The form's events lead into its script, which goes before the form does: OnDestroy runs
    // now, while the script lives, and nothing of the form may call into the script after.
    if (FVM->Active())
        Guarded([this] { OnDestroy()(this); });
    // Cleared at once so that the event cannot fire a second time. The form's other handlers stay
    // until its components are gone. An event added to the form later needs a line in this list,
    // or it could still lead into the freed script.
    SetOnDestroy({});
    DestroyComponents();
    SetOnActivate({});
    SetOnClose({});
    SetOnCloseQuery({});
    SetOnCreate({});
    SetOnDeactivate({});
    SetOnResize({});
    SetOnShow({});
    SetOnClick({});
    SetOnDblClick({});
    SetOnMouseDown({});
    SetOnMouseMove({});
    SetOnMouseUp({});
    SetOnKeyDown({});
    SetOnKeyPress({});
    SetOnKeyUp({});
    SetOnEnter({});
    SetOnExit({});
    // The module goes before the control because its hook handler holds a plain pointer to the
    // control.
    FModule.reset();
    FVM.reset();
}

Variant TRuntimeForm::Code() const
{
    // An inactive control has no code object to give, so the caller gets an empty Variant and no
    // exception.
    if (FVM->State() == ssInactive)
        return {};
    return FVM->Script();
}

void TRuntimeForm::DoClose(int& AAction)
{
    // The inherited handling comes first so that OnClose can still change the action. If the
    // result is caNone the close was refused, and the run goes on.
    TForm::DoClose(AAction);
    if (FRunner->FMainForm != this || AAction == caNone)
        return;
    // Changing the action to caNone keeps the main form alive while its own close handling is
    // still on the stack. The queued termination frees it later together with the rest of the run.
    AAction = caNone;
    FRunner->TerminateLater();
}

// ---- TProjectRunner ----

TProjectRunner::TProjectRunner(TQZVScriptProject* AProject, TQZVScriptDebugger* ADebugger)
    : TComponent(nullptr), FProject(AProject), FDebugger(ADebugger),
      FProjLang(ScriptLanguageFromName(AProject->LanguageName())),
      FScriptApp(std::make_unique<TScriptApplication>(this))
{
}

TProjectRunner::~TProjectRunner()
{
    // FForms holds plain pointers, so the vector would not free the forms itself. It has to happen
    // here, while the members that the form destructors reach through FRunner still exist.
    // OnTerminate does not fire on this path.
    ClearRun();
}

QString TProjectRunner::UnitNameOf(const TQZVProjDocument& ADocument)
{
    // Only the last extension is dropped: "lib.math.pas" gives "lib.math". The result is the name
    // under which other scripts reach the unit.
    return QFileInfo(ADocument.FilePath()).completeBaseName();
}

void TProjectRunner::step(TQZVProjDocument* ADocument, const QString& AFileIdent)
{
    // Called ahead of the work it describes, so that a catch block can copy the step into the
    // Failed fields. A null document means that no document is to blame.
    FStepDocument = ADocument;
    FStepFileIdent = AFileIdent;
}

QString TProjectRunner::FailedFilePath() const
{
    if (!FFailedDocument)
        return {};
    // A form document has two files, and only a failure in its form file leads to the second path.
    // Everything else falls through to the script's path.
    if (FFailedFileIdent == FormFileIdent)
        if (auto* form = dynamic_cast<TQZVScriptForm*>(FFailedDocument))
            return form->FormFilePath();
    return FFailedDocument->FilePath();
}

std::unique_ptr<TQZVScriptControl> TProjectRunner::CreateUnitControl(TQZVScriptUnit& ADocument)
{
    // Covers reading the source as well, so a missing or undecodable code file is reported against
    // this document.
    step(&ADocument, CodeFileIdent);
    auto control = std::make_unique<TQZVScriptControl>(nullptr);
    control->SetLanguage(FProjLang);
    // Positions travel apart from the message (the host reports FILE:LINE:COLUMN).
    control->SetExceptionSourceInfo(false);
    if (FDebugger) {
        control->SetDebugger(FDebugger);
        // The document's Data may be null, and so may its DebugModule; in either case the debugger
        // gets the unit's name instead.
        if (auto* data = static_cast<TNodeData*>(ADocument.Data()); data && data->DebugModule)
            control->SetDebugModule(data->DebugModule);
        else
            control->SetDebugName(UnitNameOf(ADocument));
    }
    control->Source()->SetText(readUnitText(ADocument));
    if (OnControlCreated)
        OnControlCreated(*control, ADocument);
    return control;
}

void TProjectRunner::PublishObjects(TQZVScriptControl& AControl, TRuntimeForm* AForm)
{
    // Every unit with its members as global names, except System: its Copy, Ln, Random, ...
    // would hide the dialect's own routines of those names (as qzv-script publishes them).
    for (const TQZVUnitWrapperClass* unit : GetUnitWrappers())
        AControl.AddUnit(*unit, unit != &System_sw::Class());
    AControl.AddObject(u"ScriptApplication"_s, FScriptApp.get(), false);
    // A control is not published to itself. With units A and B, A gets B and B gets A; a form's
    // control is not in FUnitVMs, so it gets both. The code object must already exist, so the
    // units have to be compiled by then.
    for (const auto& [name, control] : FUnitVMs)
        if (control.get() != &AControl)
            AControl.AddObject(name, control->CodeObject().get(), true);
    // Null for a code unit. For a form, the components must already be loaded, since AddChildren
    // publishes the ones it finds.
    if (AForm) {
        AControl.AddObject(u"Form"_s, static_cast<QObject*>(AForm), true);
        AControl.AddChildren(AForm, false);
    }
}

void TProjectRunner::PrepareControl(TQZVScriptControl& AControl, TQZVProjDocument& ADocument)
{
    // Recorded again because Run creates all controls before it prepares the first: after creating
    // A and B the step still names B when A is compiled.
    step(&ADocument, CodeFileIdent);
    AControl.Prepare();
    if (OnControlPrepared)
        OnControlPrepared(AControl, ADocument);
}

void TProjectRunner::Run()
{
    // A run still in place is dropped without firing OnTerminate, so the runner can be started
    // again.
    ClearRun();
    FFailedDocument = nullptr;
    FFailedFileIdent.clear();
    try {
        std::vector<TQZVScriptUnit*> units;
        TQZVScriptForm* mainForm = nullptr;
        for (int i = 0; i < FProject->DocumentCount(); ++i) {
            TQZVProjDocument* document = FProject->Documents(i);
            // The form cast must come first: a form document is also a TQZVScriptUnit, so the
            // other order would run forms as code units. The first form becomes the main form, and
            // further ones are left for CreateForm.
            if (auto* form = dynamic_cast<TQZVScriptForm*>(document)) {
                if (!mainForm)
                    mainForm = form;
            } else if (auto* unit = dynamic_cast<TQZVScriptUnit*>(document)) {
                units.push_back(unit);
            }
        }
        // A unit's code object exists once its script is compiled, so every unit is compiled
        // before any is published to another, and every one is published before any main code
        // runs: each unit's main code may call any other unit.
        for (TQZVScriptUnit* unit : units)
            FUnitVMs.emplace_back(UnitNameOf(*unit), CreateUnitControl(*unit));
        // Entry i of FUnitVMs belongs to units[i], because the loop above added one control for
        // each unit in the same order.
        for (size_t i = 0; i < units.size(); ++i)
            PrepareControl(*FUnitVMs[i].second, *units[i]);
        for (auto& [name, control] : FUnitVMs)
            PublishObjects(*control, nullptr);
        for (size_t i = 0; i < units.size(); ++i) {
            step(units[i], CodeFileIdent);
            FUnitVMs[i].second->Open(true);
        }
        // Set once the main code of all units has returned. A project without forms stays in this
        // state until it is terminated.
        FRunning = true;
        if (mainForm)
            CreateRuntimeForm(*mainForm, true)->Show();
        step(nullptr, {});
    } catch (...) {
        // Copied before ClearRun, whose OnDestroy handlers may run script code that records
        // further steps.
        FFailedDocument = FStepDocument;
        FFailedFileIdent = FStepFileIdent;
        ClearRun();
        throw;
    }
}

TRuntimeForm* TProjectRunner::CreateRuntimeForm(TQZVScriptForm& ADocument, bool AIsMain)
{
    // A script can call this at any time during a run, so an earlier failure is forgotten here
    // too.
    FFailedDocument = nullptr;
    FFailedFileIdent.clear();
    TRuntimeForm* form = nullptr;
    try {
        // The control is created first. If that fails, form is still null and there is nothing to
        // free.
        form = new TRuntimeForm(this, CreateUnitControl(ADocument), AIsMain);
        step(&ADocument, FormFileIdent);
        std::unique_ptr<TStream> stream = ADocument.OpenFileStream(FormFileIdent);
        if (!stream)
            throw Exception(u"The form unit has no form file."_s);
        // Loading comes before publishing, because the script is given the form's components by
        // name.
        form->Module().LoadFromStream(*stream);
        PublishObjects(form->VM(), form);
        // Binding the events and everything after it concern the script, so a failure from here on
        // is reported against the code file and not the form file.
        step(&ADocument, CodeFileIdent);
        form->Module().HookEvents();
        PrepareControl(form->VM(), ADocument);
        form->VM().Open(true);
    } catch (...) {
        FFailedDocument = FStepDocument;
        FFailedFileIdent = FStepFileIdent;
        // Frees the half-built form, which also removes it from FForms and clears FMainForm if it
        // was the main form.
        freeForm(form);
        throw;
    }
    step(nullptr, {});
    return form;
}

void TProjectRunner::removeForm(TRuntimeForm* AForm)
{
    std::erase(FForms, AForm);
    if (FMainForm == AForm)
        FMainForm = nullptr;
}

void TProjectRunner::ClearRun()
{
    // Each pass ends with one entry fewer because the form's destructor removes it from the list.
    // Reading back() afresh also catches a form that an OnDestroy handler creates meanwhile.
    while (!FForms.empty())
        freeForm(FForms.back());
    // Units go after the forms, since form scripts were given the units' code objects and may
    // still call them from OnDestroy.
    FUnitVMs.clear();
    FRunning = false;
}

void TProjectRunner::Terminate()
{
    // Also cancels a queued termination: its call finds the flag cleared and returns, so the run
    // does not end twice.
    FTerminateQueued = false;
    // Must be read before ClearRun empties everything. The lists count as well because FRunning is
    // still false while the units' main code runs.
    const bool wasRunning = FRunning || !FForms.empty() || !FUnitVMs.empty();
    ClearRun();
    if (wasRunning)
        FOnTerminate(this);
}

void TProjectRunner::TerminateLater()
{
    if (FTerminateQueued)
        return;
    FTerminateQueued = true;
    // The runner is the context object, so Qt drops the queued call if the runner is destroyed
    // before it is delivered.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FTerminateQueued)
                return;
            // Nothing may leave a queued call into Qt's loop.
            try {
                Terminate();
            } catch (...) {
                Application().HandleException(std::current_exception());
            }
        },
        Qt::QueuedConnection);
}

void TProjectRunner::DisableForms(std::vector<TForm*>& AResList)
{
    // Only forms that are changed here are listed, so a form that was already disabled is not
    // enabled by EnableForms later.
    for (TRuntimeForm* form : FForms)
        if (form->HandleAllocated() && form->Visible() && form->Enabled()) {
            form->SetEnabled(false);
            AResList.push_back(form);
        }
}

void TProjectRunner::EnableForms(const std::vector<TForm*>& AForms)
{
    // A listed form may have been freed in the meantime, so its pointer is looked up in FForms
    // before it is used.
    for (TForm* form : AForms)
        if (std::find(FForms.begin(), FForms.end(), form) != FForms.end()
            && form->HandleAllocated())
            form->SetEnabled(true);
}

} // namespace qzv

#include "moc_d_RunnerUnit.cpp"
