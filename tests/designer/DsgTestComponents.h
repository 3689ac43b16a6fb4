// Small designed-form classes for the designer module's tests: a form with a published method,
// a control with events, a reference, strings and a collection whose items have an event.
#pragma once

#include <platform/rtl/Collection.h>
#include <platform/rtl/Component.h>
#include <platform/rtl/Method.h>
#include <platform/rtl/StringList.h>

#include <tests/support/TestSupport.h>

#include <QString>

#include <memory>
#include <ostream>

namespace qzv::dsgtest {

// Events in items test handlers on something that is not a component: OnClick belongs to a
// TCollectionItem, which is reached only through its collection. The two fields are plain values,
// so an item owns all it holds.
class TDsgItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qzv::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
public:
    explicit TDsgItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& AValue) { FOnClick = AValue; }

private:
    QString FCaption;
    TNotifyEvent FOnClick;
};

// Each property stands for one way of streaming: plain values, a reference to another component, a
// string list, a collection, and several events that can share one handler. Lines and Columns are
// owned by the object and exist from construction on; Buddy is only pointed at.
class TDsgButton : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qzv::TComponent* Buddy READ Buddy WRITE SetBuddy)
    Q_PROPERTY(qzv::TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(qzv::TCollection* Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(qzv::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(qzv::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(qzv::TNotifyEvent OnEnter READ OnEnter WRITE SetOnEnter)
public:
    explicit TDsgButton(TComponent* AOwner);
    ~TDsgButton() override;

    int Left() const { return FLeft; }
    void SetLeft(int AValue) { FLeft = AValue; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    TComponent* Buddy() const { return FBuddy; }
    void SetBuddy(TComponent* AValue);
    TStrings* Lines() const { return FLines.get(); }
    // Copies the contents into the owned list, so the pointer Lines() gave out stays valid and the
    // caller keeps AValue. SetColumns works the same way with the collection.
    void SetLines(TStrings* AValue) { FLines->Assign(AValue); }
    TCollection* Columns() const { return FColumns.get(); }
    void SetColumns(TCollection* AValue) { FColumns->Assign(AValue); }
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& AValue) { FOnClick = AValue; }
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }
    TNotifyEvent OnEnter() const { return FOnEnter; }
    void SetOnEnter(const TNotifyEvent& AValue) { FOnEnter = AValue; }

    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    int FLeft = 0;
    QString FCaption;
    // Not owned. It is valid only because SetBuddy asks for a free notification and Notification
    // resets it; writing the field directly would skip both.
    TComponent* FBuddy = nullptr;
    std::unique_ptr<TStringList> FLines;
    // Created for TDsgItem with this object as owner, so what Add() returns can be cast to
    // TDsgItem.
    std::unique_ptr<TCollection> FColumns;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnEnter;
};

class TDsgForm : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(qzv::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(qzv::TNotifyEvent OnCreate READ OnCreate WRITE SetOnCreate)
public:
    explicit TDsgForm(TComponent* AOwner) : TComponent(AOwner) {}
    // Destroys the owned components while this is still a whole TDsgForm. Left to the base
    // destructor, it would happen after FCaption and the event fields were gone and the object had
    // become a plain TComponent.
    ~TDsgForm() override { DestroyComponents(); }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    int Width() const { return FWidth; }
    void SetWidth(int AValue) { FWidth = AValue; }
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& AValue) { FOnClick = AValue; }
    TNotifyEvent OnCreate() const { return FOnCreate; }
    void SetOnCreate(const TNotifyEvent& AValue) { FOnCreate = AValue; }

    // Counts calls of FormPublished. A test invokes the loaded OnClick and looks here to see that
    // the event was bound to the real slot rather than recorded as a handler name.
    int PublishedCalls = 0;

public slots:
    // A method the form's class publishes: form files name it without a handler.
    void FormPublished(QObject*) { ++PublishedCalls; }

private:
    QString FCaption;
    int FWidth = 0;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnCreate;
};

// Registers the classes once.
void RegisterDsgTestClasses();

// A non-visual component without Left or Top of its own: the designer keeps its icon's place
// in its design info, streamed as Left and Top.
class TDsgTimer : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_CLASSINFO("Interval", "default 1000")
public:
    explicit TDsgTimer(TComponent* AOwner) : TComponent(AOwner) {}
    int Interval() const { return FInterval; }
    void SetInterval(int AValue) { FInterval = AValue; }

private:
    // Must equal the default named in the class info above, or a new timer would start with a
    // value other than the one declared as its default.
    int FInterval = 1000;
};

} // namespace qzv::dsgtest
