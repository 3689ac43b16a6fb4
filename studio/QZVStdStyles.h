// The studio's looks: "Sapphire Kamri" (a light palette with sapphire accents over Fusion), its
// dark variant, and Qt's own styles with their standard palettes.
#pragma once

#include <QString>
#include <QStringList>

class QPalette;

namespace qzv {

inline constexpr char16_t kSapphireKamri[] = u"Sapphire Kamri";
inline constexpr char16_t kSapphireKamriDark[] = u"Sapphire Kamri Dark";

// Our looks first, then Qt's styles in the order the style factory gives them.
QStringList studioStyleNames();
// Applies a look to the whole application; false (nothing changed) for an unknown name.
bool applyStudioStyle(const QString& AName);
// The name of the look applied last (empty before the first).
QString currentStudioStyle();
QPalette sapphireKamriPalette(bool ADark);

} // namespace qzv
