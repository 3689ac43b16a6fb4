// Site views: frames where the zones are, tabs, splitter drags, auto-hide, close, Ctrl+Tab.
#include "DockViewTestUtil.h"

#include <QKeyEvent>

// Fontconfig keeps its configuration until exit on purpose; its allocations are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this hook by its unmangled name, and each line of the string is one
    // suppression matched against the stack of a leak.
    return "leak:libfontconfig.so\n";
}

namespace qzv::test {
namespace {

using SiteViewTest = DockViewFixture;

// Ends with the row [A | tabs(B, C)]. Only the selected page of a tab group has a visible frame,
// so Placed() is empty for the other one.
TEST_F(SiteViewTest, FramesCoverTheirZonesAndTabsSelectPages)
{
    TQZVDockPanel* a = Add(u"A"_s);
    TQZVDockPanel* b = Add(u"B"_s);
    TQZVDockPanel* c = Add(u"C"_s);
    Site().DockPanel(b, a->Zone(), DockAlign::Right);
    Site().DockPanel(c, b->Zone(), DockAlign::Tabs);
    EXPECT_EQ(Placed(a), a->Zone()->Bounds());
    // Docking with Tabs puts a container around both pages, so the group is the parent of c's
    // zone, not the zone itself.
    TQZVDockZone* tabs = c->Zone()->Parent();
    ASSERT_EQ(tabs->Kind(), zkTabs);
    EXPECT_EQ(Placed(c), c->Zone()->Bounds()) << "the page docked last is shown";
    EXPECT_TRUE(Placed(b).isEmpty()) << "the other page is hidden";
    EXPECT_FALSE(Placed(c).intersects(tabs->TabArea())) << "the tab strip stays free";

    // The rectangles are in the view's coordinates and in docking order: index 0 is b, index 1 is
    // c.
    const auto tabRects = View->TabsOf(tabs);
    ASSERT_EQ(tabRects.size(), 2u);
    // No frame covers the tab strip, so the click goes to the view itself.
    QTest::mouseClick(View, Qt::LeftButton, {}, tabRects[0].Rect.center());
    EXPECT_EQ(b->Zone()->Parent()->SelectedPage(), b->Zone());
    EXPECT_EQ(Placed(b), b->Zone()->Bounds());
    EXPECT_TRUE(Placed(c).isEmpty());
    EXPECT_EQ(Manager->Model().ActivePanel(), b);
}

TEST_F(SiteViewTest, SplitterDragsKeepMinimumsAndTheSpace)
{
    TQZVDockPanel* a = Add(u"A"_s);
    TQZVDockPanel* b = Add(u"B"_s);
    Site().DockPanel(b, a->Zone(), DockAlign::Right);
    const TQZVDockZone* parent = a->Zone()->Parent();
    ASSERT_EQ(parent->Splitters().size(), 1u);
    // The splitter's rectangle is read again on every call, because the drag before has moved it.
    // The short first move of 3 pixels comes before the jump to ATo, and the release is at the
    // same point as the last move.
    auto drag = [&](int ATo) {
        const QRect s = a->Zone()->Parent()->Splitters().at(0).Bounds;
        QTest::mousePress(View, Qt::LeftButton, {}, s.center());
        QTest::mouseMove(View, QPoint(s.center().x() + 3, s.center().y()));
        QTest::mouseMove(View, QPoint(ATo, s.center().y()));
        QTest::mouseRelease(View, Qt::LeftButton, {}, QPoint(ATo, s.center().y()));
    };
    drag(300);
    EXPECT_NEAR(Placed(a).right(), 300, 3) << "the splitter follows the mouse";
    // The two widths and the 4 pixels of the splitter fill the 800 of the view, without a gap or
    // an overlap.
    EXPECT_EQ(Placed(a).width() + Placed(b).width() + 4, 800);
    // Both targets lie outside the view, so the minimum has to stop the splitter: first a is held
    // at 32, then b, which leaves a with 800 - 4 - 32 = 764.
    drag(-50);
    EXPECT_EQ(Placed(a).width(), 32) << "not below the minimum";
    drag(900);
    EXPECT_EQ(Placed(b).width(), 32);
    // The sizes stay when the window is resized in proportion.
    drag(200);
    // The splitter does not grow with the window, so the result is not exactly double. A width of
    // 200 out of 796 becomes about 401 out of 1596, which the tolerance of 4 allows.
    const int before = Placed(a).width();
    View->resize(1600, 600);
    EXPECT_NEAR(Placed(a).width(), 2 * before, 4);

    // With a document space: the tool keeps its width, the space takes the rest, never < 32.
    View->resize(800, 600);
    Site().SetUseSpace(true);
    TQZVDockZone* space = Site().Tree().SpaceZone();
    ASSERT_NE(space, nullptr);
    Site().DockPanel(b, space, DockAlign::Right);
    std::vector<TQZVDockZone*> dummy;
    const TQZVDockZone* row = space->Parent();
    ASSERT_NE(row, nullptr);
    // b was docked to the right of the space, so the row's last splitter is the one between them.
    // Pulling it to x = 0 widens b at the cost of the space.
    const QRect last = row->Splitters().back().Bounds;
    QTest::mousePress(View, Qt::LeftButton, {}, last.center());
    QTest::mouseMove(View, last.center() + QPoint(-3, 0));
    QTest::mouseMove(View, QPoint(0, last.center().y()));
    QTest::mouseRelease(View, Qt::LeftButton, {}, QPoint(0, last.center().y()));
    EXPECT_GE(space->Width(), 32) << "the space never goes below the minimum";
    const int toolWidth = Placed(b).width();
    View->resize(1000, 600);
    EXPECT_EQ(Placed(b).width(), toolWidth) << "a window resize goes to the space";
}

TEST_F(SiteViewTest, CloseAndPinButtons)
{
    TQZVDockPanel* a = Add(u"A"_s);
    TQZVDockPanel* b = Add(u"B"_s);
    Site().DockPanel(b, a->Zone(), DockAlign::Right);
    // A QPointer turns null when its widget is destroyed, so the check after closing shows whether
    // the client still lives.
    QPointer<QWidget> client = Frame(a)->Client();

    QTest::mouseClick(Frame(b), Qt::LeftButton, {}, Frame(b)->PinButtonRect().center());
    ASSERT_TRUE(b->Zone()->IsAutoHidden());
    EXPECT_TRUE(Placed(b).isEmpty()) << "pinned away";
    const auto strip = View->StripTabs(DockSide::Right);
    ASSERT_EQ(strip.size(), 1u) << "the right strip holds its tab";
    EXPECT_EQ(Placed(a), Site().Tree().BorderBounds()) << "the other panel takes the room";
    QTest::mouseClick(View, Qt::LeftButton, {}, strip[0].Rect.center());
    EXPECT_EQ(View->SlidPanel(), b);
    // While slid out, the frame lies at the slide rectangle. Only after the second click on the
    // pin button is it compared with its zone's bounds again.
    EXPECT_EQ(Placed(b), View->SlideRect(b)) << "slides out over the site";
    QTest::mouseClick(Frame(b), Qt::LeftButton, {}, Frame(b)->PinButtonRect().center());
    EXPECT_FALSE(b->Zone()->IsAutoHidden()) << "docked back";
    EXPECT_EQ(Placed(b), b->Zone()->Bounds());

    QTest::mouseClick(Frame(a), Qt::LeftButton, {}, Frame(a)->CloseButtonRect().center());
    EXPECT_FALSE(a->PanelVisible());
    EXPECT_TRUE(Placed(a).isEmpty());
    EXPECT_EQ(Site().FindPanel(u"A"_s), a) << "closing keeps the panel";
    EXPECT_TRUE(client) << "and its client";
    Manager->ShowPanel(a);
    EXPECT_FALSE(Placed(a).isEmpty());
}

// The documents are docked one after the other into the same group, so the tab order is d1, d2,
// d3.
TEST_F(SiteViewTest, CtrlTabCyclesDocumentTabs)
{
    Site().SetUseSpace(true);
    TQZVDockPanel* tool = Add(u"Tool"_s);
    TQZVDockPanel* d1 = Add(u"Doc1"_s, dkDocument);
    TQZVDockPanel* d2 = Add(u"Doc2"_s, dkDocument);
    TQZVDockPanel* d3 = Add(u"Doc3"_s, dkDocument);
    Site().DockPanel(tool, Site().Tree().SpaceZone(), DockAlign::Left);
    Site().DockPanel(d1, Site().Tree().SpaceZone(), DockAlign::Tabs);
    Site().DockPanel(d2, d1->Zone(), DockAlign::Tabs);
    Site().DockPanel(d3, d2->Zone(), DockAlign::Tabs);
    Window->activateWindow();
    // Qt reports a focus widget only for the active window, so the key clicks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Manager->Activate(d3);
    QWidget* focus = Frame(d3)->Client();
    // A QLabel has the policy NoFocus by default, so it is changed before the label gets the
    // focus.
    focus->setFocusPolicy(Qt::StrongFocus);
    focus->setFocus();
    TQZVDockZone* tabs = d1->Zone()->Parent();
    ASSERT_EQ(tabs->Kind(), zkTabs);
    // Each step starts from the page the step before selected, beginning at d3, so the order of
    // the rows matters.
    const struct {
        Qt::KeyboardModifiers modifiers;
        TQZVDockPanel* expected;
        const char* why;
    } steps[] = {
        {Qt::ControlModifier, d1, "from the last tab round to the first"},
        {Qt::ControlModifier, d2, "then the next"},
        {Qt::ControlModifier | Qt::ShiftModifier, d1, "Ctrl+Shift+Tab goes back"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        // The target is looked up for each step, because a change of page can move the focus to
        // another client.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : View;
        // Qt delivers Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
        QTest::keyClick(target, step.modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                        step.modifiers);
        EXPECT_EQ(tabs->SelectedPage(), step.expected->Zone())
            << (tabs->SelectedPage() && tabs->SelectedPage()->Panel()
                    ? tabs->SelectedPage()->Panel()->Name().toStdString()
                    : std::string("none"));
        EXPECT_EQ(Manager->Model().ActivePanel(), step.expected);
        EXPECT_FALSE(Placed(step.expected).isEmpty());
    }
}

TEST_F(SiteViewTest, SizesFollowTheDpiClass)
{
    TQZVDockPanel* a = Add(u"A"_s);
    TQZVDockPanel* b = Add(u"B"_s);
    Site().DockPanel(b, a->Zone(), DockAlign::Tabs);
    // The sizes grow with density / 96: at 144 the factor is 1.5, so 22, 24 and 30 become 33, 36
    // and 45.
    const struct {
        int density;
        int caption;
        int tabs;
        int hotSpot;
    } cases[] = {{96, 22, 24, 30}, {144, 33, 36, 45}, {192, 44, 48, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density);
        // No events are processed between this call and the checks, so the new sizes have to be in
        // place when it returns.
        Site().SetPixelDensity(c.density);
        EXPECT_EQ(Frame(b)->CaptionRect().height(), c.caption);
        EXPECT_EQ(b->Zone()->Parent()->TabArea().height(), c.tabs);
        EXPECT_EQ(View->HotSpotsFor(b->Zone()->Parent()).front().Rect.width(), c.hotSpot);
        EXPECT_EQ(Placed(b), b->Zone()->Bounds()) << "the frame follows at once";
    }
}

} // namespace
} // namespace qzv::test
