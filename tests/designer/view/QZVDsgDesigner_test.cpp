// The designer surface driven by the mouse and the keyboard: selection, rubber band, moving
// and sizing with and without the grid, insertion, locks, and the paint guard.
#include "DesignerFixture.h"

#include <designer/QZVDsgObjects.h>
#include <platform/rtl/ServiceProvider.h>
#include <designer/view/QZVDsgServices.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/StdCtrls.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using dsgtest::Surface;

// Drives a designer with synthetic clicks, drags and keys and reads the outcome back as selected
// names, component bounds or saved text. Apart from the grid clamp and the activation checks, the
// tests run on a Surface, whose default form holds Button1, Button2, Edit1, Panel1 with Inner
// inside it, and the icon Actions. The expected coordinates rest on that layout, so moving a
// control of the fixture shifts numbers here. Steps within one test usually build on the selection
// and bounds left by the step before, while table rows each get a new Surface.
class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override { dsgtest::initApplication(); }
};

TEST_F(DesignerTest, ClickShiftClickAndTheListFollow)
{
    Surface s;
    EXPECT_EQ(s.selectedNames(), QStringList{u"Form1"_s}) << "activation selects the root";

    s.click({20, 20});
    EXPECT_EQ(s.selectedNames(), QStringList{u"Button1"_s});
    EXPECT_EQ(s.listNames(), QStringList{u"Button1"_s}) << "the Selection list mirrors the surface";

    s.click({20, 60}, Qt::ShiftModifier);
    EXPECT_EQ(s.selectedNames(), (QStringList{u"Button1"_s, u"Button2"_s}));
    EXPECT_EQ(s.Designer->DefaultComponent(), s.find(u"Button2"_s)) << "the last one clicked is the default";

    s.click({380, 280}, Qt::ShiftModifier);
    EXPECT_EQ(s.selectedNames(), (QStringList{u"Button1"_s, u"Button2"_s}))
        << "Shift on the root changes nothing while controls are selected";

    // Shift-click toggles: the first click takes Button1 out and leaves Button2, and the second
    // would leave nothing, which is when the root comes back.
    s.click({20, 20}, Qt::ShiftModifier);
    s.click({20, 60}, Qt::ShiftModifier);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Form1"_s}) << "deselecting the last control selects the root";

    // A click on a control inside a panel selects that control, not the panel.
    s.click({220, 36});
    EXPECT_EQ(s.selectedNames(), QStringList{u"Inner"_s});

    // The list drives the surface too.
    s.Selection->SetItems({s.find(u"Edit1"_s), s.find(u"Actions"_s)});
    EXPECT_EQ(s.selectedNames(), (QStringList{u"Edit1"_s, u"Actions"_s}));
}

