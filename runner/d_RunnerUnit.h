// The project runner: a saved script project turned into running code and live forms. Every
// code unit and every form gets a script control of its own; forms are built from their form
// files through a designed module and their event properties bound to the form script's
// procedures. The studio runs projects with it, and qzv-script through qzv-form.
//
// States of a runner:
//
//              Run                     Terminate
//   created ─────────▶ running ───────────────────▶ terminated (OnTerminate fired)
//      ▲                  │ main form closed: Terminate, queued
//      └── Run failed ────┘ (ClearRun: nothing live)
//
// Nothing here may be freed from inside a script call of the run (the machine would be
// discarded under the running code): the main form's close and a script's own Terminate queue
// the termination on the event loop (TerminateLater).
#pragma once

#include <platform/ole/Variant.h>
#include <platform/rtl/Method.h>
#include <platform/vcl/Forms.h>
#include <scripting/QZVSctLanguage.h>

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qzv {

class TQZVScriptControl;
class TQZVScriptDebugger;
class TQZVDebugModule;
class TQZVModule;
class TQZVProjDocument;
class TQZVScriptProject;
class TQZVScriptUnit;
class TQZVScriptForm;
class TProjectRunner;

// What the studio keeps in the Data of every unit and form document.
struct TNodeData {
    TQZVDebugModule* DebugModule = nullptr;
};

// The object scripts reach as "ScriptApplication".
class TScriptApplication : public TComponent {
    Q_OBJECT
public:
    explicit TScriptApplication(TProjectRunner* ARunner);
    ~TScriptApplication() override;

    TProjectRunner* Runner() const { return FRunner; }
    // Builds and starts the form whose FormName is AFormName (case-insensitive), not shown.
    // Raises Exception "The project has no form %s." when the project has none.
    TForm* CreateForm(const QString& AFormName);
    TForm* MainForm() const;
    int FormCount() const;
    TForm* Forms(int AIndex) const;

private:
    TProjectRunner* FRunner;
};

// A live form of a run: its own script control and designed module.
class TRuntimeForm : public TForm {
    Q_OBJECT
public:
    TRuntimeForm(TProjectRunner* ARunner, std::unique_ptr<TQZVScriptControl> AVM, bool AIsMain);
    ~TRuntimeForm() override;

    // The form script's code object (its procedures and variables); Empty before it is prepared.
    Variant Code() const;
    TQZVScriptControl& VM() const { return *FVM; }
    TQZVModule& Module() const { return *FModule; }
    TProjectRunner* Runner() const { return FRunner; }

protected:
    // The main form does not close: the run ends instead, once the close handling returned.
    void DoClose(int& AAction) override;

private:
    TProjectRunner* FRunner;
    std::unique_ptr<TQZVScriptControl> FVM;
    std::unique_ptr<TQZVModule> FModule;
};

class TProjectRunner : public TComponent {
    Q_OBJECT
    Q_PROPERTY(qzv::TNotifyEvent OnTerminate READ OnTerminate WRITE SetOnTerminate)
public:
    // Raises "Invalid script language name." for a project language nobody knows.
    TProjectRunner(TQZVScriptProject* AProject, TQZVScriptDebugger* ADebugger);
    ~TProjectRunner() override;

    TQZVScriptProject* Project() const { return FProject; }
    TQZVScriptDebugger* Debugger() const { return FDebugger; }
    TQZVScriptLanguage ProjLang() const { return FProjLang; }
    TScriptApplication* ScriptApp() const { return FScriptApp.get(); }

    // Starts the project: every code unit's main code in project order, then the first form
    // built and shown as the main form. A failure clears the partial run and propagates.
    void Run();
    // Frees every live form and unit control, then fires OnTerminate (when something ran).
    // Never from inside a script call of this run: use TerminateLater there.
    void Terminate();
    // Terminate on the event loop, after whatever runs now has returned; once.
    void TerminateLater();
    // Disables every live form that has a window, is visible and enabled, and lists it.
    void DisableForms(std::vector<TForm*>& AResList);
    // Enables again every listed form that still lives.
    void EnableForms(const std::vector<TForm*>& AForms);

    bool Running() const { return FRunning; }
    TRuntimeForm* MainForm() const { return FMainForm; }
    int FormCount() const { return int(FForms.size()); }
    TRuntimeForm* Forms(int AIndex) const { return FForms.at(size_t(AIndex)); }
    int UnitCount() const { return int(FUnitVMs.size()); }
    const QString& UnitName(int AIndex) const { return FUnitVMs.at(size_t(AIndex)).first; }
    TQZVScriptControl& UnitVM(int AIndex) const { return *FUnitVMs.at(size_t(AIndex)).second; }
    // The form document's form built and started (ScriptApplication.CreateForm).
    TRuntimeForm* CreateRuntimeForm(TQZVScriptForm& ADocument, bool AIsMain);

    // Where the last failure of Run or CreateForm happened: the document and its file ("code"
    // for its script, "form" for its form file); null when the failure was elsewhere.
    TQZVProjDocument* FailedDocument() const { return FFailedDocument; }
    const QString& FailedFileIdent() const { return FFailedFileIdent; }
    // The file behind FailedDocument and FailedFileIdent.
    QString FailedFilePath() const;

    // Called for every control once it has its language and source, before it compiles.
    std::function<void(TQZVScriptControl& AControl, TQZVProjDocument& ADocument)> OnControlCreated;
    // Called for every control right after its script compiled, before its main code runs:
    // where a host attaches to the machine (error positions). What it raises fails the start.
    std::function<void(TQZVScriptControl& AControl, TQZVProjDocument& ADocument)> OnControlPrepared;

    TNotifyEvent OnTerminate() const { return FOnTerminate; }
    void SetOnTerminate(const TNotifyEvent& AValue) { FOnTerminate = AValue; }

    // A unit's name: its file name without the extension.
    static QString UnitNameOf(const TQZVProjDocument& ADocument);

private:
    friend class TRuntimeForm;

    std::unique_ptr<TQZVScriptControl> CreateUnitControl(TQZVScriptUnit& ADocument);
    void PublishObjects(TQZVScriptControl& AControl, TRuntimeForm* AForm);
    // Compiles the control's script and tells OnControlPrepared.
    void PrepareControl(TQZVScriptControl& AControl, TQZVProjDocument& ADocument);
    void ClearRun();
    void removeForm(TRuntimeForm* AForm);
    // Records the step under way, for FailedDocument.
    void step(TQZVProjDocument* ADocument, const QString& AFileIdent);

    TQZVScriptProject* FProject;
    TQZVScriptDebugger* FDebugger;
    TQZVScriptLanguage FProjLang;
    std::unique_ptr<TScriptApplication> FScriptApp;
    std::vector<std::pair<QString, std::unique_ptr<TQZVScriptControl>>> FUnitVMs;
    std::vector<TRuntimeForm*> FForms; // owned: each is freed by ClearRun and leaves the list
    TRuntimeForm* FMainForm = nullptr;
    TNotifyEvent FOnTerminate;
    bool FRunning = false;
    bool FTerminateQueued = false;
    TQZVProjDocument* FStepDocument = nullptr;
    QString FStepFileIdent;
    TQZVProjDocument* FFailedDocument = nullptr;
    QString FFailedFileIdent;
};

} // namespace qzv
