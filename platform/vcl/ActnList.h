// TActionList and TAction: named commands that controls link to for caption, state and click.
#pragma once

#include "Fwd.h"

#include <platform/rtl/Component.h>
#include <platform/rtl/Method.h>

#include <QString>

#include <vector>

namespace qzv {

class TActionList : public TComponent {
    Q_OBJECT
    Q_PROPERTY(qzv::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
public:
    explicit TActionList(TComponent* AOwner);
    ~TActionList() override;

    int ActionCount() const { return int(FActions.size()); }
    TAction* Actions(int AIndex) const { return FActions.at(size_t(AIndex)); }

    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }

    // The actions are the list's children in the stream, though the form owns them.
    void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
    void SetChildOrder(TComponent* AChild, int AOrder) override;

private:
    friend class TAction;
    void addAction(TAction* AAction);
    void removeAction(TAction* AAction);

    std::vector<TAction*> FActions;  // not owned: the form owns the actions
    TNotifyEvent FOnChange;
};

class TAction : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Category READ Category WRITE SetCategory)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_CLASSINFO("Checked", "default False")
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_CLASSINFO("Enabled", "default True")
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_CLASSINFO("Visible", "default True")
    Q_PROPERTY(qzv::TNotifyEvent OnExecute READ OnExecute WRITE SetOnExecute)
    Q_PROPERTY(qzv::TNotifyEvent OnUpdate READ OnUpdate WRITE SetOnUpdate)
public:
    explicit TAction(TComponent* AOwner);
    ~TAction() override;

    TActionList* ActionList() const { return FActionList; }
    void SetActionList(TActionList* AValue);
    int Index() const;

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& AValue) { FCategory = AValue; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool AValue);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& AValue);
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue);
    TNotifyEvent OnExecute() const { return FOnExecute; }
    void SetOnExecute(const TNotifyEvent& AValue) { FOnExecute = AValue; }
    TNotifyEvent OnUpdate() const { return FOnUpdate; }
    void SetOnUpdate(const TNotifyEvent& AValue) { FOnUpdate = AValue; }

    // Runs OnExecute; false when the action is disabled or has no handler.
    bool Execute();
    // Runs OnUpdate so that the handler can set Enabled, Checked, ... ; false without handler.
    bool Update();

    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* AParent) override;

private:
    friend class TControl;
    friend class TActionList;
    void addClient(TControl* AClient);
    void removeClient(TControl* AClient);
    void changed();

    TActionList* FActionList = nullptr;
    std::vector<TControl*> FClients;  // controls whose Action is this one
    QString FCaption;
    QString FCategory;
    bool FChecked = false;
    bool FEnabled = true;
    QString FHint;
    bool FVisible = true;
    TNotifyEvent FOnExecute;
    TNotifyEvent FOnUpdate;
};

} // namespace qzv
