// Helpers every test binary shares: readable failure output for strings and variants, and the
// message of the error an action raises.
//
// Included through <tests/support/TestSupport.h>; the variant printer is there only for test
// targets that link the variant layer.
#pragma once

#include <platform/base/Exception.h>

#include <QString>

#include <ostream>
#include <type_traits>

// gtest finds these through the argument's namespace: QString's is the global one.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

#if __has_include(<platform/ole/VarConv.h>)
#include <platform/ole/VarConv.h>
#include <platform/ole/Variant.h>

namespace qzv {
// A failing comparison of variants names the type ("Integer", "String"), not its code.
inline void PrintTo(const Variant& AValue, std::ostream* AOut)
{
    *AOut << "vt " << AValue.vt() << " (" << varTypeName(AValue.vt()).toStdString() << ')';
}
} // namespace qzv
#endif

namespace qzv::test {

// The message of the exception of class E (by default any of ours) that AAction raises, or
// ANoError when it raises none. Other exceptions pass through and fail the test.
template <class E = Exception, class F>
QString errorOf(F&& AAction, const QString& ANoError = QStringLiteral("no error"))
{
    static_assert(std::is_base_of_v<Exception, E>);
    try {
        AAction();
    } catch (const E& e) {
        return e.Message();
    }
    return ANoError;
}

// Whether a value of the set S can be tested against the flag F. Sets are QFlags over scoped
// enumerations, so this holds only for a set and its own flags.
template <class S, class F>
concept TestableAgainst = requires(S ASet, F AFlag)
{
    ASet& AFlag;
};

} // namespace qzv::test