TEST_F(DesignerTest, RubberBandSelectsWhatItTouches)
{
    const struct {
        const char* why;
        QPoint from, to;
        QStringList expected;
    } cases[] = {
        {"two controls: both, not the root", {8, 8}, {100, 70}, {u"Button1"_s, u"Button2"_s}},
        {"an edge that touches counts", {100, 110}, {137, 130}, {u"Edit1"_s}},
        {"empty space leaves the root", {110, 200}, {180, 260}, {u"Form1"_s}},
        {"an icon is taken like a control", {290, 190}, {310, 210}, {u"Actions"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new surface starts with the root selected, so the row that expects Form1 shows that an
        // empty band leaves that selection alone, whatever the rows before it did.
        Surface s;
        s.Designer->SetSnapToGrid(false);
        s.drag(c.from, c.to);
        EXPECT_EQ(s.selectedNames(), c.expected);
    }
    // Ctrl starts the band inside the container under the cursor.
    Surface s;
    // The press at (205, 20) is over Panel1. With Ctrl the band runs among the panel's children,
    // so Inner is selected and the panel itself is not.
    s.drag({205, 20}, {260, 60}, Qt::ControlModifier);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Inner"_s});
}

TEST_F(DesignerTest, MovingByMouseSnapsToTheGridOrToNeighbours)
{
    const struct {
        const char* why;
        bool snap;
        bool alignLines;
        QPoint by;
        QPoint expected;  // Button1's new top-left, from (16, 16)
    } cases[] = {
        {"11 pixels become one step of 8", true, false, {11, 0}, {24, 16}},
        {"13 pixels become two steps", true, false, {13, 13}, {32, 32}},
        {"without snapping the mouse rules", false, false, {11, 3}, {27, 19}},
        {"without align lines the grid", true, false, {0, 97}, {16, 112}},
        {"Panel1's bottom edge 2 pixels away beats the grid", true, true, {0, 97}, {16, 111}},
        {"both axes aligned: Button2's left and Panel1's bottom", true, true, {4, 97}, {16, 111}},
        {"the grid still rules the axis nothing is near on", true, true, {11, 97}, {24, 111}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Surface s;
        s.Designer->SetSnapToGrid(c.snap);
        s.Designer->SetShowAlignLines(c.alignLines);
        // The press at (30, 30) lands inside Button1, so this is a move and not a band. With the
        // grid, 16 + 11 = 27 goes to 24 and 16 + 13 = 29 goes to 32. For the vertical align line
        // the loose top is 16 + 97 = 113, which puts the bottom edge at 138; pulling it to
        // Panel1's bottom at 136 gives a top of 111 instead of the grid's 112.
        s.drag({30, 30}, QPoint(30, 30) + c.by);
        EXPECT_EQ(s.bounds(u"Button1"_s).topLeft(), c.expected);
        EXPECT_EQ(s.bounds(u"Button1"_s).size(), QSize(75, 25));
    }
}

TEST_F(DesignerTest, MovingAMixedSelectionLeavesLockedControlsWhereTheyAre)
{
    Surface s;
    s.click({20, 20});
    s.click({20, 60}, Qt::ShiftModifier);
    // Both buttons are already selected when the lock is set. The drag on Button1 then carries
    // only Button1, from 16 to 32.
    s.Designer->LockComponent(s.find(u"Button2"_s), lmNoMove);
    s.drag({30, 30}, {46, 30});
    EXPECT_EQ(s.bounds(u"Button1"_s).topLeft(), QPoint(32, 16));
    EXPECT_EQ(s.bounds(u"Button2"_s).topLeft(), QPoint(16, 56)) << "move-locked";

    // A locked control itself selects but does not drag.
    s.drag({20, 60}, {60, 100});
    EXPECT_EQ(s.selectedNames(), QStringList{u"Button2"_s});
    EXPECT_EQ(s.bounds(u"Button2"_s).topLeft(), QPoint(16, 56));
}

TEST_F(DesignerTest, SizingByEachHandle)
{
    // Edit1 is at (16, 96) 121 x 23; each handle is dragged 16 right and 16 down (snap off).
    const struct {
        TMouseHandlePos handle;
        // Worked from the edge that moves: a left handle gives left 16 + 16 = 32 and width 121 -
        // 16 = 105, a right one width 137, a top one top 112 and height 23 - 16 = 7, a bottom one
        // height 39.
        QRect expected;
    } cases[] = {
        {ppTopLeft, {32, 112, 105, 7}},   {ppTop, {16, 112, 121, 7}},
        {ppTopRight, {16, 112, 137, 7}},  {ppRight, {16, 96, 137, 23}},
        {ppBottomRight, {16, 96, 137, 39}}, {ppBottom, {16, 96, 121, 39}},
        {ppBottomLeft, {32, 96, 105, 39}}, {ppLeft, {32, 96, 105, 23}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.handle));
        Surface s;
        // Grid and align lines are both off so that the edge follows the mouse by exactly 16
        // pixels. The move test shows how either of them can pull a position away from where the
        // mouse put it.
        s.Designer->SetSnapToGrid(false);
        s.Designer->SetShowAlignLines(false);
        s.click({20, 100});
        // The handle rectangles are indexed by the handle position, so the enum value of the row
        // picks the rectangle to press.
        const QPoint handle = s.Designer->HandleRects(s.find(u"Edit1"_s))[size_t(c.handle)].center();
        s.drag(handle, handle + QPoint(16, 16));
        EXPECT_EQ(s.bounds(u"Edit1"_s), c.expected);
    }
    // The bottom handle dragged up past the top edge flips the rectangle.
    Surface s;
    s.Designer->SetSnapToGrid(false);
    s.Designer->SetShowAlignLines(false);
    s.click({20, 100});
    const QPoint bottom = s.Designer->HandleRects(s.find(u"Edit1"_s))[ppBottom].center();
    // The bottom edge starts at 96 + 23 = 119 and ends at 86, above the top edge at 96. The two
    // edges change roles: top 86, height 10, and not a negative height.
    s.drag(bottom, bottom - QPoint(0, 33));
    EXPECT_EQ(s.bounds(u"Edit1"_s), QRect(16, 86, 121, 10));
    // A size-locked control shows handles but does not size.
    s.Designer->LockComponent(s.find(u"Edit1"_s), lmNoResize);
    // The same surface goes on, so this is the flipped rectangle from the step above and not
    // Edit1's first position.
    const QRect before = s.bounds(u"Edit1"_s);
    // The part of the handle outside the control: a press there is on the form.
    const QPoint right = s.Designer->HandleRects(s.find(u"Edit1"_s))[ppRight].center() + QPoint(2, 0);
    s.drag(right, right + QPoint(20, 0));
    EXPECT_EQ(s.bounds(u"Edit1"_s), before);
}

TEST_F(DesignerTest, KeyboardMovesSizesAndWalks)
{
    // One-pixel steps must be the same with the grid on and off: the position goes from (16, 16)
    // to (17, 17), then the size from 75 x 25 to 76 x 24.
    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap ? "grid on" : "grid off");
        Surface s;
        s.Designer->SetSnapToGrid(snap);
        s.click({20, 20});
        s.key(Qt::Key_Right, Qt::ControlModifier);
        s.key(Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(s.bounds(u"Button1"_s), QRect(17, 17, 75, 25)) << "Ctrl+arrow moves one pixel";
        s.key(Qt::Key_Right, Qt::ShiftModifier);
        s.key(Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_EQ(s.bounds(u"Button1"_s), QRect(17, 17, 76, 24)) << "Shift+arrow sizes one pixel";
    }
    Surface s;
    s.click({20, 20});
    s.key(Qt::Key_Down);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Button2"_s}) << "arrow: the nearest sibling below";
    s.key(Qt::Key_Right);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Panel1"_s});
    // Edit1 reaches to x = 16 + 121 = 137, while Button1 ends at 91, so Edit1 is the closer one
    // when looking left from the panel.
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Edit1"_s}) << "nearer to Panel1's left edge than Button1";
    // From here Tab goes Panel1, Inner, Actions, Button1. It enters the panel to reach Inner, and
    // this round does not stop at the root.
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Panel1"_s}) << "Tab: the next in creation order";
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Inner"_s});
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Actions"_s}) << "an icon takes its turn";
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Button1"_s}) << "wraps";
    s.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Actions"_s});
    s.click({220, 36});
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Panel1"_s}) << "Escape: the parent";
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Form1"_s});

    // Sizing stops at zero.
    s.click({20, 60});
    // At one pixel a step, thirty presses bring the height down to zero, and it must stay there
    // and not turn negative.
    for (int i = 0; i < 30; ++i)
        s.key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(s.bounds(u"Button2"_s).height(), 0);
}

// The palette's choice, through the provider.
class PaletteChoice : public IQZVCompInsService {
public:
    // Null means that nothing is to be inserted, so a click then selects as usual. The tests set
    // it before each insertion.
    const TMetaClass* Chosen = nullptr;
    int InsertedCount = 0;
    // The class goes back through the reference parameter; the designer reads its answer there.
    void Inserting(TObject*, const TMetaClass*& AComponentClass) override { AComponentClass = Chosen; }
    void Inserted(TQZVDesigner*) override
    {
        // Clearing the choice makes it good for one insertion. Without this the next click would
        // insert the same class again.
        ++InsertedCount;
        Chosen = nullptr;
    }
};

TEST_F(DesignerTest, InsertingByClickAndByRectangle)
{
    Surface s;
    TQZVServiceProvider provider(nullptr);
    PaletteChoice palette;
    provider.Services().RegisterService<IQZVCompInsService>(&palette);
    s.Designer->SetServiceProvider(&provider);

    palette.Chosen = ClassOf<TButton>();
    // An insertion takes the grid point at or before the click, not the nearest one: 101 gives 96
    // although 104 is closer, and 203 gives 200.
    s.click({101, 203});
    auto* made = s.get<TButton>(u"Button3"_s);
    ASSERT_NE(made, nullptr) << "named after its class, the next free number";
    EXPECT_EQ(s.bounds(u"Button3"_s), QRect(96, 200, 75, 25)) << "the grid point before the click, own size";
    EXPECT_EQ(s.selectedNames(), QStringList{u"Button3"_s});
    EXPECT_EQ(palette.InsertedCount, 1);
    EXPECT_TRUE(made->ComponentState() & TComponentStateFlag::csDesigning);

    palette.Chosen = ClassOf<TEdit>();
    // The press lies over Panel1, so the new edit becomes its child and its bounds count from the
    // panel's corner. Its 89 x 33 is one more each way than the whole grid steps 88 and 32.
    s.drag({205, 100}, {290, 131});
    EXPECT_EQ(s.bounds(u"Edit2"_s), QRect(0, 80, 89, 33)) << "inside Panel1, from its grid point";
    EXPECT_EQ(s.get<TEdit>(u"Edit2"_s)->Parent(), s.find(u"Panel1"_s));

    palette.Chosen = ClassOf<TActionList>();
    // An action list has no control bounds, so its place is read through ComponentRect. Its top
    // follows the same grid rule, 250 becoming 248.
    s.click({40, 250});
    EXPECT_EQ(s.Designer->ComponentRect(s.find(u"ActionList1"_s)).topLeft(), QPoint(40, 248));

    // A container locked against insertion refuses; the click selects instead.
    s.Designer->LockComponent(s.find(u"Panel1"_s), lmNoInsertIn);
    palette.Chosen = ClassOf<TButton>();
    s.click({350, 120});
    EXPECT_EQ(s.find(u"Button4"_s), nullptr);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Panel1"_s});
    // The provider and the palette are declared after the surface and therefore destroyed before
    // it. Detaching here keeps the designer from holding a pointer to them at that point.
    s.Designer->SetServiceProvider(nullptr);
}

TEST_F(DesignerTest, DeletingHonoursLocksAndNamesTheLockedOne)
{
    Surface s;
    // The lock sits on the child, yet it is the deletion of its parent that must be refused,
    // because deleting Panel1 would take Inner along.
    s.Designer->LockComponent(s.find(u"Inner"_s), lmNoDelete);
    s.click({300, 100});
    EXPECT_EQ(s.selectedNames(), QStringList{u"Panel1"_s});
    // Comparing the whole saved text shows that the refused deletion did not remove a part of the
    // form before it stopped.
    const QByteArray before = s.save();
    s.key(Qt::Key_Delete);
    EXPECT_EQ(s.LastError, u"Component 'Panel1' or one of its childrens can not\r\nbe deleted because they are locked"_s);
    EXPECT_EQ(s.save(), before);

    s.Designer->LockComponent(s.find(u"Button1"_s), lmNoDelete);
    s.Designer->Selection()->SetItems({s.find(u"Panel1"_s), s.find(u"Button1"_s)});
    // The inner catch checks the text and throws again, because EXPECT_THROW has to see the
    // exception itself. Called directly, the deletion raises; through the Delete key above, the
    // error was read from LastError.
    EXPECT_THROW(
        {
            try {
                s.Designer->DeleteSelectedComponents();
            } catch (const EQZVDesigner& e) {
                EXPECT_EQ(e.Message(), u"Some components are locked. Can not delete components"_s);
                throw;
            }
        },
        EQZVDesigner);

    // The refused call left Panel1 and Button1 selected, so once the locks are gone the key
    // deletes both without a new selection.
    s.Designer->ClearAllLocks();
    s.key(Qt::Key_Delete);
    EXPECT_EQ(s.find(u"Panel1"_s), nullptr);
    EXPECT_EQ(s.find(u"Inner"_s), nullptr) << "a container goes with what it holds";
    EXPECT_EQ(s.find(u"Button1"_s), nullptr);
    EXPECT_EQ(s.selectedNames(), QStringList{u"Form1"_s});
}

TEST_F(DesignerTest, GridStepsClamp)
{
    TQZVDesignerGrid grid;
    const struct {
        int set, expected;
    } cases[] = {{1, 2}, {2, 2}, {8, 8}, {32, 32}, {40, 32}, {-5, 2}};
    for (const auto& c : cases) {
        // Steps stay within 2 to 32, both ends included: 1 and -5 become 2, 40 becomes 32, and 2,
        // 8 and 32 are kept.
        grid.SetXStep(c.set);
        grid.SetYStep(c.set);
        EXPECT_EQ(grid.XStep(), c.expected) << c.set;
        EXPECT_EQ(grid.YStep(), c.expected) << c.set;
    }
}

// A control whose own painting code raises.
class ThrowingWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { throw std::runtime_error("paint failed"); }
};

// Gives the designer a control whose widget comes from CreateWidget and throws from its paint
// event, so the failure arises inside Qt's painting and not in a call made by the test.
class TThrowingControl : public TControl {
public:
    explicit TThrowingControl(TComponent* AOwner) : TControl(AOwner) {}

protected:
    std::unique_ptr<QWidget> CreateWidget() override { return std::make_unique<ThrowingWidget>(); }
};

TEST_F(DesignerTest, AControlThatRaisesWhilePaintingDoesNotStopTheSurface)
{
    Surface s;
    // The form is the owner, so the test keeps a plain pointer and does not delete the control.
    auto* bad = new TThrowingControl(s.Form.get());
    bad->SetName(u"Bad"_s);
    bad->SetBounds(120, 150, 60, 40);
    bad->SetDesigning(true);
    bad->SetParent(s.Form.get());
    // The grab paints synchronously, so an exception that got past the guard would surface in this
    // statement and end the test.
    const QImage picture = s.widget()->grab().toImage();  // paints every widget now
    EXPECT_FALSE(picture.isNull());
    // The surface goes on working.
    s.click({130, 160});
    EXPECT_EQ(s.selectedNames(), QStringList{u"Bad"_s});
    s.drag({130, 160}, {146, 160});
    // The control starts at 120 and is dragged by 16, giving 136. Both are multiples of 8, so the
    // grid changes nothing.
    EXPECT_EQ(bad->Left(), 136);
}

TEST_F(DesignerTest, ActivationChecksItsWiring)
{
    dsgtest::initApplication();
    TQZVDesigner designer(nullptr);
    // Gives the text of the exception, or an empty string when none was raised. An action that
    // wrongly succeeds therefore fails the comparison with the expected text.
    const auto messageOf = [&](const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    // The checks build on one another: each error names what is still needed, and the next lines
    // supply it before the following attempt.
    EXPECT_EQ(messageOf([&] { designer.SetActive(true); }), u"Design control not specified"_s);
    TForm form(nullptr);
    TQZVModule module(nullptr);
    module.SetRoot(&form);
    designer.SetModule(&module);
    EXPECT_EQ(messageOf([&] { designer.SetActive(true); }), u"Selection component not specified"_s);
    TQZVDesignObjects list(nullptr);
    designer.SetSelection(&list);
    EXPECT_EQ(messageOf([&] { designer.SetAllComponents(&list); }),
              u"Selection and RootChildren must not refer to the same component."_s);
    EXPECT_EQ(messageOf([&] { designer.SelectAll(); }), u"Designer must be active"_s);
    // Called outside messageOf, so that an exception here fails the test: module, root and
    // selection are now all set.
    designer.SetActive(true);
    EXPECT_EQ(messageOf([&] { designer.SetModule(nullptr); }), u"Designer must be inactive"_s);
    // The module cannot be changed while the designer is active, so it is switched off before the
    // form is taken out of the module.
    designer.SetActive(false);
    module.SetRoot(nullptr);
}

} // namespace
} // namespace qzv
