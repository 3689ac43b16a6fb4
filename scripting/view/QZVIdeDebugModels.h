// Item models over a debugger source: the call stack, a variables tree (frame variables, an
// expression, or watches), the breakpoints and the event log. The models read the debugger when
// a view asks; they keep no copies of its texts, only what the debugger does not keep (watch
// items, log messages, which rows were fetched).
#pragma once

#include "Fwd.h"
#include "QZVIdeDebugSource.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qzv {

// The built-in images (grep ORDER IMAGES): 0 call stack top, 1 call stack frame, 2 breakpoint,
// 3 breakpoint that cannot be set, 4 disabled breakpoint.
enum TQZVDebugImage : int {
    diCallStackTop,
    diCallStackNormal,
    diBreakpoint,
    diBreakpointInvalid,
    diBreakpointDisabled,
};
QIcon DebugImage(TQZVDebugImage AImage);
// An icon for each message kind of the event log.
QIcon DebugMsgKindImage(TQZVDebugMsgKind AKind);

// Roles the debugger models answer beyond Qt's; the views' delegate turns them into colours of
// the view's own palette (a model has no palette).
enum TQZVDebugRole : int {
    DimRole = Qt::UserRole + 10, // true: a disabled watch or breakpoint
    ErrorRole,                   // true: the value is an evaluation error
};

// The text of a frame's row: "Module: description".
QString FrameCaption(TQZVStackFrame& AFrame);

// --- Call stack -----------------------------------------------------------------------------

class TQZVCallStackModel : public QAbstractListModel, private IQZVDbgSourceNotifier {
    Q_OBJECT
public:
    // APlaceholder: outside a break one row "Process is not accessible" (the combo box).
    explicit TQZVCallStackModel(bool APlaceholder, QObject* AParent = nullptr);
    ~TQZVCallStackModel() override;

    TQZVDebuggerSource* Source() const { return FSource; }
    void SetSource(TQZVDebuggerSource* AValue);
    // Whether the rows are frames (false: empty or the placeholder).
    bool HasFrames() const { return FFrames > 0; }

    int rowCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;

    std::function<void(TQZVStackFrame& AFrame, QString& S)> OnGetCaption;
    std::function<void(TQZVStackFrame& AFrame, QIcon& AImage)> OnGetImage;

Q_SIGNALS:
    // After the rows were rebuilt (state change) or the selected frame moved.
    void SelectedFrameChanged(int AIndex);

private:
    void StateChanged(TQZVDbgSourceChange AChange) override;
    void LogMessage(const QString&, TQZVDebugMsgKind) override {}
    void BreakpointsChanged() override {}

    TQZVDebuggerSource* FSource = nullptr;
    bool FPlaceholder;
    int FFrames = 0;
};

// --- Variables trees ------------------------------------------------------------------------

// One watch expression with its own evaluation result.
class TQZVWatchItem {
public:
    explicit TQZVWatchItem(const QString& AExpression) : FExpression(AExpression) {}
    const QString& Expression() const { return FExpression; }
    bool Enabled() const { return FEnabled; }
    // Evaluated again at the next refresh.
    bool NeedUpdate() const { return FNeedUpdate; }
    TQZVVariables& Vars() { return FVars; }
    // Whether the last evaluation was cut off because it ran too long.
    bool TimedOut() const { return FTimedOut; }

private:
    friend class TQZVWatchItems;
    friend class TQZVVarsModel;
    QString FExpression;
    bool FEnabled = true;
    bool FNeedUpdate = true;
    bool FTimedOut = false;
    TQZVVariables FVars;
};

class TQZVWatchItems {
public:
    int Count() const { return int(FItems.size()); }
    TQZVWatchItem* Items(int AIndex) const { return FItems.at(std::size_t(AIndex)).get(); }
    int IndexOf(const TQZVWatchItem* AItem) const;

private:
    friend class TQZVVarsModel;
    std::vector<std::unique_ptr<TQZVWatchItem>> FItems;
};

// A tree of variables with the columns name and value. In variables mode the top rows are the
// root (ShowRoot) or the root's children; in watch mode they are the watch items and their
// children the children of each item's root. Children are listed when a row is expanded, in
// pages (fetchMore), so a huge array shows its first rows at once.
class TQZVVarsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Mode { Variables, Watches };
    // Rows added per fetch.
    static constexpr int kPageSize = 256;

    explicit TQZVVarsModel(Mode AMode, QObject* AParent = nullptr);
    ~TQZVVarsModel() override;

    Mode GetMode() const { return FMode; }
    // Variables mode: the tree shown (not owned).
    void SetVariables(TQZVVariables* AVars, bool AShowRoot);
    // Watch mode.
    TQZVWatchItems& Watches() { return FWatches; }
    TQZVWatchItem* AddWatch(const QString& AExpression);
    void DeleteWatch(TQZVWatchItem* AItem);
    void SetWatchExpression(TQZVWatchItem* AItem, const QString& AExpression);
    void SetWatchEnabled(TQZVWatchItem* AItem, bool AValue);
    // Marks every watch for evaluation and clears its result.
    void InvalidateWatches();
    // Evaluates the marked, enabled watches in AFrame (none: nothing evaluated), then shows the
    // new results.
    void EvaluateWatches(TQZVStackFrame* AFrame);
    // Shown as the value of watches when there is no frame.
    bool ProcessAccessible() const { return FProcessAccessible; }
    void SetProcessAccessible(bool AValue) { FProcessAccessible = AValue; }

    // Drops every row and fetched page (the tree behind changed).
    void Refresh();

    TQZVVariable* VariableOf(const QModelIndex& AIndex) const;
    // The watch item of a top row in watch mode; null elsewhere.
    TQZVWatchItem* WatchOf(const QModelIndex& AIndex) const;
    QModelIndex IndexOfWatch(const TQZVWatchItem* AItem, int AColumn = 0) const;

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AChild) const override;
    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    bool hasChildren(const QModelIndex& AParent = {}) const override;
    bool canFetchMore(const QModelIndex& AParent) const override;
    void fetchMore(const QModelIndex& AParent) override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;

