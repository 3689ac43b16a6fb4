// qzv-script PROJECT.xml: a saved project run by the project runner on live forms, with the
// command line's statements, picture and time limit.
#include "ProjectRun.h"

#include "Console.h"
#include "ErrorMessage.h"
#include "FormCommands.h"
#include "PictureFile.h"
#include "QZVScriptHost.h"

#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>
#include <runner/d_RunnerUnit.h>
#include <runner/d_RunnerUnit_QZVSW.h>
#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>

#include <engine/QZVSctVM.h>
#include <engine/QZVSctVMCompBase.h>
#include <platform/base/Exception.h>
#include <platform/vcl/Forms.h>

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;

// Where runtime errors happened, over every machine of the run. An error that crossed from one
// script into another (a handler's error raised out of Button1.Click) arrives as a new exception
// with the same message: its place is the first place recorded for that message since the step
// began, the innermost one.
class ErrorPlaces {
public:
    struct Place {
        QString Message;
        QString File;
        TScriptErrorPos Pos;
        int Frames = 1; // how many frames the exception passed
    };

    void Attach(TQZVVirtMachine& AVM, const QString& AFile)
    {
        AVM.OnFormatException = [this, AFile](TQZVVirtMachine&, int ALine, int ALinePos,
                                              Exception& E) {
            std::exception_ptr current = std::current_exception();
            if (exceptionObject(current) != &E || ALine < 0)
                return;
            for (size_t i = 0; i < m_seen.size(); ++i)
                if (exceptionObject(m_seen[i]) == &E) {
                    ++m_places[i].Frames; // an outer frame of an exception already placed
                    return;
                }
            // Holding the exception keeps its address from being reused by a later one.
            m_seen.push_back(std::move(current));
            m_places.push_back({E.Message(), AFile, {ALine + 1, ALinePos}});
        };
    }

    void Reset()
    {
        m_seen.clear();
        m_places.clear();
    }

    // The innermost place of AError. With AStatementFrame, the outermost frame is a statement
    // of the command line, which is no place in a file: an error raised there alone has none.
    const Place* PlaceOf(const std::exception_ptr& AError, bool AStatementFrame) const
    {
        const Exception* error = exceptionObject(AError);
        if (!error)
            return nullptr;
        for (size_t i = 0; i < m_seen.size(); ++i) {
            const bool same = exceptionObject(m_seen[i]) == error;
            if (same || m_places[i].Message == error->Message()) {
                if (same && AStatementFrame && m_places[i].Frames == 1)
                    return nullptr;
                return &m_places[i];
            }
        }
        return nullptr;
    }

private:
    std::vector<std::exception_ptr> m_seen;
    std::vector<Place> m_places;
};

// Stops a run that outlives its limit. On the event loop a timer ends it; a script that runs
// without end holds the loop, so a watchdog thread asks the debugger for a break at the limit
// (again and again until the loop takes it) and the break is answered with an abort, which
// unwinds the script like an error.
class RunLimit {
public:
    RunLimit(TQZVScriptDebugger& ADebugger, std::optional<double> ASeconds, QEventLoop& ALoop)
        : m_debugger(ADebugger)
    {
        m_debugger.OnBreak = [this](TQZVScriptDebugger& ASender, TQZVScriptControl&, int) {
            // Only the limit causes breaks: the run sets no breakpoints.
            if (m_expired)
                m_acknowledged = true;
            ASender.ResumeFromBreak(TQZVBreakResumeKind::rkAbort);
        };
        if (!ASeconds)
            return;
        const auto limit = std::chrono::duration<double>(*ASeconds);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &ALoop] {
            m_expired = true;
            // A loop of the script's own (a modal form) holds the run where no script code
            // runs, so no break comes and nothing returns: the run can only end here.
            const int ownLevels = ALoop.isRunning() ? 1 : 0;
            if (QThread::currentThread()->loopLevel() > ownLevels && OnStuck)
                OnStuck();
            ALoop.quit();
        });
        m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(limit));
        m_watchdog = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, limit, [this] { return m_finished; }))
                return;
            m_expired = true;
            while (!m_finished && !m_acknowledged) {
                m_debugger.CauseBreak();
                m_stop.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_finished; });
            }
        });
    }

    ~RunLimit()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_stop.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
        m_debugger.OnBreak = nullptr;
    }

    bool Expired() const { return m_expired; }

    // Called when the limit passes inside an event loop the script started; must not return.
    std::function<void()> OnStuck;

