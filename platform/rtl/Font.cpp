// TFont without a user interface, and the colour identifiers.
#include "Font.h"

using namespace Qt::StringLiterals;

namespace qzv {

namespace {
struct ColorIdent {
    TColor value;
    const char16_t* name;
};
// The quint32 cast lets system colours past the signed range fit TColor: clBtnFace, 0xFF00000F, is
// held as -16777201.
constexpr ColorIdent colorIdents[] = {  // grep ORDER COLORS
#define QZV_COLOR_ENTRY(Name, Value) {TColor(quint32(Value)), u## #Name},
    QZV_COLORS(QZV_COLOR_ENTRY)
#undef QZV_COLOR_ENTRY
};
} // namespace

QString ColorToIdent(TColor AColor)
{
    for (const ColorIdent& entry : colorIdents)
        if (entry.value == AColor)
            return QString::fromUtf16(entry.name);
    return {};
}

bool IdentToColor(QStringView AIdent, TColor& AColor)
{
    for (const ColorIdent& entry : colorIdents)
        if (AIdent.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0) {
            AColor = entry.value;
            return true;
        }
    // AColor keeps its previous value when no name matches.
    return false;
}

TFont::TFont(TPersistent* AOwner) : FOwner(AOwner) {}

TFont::~TFont() = default;

void TFont::SetColor(TColor AValue)
{
    // Setting an equal value stays silent, so an OnChange handler that sets the same colour again
    // does not recurse.
    if (FColor != AValue) {
        FColor = AValue;
        changed();
    }
}

void TFont::SetName(const QString& AValue)
{
    // An empty name is ignored and the current one stays, so FName is never empty.
    if (FName != AValue && !AValue.isEmpty()) {
        FName = AValue;
        changed();
    }
}

void TFont::SetSize(int AValue)
{
    if (FSize != AValue) {
        FSize = AValue;
        changed();
    }
}

void TFont::SetStyle(TFontStyles AValue)
{
    if (FStyle != AValue) {
        FStyle = AValue;
        changed();
    }
}

void TFont::Assign(TPersistent* ASource)
{
    // A null source also fails this cast and goes to the base class.
    auto* source = qobject_cast<TFont*>(ASource);
    if (!source) {
        TPersistent::Assign(ASource);
        return;
    }
    // Writing the fields directly instead of through the setters gives one OnChange for the whole
    // copy, even if nothing differs. FOwner stays as it was.
    FColor = source->FColor;
    FName = source->FName;
    FSize = source->FSize;
    FStyle = source->FStyle;
    changed();
}

void TFont::changed()
{
    OnChange(this);
}

} // namespace qzv

#include "moc_Font.cpp"
