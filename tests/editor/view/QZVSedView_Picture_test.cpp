// A picture of the view: a highlighted Pascal unit with a folded block, breakpoints of each kind,
// the execution point, a stack frame and a selection, in a light and a dark palette. The PNGs are
// left in the build folder to be looked at.
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>
#include <editor/view/QZVSedView.h>

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

const char16_t* const Unit = uR"(unit Shapes;

{ Areas of simple shapes,
  with a report. }
interface

function Area(W, H: Integer): Integer;
procedure Report(const Caption: string);

implementation

function Area(W, H: Integer): Integer;
begin
  Result := W * H;
end;

procedure Report(const Caption: string);
var
  I, Total: Integer;
begin
  Total := 0;
  for I := 1 to 10 do
  begin
    Total := Total + Area(I, I + 1);
    if Total > 100 then
      Writeln('Large: ', Total);
  end;
  Writeln(Caption, ': ', Total); // done
end;

end.
)";

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::Text, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QImage picture(bool ADark)
{
    static int argc = 1;
    static char name[] = "qzv_editor_view_test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    TQZVEditDocument doc;
    TQZVEditParser parser;
    parser.SetSchemesDir(QStringLiteral(QZV_DATA_DIR) + u"/schemes"_s);
    parser.LoadSchemeDoc(u"Pascal"_s, u"Default"_s);
    doc.SetText(QString::fromUtf16(Unit));
    doc.SetParser(&parser);
    TQZVEditView view;
    if (ADark)
        view.setPalette(darkPalette());
    view.resize(620, 470);
    view.SetDocument(&doc);
    view.show();
    view.CollapseFold(22); // the for loop's begin ... end
    doc.SetBreakpointKind(*doc.Breakpoints().CreateMarkAt(20, 0), mkBreakActive);
    doc.SetBreakpointKind(*doc.Breakpoints().CreateMarkAt(21, 0), mkBreakDisabled);
    doc.SetBreakpointKind(*doc.Breakpoints().CreateMarkAt(17, 0), mkBreakInactive);
    doc.SetDebugFrameKind(*doc.DebugFrameLines().CreateMarkAt(28, 0), fkFrameTop);
    doc.SetDebugFrameKind(*doc.DebugFrameLines().CreateMarkAt(6, 0), fkFrame);
    view.Select(doc.GetLineStart(13) + 2, doc.GetLineStart(13) + 17);
    view.setFocus();
    QImage shot = view.grab().toImage();
    // Lines painted again come from the shaped-text cache and must look the same.
    const QImage again = view.grab().toImage();
    const QImage third = view.grab().toImage();
    EXPECT_EQ(again, third);
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            differing += shot.pixel(x, y) != third.pixel(x, y);
    EXPECT_LT(differing, shot.width() * shot.height() / 200) << "cached lines paint differently";
    doc.SetParser(nullptr);
    return third;
}

} // namespace

TEST(EditViewPicture, HighlightedUnitWithMarksInLightAndDarkPalettes)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QImage shot = picture(dark);
        ASSERT_FALSE(shot.isNull());
        const QString file = QStringLiteral(QZV_PICTURE_DIR) + (dark ? u"/editview-dark.png"_s : u"/editview-light.png"_s);
        EXPECT_TRUE(shot.save(file));
        // The text area's background follows the palette.
        const QColor corner = shot.pixelColor(shot.width() - 30, shot.height() - 30);
        EXPECT_EQ(corner.lightness() < 128, dark);
    }
}
