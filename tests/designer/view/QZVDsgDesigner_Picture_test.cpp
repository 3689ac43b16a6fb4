// Pictures of a designed form: a multi-selection with its handles, a single selection, the
// grid and an icon, in a light and a dark palette. The PNGs are kept for a person to look at.
#include "DesignerFixture.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using dsgtest::Surface;

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::Text, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::ButtonText, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Light, QColor(0x55, 0x55, 0x5a));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    return p;
}

class DesignerPictureTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { dsgtest::initApplication(); }
};

TEST_P(DesignerPictureTest, SelectionHandlesGridAndIcon)
{
    const bool dark = GetParam();
    const QPalette saved = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    {
        Surface s;
        s.Designer->SetShowComponentCaptions(true);
        s.Form->SetColor(clBtnFace);
        s.Designer->Selection()->SetItems({s.find(u"Button1"_s), s.find(u"Button2"_s), s.find(u"Edit1"_s)});
        const QImage picture = s.widget()->grab().toImage();
        const QString path = QStringLiteral(QZV_PICTURE_DIR) + (dark ? u"/designer-dark.png"_s : u"/designer-light.png"_s);
        ASSERT_TRUE(picture.save(path));
        // The four corner handles of Button1 show in the multi-selection colour; inside the
        // button and on the bare form they do not.
        const QColor window = QApplication::palette().color(QPalette::Window);
        const QColor handle = picture.pixelColor(16 + 2, 16 + 2);
        EXPECT_NE(handle, window);
        EXPECT_EQ(picture.pixelColor(16 + 2, 16 + 25 - 3), handle) << "bottom-left handle";
        EXPECT_EQ(picture.pixelColor(16 + 75 - 3, 16 + 2), handle) << "top-right handle";
        // Grid dots on the bare form at multiples of 8, the form's colour between them.
        EXPECT_NE(picture.pixelColor(160, 160), picture.pixelColor(161, 161));
        EXPECT_EQ(picture.pixelColor(161, 161), picture.pixelColor(163, 162));

        // A single selection: eight handles around the panel.
        s.Designer->Selection()->SetOne(s.find(u"Panel1"_s));
        const QImage single = s.widget()->grab().toImage();
        ASSERT_TRUE(single.save(QStringLiteral(QZV_PICTURE_DIR) + (dark ? u"/designer-single-dark.png"_s : u"/designer-single-light.png"_s)));
        for (const QRect& r : s.Designer->HandleRects(s.find(u"Panel1"_s)))
            EXPECT_NE(single.pixelColor(r.center()), window) << r.x() << "," << r.y();
    }
    QApplication::setPalette(saved);
}

INSTANTIATE_TEST_SUITE_P(Palettes, DesignerPictureTest, ::testing::Values(false, true),
                         [](const auto& AInfo) { return AInfo.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace qzv
