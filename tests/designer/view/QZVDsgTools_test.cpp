// The tools around the surface: the alignment palette's buttons and the order dialogs.
#include "DesignerFixture.h"

#include <designer/view/QZVDsgAlignPalette.h>
#include <designer/view/QZVDsgOrderDialogs.h>
#include <platform/vcl/ActnList.h>
#include <platform/vcl/StdCtrls.h>

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using dsgtest::Surface;

// Runs the alignment palette and the order dialogs against the designer of a Surface, made either
// from the fixture's form or from a form text given by the test. The selection has to be set
// first, since the tools work on it. The palette is driven by real clicks on its buttons and
// changes the form at once; a dialog edits only its own list until accept applies it. Both kinds
// of change are checked in the designer's history as well as on the components.
class DesignerToolsTest : public ::testing::Test {
protected:
    void SetUp() override { dsgtest::initApplication(); }
};

// Each button of the palette does what its hint says to three selected buttons: A (10, 40,
// 50 x 30, selected first), B (0, 0, 75 x 25) and C (100, 70, 20 x 10) on a 400 x 300 form.
TEST_F(DesignerToolsTest, EachPaletteButtonAlignsTheSelection)
{
    const char* form = "object F: TForm\r\n  Width = 400\r\n  Height = 300\r\n"
                       "  object A: TButton\r\n    Left = 10\r\n    Top = 40\r\n    Width = 50\r\n    Height = 30\r\n  end\r\n"
                       "  object B: TButton\r\n    Left = 0\r\n    Top = 0\r\n    Width = 75\r\n    Height = 25\r\n  end\r\n"
                       "  object C: TButton\r\n    Left = 100\r\n    Top = 70\r\n    Width = 20\r\n    Height = 10\r\n  end\r\n"
                       "end\r\n";
    // Left and top take the smallest edge, 0 from B; right and bottom take the largest, 100 + 20 =
    // 120 and 70 + 10 = 80 from C. Centers follow A: its middle is 10 + 25 = 35, so C goes to 35 -
    // 10 = 25. Centering in the window treats each control alone, (400 - 50) / 2 = 175 for A.
    // Equal spacing keeps the outer two and evens out the left or top edges, not the gaps: 0, 50,
    // 100.
    const struct {
        const char* hint;
        QList<QPoint> expected;  // A, B, C
    } cases[] = {
        {"Align left edges", {{0, 40}, {0, 0}, {0, 70}}},
        {"Align horizontal centers", {{10, 40}, {-2, 0}, {25, 70}}},
        {"Center horizontally in window", {{175, 40}, {163, 0}, {190, 70}}},
        {"Space equally, horizontally", {{50, 40}, {0, 0}, {100, 70}}},
        {"Align right edges", {{70, 40}, {45, 0}, {100, 70}}},
        {"Align tops", {{10, 0}, {0, 0}, {100, 0}}},
        {"Align vertical centers", {{10, 40}, {0, 43}, {100, 50}}},
        {"Center vertically in window", {{10, 135}, {0, 138}, {100, 145}}},
        {"Space equally, vertically", {{10, 35}, {0, 0}, {100, 70}}},
        {"Align bottoms", {{10, 50}, {0, 55}, {100, 70}}},
    };
    // The tag is both the palette's button number and the row index, so the rows must stand in the
    // palette's order; the hint check catches a mismatch.
    for (int tag = 0; tag < 10; ++tag) {
        const auto& c = cases[tag];
        SCOPED_TRACE(c.hint);
        Surface s(form);
        TQZVAlignPalette palette(nullptr);
        palette.SetDesigner(s.Designer.get());
        QToolButton* button = palette.Button(tag);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.hint));
        // The order matters: A comes first and is the one the center alignments follow.
        s.Designer->Selection()->SetItems({s.find(u"A"_s), s.find(u"B"_s), s.find(u"C"_s)});
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(s.bounds(u"A"_s).topLeft(), c.expected[0]);
        EXPECT_EQ(s.bounds(u"B"_s).topLeft(), c.expected[1]);
        EXPECT_EQ(s.bounds(u"C"_s).topLeft(), c.expected[2]);
        // Up to three controls have moved, yet the history holds one entry, so a single undo takes
        // the whole alignment back.
        EXPECT_EQ(s.Designer->History().Count(), 1);
    }
    // Without a designer, or with an inactive one, the buttons do nothing.
    TQZVAlignPalette palette(nullptr);
    QTest::mouseClick(palette.Button(0), Qt::LeftButton);
    {
        // The palette is declared outside this block and outlives the surface, so the designer is
        // destroyed while the palette still refers to it.
        Surface s(form);
        palette.SetDesigner(s.Designer.get());
    }
    EXPECT_EQ(palette.Designer(), nullptr) << "a destroyed designer is let go";
}

