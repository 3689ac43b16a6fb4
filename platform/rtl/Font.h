// TFont without a user interface (name, size, colour, style) and the colour constants.
//
// The visual layer turns it into a Qt font; here it is the persistent value that forms
// stream and the inspector edits.
#pragma once

#include "Component.h"
#include "Fwd.h"
#include "Method.h"

#include <QString>

namespace qzv {

// A colour: $00BBGGRR, or a system colour $FF0000nn (nn the system colour index).
using TColor = qint32;

// grep ORDER COLORS: the colour identifiers the streams and the inspector know.
#define QZV_COLORS(X)                                                                              \
    X(clBlack, 0x000000) X(clMaroon, 0x000080) X(clGreen, 0x008000) X(clOlive, 0x008080)           \
    X(clNavy, 0x800000) X(clPurple, 0x800080) X(clTeal, 0x808000) X(clGray, 0x808080)              \
    X(clSilver, 0xC0C0C0) X(clRed, 0x0000FF) X(clLime, 0x00FF00) X(clYellow, 0x00FFFF)             \
    X(clBlue, 0xFF0000) X(clFuchsia, 0xFF00FF) X(clAqua, 0xFFFF00) X(clWhite, 0xFFFFFF)            \
    X(clMoneyGreen, 0xC0DCC0) X(clSkyBlue, 0xF0CAA6) X(clCream, 0xF0FBFF) X(clMedGray, 0xA4A0A0)   \
    X(clScrollBar, 0xFF000000) X(clBackground, 0xFF000001) X(clActiveCaption, 0xFF000002)          \
    X(clInactiveCaption, 0xFF000003) X(clMenu, 0xFF000004) X(clWindow, 0xFF000005)                 \
    X(clWindowFrame, 0xFF000006) X(clMenuText, 0xFF000007) X(clWindowText, 0xFF000008)             \
    X(clCaptionText, 0xFF000009) X(clActiveBorder, 0xFF00000A) X(clInactiveBorder, 0xFF00000B)     \
    X(clAppWorkSpace, 0xFF00000C) X(clHighlight, 0xFF00000D) X(clHighlightText, 0xFF00000E)        \
    X(clBtnFace, 0xFF00000F) X(clBtnShadow, 0xFF000010) X(clGrayText, 0xFF000011)                  \
    X(clBtnText, 0xFF000012) X(clInactiveCaptionText, 0xFF000013) X(clBtnHighlight, 0xFF000014)    \
    X(cl3DDkShadow, 0xFF000015) X(cl3DLight, 0xFF000016) X(clInfoText, 0xFF000017)                 \
    X(clInfoBk, 0xFF000018) X(clHotLight, 0xFF00001A) X(clGradientActiveCaption, 0xFF00001B)       \
    X(clGradientInactiveCaption, 0xFF00001C) X(clMenuHighlight, 0xFF00001D)                        \
    X(clMenuBar, 0xFF00001E) X(clNone, 0x1FFFFFFF) X(clDefault, 0x20000000)

#define QZV_COLOR_CONST(Name, Value) inline constexpr TColor Name = TColor(quint32(Value));
QZV_COLORS(QZV_COLOR_CONST)
#undef QZV_COLOR_CONST

// The font name a TFont starts with; it is not streamed while unchanged.
inline constexpr char16_t DefaultFontName[] = u"Sans Serif";

class TFont : public TPersistent {
    Q_OBJECT
public:
    enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

private:
    Q_PROPERTY(qint32 Color READ Color WRITE SetColor)
    Q_CLASSINFO("Color", "default clWindowText; type TColor")
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_CLASSINFO("Name", "stored IsNameStored")
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_CLASSINFO("Size", "default 8")
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_CLASSINFO("Style", "default []")

public:
    // AOwner is the object the font belongs to, for name paths; it does not own the font.
    explicit TFont(TPersistent* AOwner = nullptr);
    ~TFont() override;

    TColor Color() const { return FColor; }
    void SetColor(TColor AValue);
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue);
    int Size() const { return FSize; }
    void SetSize(int AValue);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles AValue);
    Q_INVOKABLE bool IsNameStored() const { return FName != QStringView(DefaultFontName); }

    void Assign(TPersistent* ASource) override;
    TPersistent* GetOwner() const override { return FOwner; }

    // Heard after every change of a value.
    TNotifyEvent OnChange;

private:
    void changed();

    TPersistent* FOwner;
    TColor FColor = clWindowText;
    QString FName = QString::fromUtf16(DefaultFontName);
    int FSize = 8;
    TFontStyles FStyle;
};

// The identifier of a colour constant ("clBtnFace"), empty when the value has none.
QString ColorToIdent(TColor AColor);
bool IdentToColor(QStringView AIdent, TColor& AColor);

Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

} // namespace qzv

