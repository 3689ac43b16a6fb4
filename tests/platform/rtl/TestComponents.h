// Small component classes for the run-time library's tests: one property of every streamed
// kind, a sub-object, strings, a collection, an event, a reference and a binary value.
#pragma once

#include <platform/rtl/Collection.h>
#include <platform/rtl/Component.h>
#include <platform/rtl/Filer.h>
#include <platform/rtl/Font.h>
#include <platform/rtl/Method.h>
#include <platform/rtl/StringList.h>

#include <tests/support/TestSupport.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <ostream>

namespace qzv::test {

// Supplies components whose properties cover the kinds of value a stream must carry, together with
// a form whose methods can serve as event handlers and a control that can raise while a property
// is set. Qt's meta-object data, including the Q_CLASSINFO texts, describes the properties by
// name, so those texts and the member initialisers have to agree. Plain values are simply stored,
// sub-objects are owned and copied into, and the buddy is only referred to. Counters and
// last-sender fields let a test see that a call arrived.
class TTestItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("Width", "default 50")
public:
    explicit TTestItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
    QString Caption() const { return FCaption; }
    // Changed runs on every assignment, even when the caption stays the same.
    void SetCaption(const QString& AValue) { FCaption = AValue; Changed(false); }
    int Width() const { return FWidth; }
    void SetWidth(int AValue) { FWidth = AValue; Changed(false); }
    // An empty caption falls back to the base class's name.
    QString DisplayName() const override { return FCaption.isEmpty() ? TCollectionItem::DisplayName() : FCaption; }

private:
    QString FCaption;
    int FWidth = 50;
};

// Key is passed by reference, so a handler can change it for the caller; the Params text states
// the same signature, with var for the reference, and has to change along with the template
// argument.
class TKeyEvent : public TClosure<void(TObject* Sender, quint16& Key, int Shift)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; var Key: Word; Shift: TShiftState")
public:
    using TClosure::TClosure;
};

