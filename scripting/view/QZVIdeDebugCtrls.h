// The debugger views: call stack (list and combo box), variables, watches, breakpoints and the
// event log. Each is a Qt item view over a model of QZVIdeDebugModels.h and follows one
// debugger source; construct it with the source (which must outlive it, or be detached with
// SetSource(nullptr)).
#pragma once

#include "Fwd.h"
#include "QZVIdeDebugModels.h"

#include <QColor>
#include <QComboBox>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <array>

namespace qzv {

// Shared by the views: paints a hint over an empty view.
QString ProcessNotAccessibleText();

// The rows of the variables, watch and breakpoints views: dimmed and error rows in the view's
// palette, and check boxes drawn in the text colour so they show on any palette.
class TQZVDebugItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override;
};

class TQZVCallStackView : public QListView {
    Q_OBJECT
public:
    enum TQZVCallStackFrameIndexUpdate { iuOnClick, iuOnDblClick };

    explicit TQZVCallStackView(TQZVDebuggerSource* ASource, QWidget* AParent = nullptr);

    TQZVDebuggerSource* Source() const { return FModel.Source(); }
    void SetSource(TQZVDebuggerSource* AValue) { FModel.SetSource(AValue); }
    TQZVCallStackFrameIndexUpdate SourceIndexUpdate() const { return FIndexUpdate; }
    void SetSourceIndexUpdate(TQZVCallStackFrameIndexUpdate AValue) { FIndexUpdate = AValue; }
    // The frame of the selected row, or null.
    TQZVStackFrame* Selected() const;
    TQZVCallStackModel& Model() { return FModel; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void Choose(const QModelIndex& AIndex);
    void FollowSource(int AIndex);

    TQZVCallStackModel FModel;
    TQZVCallStackFrameIndexUpdate FIndexUpdate = iuOnDblClick;
    bool FFollowing = false;
};

class TQZVCallStackComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQZVCallStackComboBox(TQZVDebuggerSource* ASource, QWidget* AParent = nullptr);

    TQZVDebuggerSource* Source() const { return FModel.Source(); }
    void SetSource(TQZVDebuggerSource* AValue) { FModel.SetSource(AValue); }
    // The chosen frame's index; -1 outside a break.
    int ItemIndex() const { return FModel.HasFrames() ? currentIndex() : -1; }
    TQZVCallStackModel& Model() { return FModel; }

private:
    TQZVCallStackModel FModel;
};

// A tree of variables with a name and a value column. Expanded rows stay expanded when the
// tree is rebuilt (found again by their names).
class TQZVVarsTreeBase : public QTreeView {
    Q_OBJECT
public:
    TQZVVarsModel& Model() { return FModel; }

protected:
    TQZVVarsTreeBase(TQZVVarsModel::Mode AMode, QWidget* AParent);
    // Runs AChange (which resets the model) and expands again what was expanded.
    template <class F> void Rebuild(F&& AChange);

private:
    void SaveExpanded(const QModelIndex& AParent, const QString& APath, QSet<QString>& AResult);
    void RestoreExpanded(const QModelIndex& AParent, const QString& APath,
                         const QSet<QString>& AExpanded);

    TQZVVarsModel FModel;
    // Name paths of the rows expanded when the tree last had rows: kept while it is empty
    // between breaks, so a step finds them again.
    QSet<QString> FExpanded;
};

class TQZVVariablesView : public TQZVVarsTreeBase, private IQZVDbgSourceNotifier {
    Q_OBJECT
public:
    enum TQZVVarsViewDataKind { dkLocalVars, dkExpression };

    explicit TQZVVariablesView(TQZVDebuggerSource* ASource, QWidget* AParent = nullptr);
    ~TQZVVariablesView() override;

    TQZVDebuggerSource* Source() const { return FSource; }
    void SetSource(TQZVDebuggerSource* AValue);
    TQZVVarsViewDataKind Kind() const { return FKind; }
    void SetKind(TQZVVarsViewDataKind AValue);
    const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& AValue);
    bool ShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool AValue);
    // ShowRoot follows Kind (shown for an expression) at each rebuild.
    bool AutoShowRoot() const { return FAutoShowRoot; }
    void SetAutoShowRoot(bool AValue) { FAutoShowRoot = AValue; }
    TQZVVariables& Vars() { return FVars; }
    TQZVVariable* Root() const { return FVars.Root(); }
    // Reads the variables again.
    void UpdateVars();

