// TCustomForm, TForm, TApplication and the class registration of the visual class library.
#include "Forms.h"

#include "ActnList.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"

#include <platform/rtl/TypeInfo.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Runs forms and the application that owns them, from creation through showing and closing to
// destruction. Window events enter at the form's event filter, which calls the form's handlers and
// routes a window close to Close. A modal form closes through SetModalResult, others directly;
// both ask CloseQuery first and then let DoClose choose the action. ShowModal and Run each spin an
// event loop on their own stack and publish its address, so that closing or Terminate can end it.
// Closing the main form terminates the application, except when the action is caNone or
// caMinimize.
qint64 controlCount(const TWinControl& AParent)
{
    // Every nesting level counts: a panel holding two buttons adds 1 here for itself and 2 through
    // the recursion, 3 in all.
    qint64 count = AParent.ControlCount();
    for (int i = 0; i < AParent.ControlCount(); ++i)
        if (auto* child = qobject_cast<const TWinControl*>(AParent.Controls(i)))
            count += controlCount(*child);
    return count;
}

} // namespace

// Returns an empty string when the form is within the limits; a form exactly at a limit still
// passes.
QString FormTooLargeReason(const TCustomForm& AForm)
{
    if (AForm.Width() > MaxFormSide || AForm.Height() > MaxFormSide)
        return u"the form is %1 x %2 pixels; forms are shown up to %3 pixels a side"_s.arg(AForm.Width())
            .arg(AForm.Height())
            .arg(MaxFormSide);
    if (const qint64 count = controlCount(AForm); count > MaxFormControls)
        return u"the form holds %1 controls; forms are shown with up to %2"_s.arg(count).arg(MaxFormControls);
    return {};
}

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner)
{
    // A form stays hidden until Show is called.
    FVisible = false;
    FWidth = 320;
    FHeight = 240;
}

TCustomForm::~TCustomForm()
{
    // Wakes a ShowModal that is still waiting on this form; it then finds its QPointer null and
    // leaves the members alone.
    if (FModalLoop)
        FModalLoop->quit();
    // OnDestroy is paired with OnCreate: a form that never ran DoCreate does not get it.
    if (FCreated && !isDesigning())
        Guarded([this] { FOnDestroy(this); });
    // The controls die while the form is still whole: they unlink from it as their parent.
    DestroyComponents();
}

void TCustomForm::DoCreate()
{
    if (FCreated)
        return;
    // Set before the handler runs, so a handler that calls Show does not fire OnCreate a second
    // time.
    FCreated = true;
    FOnCreate(this);
}

void TCustomForm::Show()
{
    // OnCreate runs before Show asks for the handle, so what it sets up is in place by then.
    if (!isDesigning())
        DoCreate();
    // Makes sure the widget exists, as FHandle is used directly below.
    Handle();
    SetVisible(true);
    FHandle->raise();
}

void TCustomForm::UpdateWidget()
{
    TWinControl::UpdateWidget();
    FHandle->setWindowTitle(FText);
    // Only a form without a parent widget has its visibility set here.
    if (!FHandle->parentWidget())
        FHandle->setVisible(FVisible);
}

void TCustomForm::Resize()
{
    FOnResize(this);
}

bool TCustomForm::CloseQuery()
{
    // Closing is allowed unless the handler clears the flag, so a form without a handler can
    // close.
    bool canClose = true;
    FOnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(int& AAction)
{
    FOnClose(this, AAction);
}

// Carries out the close action after OnClose has had the chance to replace it. Returns false only
// for caNone, which means the form stays open.
bool TCustomForm::closeWith(int AAction)
{
    DoClose(AAction);
    switch (AAction) {
    case caNone:
        return false;
    case caMinimize:
        if (FHandle)
            FHandle->showMinimized();
        // Returns before the main form check: minimizing the main form does not end the
        // application.
        return true;
    case caFree:
        Hide();
        deleteLater();  // after the handler that closed the form has returned
        break;
    default:
        Hide();
        break;
    }
    if (Application().MainForm() == this)
        Application().Terminate();
    return true;
}

void TCustomForm::Close()
{
    // SetModalResult asks CloseQuery itself, so returning here keeps the question from being asked
    // twice.
    if (FModalLoop) {
        SetModalResult(mrCancel);
        return;
    }
    if (CloseQuery())
        closeWith(caHide);
}

void TCustomForm::SetModalResult(int AValue)
{
    FModalResult = AValue;
    // Outside a modal loop the value is only stored, and mrNone never closes the form.
    if (!FModalLoop || AValue == mrNone)
        return;
    // A refusal puts the result back to mrNone and the loop goes on: with mrOk set and
    // OnCloseQuery saying no, the dialog stays open as if nothing was pressed.
    if (!CloseQuery() || !closeWith(caHide)) {
        FModalResult = mrNone;
        return;
    }
    FModalLoop->quit();
}

int TCustomForm::ShowModal()
{
    FModalResult = mrNone;
    Show();
    FHandle->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    FModalLoop = &loop;
    // Handlers in the loop may destroy the form, after which no member may be touched.
    QPointer<TCustomForm> self(this);
    if (FModalResult == mrNone)
        loop.exec();
    if (!self)
        return mrCancel;
    // The loop is a local variable, so the pointer must not outlive this call.
    FModalLoop = nullptr;
    if (FHandle)
        FHandle->setWindowModality(Qt::NonModal);
    return FModalResult;
}

namespace {

// A root (form or frame) also streams the components it owns that have no parent control:
// actions, lists and the like.
void reportOwnedNonControls(TComponent& ARoot, const TComponent::TGetChildProc& AProc)
{
    // Components that have a parent are skipped, leaving those to the walk over the controls.
    for (int i = 0; i < ARoot.ComponentCount(); ++i)
        if (TComponent* component = ARoot.Components(i); !component->HasParent())
            AProc(component);
}

} // namespace

void TCustomForm::GetChildren(const TGetChildProc& AProc, TComponent* ARoot)
{
    TWinControl::GetChildren(AProc, ARoot);
    // Only the root adds these; a form streamed as part of another root reports just its child
    // controls.
    if (ARoot == this)
        reportOwnedNonControls(*this, AProc);
}

bool TCustomForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched != FHandle.get() || isDesigning())
        return TWinControl::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::Close:
        // The form decides itself whether and how it closes.
        AEvent->ignore();
        Guarded([this] { Close(); });
        // The event ends here; whether the window goes away was settled in Close.
        return true;
    case QEvent::Show:
        Guarded([this] { FOnShow(this); });
        // False lets Qt go on with its own handling after the form's handler has run.
        return false;
    case QEvent::WindowActivate:
        Guarded([this] { FOnActivate(this); });
        return false;
    case QEvent::WindowDeactivate:
        Guarded([this] { FOnDeactivate(this); });
        return false;
    case QEvent::Resize:
    case QEvent::Move:
        // The user moved or resized the window: the form's bounds follow.
        if (!FUpdatingWidget && FHandle->isWindow())
            Guarded([this] {
                // For a window, x() and y() include the frame while the geometry's size leaves it
                // out.
                const QRect geometry = FHandle->geometry();
                SetBounds(FHandle->x(), FHandle->y(), geometry.width(), geometry.height());
            });
        return false;
    default:
        return TWinControl::eventFilter(AWatched, AEvent);
    }
}

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

