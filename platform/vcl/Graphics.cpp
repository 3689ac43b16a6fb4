// Colours and fonts of the component model turned into Qt's.
#include "Graphics.h"

#include <QGuiApplication>

#include <algorithm>

namespace qzv {

namespace {

struct SystemColor {
    quint8 Index;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// System colours that the palette has a role for; the others fall back to the platform's
// classic values below.
constexpr SystemColor systemColors[] = {
    {0x00, QPalette::Active, QPalette::Mid},             // clScrollBar
    {0x01, QPalette::Active, QPalette::Window},          // clBackground
    {0x02, QPalette::Active, QPalette::Highlight},       // clActiveCaption
    {0x03, QPalette::Inactive, QPalette::Mid},           // clInactiveCaption
    {0x04, QPalette::Active, QPalette::Window},          // clMenu
    {0x05, QPalette::Active, QPalette::Base},            // clWindow
    {0x06, QPalette::Active, QPalette::Shadow},          // clWindowFrame
    {0x07, QPalette::Active, QPalette::WindowText},      // clMenuText
    {0x08, QPalette::Active, QPalette::Text},            // clWindowText
    {0x09, QPalette::Active, QPalette::HighlightedText}, // clCaptionText
    {0x0A, QPalette::Active, QPalette::Window},          // clActiveBorder
    {0x0B, QPalette::Inactive, QPalette::Window},        // clInactiveBorder
    {0x0C, QPalette::Active, QPalette::Dark},            // clAppWorkSpace
    {0x0D, QPalette::Active, QPalette::Highlight},       // clHighlight
    {0x0E, QPalette::Active, QPalette::HighlightedText}, // clHighlightText
    {0x0F, QPalette::Active, QPalette::Button},          // clBtnFace
    {0x10, QPalette::Active, QPalette::Dark},            // clBtnShadow
    {0x11, QPalette::Disabled, QPalette::Text},          // clGrayText
    {0x12, QPalette::Active, QPalette::ButtonText},      // clBtnText
    {0x13, QPalette::Inactive, QPalette::WindowText},    // clInactiveCaptionText
    {0x14, QPalette::Active, QPalette::Light},           // clBtnHighlight
    {0x15, QPalette::Active, QPalette::Shadow},          // cl3DDkShadow
    {0x16, QPalette::Active, QPalette::Midlight},        // cl3DLight
    {0x17, QPalette::Active, QPalette::ToolTipText},     // clInfoText
    {0x18, QPalette::Active, QPalette::ToolTipBase},     // clInfoBk
    {0x1A, QPalette::Active, QPalette::Link},            // clHotLight
    {0x1B, QPalette::Active, QPalette::Highlight},       // clGradientActiveCaption
    {0x1C, QPalette::Inactive, QPalette::Mid},           // clGradientInactiveCaption
    {0x1D, QPalette::Active, QPalette::Highlight},       // clMenuHighlight
    {0x1E, QPalette::Active, QPalette::Window},          // clMenuBar
};

QColor fromBgr(quint32 AValue)
{
    return QColor(int(AValue & 0xFF), int((AValue >> 8) & 0xFF), int((AValue >> 16) & 0xFF));
}

} // namespace

QColor ColorToQColor(TColor AColor, const QPalette& APalette)
{
    const quint32 value = quint32(AColor);
    if (AColor == clNone || AColor == clDefault)
        return {};
    if ((value & 0xFF000000u) == 0xFF000000u) {
        const quint32 index = value & 0xFFu;
        for (const SystemColor& entry : systemColors)
            if (entry.Index == index)
                return APalette.color(entry.Group, entry.Role);
        return APalette.color(QPalette::Window);
    }
    return fromBgr(value & 0xFFFFFFu);
}

TColor ColorToRGB(TColor AColor)
{
    const QColor color = ColorToQColor(AColor, QGuiApplication::palette());
    if (!color.isValid())
        return AColor;
    return TColor(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

QFont FontToQFont(const TFont& AFont, const QFont& ABase)
{
    QFont font = ABase;
    if (AFont.IsNameStored())
        font.setFamily(AFont.Name());
    // Negative sizes are pixel heights, as the platform has it; in 64 bits, as the Integer
    // minimum has no positive counterpart.
    const qint64 size = AFont.Size();
    if (size > 0)
        font.setPointSize(int(std::min<qint64>(size, MaxFontSize)));
    else if (size < 0)
        font.setPixelSize(int(std::min<qint64>(-size, MaxFontSize)));
    font.setBold(AFont.Style() & TFont::fsBold);
    font.setItalic(AFont.Style() & TFont::fsItalic);
    font.setUnderline(AFont.Style() & TFont::fsUnderline);
    font.setStrikeOut(AFont.Style() & TFont::fsStrikeOut);
    return font;
}

} // namespace qzv
