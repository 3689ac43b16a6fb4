// TPersistent and TComponent: the component model on QObject.
//
// A component's owner is its QObject parent and its Name is the object name. The owner keeps
// its components in creation order and destroys them, last first, when it is destroyed. Every
// component whose destruction must be heard about calls FreeNotification; the owner and all of
// its components hear about insertions and removals of owned components through Notification.
//
// Destruction order: C++ runs a derived class's destructor before ~TComponent, so by the time
// ~TComponent destroys the owned components and sends opRemove, the derived part of this
// component is gone. A class whose owned components must outlive its own members calls
// DestroyComponents() in its destructor. The component passed to Notification during removal
// is to be compared, never used.
#pragma once

#include "Fwd.h"

#include <platform/base/Exception.h>

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace qzv {

QZV_DECLARE_EXCEPTION(EComponentError, Exception)
QZV_DECLARE_EXCEPTION(EListError, Exception)

// Letter or underscore first, then letters, digits and underscores; with AAllowDots, dotted
// parts each of that form ("Form1.Button1").
bool IsValidIdent(QStringView AIdent, bool AAllowDots = false);

class TPersistent : public QObject {
    Q_OBJECT
public:
    TPersistent();
    ~TPersistent() override;

    // Copies ASource's state into this object. The base asks ASource to AssignTo this and
    // raises EConvertError "Cannot assign a %1 to a %2" when neither side knows the other.
    virtual void Assign(TPersistent* ASource);
    virtual QString GetNamePath() const;
    // The object this one belongs to for name paths and the designer (a collection's owner,
    // a font's control); null for free objects.
    virtual TPersistent* GetOwner() const { return nullptr; }
    // Values a class streams beyond its published properties (TStrings' "Strings").
    virtual void DefineProperties(TFiler& AFiler);

    // Out of line: Component.h is included nearly everywhere, the type information rarely.
    QString ClassName() const;
    const TClassTypeInfo& ClassTypeInfo() const;

protected:
    virtual void AssignTo(TPersistent* ADest);
};

// The component state and style sets, and the controls' sets, share the cs prefix: each family
// is a scoped enumeration inside a QFlags, so a flag can only be tested against its own set.
enum class TComponentStateFlag {
    csLoading = 0x0001,
    csReading = 0x0002,
    csWriting = 0x0004,
    csDestroying = 0x0008,
    csDesigning = 0x0010,
    csAncestor = 0x0020,
    csUpdating = 0x0040,
    csFixups = 0x0080,
    csFreeNotification = 0x0100,
    csInline = 0x0200,
    csDesignInstance = 0x0400,
};
Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentState)

enum class TComponentStyleFlag {
    csInheritable = 0x1,
    csCheckPropAvail = 0x2,
    csSubComponent = 0x4,
    csTransient = 0x8,
};
Q_DECLARE_FLAGS(TComponentStyle, TComponentStyleFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentStyle)

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_CLASSINFO("Name", "stored False")
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_CLASSINFO("Tag", "default 0")
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const QString& Name() const { return FName; }
    // Raises EComponentError for a name that is not an identifier or that another component of
    // the same owner already has (case-insensitive).
    void SetName(const QString& ANewName);
    int Tag() const { return FTag; }
    void SetTag(int AValue) { FTag = AValue; }
    // Where the designer shows a component that is not a control: Left in the low 16 bits, Top
    // in the high 16 bits. Streamed as the pseudo-properties Left and Top when not zero, by
    // classes that publish no Left or Top of their own.
    quint32 DesignInfo() const { return FDesignInfo; }
    void SetDesignInfo(quint32 AValue) { FDesignInfo = AValue; }

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int AIndex) const;
    int ComponentIndex() const;
    void SetComponentIndex(int AIndex);
    // The owned component of that name (case-insensitive), or null.
    TComponent* FindComponent(QStringView AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void DestroyComponents();
    // Marks this component and every owned one as being destroyed.
    void Destroying();

    TComponentState ComponentState() const { return FComponentState; }
    TComponentStyle ComponentStyle() const { return FComponentStyle; }
    void SetDesigning(bool AValue, bool ASetChildren = true);
    void SetInline(bool AValue);
    void SetSubComponent(bool AValue);
    // Reading code sets and clears these.
    void SetComponentState(TComponentState AAdd, TComponentState ARemove = {});

    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Called once a component and everything it refers to has been read; clears csLoading.
    virtual void Loaded();
    virtual void Notification(TComponent* AComponent, TOperation AOperation);
    virtual void ValidateRename(TComponent* AComponent, const QString& ACurName,
                                const QString& ANewName);

    // Streaming of children. The base writes and reads the components a root owns; a control
    // writes its child controls instead and makes them its children when reading.
    using TGetChildProc = std::function<void(TComponent*)>;
    virtual void GetChildren(const TGetChildProc& AProc, TComponent* ARoot);
    virtual TComponent* GetChildOwner() { return nullptr; }
    virtual TComponent* GetChildParent() { return this; }
    virtual void SetChildOrder(TComponent* AChild, int AOrder);
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* AParent);
    virtual void ReadState(TReader& AReader);
    virtual void WriteState(TWriter& AWriter);
    virtual void Updating();
    virtual void Updated();

    QString GetNamePath() const override { return FName; }
    TPersistent* GetOwner() const override { return FOwner; }
    void DefineProperties(TFiler& AFiler) override;

protected:
    virtual void ChangeName(const QString& ANewName);  // the rename itself, after validation

private:
    friend class TReader;
    void removeNotification(TComponent* AComponent);
    void detach(TComponent* AComponent);  // leaves the owned list and the name index

    TComponent* FOwner = nullptr;
    QString FName;
    int FTag = 0;
    quint32 FDesignInfo = 0;
    std::vector<TComponent*> FComponents;      // owned; destroyed by this component
    // Owned components by case-folded name, so that naming and lookup stay fast on forms with
    // thousands of components (bench/platform/rtl BM_ReadBinary, 1,000 components: 21 ms CPU
    // with a linear search, 6.6 ms with the index). Holds exactly the owned components with a
    // non-empty name.
    QHash<QString, TComponent*> FNameIndex;
    std::vector<TComponent*> FFreeNotifies;    // two-way: each side lists the other
    TComponentState FComponentState;
    TComponentStyle FComponentStyle = TComponentStyleFlag::csInheritable;
};

} // namespace qzv
