// One run of a project from the studio, behind a small interface so that the project runner
// (forms, events, the main form) can take the place of the first implementation here, which runs
// the main code of the project's code units through one script control each.
//
// Threads: everything runs on the user-interface thread. A break happens inside Start (the
// debugger's synchronous break runs a nested event loop), so Stop must never free the controls
// from inside a script call: the main window calls it from a queued call once the script has
// unwound.
#pragma once

#include <ide/Fwd.h>
#include <scripting/Fwd.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qzv {

class TQZVScriptControl;
class TQZVScriptDebugger;
class TQZVDebugModule;

// A failure of a run: compiling or running a unit's script. Line is 0-based, -1 when unknown.
struct RunError {
    QString Message;       // the error's own text, without the position suffix
    TQZVScriptUnit* Unit = nullptr; // the unit whose text the position refers to, if known
    int Line = -1;
    int Column = -1;       // 1-based, -1 when unknown
};

class IProjectRun {
public:
    virtual ~IProjectRun();
    // Runs the project. Returns when the main code is done (or stopped); a break inside runs the
    // debugger's nested loop. A failure reaches OnError; Start itself never throws.
    virtual void Start() = 0;
    // Frees everything the run made. Not from inside a script call or a break.
    virtual void Stop() = 0;
    // Nothing of the run is left that could still execute (no form open, no handler pending).
    virtual bool Finished() const = 0;

    std::function<void(const RunError&)> OnError;
};

// What a run needs from the studio about a unit: the text to run (an open editor's, which may
// be newer than the file) and the unit's debug module.
struct RunUnitSource {
    std::function<QString(TQZVScriptUnit&)> Text;
    std::function<TQZVDebugModule*(TQZVScriptUnit&)> DebugModule;
};

// Runs the main code of every code unit of the project, in project order, each in its own
// script control with the project's language and the shared debugger. Each unit sees the code
// objects of the units before it by their unit names.
class UnitScriptsRun final : public IProjectRun {
public:
    UnitScriptsRun(TQZVScriptProject& AProject, TQZVScriptDebugger& ADebugger, RunUnitSource ASource);
    ~UnitScriptsRun() override;

    void Start() override;
    void Stop() override;
    bool Finished() const override { return m_finished; }

    // Splits "message\r\nSource: $ADDR [line: L, pos: P]" (the script control's error position)
    // into the message and a 0-based line and 1-based column; false when there is no position.
    static bool SplitErrorPosition(const QString& AText, QString& AMessage, int& ALine, int& AColumn,
                                   quintptr* AControl = nullptr);

private:
    void Fail(const QString& AText, TQZVScriptUnit* AUnit);

    TQZVScriptProject& m_project;
    TQZVScriptDebugger& m_debugger;
    RunUnitSource m_source;
    struct Item {
        TQZVScriptUnit* Unit;
        std::unique_ptr<TQZVScriptControl> Control;
    };
    std::vector<Item> m_items;
    bool m_finished = false;
};

} // namespace qzv
