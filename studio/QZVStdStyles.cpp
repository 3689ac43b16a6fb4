// The studio's looks: palettes and the small style sheet of "Sapphire Kamri".
#include "QZVStdStyles.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

QString& lastStyle()
{
    static QString name;
    return name;
}

// Only what the palette cannot say: a flat tool bar with a bottom rule and a status bar with a
// top rule. Everything else follows the palette, so Qt's own styles stay untouched.
QString sapphireSheet(bool ADark)
{
    const QString rule = ADark ? u"#3a3f4b"_s : u"#c5cede"_s;
    return uR"(
QToolBar { border: none; border-bottom: 1px solid %1; spacing: 2px; padding: 2px; }
QStatusBar { border-top: 1px solid %1; }
QStatusBar::item { border: none; }
QMenuBar { border-bottom: 1px solid %1; }
)"_s.arg(rule);
}

} // namespace

QPalette sapphireKamriPalette(bool ADark)
{
    // One row per role: the light look's colour, then the dark one's.
    static constexpr struct {
        QPalette::ColorRole Role;
        QRgb Light;
        QRgb Dark;
    } roles[] = {
        {QPalette::Window, 0xe9eef5, 0x262931},       {QPalette::WindowText, 0x1d2433, 0xdde1e8},
        {QPalette::Base, 0xffffff, 0x1c1e24},         {QPalette::AlternateBase, 0xf3f6fb, 0x23262d},
        {QPalette::Text, 0x1d2433, 0xdde1e8},         {QPalette::Button, 0xf1f4f9, 0x30343e},
        {QPalette::ButtonText, 0x1d2433, 0xdde1e8},   {QPalette::Highlight, 0x1f5fbf, 0x2f6fd0},
        {QPalette::HighlightedText, 0xffffff, 0xffffff}, {QPalette::ToolTipBase, 0xfffbe6, 0x30343e},
        {QPalette::ToolTipText, 0x1d2433, 0xdde1e8},  {QPalette::PlaceholderText, 0x7a8394, 0x8a919e},
        {QPalette::Link, 0x1f5fbf, 0x6fa8ff},         {QPalette::Light, 0xffffff, 0x3c414d},
        {QPalette::Midlight, 0xf5f7fb, 0x343843},     {QPalette::Mid, 0xb8c2d3, 0x22252b},
        {QPalette::Dark, 0x8d98ab, 0x16181d},         {QPalette::Shadow, 0x4a5263, 0x0b0c0f},
    };
    QPalette p;
    for (const auto& row : roles)
        p.setColor(row.Role, QColor::fromRgb(ADark ? row.Dark : row.Light));
    const QColor disabledText = QColor::fromRgb(ADark ? 0x6c727e : 0x98a0ad);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QStringList studioStyleNames()
{
    QStringList names{QString::fromUtf16(kSapphireKamri), QString::fromUtf16(kSapphireKamriDark)};
    names << QStyleFactory::keys();
    return names;
}

bool applyStudioStyle(const QString& AName)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    const bool sapphire = AName == QString::fromUtf16(kSapphireKamri);
    const bool dark = AName == QString::fromUtf16(kSapphireKamriDark);
    QStyle* style = QStyleFactory::create(sapphire || dark ? u"Fusion"_s : AName);
    if (!style)
        return false;
    QApplication::setStyle(style);
    if (sapphire || dark) {
        QApplication::setPalette(sapphireKamriPalette(dark));
        app->setStyleSheet(sapphireSheet(dark));
    } else {
        QApplication::setPalette(style->standardPalette());
        app->setStyleSheet({});
    }
    lastStyle() = AName;
    return true;
}

QString currentStudioStyle() { return lastStyle(); }

} // namespace qzv
