// Fixed settings for the formatting tests: invariant US English patterns and English names.
#pragma once

#include <platform/base/FormatSettings.h>

#include <QLocale>

#include <gtest/gtest.h>

namespace qzv::testing {

// Installs the invariant settings and an English default locale for day and month names; puts
// both back afterwards.
class FixedLocaleTest : public ::testing::Test {
protected:
    FixedLocaleTest() : m_settings(FormatSettings::invariant())
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~FixedLocaleTest() override { QLocale::setDefault(m_previousLocale); }

    // A continental setting to show that explicit settings override the current ones.
    static FormatSettings german()
    {
        FormatSettings s;
        s.DecimalSeparator = u',';
        s.ThousandSeparator = u'.';
        s.DateSeparator = u'.';
        s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        s.LongTimeFormat = QStringLiteral("hh:nn:ss");
        s.ShortTimeFormat = QStringLiteral("hh:nn");
        s.CurrencyString = QStringLiteral("EUR ");
        return s;
    }

private:
    QLocale m_previousLocale;
    FormatSettingsGuard m_settings;
};

} // namespace qzv::testing
