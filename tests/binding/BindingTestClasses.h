// Host classes for the binding's tests and benchmarks, with their wrapper unit written the way
// every wrapper unit is, and a stand-in for the script control.
#pragma once

#include <binding/QZVSctWrapperBind.h>
#include <binding/QZVSctWrappers.h>

#include <platform/ole/DispInvoke.h>
#include <platform/rtl/Component.h>
#include <platform/rtl/Method.h>

#include <tests/support/TestSupport.h>

#include <QString>

#include <functional>
#include <map>
#include <ostream>
#include <vector>

namespace qzv::test {

QZV_DECLARE_EXCEPTION(ETestError, Exception)

class TComputeEvent : public TClosure<void(TObject* Sender, int32_t& Value, QString Text)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; var Value: Integer; Text: string")
public:
    using TClosure::TClosure;
};

// A component with published properties of several kinds, an indexed default property, methods
// with var parameters, a method that fails, and two events.
class TTestThing : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(qzv::TComponent* Buddy READ Buddy WRITE SetBuddy)
    Q_PROPERTY(qzv::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(qzv::test::TComputeEvent OnCompute READ OnCompute WRITE SetOnCompute)
public:
    Q_INVOKABLE explicit TTestThing(qzv::TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    int Count() const { return FCount; }
    void SetCount(int AValue) { FCount = AValue; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    double Ratio() const { return FRatio; }
    void SetRatio(double AValue) { FRatio = AValue; }
    TComponent* Buddy() const { return FBuddy; }
    void SetBuddy(TComponent* AValue) { FBuddy = AValue; }
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }
    TComputeEvent OnCompute() const { return FOnCompute; }
    void SetOnCompute(const TComputeEvent& AValue) { FOnCompute = AValue; }

    // Public, not published: wrapped by hand.
    int32_t Add(int32_t A, int32_t B) { return A + B; }
    void Swap(int32_t& A, int32_t& B) { std::swap(A, B); }
    void Fail(const QString& AMessage) { throw ETestError(AMessage); }
    QString Items(int32_t AIndex) const;
    void SetItems(int32_t AIndex, const QString& AValue);
    int32_t Secret() const { return 42; }
    void Change() { FOnChange(this); }
    int32_t Compute(int32_t AValue, const QString& AText)
    {
        FOnCompute(this, AValue, AText);
        return AValue;
    }
    static int32_t Twice(int32_t A) { return 2 * A; }

private:
    int FCount = 0;
    QString FCaption;
    bool FActive = false;
    double FRatio = 0;
    TComponent* FBuddy = nullptr;
    std::map<int, QString> FItems;
    TNotifyEvent FOnChange;
    TComputeEvent FOnCompute;
};

// A subclass that makes the protected Secret visible and adds a property.
class TTestChild : public TTestThing {
    Q_OBJECT
    Q_PROPERTY(int Level READ Level WRITE SetLevel)
public:
    Q_INVOKABLE explicit TTestChild(qzv::TComponent* AOwner = nullptr) : TTestThing(AOwner) {}
    int Level() const { return FLevel; }
    void SetLevel(int AValue) { FLevel = AValue; }

private:
    int FLevel = 0;
};

struct TTestPoint {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Sum() const { return X + Y; }
};

enum TTestColor { tcRed, tcGreen, tcBlue };

// The test unit's wrappers, in the shape of every wrapper unit.
struct TComponent_sw {
    static const TQZVClassWrapperClass& Class();
    static void DoInit(TQZVClassWrapperData& D);
};
struct TTestThing_sw {
    static const TQZVClassWrapperClass& Class();
    static void DoInit(TQZVClassWrapperData& D);
};
struct TTestChild_sw {
    static const TQZVClassWrapperClass& Class();
    static void DoInit(TQZVClassWrapperData& D);
};
struct TTestPoint_sw {
    static const TQZVRecordWrapperClass& Class();
};
struct TTestColor_sw {
    static const TQZVEnumWrapperClass& Class();
};
struct TestUnit_sw {
    static const TQZVUnitWrapperClass& Class();
};
// Registers the unit, its class wrappers and its event types (idempotent).
void RegisterTestUnit();

// The script control as the binding sees it: procedures are C++ functions here.
class TFakeScriptControl : public TQZVScriptControlLink {
public:
    using Proc = std::function<Variant(std::span<Variant>)>;
    std::map<QString, Proc> Procs; // by upper-case name
    std::vector<QString> Calls;
    TQZVEventHandlers Handlers;

    Variant RunProc(const QString& AProcName, std::span<Variant> AArgs) override;
    TMethod GetEventHandler(const QString& AProcName,
                            const TQZVEventWrapperClass& AEventType) override;
    Variant GetUnitInstance(const TQZVUnitWrapperClass& AUnit) override;

private:
    std::map<const TQZVUnitWrapperClass*, Variant> m_units;
};

// One Invoke exactly as the machine makes it: arguments given in source order travel reversed,
// a property put's value as the named argument DISPID_PROPERTYPUT; by-reference cells pass as
// they are.
struct TInvokeResult {
    HRESULT Status = S_OK;
    Variant Value;
    EXCEPINFO Info;
};
TInvokeResult RawInvoke(const Variant& AObject, DISPID AId, WORD AFlags,
                        std::vector<Variant> AArgs, bool AWantResult = true);
DISPID IdOf(const Variant& AObject, const QString& AName); // -1 when unknown

// The same, failures raised (raiseHResult).
Variant Call(const Variant& AObject, const QString& AName, std::vector<Variant> AArgs = {},
             WORD AFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET);
void CallProc(const Variant& AObject, const QString& AName, std::vector<Variant> AArgs = {});
Variant Get(const Variant& AObject, const QString& AName, std::vector<Variant> AArgs = {});
void Put(const Variant& AObject, const QString& AName, const Variant& AValue,
         std::vector<Variant> AIndexes = {});

} // namespace qzv::test
