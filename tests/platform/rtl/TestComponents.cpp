// Small component classes for the run-time library's tests.
#include "TestComponents.h"

#include <platform/rtl/TypeInfo.h>

namespace qzv::test {

// Implements the parts of the test components that do more than store a value: ownership of the
// sub-objects, the reference to another component, the binary data and registration. SetBuddy and
// Notification work as a pair, the first asking for notice of the buddy's removal and the second
// clearing the pointer when it comes.
TTestControl::TTestControl(TComponent* AOwner)
    : TComponent(AOwner), FFont(std::make_unique<TFont>(this)),
      FLines(std::make_unique<TStringList>()),
      FItems(std::make_unique<TCollection>(ClassOf<TTestItem>(), this))
{
}

TTestControl::~TTestControl() = default;

void TTestControl::SetBuddy(TComponent* AValue)
{
    if (FBuddy == AValue)
        return;
    // Ends the request made for the old buddy, so that requests stay in step with FBuddy.
    if (FBuddy)
        FBuddy->RemoveFreeNotification(this);
    FBuddy = AValue;
    if (FBuddy)
        FBuddy->FreeNotification(this);
}

void TTestControl::Loaded()
{
    TComponent::Loaded();
    ++LoadedCount;
}

void TTestControl::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && AComponent == FBuddy)
        FBuddy = nullptr;
}

void TTestControl::DefineProperties(TFiler& AFiler)
{
    TComponent::DefineProperties(AFiler);
    // Against an ancestor only a different value is written.
    const auto* ancestor = qobject_cast<const TTestControl*>(AFiler.Ancestor());
    // Without an ancestor an empty Data is left out of the stream.
    const bool hasData = ancestor ? Data != ancestor->Data : !Data.isEmpty();
    AFiler.DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](TStream& AStream) {
            // Takes the size from the stream, so any earlier content is replaced.
            Data.resize(AStream.Size());
            AStream.ReadBuffer(Data.data(), Data.size());
        },
        [this](TStream& AStream) { AStream.WriteBuffer(Data); }, hasData);
}

void TTestForm::KeyDown(QObject* Sender, quint16& Key, int)
{
    LastSender = Sender;
    // Key is a reference, so the caller sees the 0.
    Key = 0;
}

void TFailingControl::SetLeft(int AValue)
{
    if (AValue < 0)
        throw EComponentError(QStringLiteral("Left must not be negative"));
}

void RegisterTestClasses()
{
    RegisterClasses<TTestControl, TTestForm, TFailingControl, TTestItem>();
}

} // namespace qzv::test

#include "moc_TestComponents.cpp"