private:
    TQZVScriptDebugger& m_debugger;
    QTimer m_timer;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_finished = false;
    std::atomic<bool> m_expired{false};
    std::atomic<bool> m_acknowledged{false};
};

TQZVVirtMachine& machineOf(const TQZVScriptControl& AControl)
{
    TQZVVirtMachine* machine = AControl.NativeMachine();
    Q_ASSERT(machine);
    return *machine;
}

// Receives the runner's termination and the errors of handlers that Qt's loop ran.
class RunEvents : public QObject {
public:
    explicit RunEvents(QEventLoop& ALoop) : m_loop(ALoop) {}

    void Terminated(TObject*)
    {
        m_terminated = true;
        m_loop.quit();
    }
    void HandlerFailed(TObject*, const Exception&)
    {
        // The first error ends the run; the handler that raised it has returned by now.
        if (!m_error)
            m_error = std::current_exception();
        m_loop.quit();
    }

    bool IsTerminated() const { return m_terminated; }
    std::exception_ptr Error() const { return m_error; }

private:
    QEventLoop& m_loop;
    bool m_terminated = false;
    std::exception_ptr m_error;
};

class ProjectRun {
public:
    explicit ProjectRun(const FormOptions& AOptions) : m_options(AOptions) {}
    int Run();

private:
    // Prints the error line: FILE:LINE:COLUMN where a script's file has the place, else the
    // file at fault; AStatement is the --exec statement the error came out of.
    void report(const std::exception_ptr& AError, const QString& AStatement = {});
    // Lets the events the last statement caused happen (a queued termination among them).
    void processEvents();

    const FormOptions& m_options;
    TQZVProjectManager m_manager{nullptr};
    TQZVScriptDebugger m_debugger{nullptr};
    // The machines report to it until the runner has freed them, forms' OnDestroy included.
    ErrorPlaces m_places;
    std::unique_ptr<TProjectRunner> m_runner;
    // The text each unit's control compiled, for compile error positions.
    QHash<TQZVProjDocument*, QStringList> m_sources;
    QEventLoop m_loop;
    std::unique_ptr<RunLimit> m_limit;
};

void ProjectRun::report(const std::exception_ptr& AError, const QString& AStatement)
{
    const QString message = errorMessageOf(AError);
    try {
        std::rethrow_exception(AError);
    } catch (const EQZVProjectFileError& error) {
        printError(u"%1: error: %2"_s.arg(error.FileName(), error.Reason()));
        return;
    } catch (const EQZVCompileBase& error) {
        TQZVProjDocument* document = m_runner ? m_runner->FailedDocument() : nullptr;
        if (AStatement.isEmpty() && document && m_sources.contains(document)) {
            TStringList source;
            source.SetText(m_sources[document].join(u"\r\n"_s));
            const TScriptErrorPos pos =
                TQZVScriptHost::SourcePosition(source, source.Text(), error.SourcePos());
            printError(u"%1:%2:%3: error: %4"_s.arg(document->FilePath())
                           .arg(pos.Line)
                           .arg(pos.Column)
                           .arg(message));
            return;
        }
    } catch (...) {
    }
    if (const ErrorPlaces::Place* place = m_places.PlaceOf(AError, !AStatement.isEmpty())) {
        printError(u"%1:%2:%3: error: %4"_s.arg(place->File)
                       .arg(place->Pos.Line)
                       .arg(place->Pos.Column)
                       .arg(message));
        return;
    }
    if (!AStatement.isEmpty()) {
        printError(u"%1: error: --exec '%2': %3"_s.arg(m_options.Input, AStatement, message));
        return;
    }
    if (m_runner && m_runner->FailedDocument()) {
        printFileError(m_runner->FailedFilePath(), message);
        return;
    }
    printError(u"%1: error: %2"_s.arg(m_options.Input, message));
}

