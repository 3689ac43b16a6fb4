// The System unit's wrappers: the predefined scalar types, TObject and TClass, the System
// records, TTextLineBreakStyle and the unit wrapper System_sw with its routines.
//
// Every other wrapper converts its values through these: a scalar wrapper never makes a dispatch
// object, scalars travel as plain variants (every integer type up to 32 bits as VT_I4,
// characters as their codes). GetVarType is the code reported for members of the type.
#pragma once

#include "QZVSctWrappers.h"

#include <platform/ole/Variant.h>
#include <platform/rtl/TypeInfo.h>

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qzv {

// What Assert and the directory routines raise.
QZV_DECLARE_EXCEPTION(EAssertionFailed, Exception)
QZV_DECLARE_EXCEPTION(EInOutError, Exception)

// The predefined scalar types: wrapper, type name, debug type code, C++ storage, conversion to
// a variant (of `v`), conversion from a variant (of `v`). grep ORDER PREDTYPES.
#define QZV_PRED_TYPES(X)                                                                          \
    X(Boolean_sw, u"Boolean", VT_BOOL, bool, Variant(v), varToBool(v))                              \
    X(WordBool_sw, u"WordBool", VT_BOOL, int16_t, Variant(v != 0), int16_t(varToBool(v) ? -1 : 0)) \
    X(LongBool_sw, u"LongBool", VT_BOOL, int32_t, Variant(v != 0), int32_t(varToBool(v) ? -1 : 0)) \
    X(Integer_sw, u"Integer", VT_I4, int32_t, Variant(v), varToI4(v))                               \
    X(Longint_sw, u"Longint", VT_I4, int32_t, Variant(v), varToI4(v))                               \
    X(NativeInt_sw, u"NativeInt", VT_I4, int32_t, Variant(v), varToI4(v))                           \
    X(FixedInt_sw, u"FixedInt", VT_I4, int32_t, Variant(v), varToI4(v))                             \
    X(Cardinal_sw, u"Cardinal", VT_UI4, uint32_t, Variant(int32_t(v)), uint32_t(varToI8(v)))        \
    X(Longword_sw, u"Longword", VT_UI4, uint32_t, Variant(int32_t(v)), uint32_t(varToI8(v)))        \
    X(NativeUInt_sw, u"NativeUInt", VT_UI4, uint32_t, Variant(int32_t(v)), uint32_t(varToI8(v)))    \
    X(FixedUInt_sw, u"FixedUInt", VT_UI4, uint32_t, Variant(int32_t(v)), uint32_t(varToI8(v)))      \
    X(Int64_sw, u"Int64", VT_I8, int64_t, Variant::fromI8(v), varToI8(v))                           \
    X(UInt64_sw, u"UInt64", 21, uint64_t, Variant::fromI8(int64_t(v)), uint64_t(varToI8(v)))        \
    X(Byte_sw, u"Byte", VT_UI1, uint8_t, Variant(int32_t(v)), uint8_t(varToI4(v)))                  \
    X(Smallint_sw, u"SmallInt", VT_I2, int16_t, Variant(int32_t(v)), int16_t(varToI4(v)))           \
    X(Shortint_sw, u"ShortInt", VT_I1, int8_t, Variant(int32_t(v)), int8_t(varToI4(v)))             \
    X(Word_sw, u"Word", VT_UI2, uint16_t, Variant(int32_t(v)), uint16_t(varToI4(v)))                \
    X(Single_sw, u"Single", VT_R4, float, Variant(double(v)), float(varToR8(v)))                    \
    X(Double_sw, u"Double", VT_R8, double, Variant(v), varToR8(v))                                  \
    X(Extended_sw, u"Extended", VT_R8, double, Variant(v), varToR8(v))                              \
    X(Currency_sw, u"Currency", VT_CY, Currency, Variant::fromCurrency(v.Scaled),                   \
      Currency{varToCurrency(v)})                                                                   \
    X(TDateTime_sw, u"TDateTime", VT_DATE, TDateTime, Variant::fromDate(v.Value),                   \
      TDateTime{varToDate(v)})                                                                      \
    X(Char_sw, u"Char", VT_BSTR, char16_t, Variant(int32_t(v)), char16_t(varToI4(v)))               \
    X(WideChar_sw, u"Char", VT_BSTR, char16_t, Variant(int32_t(v)), char16_t(varToI4(v)))           \
    X(AnsiChar_sw, u"AnsiChar", VT_BSTR, char, Variant(int32_t(uint8_t(v))), char(varToI4(v)))      \
    X(String_sw, u"string", VT_BSTR, QString, Variant(v), varToStr(v))                              \
    X(UnicodeString_sw, u"UnicodeString", VT_BSTR, QString, Variant(v), varToStr(v))                \
    X(WideString_sw, u"WideString", VT_BSTR, QString, Variant(v), varToStr(v))                      \
    X(AnsiString_sw, u"AnsiString", VT_BSTR, QByteArray, Variant(QString::fromLocal8Bit(v)),        \
      varToStr(v).toLocal8Bit())                                                                    \
    X(RawByteString_sw, u"RawByteString", VT_BSTR, QByteArray, Variant(QString::fromLatin1(v)),     \
      varToStr(v).toLatin1())                                                                       \
    X(ShortString_sw, u"ShortString", VT_BSTR, QByteArray, Variant(QString::fromLocal8Bit(v)),      \
      varToStr(v).toLocal8Bit().left(255))                                                          \
    X(Variant_sw, u"Variant", VT_VARIANT, Variant, Variant(v), v.valueCopy())                       \
    X(OleVariant_sw, u"OleVariant", VT_VARIANT, Variant, Variant(v), v.valueCopy())

// Each scalar wrapper: its class, ToVar, UntypedToVar (from storage of its type) and FromVar.
#define QZV_DECLARE_PRED_TYPE(Name, TypeName, VarType, CppType, ToExpr, FromExpr)                  \
    struct Name {                                                                                  \
        using Type = CppType;                                                                      \
        static const TQZVPredTypeWrapperClass& Class();                                            \
        static Variant ToVar(const CppType& v);                                                    \
        static Variant UntypedToVar(const void* AValue)                                            \
        {                                                                                          \
            return ToVar(*static_cast<const CppType*>(AValue));                                    \
        }                                                                                          \
        static CppType FromVar(const Variant& v);                                                  \
    };
QZV_PRED_TYPES(QZV_DECLARE_PRED_TYPE)
#undef QZV_DECLARE_PRED_TYPE

// TObject: every host object falls back to it (Free, ClassName, InheritsFrom, ...).
struct TObject_sw {
    static const TQZVClassWrapperClass& Class();
};

// TClass: values are the metatypes of classes.
struct TClass_sw {
    static const TQZVMetaclassWrapperClass& Class();
};

// A plain pointer-sized integer, as System's TPtrWrapper.
struct TPtrWrapper {
    intptr_t Value = 0;
};

struct TGUID_sw {
    static const TQZVRecordWrapperClass& Class();
};
struct TMethod_sw {
    static const TQZVRecordWrapperClass& Class();
};
struct TPtrWrapper_sw {
    static const TQZVRecordWrapperClass& Class();
};

enum TTextLineBreakStyle { tlbsLF, tlbsCRLF };
struct TTextLineBreakStyle_sw {
    static const TQZVEnumWrapperClass& Class();
};

struct System_sw {
    static const TQZVUnitWrapperClass& Class();
    // The control's instance of the unit.
    static Variant ToVar(TQZVScriptControlLink& AScriptControl)
    {
        return AScriptControl.GetUnitInstance(Class());
    }
};

// Registers the System unit and its class wrappers; done once, before anything is looked up.
void RegisterSystemWrappers();

// Constructs an instance of AClass without arguments ("the base constructor"): a registered
// class's virtual constructor, a Q_INVOKABLE default constructor, or QObject itself. Raises
// "No constructor found." when the class has none of these.
QObject* ConstructObject(const QMetaObject* AClass);

} // namespace qzv
