// Locale format settings: derivation from QLocale and the process-wide current setting.
#include "FormatSettings.h"

#include <QLocale>

#include <atomic>
#include <mutex>

namespace qzv {

namespace {

// Day, month and year order of a Qt date pattern, and the first separator between fields.
struct DateShape {
    // Field letters in the order they first appear in the pattern.
    QString order; // "MDY", "DMY" or "YMD"
    QChar separator = u'/';
};

// Walks the pattern once, noting each of d, M and y at its first appearance. "dd.MM.yyyy" gives
// order "DMY" and separator '.'.
DateShape shapeOf(const QString& AQtPattern)
{
    DateShape shape;
    QString order;
    bool separatorSeen = false;
    bool inQuote = false;
    for (qsizetype i = 0; i < AQtPattern.size(); ++i) {
        const QChar c = AQtPattern[i];
        if (c == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        // Quoted text is literal, so a d, M or y inside it must not count as a field.
        if (inQuote)
            continue;
        const QChar field = c == u'd' ? u'D' : c == u'M' ? u'M' : c == u'y' ? u'Y' : QChar();
        if (!field.isNull()) {
            if (!order.contains(field))
                order += field;
        } else if (!separatorSeen && !order.isEmpty() && !c.isLetter() && !c.isSpace()) {
            shape.separator = c;
            separatorSeen = true;
        }
    }
    // A pattern that lacks a day, month or year falls back to "MDY", but keeps whatever separator
    // was found.
    shape.order = order.size() == 3 ? order : QStringLiteral("MDY");
    return shape;
}

// Only order survives from the locale: day and month get no leading zero and the year has four
// digits, so "DMY" becomes "d/M/yyyy".
QString shortDatePattern(const DateShape& AShape)
{
    QString pattern;
    for (QChar field : AShape.order) {
        if (!pattern.isEmpty())
            pattern += u'/'; // "/" in a pattern stands for DateSeparator
        pattern += field == u'D'   ? QStringLiteral("d")
                   : field == u'M' ? QStringLiteral("M")
                                   : QStringLiteral("yyyy");
    }
    return pattern;
}

// Qt time pattern to ours: "mm" minutes become "nn", AP/ap become AMPM; the rest is alike.
QString timePattern(const QString& AQtPattern, bool AWithSeconds)
{
    const bool twelveHour = AQtPattern.contains(u'a', Qt::CaseInsensitive);
    // Case is ignored because Qt writes 24-hour fields as "HH"; "HH:mm:ss" with seconds gives
    // "hh:nn:ss", and "h:mm AP" without them gives "h:nn AMPM".
    const bool leadingZero = AQtPattern.contains(QStringLiteral("hh"), Qt::CaseInsensitive);
    QString pattern = leadingZero ? QStringLiteral("hh:nn") : QStringLiteral("h:nn");
    if (AWithSeconds)
        pattern += QStringLiteral(":ss");
    if (twelveHour)
        pattern += QStringLiteral(" AMPM");
    return pattern;
}

// Guards g_current. The generation is also advanced under this lock, though readers may load it
// without locking.
std::mutex g_mutex;
std::shared_ptr<const FormatSettings> g_current;
// Starts at 1 so that a new thread's cache, at generation 0, is stale on first use.
std::atomic<uint64_t> g_generation{1};

struct ThreadCache {
    uint64_t generation = 0;
    std::shared_ptr<const FormatSettings> settings;
};
thread_local ThreadCache t_cache;

// The caller must hold g_mutex. The system locale is read only if nothing has been set by then.
std::shared_ptr<const FormatSettings> currentLocked()
{
    if (!g_current)
        g_current =
            std::make_shared<const FormatSettings>(FormatSettings::fromLocale(QLocale::system()));
    return g_current;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& ALocale)
{
    FormatSettings s;
    if (ALocale.language() == QLocale::C)
        return s; // the C locale's patterns are not meant for people; keep the invariant ones
    // The field holds a single character, so only the first one of the locale's text is kept.
    s.DecimalSeparator =
        ALocale.decimalPoint().isEmpty() ? QChar(u'.') : ALocale.decimalPoint().at(0);
    s.ThousandSeparator =
        ALocale.groupSeparator().isEmpty() ? QChar(u',') : ALocale.groupSeparator().at(0);
    const DateShape shape = shapeOf(ALocale.dateFormat(QLocale::ShortFormat));
    s.DateSeparator = shape.separator;
    s.ShortDateFormat = shortDatePattern(shape);
    const QString longTime = ALocale.timeFormat(QLocale::LongFormat);
    s.TimeSeparator = u':';
    // The first character that is not a letter, space or quote becomes the separator: '.' for
    // "HH.mm.ss".
    for (QChar c : longTime) {
        if (!c.isLetter() && !c.isSpace() && c != u'\'') {
            s.TimeSeparator = c;
            break;
        }
    }
    s.LongTimeFormat = timePattern(longTime, true);
    s.ShortTimeFormat = timePattern(ALocale.timeFormat(QLocale::ShortFormat), false);
    if (!ALocale.amText().isEmpty())
        s.TimeAMString = ALocale.amText();
    if (!ALocale.pmText().isEmpty())
        s.TimePMString = ALocale.pmText();
    // Assigned without an emptiness check, so unlike the AM and PM texts an empty symbol replaces
    // the default.
    s.CurrencyString = ALocale.currencySymbol();
    return s;
}

// Takes the lock only when the generation has moved. The returned pointer is a snapshot that stays
// alive and unchanged after later calls to setFormatSettings.
std::shared_ptr<const FormatSettings> formatSettings()
{
    ThreadCache& cache = t_cache;
    const uint64_t generation = g_generation.load(std::memory_order_acquire);
    if (cache.generation != generation) {
        std::lock_guard lock(g_mutex);
        cache.settings = currentLocked();
        // Read again under the lock, where no writer can advance it, so the cached number matches
        // the settings just copied.
        cache.generation = g_generation.load(std::memory_order_relaxed);
    }
    return cache.settings;
}

void setFormatSettings(FormatSettings ASettings)
{
    auto next = std::make_shared<const FormatSettings>(std::move(ASettings));
    std::lock_guard lock(g_mutex);
    g_current = std::move(next);
    g_generation.fetch_add(1, std::memory_order_release);
}

FormatSettingsGuard::FormatSettingsGuard(FormatSettings ASettings) : m_previous(formatSettings())
{
    setFormatSettings(std::move(ASettings));
}

// Restores the saved object itself. The generation still goes up, never back, so every thread's
// cache reloads. Nested guards must end in reverse order, or an older setting returns too early.
FormatSettingsGuard::~FormatSettingsGuard()
{
    std::lock_guard lock(g_mutex);
    g_current = std::move(m_previous);
    g_generation.fetch_add(1, std::memory_order_release);
}

} // namespace qzv
