// Zone trees and site layout: rectangles, resizing, hidden and fixed children, tabs, auto-hide,
// docking panels and change notifications.
#include "DockTestUtil.h"

#include <gtest/gtest.h>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

// The manager comes first for the sake of destruction order: the site refers to it and must go
// before it.
struct DockFixture : ::testing::Test {
    TQZVDockManager manager;
    TQZVDockSite site{&manager, u"Site"_s};

    // Three panels side by side with fractions .2, .3 and .5.
    void threeAcross(int AWidth = 1008)
    {
        // Two splitters of 4 pixels leave AWidth - 8 for the children. The default of 1008 gives
        // round widths of 200, 300 and 500. Tests that also need room for a third splitter or for
        // margins pass 1012 to get back to 1000.
        addPanels(site, {u"A", u"B", u"C"});
        loadZones(site, uR"(<zone kind="HORZ">
            <zone kind="PANEL" id="A" visible="true" size="10" dsize="0.2"/>
            <zone kind="PANEL" id="B" visible="true" size="10" dsize="0.3"/>
            <zone kind="PANEL" id="C" visible="true" size="10" dsize="0.5"/></zone>)"_s);
        site.SetClientRect(QRect(0, 0, AWidth, 300));
    }

    // Lists the widths of the root's direct children in tree order, whether or not they are
    // showing.
    std::vector<int> widths() const
    {
        std::vector<int> result;
        for (int i = 0; i < site.RootZone()->ChildCount(); ++i)
            result.push_back(site.RootZone()->Child(i)->Width());
        return result;
    }
    // Looks the zone up anew on each call, since docking and loading may give a panel another
    // zone. The name must belong to a panel of the site, as the result of the search is used
    // without a check.
    TQZVDockZone* zoneOf(const char16_t* AName)
    {
        return site.FindPanel(QString::fromUtf16(AName))->Zone();
    }
};

} // namespace

TEST(DockDpi, NearestClassWithTiesToTheSmaller)
{
    // The classes lie 24 ppi apart, starting at 96 for 100 percent. 108 is halfway between 96 and
    // 120 and goes to the smaller class, while 109 goes to the larger; 132, 156 and 180 are the
    // other ties. Zero and negative values end in the lowest class and 400 in the highest.
    const struct {
        int ppi;
        TQZVDpiValue cls;
    } cases[] = {
        {96, dv100},  {0, dv100},   {-5, dv100},  {108, dv100}, {109, dv125}, {132, dv125},
        {144, dv150}, {156, dv150}, {168, dv175}, {180, dv175}, {400, dv200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppi);
        EXPECT_EQ(dpiClassOf(c.ppi), c.cls);
    }
}

TEST_F(DockFixture, ChildrenArePlacedWithSplittersBetween)
{
    threeAcross();
    EXPECT_EQ(widths(), (std::vector<int>{200, 300, 500}));
    EXPECT_EQ(zoneOf(u"A")->Bounds(), QRect(0, 0, 200, 300));
    // A ends at 200 and the splitter takes 4 pixels, so B starts at 204 and C at 204 + 300 + 4 =
    // 508.
    EXPECT_EQ(zoneOf(u"B")->Bounds(), QRect(204, 0, 300, 300));
    EXPECT_EQ(zoneOf(u"C")->Bounds(), QRect(508, 0, 500, 300));
    EXPECT_EQ(site.FindPanel(u"C"_s)->Bounds(), QRect(508, 0, 500, 300));
    const auto& splitters = site.RootZone()->Splitters();
    // Has to stop the test on failure, because the elements are accessed by index below.
    ASSERT_EQ(splitters.size(), 2u);
    EXPECT_EQ(splitters[0].Bounds, QRect(200, 0, 4, 300));
    EXPECT_EQ(splitters[0].ZoneA, zoneOf(u"A"));
    EXPECT_EQ(splitters[0].ZoneB, zoneOf(u"B"));
    EXPECT_EQ(splitters[1].Bounds, QRect(504, 0, 4, 300));
    EXPECT_TRUE(zoneOf(u"B")->Showing());
}