TEST_F(DesignerToolsTest, TabOrderDialogListsTheRightParentAndAppliesOnOk)
{
    Surface s;
    // A panel with windowed children lists those; a button lists its siblings.
    s.Designer->Selection()->SetOne(s.find(u"Panel1"_s));
    {
        TQZVOrderDialog dialog(*s.Designer, TQZVOrderDialog::Kind::TabOrder);
        EXPECT_EQ(dialog.OrderParent(), s.find(u"Panel1"_s));
        EXPECT_EQ(dialog.Entries(), QStringList{u"Inner"_s});
    }
    // A button holds no windowed children, so the dialog turns to its parent, the form. Actions is
    // not in the list because it is not a windowed control.
    s.Designer->Selection()->SetOne(s.find(u"Button2"_s));
    TQZVOrderDialog dialog(*s.Designer, TQZVOrderDialog::Kind::TabOrder);
    EXPECT_EQ(dialog.OrderParent(), s.Form.get());
    EXPECT_EQ(dialog.Entries(), (QStringList{u"Button1"_s, u"Button2"_s, u"Edit1"_s, u"Panel1"_s}));
    dialog.SetCurrent(0);
    QTest::mouseClick(dialog.UpButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.Current(), 0) << "the first entry does not move up";
    // Four presses on a list of four: three bring Button1 from 0 to 3, and the fourth finds it at
    // the end and does nothing.
    QTest::mouseClick(dialog.DownButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.DownButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.DownButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.DownButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.Entries(), (QStringList{u"Button2"_s, u"Edit1"_s, u"Panel1"_s, u"Button1"_s}));
    EXPECT_EQ(dialog.Current(), 3) << "the last entry does not move down";
    EXPECT_EQ(s.get<TWinControl>(u"Button1"_s)->TabOrder(), 0) << "nothing changes before Ok";
    // Stands for the Ok button. The positions in the list become the tab orders: Button1 gets 3
    // and Button2, now first, gets 0.
    dialog.accept();
    EXPECT_EQ(s.get<TWinControl>(u"Button1"_s)->TabOrder(), 3);
    EXPECT_EQ(s.get<TWinControl>(u"Button2"_s)->TabOrder(), 0);
    EXPECT_EQ(s.Designer->History().UndoLabel(), u"Order"_s);
}

TEST_F(DesignerToolsTest, CreationOrderDialogListsNonvisualComponents)
{
    // The only component is visual, so the list has just a placeholder line, which must not be
    // taken for a component when the dialog is accepted.
    Surface plain("object F: TForm\r\n  object B: TButton\r\n  end\r\nend\r\n");
    TQZVOrderDialog empty(*plain.Designer, TQZVOrderDialog::Kind::CreationOrder);
    EXPECT_EQ(empty.Entries(), QStringList{u"(None)"_s});
    const QByteArray before = plain.save();
    empty.accept();
    EXPECT_EQ(plain.save(), before) << "Ok on (None) changes nothing";
    EXPECT_FALSE(plain.Designer->History().CanUndo());

    Surface s;
    // Created after the fixture's Actions and owned by the form, so it starts out second in the
    // list.
    auto* second = new TActionList(s.Form.get());
    second->SetName(u"Second"_s);
    TQZVOrderDialog dialog(*s.Designer, TQZVOrderDialog::Kind::CreationOrder);
    EXPECT_EQ(dialog.Entries(), (QStringList{u"Actions"_s, u"Second"_s}));
    dialog.SetCurrent(1);
    dialog.MoveUp();
    dialog.accept();
    const QByteArray text = s.save();
    // The form is written in creation order, so the new order shows in the saved text, with Second
    // ahead of Actions.
    EXPECT_LT(text.indexOf("object Second:"), text.indexOf("object Actions:"));
}

} // namespace
} // namespace qzv
