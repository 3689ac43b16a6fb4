// TCustomForm/TForm (top-level windows), TApplication with its message loop, and the
// registration of the standard control classes by name.
#pragma once

#include "Controls.h"
#include "Fwd.h"

#include <platform/base/Exception.h>

#include <exception>

class QEventLoop;

namespace qzv {

// Modal results of forms, buttons and message dialogs.
enum TModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
    mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

class TCustomForm;

class TCloseEvent : public TClosure<void(TObject* Sender, int& Action)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; var Action: TCloseAction")
public:
    using TClosure::TClosure;
};

class TCloseQueryEvent : public TClosure<void(TObject* Sender, bool& CanClose)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; var CanClose: Boolean")
public:
    using TClosure::TClosure;
};

class TExceptionEvent : public TClosure<void(TObject* Sender, const Exception& E)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; E: Exception")
public:
    using TClosure::TClosure;
};

class TCustomForm : public TWinControl {
    Q_OBJECT
public:
    enum TCloseAction { caNone, caHide, caFree, caMinimize };
    Q_ENUM(TCloseAction)

private:
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_CLASSINFO("Caption", "stored IsCaptionStored")
    Q_CLASSINFO("Visible", "default False")
    Q_PROPERTY(qzv::TNotifyEvent OnActivate READ OnActivate WRITE SetOnActivate)
    Q_PROPERTY(qzv::TCloseEvent OnClose READ OnClose WRITE SetOnClose)
    Q_PROPERTY(qzv::TCloseQueryEvent OnCloseQuery READ OnCloseQuery WRITE SetOnCloseQuery)
    Q_PROPERTY(qzv::TNotifyEvent OnCreate READ OnCreate WRITE SetOnCreate)
    Q_PROPERTY(qzv::TNotifyEvent OnDeactivate READ OnDeactivate WRITE SetOnDeactivate)
    Q_PROPERTY(qzv::TNotifyEvent OnDestroy READ OnDestroy WRITE SetOnDestroy)
    Q_PROPERTY(qzv::TNotifyEvent OnResize READ OnResize WRITE SetOnResize)
    Q_PROPERTY(qzv::TNotifyEvent OnShow READ OnShow WRITE SetOnShow)

public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Runs OnCreate once. A form read from a form file gets its handlers after reading, so the
    // first Show runs it when nobody did before.
    void DoCreate();
    void Show();
    void Hide() { SetVisible(false); }
    // Asks OnCloseQuery, then OnClose decides: hide (the default), free, minimise or nothing.
    // Closing the application's main form ends the application's message loop.
    void Close();
    bool CloseQuery();
    // Shows the form and runs a message loop until ModalResult is set; returns it.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int AValue);
    bool Modal() const { return FModalLoop != nullptr; }

    TNotifyEvent OnActivate() const { return FOnActivate; }
    void SetOnActivate(const TNotifyEvent& AValue) { FOnActivate = AValue; }
    TCloseEvent OnClose() const { return FOnClose; }
    void SetOnClose(const TCloseEvent& AValue) { FOnClose = AValue; }
    TCloseQueryEvent OnCloseQuery() const { return FOnCloseQuery; }
    void SetOnCloseQuery(const TCloseQueryEvent& AValue) { FOnCloseQuery = AValue; }
    TNotifyEvent OnCreate() const { return FOnCreate; }
    void SetOnCreate(const TNotifyEvent& AValue) { FOnCreate = AValue; }
    TNotifyEvent OnDeactivate() const { return FOnDeactivate; }
    void SetOnDeactivate(const TNotifyEvent& AValue) { FOnDeactivate = AValue; }
    TNotifyEvent OnDestroy() const { return FOnDestroy; }
    void SetOnDestroy(const TNotifyEvent& AValue) { FOnDestroy = AValue; }
    TNotifyEvent OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& AValue) { FOnResize = AValue; }
    TNotifyEvent OnShow() const { return FOnShow; }
    void SetOnShow(const TNotifyEvent& AValue) { FOnShow = AValue; }

    // Controls first, then the components the form owns that have no parent (action lists).
    void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;

protected:
    void UpdateWidget() override;
    void Resize() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    // Runs OnClose, which may change the action; a subclass may decide on its own.
    virtual void DoClose(int& AAction);

private:
    // Runs DoClose and carries out its action; false when the form stays.
    bool closeWith(int AAction);

    bool FCreated = false;
    int FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    TNotifyEvent FOnActivate;
    TCloseEvent FOnClose;
    TCloseQueryEvent FOnCloseQuery;
    TNotifyEvent FOnCreate;
    TNotifyEvent FOnDeactivate;
    TNotifyEvent FOnDestroy;
    TNotifyEvent FOnResize;
    TNotifyEvent FOnShow;
};

class TForm : public TCustomForm {
    Q_OBJECT
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
};

// A frame: a control that owns the controls it holds, so that a form can hold an inline copy of
// a designed frame and its form file names only what differs from the frame's own file.
class TCustomFrame : public TWinControl {
    Q_OBJECT
public:
    explicit TCustomFrame(TComponent* AOwner);
    ~TCustomFrame() override;

    // Controls first, then the components the frame owns that have no parent.
    void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
    TComponent* GetChildOwner() override { return this; }
};

class TFrame : public TCustomFrame {
    Q_OBJECT
public:
    explicit TFrame(TComponent* AOwner);
    ~TFrame() override;
};

class TApplication : public TComponent {
    Q_OBJECT
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Makes sure a Qt application object exists (tests and hosts may have made one already).
    void Initialize();
    // Creates a form owned by the application; the first one becomes the main form.
    TCustomForm* CreateForm(const TMetaClass* AClass);
    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();
    TCustomForm* MainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm* AForm);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& AValue) { FTitle = AValue; }

    // Reports the exception being handled: OnException when assigned, otherwise a message box.
    // EAbort is silent.
    void HandleException(std::exception_ptr AException);
    void ShowException(const QString& AMessage);

    TExceptionEvent OnException;

    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    TCustomForm* FMainForm = nullptr;
    QEventLoop* FRunLoop = nullptr;
    bool FTerminated = false;
    QString FTitle;
};

// The largest form that is shown or pictured. A shown window is backed by an image of its size,
// 4 bytes a pixel, and so is its picture: 8192 pixels a side, more than any screen shows (8K
// displays are 7680 wide), keeps either within 256 MB, where a form file's 30,000-pixel sides
// took gigabytes. Every control of a shown form is a native widget: a hand-designed form has a
// few hundred, and 5,000 buttons took 27 s and 410 MB to load, show and picture (Debug build
// with sanitizers); tens of thousands took many minutes, as making each component costs time in
// proportion to its owner's components.
inline constexpr int MaxFormSide = 8192;
inline constexpr int MaxFormControls = 5000;

// Why AForm is beyond those limits (its size or its number of controls), empty when it is not.
QString FormTooLargeReason(const TCustomForm& AForm);

// The program's one application object, made on first use.
TApplication& Application();

// Registers the controls, forms, frames and actions by class name, so that form files can create them.
void RegisterVclClasses();

} // namespace qzv