private:
    // The variable whose children are the rows under AParent (the item's root for a watch
    // row); null for the top level.
    TQZVVariable* ParentVar(const QModelIndex& AParent) const;
    int TopCount() const;
    TQZVVariable* TopVar(int ARow) const;
    int ShownCount(TQZVVariable* AVar) const;
    void EvaluateWatch(TQZVWatchItem& AItem, TQZVStackFrame& AFrame);

    Mode FMode;
    TQZVVariables* FVars = nullptr;
    bool FShowRoot = false;
    TQZVWatchItems FWatches;
    bool FProcessAccessible = false;
    // Rows fetched under each expanded variable; a variable not here shows no rows yet.
    QHash<const TQZVVariable*, int> FShown;
    // Row of each variable handed out in an index (parent() must not search 100,000 siblings).
    mutable QHash<const TQZVVariable*, int> FRowOf;
};

// --- Breakpoints ----------------------------------------------------------------------------

class TQZVBreakpointsModel : public QAbstractTableModel, private IQZVDbgSourceNotifier {
    Q_OBJECT
public:
    // grep ORDER BPCOLUMNS
    enum Column { colSource, colLine, colCondition, colAction, colPassCount, colGroup, colHits,
                  colCount };

    explicit TQZVBreakpointsModel(QObject* AParent = nullptr);
    ~TQZVBreakpointsModel() override;

    TQZVDebuggerSource* Source() const { return FSource; }
    void SetSource(TQZVDebuggerSource* AValue);
    TQZVBreakpoint* BreakpointOf(const QModelIndex& AIndex) const;
    void Refresh();

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;

    static QString ActionText(const TQZVBreakpointAction& AAction);

    std::function<void(TQZVBreakpoint& BP, QIcon& AImage)> OnGetImage;

private:
    void StateChanged(TQZVDbgSourceChange) override { Refresh(); }
    void LogMessage(const QString&, TQZVDebugMsgKind) override {}
    void BreakpointsChanged() override { Refresh(); }
    TQZVScriptDebugger* Debugger() const { return FSource ? FSource->Debugger() : nullptr; }

    TQZVDebuggerSource* FSource = nullptr;
    int FRows = 0;
};

// --- Event log ------------------------------------------------------------------------------

class TQZVEventLogModel : public QAbstractListModel, private IQZVDbgSourceNotifier {
    Q_OBJECT
public:
    static constexpr int kKindCount = 6;
    // Role of a row's message kind.
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit TQZVEventLogModel(QObject* AParent = nullptr);
    ~TQZVEventLogModel() override;

    TQZVDebuggerSource* Source() const { return FSource; }
    void SetSource(TQZVDebuggerSource* AValue);
    // Bit (1 << kind) per message kind taken from the source; all six by default.
    unsigned SourceMessageKinds() const { return FSourceKinds; }
    void SetSourceMessageKinds(unsigned AValue) { FSourceKinds = AValue; }
    // -1: unlimited; 0: nothing is kept. Lowering it keeps the oldest messages.
    int MaxMessageCount() const { return FMaxCount; }
    void SetMaxMessageCount(int AValue);
    // With AsyncUpdate, rows for new messages appear once control returns to the event loop,
    // so a burst shows at once.
    bool AsyncUpdate() const { return FAsyncUpdate; }
    void SetAsyncUpdate(bool AValue) { FAsyncUpdate = AValue; }

    // Logs a dmDebuggerOutput message.
    void LogMessage(const QString& AMsg) { Add(AMsg, dmDebuggerOutput); }
    void Add(const QString& AMsg, TQZVDebugMsgKind AKind);
    void Clear();
    // Rows shown, oldest first (pending asynchronous messages not yet).
    int Count() const { return FShownRows; }
    QString Message(int ARow) const;
    TQZVDebugMsgKind Kind(int ARow) const;

    int rowCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;

Q_SIGNALS:
    // New rows were shown.
    void RowsShown();

private:
    struct Msg {
        QString Text;
        TQZVDebugMsgKind Kind;
    };
    void StateChanged(TQZVDbgSourceChange) override {}
    void LogMessage(const QString& AMsg, TQZVDebugMsgKind AKind) override;
    void BreakpointsChanged() override {}
    const Msg& At(int ARow) const;
    // Puts the ring back in order (oldest at 0).
    void Unroll();
    // Shows what was stored since the last refresh.
    void Flush();

    TQZVDebuggerSource* FSource = nullptr;
    unsigned FSourceKinds = (1u << kKindCount) - 1;
    int FMaxCount = -1;
    bool FAsyncUpdate = true;
    bool FFlushPosted = false;
    std::vector<Msg> FRing;
    std::size_t FStart = 0; // the oldest message when the ring is full
    int FShownRows = 0;
    bool FOverwritten = false; // since the last refresh: the rows shifted
};

} // namespace qzv