void ProjectRun::processEvents()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int ProjectRun::Run()
{
    m_manager.RegisterNodeClass(TQZVScriptProject::staticClass());
    m_manager.RegisterNodeClass(TQZVScriptUnit::staticClass());
    m_manager.RegisterNodeClass(TQZVScriptForm::staticClass());
    m_debugger.SetIsSynchBreaks(true);
    RunEvents events(m_loop);
    Application().OnException = TExceptionEvent::Bind<&RunEvents::HandlerFailed>(&events);
    struct HandlerGuard {
        ~HandlerGuard() { Application().OnException = {}; }
    } handlerGuard;
    m_limit = std::make_unique<RunLimit>(m_debugger, m_options.Timeout, m_loop);
    const auto timeoutMessage = [this] {
        printError(u"%1: error: the run did not end within its time limit (%2 s)"_s.arg(m_options.Input)
                       .arg(*m_options.Timeout));
    };
    const auto timedOut = [this, &timeoutMessage] {
        timeoutMessage();
        if (m_runner)
            m_runner->Terminate();
        return kExitError;
    };
    // Nothing can be freed from inside the script's own loop: the process ends there, its
    // output written.
    m_limit->OnStuck = [&timeoutMessage] {
        timeoutMessage();
        finishConsole(kExitError, QString());
        std::_Exit(kExitError);
    };
    // The first failure ends the run, reported; a timed-out run reports the limit instead of
    // the abort it caused.
    const auto failed = [&](const std::exception_ptr& AError, const QString& AStatement = {}) {
        if (m_limit->Expired())
            return timedOut();
        report(AError, AStatement);
        if (m_runner)
            m_runner->Terminate();
        return kExitError;
    };

    try {
        m_manager.Load(m_options.Input, TQZVScriptProject::staticClass());
        m_runner = std::make_unique<TProjectRunner>(
            static_cast<TQZVScriptProject*>(m_manager.Root()), &m_debugger);
    } catch (...) {
        return failed(std::current_exception());
    }
    m_runner->SetOnTerminate(TNotifyEvent::Bind<&RunEvents::Terminated>(&events));
    m_runner->OnControlPrepared = [this](TQZVScriptControl& AControl, TQZVProjDocument& ADoc) {
        m_places.Attach(machineOf(AControl), ADoc.FilePath());
    };
    m_runner->OnControlCreated = [this](TQZVScriptControl& AControl, TQZVProjDocument& ADoc) {
        m_sources[&ADoc] = AControl.Source()->ToStringList();
    };
    try {
        m_runner->Run();
    } catch (...) {
        return failed(std::current_exception());
    }
    processEvents();

    // The statements run in the main form's script; a project without a form runs them in its
    // first unit's.
    for (const QString& statement : m_options.Execs) {
        if (events.Error())
            return failed(events.Error());
        if (m_limit->Expired())
            return timedOut();
        if (!m_runner->Running())
            break;
        TQZVScriptControl* target = m_runner->MainForm() ? &m_runner->MainForm()->VM()
                                    : m_runner->UnitCount() > 0 ? &m_runner->UnitVM(0)
                                                                : nullptr;
        if (!target) {
            printError(u"%1: error: --exec needs a unit or a form to run in"_s.arg(m_options.Input));
            return kExitError;
        }
        m_places.Reset();
        try {
            target->ExecuteStatement(statement);
        } catch (...) {
            return failed(std::current_exception(), statement);
        }
        processEvents();
    }
    if (events.Error())
        return failed(events.Error());
    if (m_limit->Expired())
        return timedOut();

    if (!m_options.Output.isEmpty()) {
        TRuntimeForm* form = m_runner->MainForm();
        if (!form) {
            printError(u"%1: error: --screenshot: %2"_s.arg(
                m_options.Input, m_runner->Running() ? u"the project has no form"_s
                                                     : u"the run ended before the picture"_s));
            m_runner->Terminate();
            return kExitError;
        }
        const QImage picture = form->Handle()->grab().toImage();
        m_runner->Terminate();
        if (const QString problem = writePictureFile(picture, m_options.Output); !problem.isEmpty()) {
            printError(u"%1: error: cannot write the picture: %2"_s.arg(m_options.Output, problem));
            return kExitError;
        }
        return kExitOk;
    }
    // Nobody can close a form on the offscreen platform, and a project without a form has
    // nothing to wait for: the run ends after its statements. On a display it lasts until the
    // main form is closed.
    if (m_runner->Running() && m_runner->MainForm()
        && QGuiApplication::platformName() != u"offscreen"_s && !events.IsTerminated())
        m_loop.exec();
    if (events.Error())
        return failed(events.Error());
    if (m_limit->Expired())
        return timedOut();
    m_runner->Terminate();
    return kExitOk;
}

} // namespace

int runProject(const FormOptions& AOptions)
{
    RegisterVclClasses();
    RegisterRunnerWrappers();
    TQZVScriptHost::InstallConsoleHooks();
    ProjectRun run(AOptions);
    return run.Run();
}

} // namespace qzv
