// Published properties as wrapper members, read from the classes' type information.
#include "QZVSctWrapperBind.h"

#include <platform/ole/VarErrors.h>

namespace qzv {

namespace {

const TQZVTypeWrapperClass* floatType(TFloatType AType)
{
    switch (AType) {
    case TFloatType::ftSingle:
        return &Single_sw::Class();
    case TFloatType::ftCurr:
        return &Currency_sw::Class();
    case TFloatType::ftDate:
        return &TDateTime_sw::Class();
    // Leaves the switch for the shared return, which also covers a value outside the enumeration.
    case TFloatType::ftDouble:
        break;
    }
    return &Double_sw::Class();
}

// The wrapper class a published property's values go through; null when there is none (such a
// property is not exposed).
const TQZVTypeWrapperClass* propertyType(const TPropInfo& AProp)
{
    switch (AProp.Kind) {
    case TTypeKind::tkInteger:
    // Sets travel as Integer bit masks, the form that Include, Exclude and SetIn work on.
    case TTypeKind::tkSet:
        return &Integer_sw::Class();
    case TTypeKind::tkInt64:
        return &Int64_sw::Class();
    case TTypeKind::tkFloat:
        return floatType(AProp.FloatType);
    case TTypeKind::tkString:
        return &String_sw::Class();
    case TTypeKind::tkEnumeration:
        // Enumerations other than Boolean are exposed as their ordinals, not through an enum
        // wrapper.
        return AProp.IsBoolean ? static_cast<const TQZVTypeWrapperClass*>(&Boolean_sw::Class())
                               : &Integer_sw::Class();
    case TTypeKind::tkClass:
        return AProp.ClassType ? &FindClassWrapper(AProp.ClassType) : nullptr;
    case TTypeKind::tkMethod:
        // An event type without a wrapper raises in the lookup. Catching it here drops just this
        // property; otherwise the exception would end the registration of the whole class.
        try {
            return AProp.EventType ? &FindEventWrapper(AProp.EventType->Name) : nullptr;
        } catch (const EQZVWrapperError&) {
            return nullptr;
        }
    case TTypeKind::tkVariant:
        return &Variant_sw::Class();
    case TTypeKind::tkUnknown:
        break;
    }
    return nullptr;
}

Variant fromQVariant(const QVariant& AValue)
{
    switch (AValue.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return Variant(AValue.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Variant(AValue.toInt());
    case QMetaType::LongLong:
    // UInt is widened to Int64 because values above 2147483647 don't fit the 32-bit case above.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Variant::fromI8(AValue.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(AValue.toDouble());
    // Other types are passed as text; one that QVariant can't convert to a string gives an empty
    // text.
    default:
        return Variant(AValue.toString());
    }
}

QVariant toQVariant(const Variant& AValue)
{
    const Variant value = AValue.valueCopy();
    switch (value.vt()) {
    // Empty and Null both become an invalid QVariant, so the difference between them is lost on
    // the way to the property.
    case VT_EMPTY:
    case VT_NULL:
        return {};
    case VT_BOOL:
        return value.boolean();
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
        return varToI4(value);
    case VT_UI4:
    case VT_I8:
        return qlonglong(varToI8(value));
    case VT_R4:
    case VT_R8:
        return varToR8(value);
    // Whatever has no case above, Currency and dates included, reaches the property as text.
    default:
        return varToStr(value);
    }
}

Variant invokePublished(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                        bool IsGet)
{
    // One accessor serves every published property: the TPropInfo stored at registration tells it
    // which one is meant and how to convert.
    const auto& prop = *static_cast<const TPropInfo*>(AItem.Data);
    auto* object = static_cast<QObject*>(AObj);
    // The wrapper that propertyType chose. The event casts below rely on it: a tkMethod property
    // is registered only with the result of FindEventWrapper.
    const TQZVTypeWrapperClass* type = AItem.DebugType.Type;
    if (IsGet) {
        switch (prop.Kind) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkSet:
            return Variant(int32_t(prop.GetOrd(object)));
        case TTypeKind::tkEnumeration:
            return prop.IsBoolean ? Variant(prop.GetOrd(object) != 0)
                                  : Variant(int32_t(prop.GetOrd(object)));
        case TTypeKind::tkInt64:
            return Variant::fromI8(prop.GetValue(object).toLongLong());
        case TTypeKind::tkFloat:
            // Currency and dates go through their own wrappers to keep their variant types; as
            // plain doubles a script could not tell them from other reals.
            if (prop.FloatType == TFloatType::ftCurr)
                return Currency_sw::ToVar(prop.GetValue(object).value<Currency>());
            if (prop.FloatType == TFloatType::ftDate)
                return TDateTime_sw::ToVar(prop.GetValue(object).value<TDateTime>());
            return Variant(prop.GetValue(object).toDouble());
        case TTypeKind::tkString:
            return Variant(prop.GetValue(object).toString());
        case TTypeKind::tkClass:
            return ObjectToVar(prop.GetObject(object));
        case TTypeKind::tkMethod:
            return EventToVar(static_cast<const TQZVEventWrapperClass&>(*type),
                              prop.GetMethod(object));
        case TTypeKind::tkVariant:
            return fromQVariant(prop.GetValue(object));
        case TTypeKind::tkUnknown:
            break;
        }
        // Reached for tkUnknown only, which propertyType keeps from being registered.
        return {};
    }
    // The assigned value is the last argument.
    const Variant& value = AArgs.last();
    // Stays true for the SetOrd, SetObject and SetMethod branches, which report no result here;
    // only SetValue can turn it false.
    bool written = true;
    switch (prop.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkSet:
        prop.SetOrd(object, varToI4(value));
        break;
    case TTypeKind::tkEnumeration:
        // varToBool reduces any accepted value to 0 or 1 before it is stored as an ordinal.
        prop.SetOrd(object, prop.IsBoolean ? qint64(varToBool(value)) : qint64(varToI4(value)));
        break;
    case TTypeKind::tkInt64:
        written = prop.SetValue(object, QVariant(qlonglong(varToI8(value))));
        break;
    case TTypeKind::tkFloat:
        if (prop.FloatType == TFloatType::ftCurr)
            written = prop.SetValue(object, QVariant::fromValue(Currency_sw::FromVar(value)));
        else if (prop.FloatType == TFloatType::ftDate)
            written = prop.SetValue(object, QVariant::fromValue(TDateTime_sw::FromVar(value)));
        else
            written = prop.SetValue(object, QVariant(varToR8(value)));
        break;
    case TTypeKind::tkString:
        written = prop.SetValue(object, QVariant(varToStr(value)));
        break;
    case TTypeKind::tkClass:
        // The property's class goes along with the value, so the conversion knows which class is
        // expected.
        prop.SetObject(object, ObjectFromVar(value, prop.ClassType));
        break;
    case TTypeKind::tkMethod:
        prop.SetMethod(object,
                       EventFromVar(static_cast<const TQZVEventWrapperClass&>(*type), value));
        break;
    case TTypeKind::tkVariant:
        written = prop.SetValue(object, toQVariant(value));
        break;
    case TTypeKind::tkUnknown:
        written = false;
        break;
    }
    // A refused value raises a type cast error, so the script doesn't carry on as if the
    // assignment had worked.
    if (!written)
        raiseVarError(VarErrorId::TypeCast);
    return {};
}

} // namespace

void AddPublishedProperties(TQZVClassWrapperData& AData)
{
    const auto& wrapperClass = static_cast<const TQZVClassWrapperClass&>(AData.WrapperClass());
    const QMetaObject* meta = wrapperClass.GetWrappedClass();
    // Kept as a reference, not a copy: the members added below store pointers into this list, so
    // it has to outlive the wrapper data.
    const TClassTypeInfo& info = GetTypeData(meta);
    for (const TPropInfo& prop : info.Properties) {
        // Property indexes count inherited properties first, and propertyOffset is the index of
        // the class's first own one. QObject has one property, objectName, so a direct subclass
        // starts at 1 and skips index 0.
        if (prop.Property.propertyIndex() < meta->propertyOffset())
            continue; // the parent wrapper has it
        const TQZVTypeWrapperClass* type = propertyType(prop);
        // Without a wrapper for its type the property is left out silently, and the others are
        // still added.
        if (!type)
            continue;
        // The address of prop becomes the item's Data, which invokePublished reads on each access;
        // the loop variable must therefore stay a reference.
        AData.AddProperty(prop.Name, &invokePublished, type, prop.Property.isReadable(),
                          prop.IsWritable(), 0, false, false, &prop);
    }
}

} // namespace qzv