private:
    void StateChanged(TQZVDbgSourceChange) override { UpdateVars(); }
    void LogMessage(const QString&, TQZVDebugMsgKind) override {}
    void BreakpointsChanged() override {}

    TQZVDebuggerSource* FSource = nullptr;
    TQZVVarsViewDataKind FKind = dkLocalVars;
    QString FExpression;
    bool FShowRoot = false;
    bool FAutoShowRoot = true;
    TQZVVariables FVars;
};

class TQZVWatchView : public TQZVVarsTreeBase, private IQZVDbgSourceNotifier {
    Q_OBJECT
public:
    explicit TQZVWatchView(TQZVDebuggerSource* ASource, QWidget* AParent = nullptr);
    ~TQZVWatchView() override;

    TQZVDebuggerSource* Source() const { return FSource; }
    void SetSource(TQZVDebuggerSource* AValue);
    TQZVWatchItems& Items() { return Model().Watches(); }
    // Adds a watch and evaluates it at once when the debugger is stopped.
    TQZVWatchItem* Add(const QString& AExpression);
    // Adds an empty watch and opens its editor (Ctrl+A); left empty, it goes again.
    void AddAndEdit();
    void Delete(TQZVWatchItem* AItem);
    void SetExpression(TQZVWatchItem* AItem, const QString& AExpression);
    // Takes effect at the next state change, like a new break.
    void SetEnabled(TQZVWatchItem* AItem, bool AValue);
    // The watch of the current row's top item.
    TQZVWatchItem* Selected() const;
    // Marks every watch and evaluates them in the selected frame.
    void UpdateWatches();

protected:
    bool event(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void StateChanged(TQZVDbgSourceChange) override { UpdateWatches(); }
    void LogMessage(const QString&, TQZVDebugMsgKind) override {}
    void BreakpointsChanged() override {}
    // Evaluates the marked watches.
    void EvaluateMarked();

    TQZVDebuggerSource* FSource = nullptr;
};

class TQZVBreakpointsView : public QTreeView {
    Q_OBJECT
public:
    explicit TQZVBreakpointsView(TQZVDebuggerSource* ASource, QWidget* AParent = nullptr);

    TQZVDebuggerSource* Source() const { return FModel.Source(); }
    void SetSource(TQZVDebuggerSource* AValue) { FModel.SetSource(AValue); }
    TQZVBreakpoint* Selected() const;
    TQZVBreakpointsModel& Model() { return FModel; }

Q_SIGNALS:
    // Double-click on a row: the owner shows the breakpoint's properties.
    void BreakpointEditRequested(qzv::TQZVBreakpoint* ABreakpoint);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TQZVBreakpointsModel FModel;
};

class TQZVEventLogView : public QListView {
    Q_OBJECT
public:
    struct MsgColors {
        QColor Fore;
        QColor Back; // invalid: the view's base colour
    };

    explicit TQZVEventLogView(TQZVDebuggerSource* ASource, QWidget* AParent = nullptr);

    TQZVDebuggerSource* Source() const { return FModel.Source(); }
    void SetSource(TQZVDebuggerSource* AValue) { FModel.SetSource(AValue); }
    TQZVEventLogModel& Model() { return FModel; }
    bool ShowNewMessage() const { return FShowNewMessage; }
    void SetShowNewMessage(bool AValue) { FShowNewMessage = AValue; }
    bool UseMsgColors() const { return FUseMsgColors; }
    void SetUseMsgColors(bool AValue);
    MsgColors Colors(TQZVDebugMsgKind AKind) const { return FColors[std::size_t(AKind)]; }
    void SetColors(TQZVDebugMsgKind AKind, const MsgColors& AValue);
    static MsgColors DefaultColors(TQZVDebugMsgKind AKind);
    // The colours a row of AKind is painted with, made readable on the view's base.
    MsgColors PaintColors(TQZVDebugMsgKind AKind, bool ASelected) const;

    void LogMessage(const QString& AMsg) { FModel.LogMessage(AMsg); }
    void Clear() { FModel.Clear(); }
    // Copies the selected messages (all when none is selected), one a line.
    void CopyToClipboard() const;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
    TQZVEventLogModel FModel;
    bool FShowNewMessage = true;
    bool FUseMsgColors = true;
    std::array<MsgColors, TQZVEventLogModel::kKindCount> FColors;
};

} // namespace qzv
