// Bounded random input for the format languages and text readers: every input either gives a
// result or EConvertError; never a crash, a hang or another exception (run under the sanitizers).
#include <platform/rtl/SysDateText.h>
#include <platform/rtl/SysFloat.h>
#include <platform/rtl/SysFormat.h>
#include <platform/rtl/SysInteger.h>

#include "SysFormatTesting.h"

#include <platform/base/Exception.h>

#include <random>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using FormatFuzzTest = testing::FixedLocaleTest;

// Draws 20000 pairs of short random strings from one generator and feeds them to the formatting
// and parsing functions, some calls with German settings. randomText builds each string from an
// alphabet; expectResultOrConvertError makes one call, drops its result and swallows EConvertError
// alone, so another exception reaches GoogleTest and fails the test. The returned values are not
// compared with anything.
constexpr int kInputs = 20000;

QString randomText(std::mt19937& ARandom, const QString& AAlphabet)
{
    std::uniform_int_distribution<int> length(0, 24);
    // AAlphabet must not be empty: size() - 1 would then lie below the lower bound 0.
    std::uniform_int_distribution<qsizetype> pick(0, AAlphabet.size() - 1);
    QString text;
    for (int n = length(ARandom); n > 0; --n)
        text += AAlphabet[pick(ARandom)];
    return text;
}

template <class F> void expectResultOrConvertError(F AFunction)
{
    try {
        AFunction();
    } catch (const EConvertError&) {
    }
}

TEST_F(FormatFuzzTest, RandomInputGivesResultOrConvertError)
{
    // The constant seed repeats the same draws in each run with the same standard library, so a
    // failing input comes back.
    std::mt19937 random(20261215);
    const QString formatAlphabet = u"%%%0123456789.-*:dDuexfgnmpsX'\";#,E+e/ahmnstyzcAMP \u00e9"_s;
    const QString numberAlphabet = u"0123456789.,-+eE$xXaF :/ PMam"_s;
    const std::vector<FormatArg> args = {1,
                                         -7LL,
                                         2.5,
                                         FormatArg::currency(-15),
                                         FormatArg::date(45000.25),
                                         u"text"_s,
                                         true,
                                         FormatArg::pointer(nullptr),
                                         FormatArg(3.5).variantRules(),
                                         FormatArg(u"42"_s).variantRules()};
    std::uniform_real_distribution<double> magnitude(-30, 30);
    std::uniform_int_distribution<int> start(0, int(args.size()) - 1);
    const FormatSettings de = german();
    for (int i = 0; i < kInputs; ++i) {
        const QString format = randomText(random, formatAlphabet);
        const QString text = randomText(random, numberAlphabet);
        // Magnitudes run from 1e-30 to 1e30; odd rounds are negative.
        const double value = std::pow(10.0, magnitude(random)) * (i % 2 ? -1 : 1);
        // Starts at a random argument and runs to the last, so between 1 and 10 arguments reach
        // Format, with varying types in front.
        const std::span<const FormatArg> tail(args.data() + start(random),
                                              args.data() + args.size());
        SCOPED_TRACE(format.toStdString() + " | " + text.toStdString());
        expectResultOrConvertError([&] { Format(format, tail); });
        expectResultOrConvertError([&] { FormatFloat(format, value); });
        expectResultOrConvertError([&] { FormatFloat(format, value, de); });
        // value / 1e25 stays within about 100000 days either way, so dates from about -55000 to
        // 145000 occur.
        expectResultOrConvertError([&] { FormatDateTime(format, 45000.75 + value / 1e25); });
        expectResultOrConvertError([&] { StrToFloat(text); });
        expectResultOrConvertError([&] { StrToInt64(text); });
        expectResultOrConvertError([&] { StrToDateTime(text); });
        expectResultOrConvertError([&] { StrToDateTime(text, de); });
    }
}

} // namespace
} // namespace qzv
