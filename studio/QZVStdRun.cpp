// The first project run: the main code of the code units through script controls.
#include "QZVStdRun.h"

#include <ide/QZVIdeProjNodes.h>
#include <platform/base/Exception.h>
#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qzv {

// Runs the code units of a project one after another, each in its own script control, and keeps
// the controls in m_items until Stop. Start ends at the first failure, which Fail turns into a
// RunError with unit and position for OnError. The destructor calls Stop as well. The project and
// the debugger are held by reference and must outlive the run.
IProjectRun::~IProjectRun() = default;

UnitScriptsRun::UnitScriptsRun(TQZVScriptProject& AProject, TQZVScriptDebugger& ADebugger,
                               RunUnitSource ASource)
    : m_project(AProject), m_debugger(ADebugger), m_source(std::move(ASource))
{
}

UnitScriptsRun::~UnitScriptsRun() { Stop(); }

bool UnitScriptsRun::SplitErrorPosition(const QString& AText, QString& AMessage, int& ALine,
                                        int& AColumn, quintptr* AControl)
{
    static const QRegularExpression suffix(
        uR"(\r?\nSource: \$([0-9A-Fa-f]+) \[line: (\d+), pos: (-?\d+)\]\s*$)"_s);
    const QRegularExpressionMatch match = suffix.match(AText);
    // AControl is left untouched here, so the caller has to preset it, as Fail does with 0.
    if (!match.hasMatch()) {
        AMessage = AText;
        ALine = -1;
        AColumn = -1;
        return false;
    }
    AMessage = AText.left(match.capturedStart());
    ALine = match.captured(2).toInt() - 1;
    AColumn = match.captured(3).toInt();
    if (AControl)
        *AControl = match.captured(1).toULongLong(nullptr, 16);
    return true;
}

void UnitScriptsRun::Fail(const QString& AText, TQZVScriptUnit* AUnit)
{
    RunError error;
    quintptr control = 0;
    SplitErrorPosition(AText, error.Message, error.Line, error.Column, &control);
    // The position belongs to the control that reported it, which may be another unit's (a call
    // into that unit's code object).
    error.Unit = AUnit;
    // The reported address is only compared as a number, never followed. Without a match the error
    // stays with AUnit.
    for (const Item& item : m_items)
        if (control && quintptr(item.Control.get()) == control)
            error.Unit = item.Unit;
    if (OnError)
        OnError(error);
}

void UnitScriptsRun::Start()
{
    const TQZVScriptLanguage language = [this] {
        try {
            return ScriptLanguageFromName(m_project.LanguageName());
        } catch (const Exception&) {
            // An old project without a language: the studio's default dialect.
            return TQZVScriptLanguage::slPascal;
        }
    }();
    std::vector<TQZVScriptUnit*> units;
    for (int i = 0; i < m_project.DocumentCount(); ++i) {
        // The class must match exactly, so derived unit classes are left out and the cast below is
        // valid.
        TQZVProjDocument* document = m_project.Documents(i);
        // TODO(#26): form units run through the project runner, which builds their forms.
        if (document->NodeClass() == TQZVScriptUnit::staticClass())
            units.push_back(static_cast<TQZVScriptUnit*>(document));
    }
    for (TQZVScriptUnit* unit : units) {
        auto control = std::make_unique<TQZVScriptControl>(nullptr);
        TQZVScriptControl& c = *control;
        // Stored before it is opened, so that Fail can match its address and Stop can close it
        // even when a step below throws. Moving the unique_ptr leaves the control in place, so c
        // stays valid.
        m_items.push_back({unit, std::move(control)});
        try {
            c.SetLanguage(language);
            c.SetDebugger(&m_debugger);
            if (m_source.DebugModule)
                c.SetDebugModule(m_source.DebugModule(*unit));
            c.Source()->SetText(m_source.Text ? m_source.Text(*unit) : QString());
            c.AddAllUnits(true);
            // The new control is the last item, so the loop ends there and offers only the code
            // objects of earlier units. A unit file named Util.pas is offered as Util.
            for (const Item& before : m_items) {
                if (before.Control.get() == &c)
                    break;
                const QString name = projpath::ChangeFileExt(projpath::FileName(before.Unit->FilePath()), {});
                if (ComPtr<IDispatch> code = before.Control->CodeObject())
                    c.AddObject(name, code.get(), false);
            }
            // The main code runs inside this call, including any nested loop of a break, so the
            // control must not be freed until it returns.
            c.Open(true);
        } catch (const Exception& error) {
            Fail(error.Message(), unit);
            // Later units may need this one's code object, so the run ends here and reports a
            // single error.
            break;
        } catch (const std::exception& error) {
            Fail(QString::fromLocal8Bit(error.what()), unit);
            break;
        }
    }
    // Reached after a failure too, so it means that nothing more will run, not that the run
    // succeeded.
    m_finished = true;
}

void UnitScriptsRun::Stop()
{
    // Last opened first: a later unit may hold an earlier one's code object.
    while (!m_items.empty()) {
        // The item leaves the list only after its control is closed. An empty list ends the loop
        // at once, so a repeated Stop does nothing.
        if (m_items.back().Control)
            m_items.back().Control->Close(true, true);
        m_items.pop_back();
    }
}

} // namespace qzv