TForm::~TForm() = default;

// ---- TApplication ----

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication()
{
    // Done here, while this is still a TApplication, so that Notification can clear FMainForm when
    // the main form dies.
    DestroyComponents();
}

void TApplication::Initialize()
{
    // An application object made by the host program is used as it is.
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "qzv";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

TCustomForm* TApplication::CreateForm(const TMetaClass* AClass)
{
    // Guards the static_cast below: only a class derived from TCustomForm that has a factory gets
    // through.
    if (!AClass || !AClass->CreateComponent || !AClass->InheritsFrom(&TCustomForm::staticMetaObject))
        throw EComponentError(u"A form class is required"_s);
    auto* form = static_cast<TCustomForm*>(AClass->CreateComponent(this));
    // The first form created becomes the main form.
    if (!FMainForm)
        SetMainForm(form);
    return form;
}

void TApplication::SetMainForm(TCustomForm* AForm)
{
    // The free notification moves along with the pointer, so that only the current main form
    // reports its destruction.
    if (FMainForm)
        FMainForm->RemoveFreeNotification(this);
    FMainForm = AForm;
    if (FMainForm)
        FMainForm->FreeNotification(this);
}

void TApplication::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    // Without this, FMainForm would dangle once the form is deleted.
    if (AOperation == opRemove && AComponent == FMainForm)
        FMainForm = nullptr;
}

void TApplication::Run()
{
    Initialize();
    if (FMainForm)
        FMainForm->Show();
    QEventLoop loop;
    FRunLoop = &loop;
    // A handler run by Show may already have called Terminate. Quitting a loop that has not
    // started has no effect, so the flag is what counts.
    if (!FTerminated)
        loop.exec();
    FRunLoop = nullptr;
}

void TApplication::Terminate()
{
    FTerminated = true;
    if (FRunLoop)
        FRunLoop->quit();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::HandleException(std::exception_ptr AException)
{
    try {
        // Rethrowing lets the catch clauses sort the exception by type; the pointer must not be
        // null. A type not caught here goes on to the caller.
        std::rethrow_exception(AException);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        if (OnException.Assigned())
            OnException(this, e);
        else
            ShowException(e.Message());
    } catch (const std::exception& e) {
        // Wrapped so that OnException receives the same type for standard exceptions.
        const Exception wrapped(QString::fromLocal8Bit(e.what()));
        if (OnException.Assigned())
            OnException(this, wrapped);
        else
            ShowException(wrapped.Message());
    }
}

void TApplication::ShowException(const QString& AMessage)
{
    QMessageBox::critical(QApplication::activeWindow(), FTitle, AMessage);
}

TApplication& Application()
{
    // Built on the first call and shared by all callers.
    static TApplication application(nullptr);
    return application;
}

// To be called from within a catch block, since it passes on the exception being handled.
void HandleEventException()
{
    // An event handler's own error handler must not take the program down either.
    try {
        Application().HandleException(std::current_exception());
    } catch (...) {
        qWarning("qzv: an exception handler raised an exception");
    }
}

TCustomFrame::TCustomFrame(TComponent* AOwner) : TWinControl(AOwner)
{
    // The same starting size as a form, but a frame does not start out hidden.
    FWidth = 320;
    FHeight = 240;
}

TCustomFrame::~TCustomFrame()
{
    // As a form: the controls it owns die while it is still whole.
    DestroyComponents();
}

void TCustomFrame::GetChildren(const TGetChildProc& AProc, TComponent* ARoot)
{
    TWinControl::GetChildren(AProc, ARoot);
    // As with forms, only when the frame itself is the root being streamed.
    if (ARoot == this)
        reportOwnedNonControls(*this, AProc);
}

TFrame::TFrame(TComponent* AOwner) : TCustomFrame(AOwner) {}

TFrame::~TFrame() = default;

void RegisterVclClasses()
{
    RegisterClasses<TForm, TFrame, TLabel, TEdit, TMemo, TButton, TCheckBox, TRadioButton, TListBox,
                    TComboBox, TGroupBox, TRadioGroup, TPanel, TActionList, TAction>();
}

} // namespace qzv

#include "moc_Forms.cpp"