TEST_F(DockFixture, ResizingLargerSmallerAndBackRestoresTheLayout)
{
    threeAcross();
    // The steps run one after another on the same site. At 128 there are 120 pixels to share: A's
    // 24 is raised to 32, and B and C split the other 88 by 3 : 5 into 33 and 55. The final step
    // shows that squeezed sizes do not overwrite the fractions.
    const struct {
        int width;
        std::vector<int> sizes;
    } steps[] = {
        {1508, {300, 450, 750}}, {608, {120, 180, 300}},
        {128, {32, 33, 55}}, // the smallest share is raised to the minimum
        {108, {32, 32, 36}}, // two of them
        {80, {24, 24, 24}},  // not even the minimum for each: even split
        {1008, {200, 300, 500}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        site.SetClientRect(QRect(0, 0, step.width, 300));
        EXPECT_EQ(widths(), step.sizes);
    }
}

TEST_F(DockFixture, SpaceAbsorbsResizingWhileItCan)
{
    addPanels(site, {u"L", u"R"});
    loadZones(site, uR"(<zone kind="HORZ">
        <zone kind="PANEL" id="L" visible="true" size="241" dsize="0.24"/>
        <zone kind="PANEL" size="533" dsize="0.53" isspace="true"/>
        <zone kind="PANEL" id="R" visible="true" size="231" dsize="0.23"/></zone>)"_s);
    // The order matters, as each step starts from the sizes the one before left. The side zones
    // keep 241 and 231 while the space takes the difference, 1405 - 472 = 933 for example. Once
    // the sides have been squeezed to 184 and 176 they stay so, and the space gets all of the
    // regained width: 1005 - 360 = 645.
    const struct {
        int width;
        std::vector<int> sizes;
    } steps[] = {
        {1013, {241, 533, 231}},
        {1413, {241, 933, 231}},
        {513, {241, 33, 231}},
        // The space is at its minimum: the sides share what is left by their fractions (24:23).
        {400, {184, 32, 176}},
        {1013, {184, 645, 176}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        site.SetClientRect(QRect(0, 0, step.width, 300));
        EXPECT_EQ(widths(), step.sizes);
    }
    EXPECT_TRUE(site.Tree().SpaceZone()->IsEmptySpace());
    // Nobody set this property. It follows from the space zone in the loaded layout.
    EXPECT_TRUE(site.UseSpace());
}

TEST_F(DockFixture, FixedChildKeepsItsSize)
{
    threeAcross();
    // Fixes A at the 200 pixels it has now. The other two share what is left of 1500.
    zoneOf(u"A")->SetResizeKind(zrkFixed);
    EXPECT_EQ(zoneOf(u"A")->ResizeKind(), zrkFixed);
    site.SetClientRect(QRect(0, 0, 1508, 300));
    EXPECT_EQ(widths()[0], 200);
    EXPECT_EQ(widths()[1] + widths()[2], 1500 - 200);
    zoneOf(u"A")->SetResizeKind(zrkProportional);
    site.SetClientRect(QRect(0, 0, 1008, 300));
    // Only the sum is checked, since A rejoins the sharing after the others have changed.
    EXPECT_EQ(widths()[0] + widths()[1] + widths()[2], 1000);
}

TEST_F(DockFixture, HiddenPanelComesBackAtItsSize)
{
    threeAcross();
    site.FindPanel(u"B"_s)->SetPanelVisible(false);
    EXPECT_FALSE(zoneOf(u"B")->Showing());
    // One splitter goes together with the hidden zone, so the two remaining zones share 1008 - 4.
    EXPECT_EQ(zoneOf(u"A")->Width() + zoneOf(u"C")->Width(), 1004);
    EXPECT_EQ(site.RootZone()->Splitters().size(), 1u);
    site.FindPanel(u"B"_s)->SetPanelVisible(true);
    // The zone remembered its 300 pixels while hidden, and its neighbours give the room back.
    EXPECT_EQ(zoneOf(u"B")->Width(), 300);
    EXPECT_EQ(widths()[0] + widths()[1] + widths()[2], 1000);
}

TEST_F(DockFixture, ExplicitChildSizesAreKept)
{
    threeAcross();
    // A zero stands for no explicit size, and children beyond the end of the list are treated the
    // same. B is therefore the one child that is set, and A gets 600 * 0.2 / 0.7, which rounds to
    // 171.
    site.RootZone()->SetChildrenSizes({0, 400});
    // The others share the remaining 600 by their fractions 0.2 : 0.5.
    EXPECT_EQ(widths(), (std::vector<int>{171, 400, 429}));
    EXPECT_NEAR(zoneOf(u"B")->DSize(), 0.4, 1e-12);
    // From then on it shares by the fraction its size gave it.
    site.SetClientRect(QRect(0, 0, 508, 300));
    // 508 less the splitters is 500, and B's fraction of 0.4 makes that 200.
    EXPECT_EQ(widths(), (std::vector<int>{86, 200, 214}));
}

TEST_F(DockFixture, ResizeKindSpaceMovesTheSpace)
{
    threeAcross();
    // A tree has at most one space zone. Making B the space marks its ancestors as containing it,
    // but not its siblings.
    zoneOf(u"B")->SetResizeKind(zrkSpace);
    EXPECT_EQ(site.Tree().SpaceZone(), zoneOf(u"B"));
    EXPECT_TRUE(zoneOf(u"B")->ContainSpace());
    EXPECT_TRUE(site.RootZone()->ContainSpace());
    EXPECT_FALSE(zoneOf(u"A")->ContainSpace());
    zoneOf(u"A")->SetResizeKind(zrkSpace);
    // B lost the role when A took it and fell back to proportional sizing.
    EXPECT_EQ(zoneOf(u"B")->ResizeKind(), zrkProportional);
    zoneOf(u"A")->SetResizeKind(zrkFixed);
    // Giving the space zone another kind removes the role without passing it on.
    EXPECT_EQ(site.Tree().SpaceZone(), nullptr);
}

TEST_F(DockFixture, TabZoneShowsItsSelectedPage)
{
    addPanels(site, {u"A", u"B"});
    loadZones(site, uR"(<zone kind="TABS" activetab="1">
        <zone kind="PANEL" id="A" visible="true"/><zone kind="PANEL" id="B" visible="true"/></zone>)"_s);
    site.SetClientRect(QRect(0, 0, 400, 300));
    TQZVDockZone* tabs = site.RootZone();
    EXPECT_EQ(tabs->SelectedPage(), zoneOf(u"B"));
    EXPECT_TRUE(zoneOf(u"B")->Showing());
    EXPECT_FALSE(zoneOf(u"A")->Showing());
    EXPECT_EQ(tabs->TabArea(), QRect(0, 276, 400, 24));
    // The page that is not selected gets the same rectangle as the selected one, the zone less the
    // 24 pixels for the tabs.
    EXPECT_EQ(zoneOf(u"A")->Bounds(), QRect(0, 0, 400, 276));
    site.FindPanel(u"B"_s)->SetPanelVisible(false);
    // Hiding the selected page moves the selection to one that can be shown, so the tab zone does
    // not go blank.
    EXPECT_EQ(tabs->SelectedPage(), zoneOf(u"A"));
    EXPECT_TRUE(zoneOf(u"A")->Showing());
}

TEST_F(DockFixture, AutoHiddenZoneMovesToItsStrip)
{
    threeAcross();
    // The side follows from the position in the row: the first child goes to the left strip, the
    // last one to the right.
    zoneOf(u"A")->SetAutoHide(true);
    EXPECT_EQ(zoneOf(u"A")->AutoHideSide(), DockSide::Left);
    zoneOf(u"C")->SetAutoHide(true);
    EXPECT_EQ(zoneOf(u"C")->AutoHideSide(), DockSide::Right);
    const TQZVDockZoneTree& tree = site.Tree();
    EXPECT_EQ(tree.AutoHideZones(DockSide::Left), std::vector<TQZVDockZone*>{zoneOf(u"A")});
    EXPECT_EQ(tree.AutoHideStrip(DockSide::Left), QRect(0, 0, 24, 300));
    EXPECT_EQ(tree.AutoHideStrip(DockSide::Right), QRect(984, 0, 24, 300));
    EXPECT_TRUE(tree.AutoHideStrip(DockSide::Top).isNull());
    // Both strips are taken off the site before the docked zones are placed, leaving 1008 - 2 * 24
    // = 960 for B, which has no splitter beside it now.
    EXPECT_EQ(tree.BorderBounds(), QRect(24, 0, 960, 300));
    EXPECT_EQ(zoneOf(u"B")->Bounds(), QRect(24, 0, 960, 300));
    EXPECT_TRUE(zoneOf(u"A")->IsAutoHidden());
    std::vector<TQZVDockZone*> visible, all;
    // With false the list holds just the panel zones still docked and visible, here B. With true
    // it includes the auto-hidden ones.
    site.RootZone()->GetPanelZones(false, visible);
    site.RootZone()->GetPanelZones(true, all);
    EXPECT_EQ(visible.size(), 1u);
    EXPECT_EQ(all.size(), 3u);
}

TEST_F(DockFixture, EmptyZonesAreNormalisedAway)
{
    threeAcross();
    // Docking below B inside a horizontal row needs a vertical zone around the two.
    site.DockPanel(site.FindPanel(u"C"_s), zoneOf(u"B"), DockAlign::Bottom);
    EXPECT_EQ(dump(site, false), u"H(P:A, V(P:B, P:C))"_s);
    site.RemovePanel(site.FindPanel(u"B"_s));
    // With B gone the vertical zone has a single child, so it is dissolved and C takes its place
    // in the row.
    EXPECT_EQ(dump(site, false), u"H(P:A, P:C)"_s);
    EXPECT_EQ(widths()[0] + widths()[1], 1004);
    site.RemovePanel(site.FindPanel(u"A"_s));
    // The root is the exception: it stays although one child is left.
    EXPECT_EQ(dump(site, false), u"H(P:C)"_s);
    EXPECT_EQ(zoneOf(u"C")->Bounds(), QRect(0, 0, 1008, 300));
    EXPECT_TRUE(allPanelsReachable(site));
}

TEST_F(DockFixture, DockingBesideAndIntoTabs)
{
    site.SetClientRect(QRect(0, 0, 800, 600));
    TQZVDockPanel* a = site.AddPanel(u"A"_s);
    // The first panel creates the root, which is vertical by default, and the second one is added
    // below.
    EXPECT_EQ(dump(site, false), u"V(P:A)"_s);
    TQZVDockPanel* b = site.AddPanel(u"B"_s);
    EXPECT_EQ(dump(site, false), u"V(P:A, P:B)"_s);
    TQZVDockPanel* c = site.AddPanel(u"C"_s);
    site.DockPanel(c, a->Zone(), DockAlign::Left);
    // The parent of A runs vertically, so docking to the left wraps A and C in a new horizontal
    // zone.
    EXPECT_EQ(dump(site, false), u"V(H(P:C, P:A), P:B)"_s);
    site.DockPanel(b, a->Zone(), DockAlign::Tabs);
    // B leaves the vertical root with one child, which then becomes the root itself. The panel
    // docked last is the selected page.
    EXPECT_EQ(dump(site, false), u"H(P:C, T(P:A, P:B>))"_s);
    EXPECT_TRUE(b->Zone()->Showing());
    EXPECT_FALSE(a->Zone()->Showing());
    const int cWidth = c->Zone()->Width();
    EXPECT_EQ(cWidth + b->Zone()->Parent()->Width(), 796);
    EXPECT_TRUE(allPanelsReachable(site));
}

TEST_F(DockFixture, NewPanelTakesAnEvenShareOnce)
{
    // Four children need three splitters, and 1012 - 12 leaves 1000.
    threeAcross(1012);
    TQZVDockPanel* d = site.AddPanel(u"D"_s);
    site.DockPanel(d, zoneOf(u"C"), DockAlign::Right);
    int sum = 0;
    for (int w : widths())
        sum += w;
    // The newcomer's width is taken from the others, so the row is still filled exactly.
    EXPECT_EQ(sum, 1000);
    EXPECT_GT(d->Zone()->Width(), 200);
}

TEST_F(DockFixture, PanelMovesBetweenSitesAsTheSameObject)
{
    threeAcross();
    TQZVDockSite other(&manager, u"Other"_s);
    other.SetClientRect(QRect(0, 0, 200, 200));
    TQZVDockPanel* b = site.FindPanel(u"B"_s);
    // Without a target zone the panel goes to the site as a whole. The other site is empty, so a
    // tab zone with this one page becomes its root.
    other.DockPanel(b, nullptr, DockAlign::Tabs);
    EXPECT_EQ(b->Site(), &other);
    EXPECT_EQ(site.PanelCount(), 2);
    // Panel names are compared without regard to case.
    EXPECT_EQ(other.FindPanel(u"b"_s), b);
    EXPECT_EQ(dump(site, false), u"H(P:A, P:C)"_s);
    EXPECT_EQ(dump(other, false), u"T(P:B>)"_s);
}

TEST_F(DockFixture, ChangesAreAnnouncedOncePerEdit)
{
    threeAcross();
    int siteChanges = 0, managerChanges = 0;
    // Attached after the setup, so the counts cover the edit below and nothing before it.
    site.OnChange = [&](TQZVDockSite& s) {
        EXPECT_EQ(&s, &site);
        EXPECT_EQ(managerChanges, siteChanges); // the site's own event comes first
        ++siteChanges;
    };
    manager.OnLayoutChange = [&] {
        ++managerChanges;
    };
    site.FindPanel(u"A"_s)->SetPanelVisible(false);
    EXPECT_EQ(siteChanges, 1);
    EXPECT_EQ(managerChanges, 1);
    // A layout pass asked for with false is not announced.
    site.UpdateLayout(false);
    EXPECT_EQ(siteChanges, 1);
}

TEST_F(DockFixture, NoLayoutWithoutAWindow)
{
    // The site has no rectangle yet, so edits change the tree without placing anything or raising
    // an event. The zones stay at a null rectangle.
    addPanels(site, {u"A"});
    int changes = 0;
    site.OnChange = [&](TQZVDockSite&) {
        ++changes;
    };
    site.FindPanel(u"A"_s)->SetPanelVisible(false);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(site.RootZone()->Bounds().isNull());
}

TEST_F(DockFixture, SitesAreListedInOrderWithRangeErrors)
{
    TQZVDockSite second(&manager, u"Second"_s);
    ASSERT_EQ(manager.SiteCount(), 2);
    EXPECT_EQ(manager.GetSites(0), &site);
    EXPECT_EQ(manager.GetSites(1), &second);
    try {
        // The index equals the count, one past the last site. The try block is there to read the
        // message, which names the index.
        manager.GetSites(2);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"List index out of bounds (2)"_s);
    }
    EXPECT_THROW(manager.GetSites(-1), EListError);
}

TEST_F(DockFixture, DropPreviewUsesTheSequenceLayout)
{
    // The preview counts the dragged panel as a fourth child with a third splitter: 1008 - 12 -
    // 300 = 696. A would get 0.2 of that, 139 pixels, and the drop rectangle starts after the next
    // splitter at 143.
    threeAcross();
    // Preserved 300 pixels after A; the proportional children share the other 696.
    EXPECT_EQ(zoneOf(u"A")->PreviewInsertRect(true, 300), QRect(143, 0, 300, 300));
    // Never more than half the parent.
    EXPECT_EQ(zoneOf(u"A")->PreviewInsertRect(false, 5000).width(), 504);
    // Inserting before the first child puts the preview at the left edge. Its width is cut to 504,
    // half of 1008.
    EXPECT_EQ(zoneOf(u"A")->PreviewInsertRect(false, 5000).left(), 0);
    // The root has no parent to insert into, so there is nothing to preview.
    EXPECT_TRUE(site.RootZone()->PreviewInsertRect(true, 100).isNull());
    // The preview changes nothing.
    EXPECT_EQ(widths(), (std::vector<int>{200, 300, 500}));
}

TEST_F(DockFixture, StyleMetricsScaleWithTheDpiClass)
{
    TQZVDockStyleMetrics metrics;
    metrics.SplitterSize = 4;
    metrics.ZoneMargins = QMargins(2, 2, 2, 2);
    // Metrics are given for 100 percent and scaled per class, so at 150 percent a splitter of 4
    // becomes 6 and a margin of 2 becomes 3.
    manager.SetStyleMetrics(metrics);
    EXPECT_EQ(manager.MetricsFor(dv150).SplitterSize, 6);
    EXPECT_EQ(manager.MetricsFor(dv150).ZoneMargins, QMargins(3, 3, 3, 3));
    threeAcross(1012);
    // The margins take 2 pixels on each side. That leaves 1012 - 4 - 8 = 1000 across, of which A
    // gets 200, and 300 - 4 = 296 in height.
    EXPECT_EQ(zoneOf(u"A")->Bounds(), QRect(2, 2, 200, 296));
}

TEST_F(DockFixture, AutoHiddenZoneComesBackAtItsSize)
{
    threeAcross();
    zoneOf(u"B")->SetAutoHide(true);
    EXPECT_EQ(zoneOf(u"B")->AutoHideSide(), DockSide::Left);
    // The strip costs 24 pixels and one splitter remains between A and C.
    EXPECT_EQ(zoneOf(u"A")->Width() + zoneOf(u"C")->Width(), 1008 - 24 - 4);
    zoneOf(u"B")->SetAutoHide(false);
    // Unlike a resize by hand, hiding at the edge must not leave traces in the sizes of the
    // neighbours.
    EXPECT_EQ(widths(), (std::vector<int>{200, 300, 500}));
    EXPECT_TRUE(site.Tree().AutoHideStrip(DockSide::Left).isNull());
}

TEST_F(DockFixture, UseSpaceAddsAnEmptySpaceZone)
{
    threeAcross();
    site.SetUseSpace(true);
    ASSERT_NE(site.Tree().SpaceZone(), nullptr);
    EXPECT_TRUE(site.Tree().SpaceZone()->IsEmptySpace());
    // The tree had no space, so an empty zone is appended at the end of the root. Turning the
    // property off takes that zone out again.
    EXPECT_EQ(dump(site, false), u"H(P:A, P:B, P:C, P*)"_s);
    site.SetUseSpace(false);
    EXPECT_EQ(dump(site, false), u"H(P:A, P:B, P:C)"_s);
}

TEST_F(DockFixture, ClientKindCanBeDecidedByTheManager)
{
    // The kind comes in with a value already set. Leaving it alone, as for Watches, keeps the
    // panel a tool.
    manager.OnGetClientKind = [](const TQZVDockPanel& panel, TQZVDockClientKind& kind) {
        if (panel.Name().endsWith(u".sct"_s))
            kind = dkDocument;
    };
    EXPECT_EQ(site.AddPanel(u"Unit1.sct"_s)->ClientKind(), dkDocument);
    EXPECT_EQ(site.AddPanel(u"Watches"_s)->ClientKind(), dkTool);
}

TEST(DockErrors, MessagesFillTheirPlaceholdersOnce)
{
    EXPECT_EQ(dockErrorText(DockError::InvalidZoneKind, {u"grid"_s}),
              u"Invalid zone kind: grid."_s);
    // The file name contains "%2" itself. Filling one placeholder after the other would put the
    // second argument into the name, so all of them must be replaced in a single pass.
    EXPECT_EQ(dockErrorText(DockError::InFile, {u"/tmp/100%2.xml"_s, u"Invalid layout XML"_s}),
              u"/tmp/100%2.xml: Invalid layout XML"_s);
    EXPECT_EQ(EQZVDockManager(DockError::InvalidLayoutXml).ClassName(), u"EQZVDockManager"_s);
}

TEST_F(DockFixture, SplitterMovesKeepMinimumsAndTheOthers)
{
    threeAcross(); // widths 200, 300, 500 with 4-pixel splitters
    // The steps build on each other. A move returns the distance really covered: pulling A from
    // 250 down to the minimum of 32 gives -218 and not -1000, and B grows by the same 218.
    const struct {
        int splitter;
        int delta;
        int moved;
        std::vector<int> widths;
        const char* why;
    } steps[] = {
        {0, 50, 50, {250, 250, 500}, "both neighbours change, the third keeps its width"},
        {0, -1000, -218, {32, 468, 500}, "not below the minimum on the left"},
        {1, 1000, 468, {32, 936, 32}, "nor on the right"},
        {1, 0, 0, {32, 936, 32}, "nothing to do"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        EXPECT_EQ(site.RootZone()->MoveSplitter(step.splitter, step.delta), step.moved);
        EXPECT_EQ(widths(), step.widths);
    }
    EXPECT_EQ(site.RootZone()->MoveSplitter(2, 10), 0) << "no such splitter";
    // The fractions follow the sizes, so a wider site shares the same way.
    site.SetClientRect(QRect(0, 0, 2008, 300));
    // A and C hold 32 of 1000 and now get 0.032 * 2000 = 64 each.
    EXPECT_EQ(widths(), (std::vector<int>{64, 1872, 64}));
}

TEST_F(DockFixture, SplitterBesideTheSpaceMovesOnlyTheSpace)
{
    addPanels(site, {u"A", u"B"});
    loadZones(site, uR"(<zone kind="HORZ">
        <zone kind="PANEL" id="A" visible="true" size="200" dsize="0.5"/>
        <zone kind="PANEL" isspace="true" size="400"/>
        <zone kind="PANEL" id="B" visible="true" size="200" dsize="0.5"/></zone>)"_s);
    site.SetClientRect(QRect(0, 0, 808, 300));
    ASSERT_EQ(widths(), (std::vector<int>{200, 400, 200}));
    // A grows by 100 at the cost of the space, and B on the far side is untouched.
    EXPECT_EQ(site.RootZone()->MoveSplitter(0, 100), 100);
    EXPECT_EQ(widths(), (std::vector<int>{300, 300, 200}));
    // The space can give up 300 - 32 = 268 pixels, so the move stops there.
    EXPECT_EQ(site.RootZone()->MoveSplitter(1, -1000), -268);
    EXPECT_EQ(widths(), (std::vector<int>{300, 32, 468})) << "the space keeps its minimum";
}

TEST_F(DockFixture, FloatingAPanelAndDockingItBack)
{
    addPanels(site, {u"A", u"B"});
    site.SetClientRect(QRect(0, 0, 600, 400));
    QStringList events;
    // The handlers record the panel count at the time of the call, which is what tells the two
    // events apart: the site is created empty and attached after the panel has moved in.
    manager.OnCreateFloatingSite = [&](TQZVDockSite& s) {
        events << u"create %1"_s.arg(s.PanelCount());
    };
    manager.OnAttachFloatingSite = [&](TQZVDockSite& s) {
        events << u"attach %1 %2"_s.arg(s.PanelCount()).arg(s.FloatingRect().width());
    };
    manager.OnDestroyFloatingSite = [&](TQZVDockSite&) { events << u"destroy"_s; };
    TQZVDockPanel* b = site.FindPanel(u"B"_s);
    TQZVDockSite* floating = manager.FloatPanel(b, QRect(10, 20, 300, 200));
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->Floating());
    EXPECT_EQ(b->Site(), floating);
    EXPECT_EQ(site.PanelCount(), 1);
    EXPECT_EQ(events, (QStringList{u"create 0"_s, u"attach 1 300"_s}))
        << "the window is asked for once the site holds the panel";
    EXPECT_EQ(manager.SiteCount(), 2);

    // After this call the floating site no longer exists, so the pointer to it must not be used
    // any more.
    site.DockPanel(b, zoneOf(u"A"), DockAlign::Right);
    EXPECT_EQ(b->Site(), &site);
    EXPECT_EQ(events.last(), u"destroy"_s) << "the emptied floating site goes";
    EXPECT_EQ(manager.SiteCount(), 1);
}

TEST_F(DockFixture, ActivePanelIsAnnouncedAndForgottenWithThePanel)
{
    addPanels(site, {u"A", u"B"});
    std::vector<TQZVDockPanel*> seen;
    manager.OnActiveChanged = [&](TQZVDockPanel* APanel) { seen.push_back(APanel); };
    TQZVDockPanel* a = site.FindPanel(u"A"_s);
    manager.SetActivePanel(a);
    // Setting the panel that is already active raises no event.
    manager.SetActivePanel(a);
    EXPECT_EQ(seen, std::vector<TQZVDockPanel*>{a}) << "announced once";
    // Removing the active panel resets the manager's pointer and announces null, so listeners do
    // not hold on to a panel that has left.
    site.RemovePanel(a);
    EXPECT_EQ(manager.ActivePanel(), nullptr);
    EXPECT_EQ(seen.back(), nullptr);
}

TEST_F(DockFixture, LoadingAFloatingSiteAsksForItsWindow)
{
    addPanels(site, {u"A", u"B"});
    int attached = 0;
    manager.OnAttachFloatingSite = [&](TQZVDockSite& s) {
        ++attached;
        // Checked inside the handler, because the point is that the panel is already in place when
        // the window is asked for.
        EXPECT_EQ(s.PanelCount(), 1);
    };
    manager.LoadFromBytes(uR"(<sitelist>
        <site id="Site"><zone kind="PANEL" id="A" visible="true"/></site>
        <site floating="true" left="5" top="5" width="200" height="100">
          <zone kind="PANEL" id="B" visible="true"/></site></sitelist>)"_s.toUtf8());
    // The docked site in the same document raises no such event.
    EXPECT_EQ(attached, 1);
}
