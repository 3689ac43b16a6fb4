// Locale format settings used by text conversions: separators, date and time patterns, texts.
//
// Patterns use the run-time library's format language (d, dd, m, mm, yy, yyyy, h, hh, n, nn,
// s, ss, AM/PM, AMPM; "m" right after "h" means minutes), so Format and FormatDateTime can be
// built on the same settings. The process has one current setting, taken from the system locale
// on first use; tests fix it with FormatSettingsGuard.
#pragma once

#include <QChar>
#include <QString>

#include <memory>

class QLocale;

namespace qzv {

struct FormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn AMPM");
    QString LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString CurrencyString = QStringLiteral("$");
    int CurrencyDecimals = 2;
    QString TrueText = QStringLiteral("True");   // Boolean to text; text to Boolean also accepts
    QString FalseText = QStringLiteral("False"); // "True"/"False" in any case

    // The fixed settings above: US English patterns, '.' decimal separator. Tests use them.
    static FormatSettings invariant() { return {}; }
    // Settings derived from a Qt locale (QLocale::system() for the process default).
    static FormatSettings fromLocale(const QLocale& ALocale);
};

// The current settings. Cheap: each thread keeps the last copy it saw until the setting changes.
std::shared_ptr<const FormatSettings> formatSettings();
void setFormatSettings(FormatSettings ASettings);

// Installs settings for its lifetime and puts the previous ones back on destruction.
class FormatSettingsGuard {
public:
    explicit FormatSettingsGuard(FormatSettings ASettings);
    ~FormatSettingsGuard();
    FormatSettingsGuard(const FormatSettingsGuard&) = delete;
    FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;

private:
    std::shared_ptr<const FormatSettings> m_previous;
};

} // namespace qzv