// Owns its font, lines and items for its whole life, while FBuddy points to a component it does
// not own and is cleared through Notification when that component is removed.
class TTestControl : public TComponent {
    Q_OBJECT
public:
    enum TTestAlign { alNone, alTop, alBottom, alClient };
    Q_ENUM(TTestAlign)
    enum TTestAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    // Each anchor has its own bit, so a set is their sum: akLeft and akTop give 3.
    Q_DECLARE_FLAGS(TTestAnchors, TTestAnchor)
    Q_FLAG(TTestAnchors)

private:
    // A default in a Q_CLASSINFO text must equal the member's initial value below, such as 75 for
    // Width and [akLeft, akTop] for Anchors; if the two differ, a value left out as default would
    // come back changed.
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("Width", "default 75; category Layout")
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_CLASSINFO("Enabled", "default True")
    Q_PROPERTY(TTestAlign Align READ Align WRITE SetAlign)
    Q_CLASSINFO("Align", "default alNone; category Layout")
    Q_PROPERTY(TTestAnchors Anchors READ Anchors WRITE SetAnchors)
    Q_CLASSINFO("Anchors", "default [akLeft, akTop]")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_CLASSINFO("Caption", "stored IsCaptionStored")
    Q_PROPERTY(qint32 Color READ Color WRITE SetColor)
    Q_CLASSINFO("Color", "default clBtnFace; type TColor")
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(float Scale READ Scale WRITE SetScale)
    Q_PROPERTY(qzv::Currency Price READ Price WRITE SetPrice)
    Q_PROPERTY(qzv::TDateTime Stamp READ Stamp WRITE SetStamp)
    Q_PROPERTY(QVariant Extra READ Extra WRITE SetExtra)
    Q_PROPERTY(qzv::TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(qzv::TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(qzv::TCollection* Items READ Items WRITE SetItems)
    Q_PROPERTY(qzv::TComponent* Buddy READ Buddy WRITE SetBuddy)
    Q_PROPERTY(qzv::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(qzv::test::TKeyEvent OnKeyDown READ OnKeyDown WRITE SetOnKeyDown)
    Q_PROPERTY(int Secret READ Secret WRITE SetSecret STORED false)

public:
    explicit TTestControl(TComponent* AOwner);
    ~TTestControl() override;

    int Left() const { return FLeft; }
    void SetLeft(int AValue) { FLeft = AValue; }
    int Width() const { return FWidth; }
    void SetWidth(int AValue) { FWidth = AValue; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue) { FEnabled = AValue; }
    TTestAlign Align() const { return FAlign; }
    void SetAlign(TTestAlign AValue) { FAlign = AValue; }
    TTestAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TTestAnchors AValue) { FAnchors = AValue; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    // Named in the Caption property's stored text and invokable, so it can be called by name. A
    // caption equal to the component's name gives false.
    Q_INVOKABLE bool IsCaptionStored() const { return FCaption != Name(); }
    qint32 Color() const { return FColor; }
    void SetColor(qint32 AValue) { FColor = AValue; }
    qint64 Big() const { return FBig; }
    void SetBig(qint64 AValue) { FBig = AValue; }
    double Ratio() const { return FRatio; }
    void SetRatio(double AValue) { FRatio = AValue; }
    float Scale() const { return FScale; }
    void SetScale(float AValue) { FScale = AValue; }
    Currency Price() const { return FPrice; }
    void SetPrice(Currency AValue) { FPrice = AValue; }
    TDateTime Stamp() const { return FStamp; }
    void SetStamp(TDateTime AValue) { FStamp = AValue; }
    QVariant Extra() const { return FExtra; }
    void SetExtra(const QVariant& AValue) { FExtra = AValue; }
    TFont* Font() const { return FFont.get(); }
    // Copies into the owned font instead of taking the pointer, so pointers obtained from Font()
    // remain valid.
    void SetFont(TFont* AValue) { FFont->Assign(AValue); }
    TStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings* AValue) { FLines->Assign(AValue); }
    TCollection* Items() const { return FItems.get(); }
    void SetItems(TCollection* AValue) { FItems->Assign(AValue); }
    TComponent* Buddy() const { return FBuddy; }
    void SetBuddy(TComponent* AValue);
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& AValue) { FOnClick = AValue; }
    TKeyEvent OnKeyDown() const { return FOnKeyDown; }
    void SetOnKeyDown(const TKeyEvent& AValue) { FOnKeyDown = AValue; }
    int Secret() const { return FSecret; }
    void SetSecret(int AValue) { FSecret = AValue; }
    QByteArray Data;  // streamed through DefineBinaryProperty
    // Goes up by one with each call of Loaded, so a test can tell one call from several.
    int LoadedCount = 0;

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation AOperation) override;
    void DefineProperties(TFiler& AFiler) override;

private:
    int FLeft = 0;
    int FWidth = 75;
    bool FEnabled = true;
    TTestAlign FAlign = alNone;
    // The flag operators are declared only after the class, so the two values are combined as
    // integers here and then converted.
    TTestAnchors FAnchors = TTestAnchors(akLeft | akTop);
    QString FCaption;
    qint32 FColor = clBtnFace;
    qint64 FBig = 0;
    double FRatio = 0;
    float FScale = 0;
    Currency FPrice;
    TDateTime FStamp;
    QVariant FExtra;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TStringList> FLines;
    std::unique_ptr<TCollection> FItems;
    // Not owned; null when there is none or after its removal.
    TComponent* FBuddy = nullptr;
    TNotifyEvent FOnClick;
    TKeyEvent FOnKeyDown;
    // The property is declared STORED false, so this value is not meant to reach a stream.
    int FSecret = 0;
};

// A root with published methods that event properties can name.
class TTestForm : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TTestForm(TComponent* AOwner) : TComponent(AOwner) {}
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }

    Q_INVOKABLE void ButtonClick(QObject* Sender) { ++Clicks; LastSender = Sender; }
    Q_INVOKABLE void KeyDown(QObject* Sender, quint16& Key, int Shift);

    int Clicks = 0;
    QObject* LastSender = nullptr;

private:
    QString FCaption;
};

// A component that refuses to load, for failure paths after the stream was read.
class TFailingControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
public:
    explicit TFailingControl(TComponent* AOwner) : TComponent(AOwner) {}
    // A constant, as SetLeft keeps nothing: a negative value raises and others are dropped.
    int Left() const { return 0; }
    void SetLeft(int AValue);
};

void RegisterTestClasses();

namespace other {
// Another class with a taken bare name.
class TTestForm : public TComponent {
    Q_OBJECT
public:
    // Shares only the bare name with the form above; RegisterTestClasses does not register it.
    explicit TTestForm(TComponent* AOwner) : TComponent(AOwner) {}
};
} // namespace other

// Lets two TTestAnchor values combined with | yield TTestAnchors instead of an int.
Q_DECLARE_OPERATORS_FOR_FLAGS(TTestControl::TTestAnchors)

} // namespace qzv::test

