// A form with each standard control, read from its text form, shown offscreen and grabbed.
#include "VclTesting.h"

#include <platform/vcl/Graphics.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

TEST(PictureTest, FormReadFromTextIsGrabbedToPng)
{
    InitVclTests();
    QString text;
    {
        TSampleForm designed(nullptr);
        BuildSampleForm(designed);
        text = ComponentToText(designed);
    }
    TSampleForm form(nullptr);
    LoadFromText(form, text);
    form.Show();
    QApplication::processEvents();

    const QImage image = form.Handle()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(480, 360));
    const QString path = QDir(QStringLiteral(QZV_VCL_PICTURE_DIR)).filePath(u"vcl_sample_form.png"_s);
    ASSERT_TRUE(image.save(path)) << path.toStdString();

    // The top panel has the tool-tip colour, the memo its own value.
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(image.pixelColor(240, 20), ColorToQColor(clInfoBk, palette));
    EXPECT_EQ(image.pixelColor(150, 170), QColor(0xFF, 0xFF, 0xE0));
}

} // namespace
} // namespace qzv::test
