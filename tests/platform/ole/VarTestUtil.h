// Helpers for the variant tests: outcomes as short text, a fixture with fixed format settings.
#pragma once

#include <platform/base/FormatSettings.h>
#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/Variant.h>

#include <gtest/gtest.h>

#include <functional>

namespace qzv::test {

// "Integer:42", "Double:3.5", "String:ab", "Null", "Empty", or "!EVariantOverflowError" when the
// operation raised. Values are written with the invariant settings ("." decimals, M/d/yyyy).
inline QString outcome(const std::function<Variant()>& AOperation)
{
    try {
        const Variant v = AOperation();
        if (v.vt() == VT_NULL)
            return QStringLiteral("Null");
        if (v.vt() == VT_EMPTY)
            return QStringLiteral("Empty");
        if (v.vt() == VT_ERROR)
            return QStringLiteral("Error:%1").arg(v.scode());
        return varTypeName(v.vt()) + u':' + varToStr(v);
    } catch (const Exception& e) {
        return u'!' + e.ClassName();
    }
}

// Every test that formats or parses text runs under the invariant settings.
class VariantTest : public ::testing::Test {
protected:
    FormatSettingsGuard m_settings{FormatSettings::invariant()};
};

inline Variant cy(double AValue)
{
    return Variant::fromCurrency(int64_t(AValue * 10000.0 + (AValue < 0 ? -0.5 : 0.5)));
}
inline Variant decimalOf(const char16_t* AText)
{
    return changeType(Variant(AText), VT_DECIMAL);
}

} // namespace qzv::test
