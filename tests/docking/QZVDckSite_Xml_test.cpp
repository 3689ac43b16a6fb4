// Layout documents: the written form, save-then-load, damaged documents, DPI, floating sites,
// layout files and the design-time layout.
#include "DockTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

// The main window's design-time layout: side columns around the space, tabs at the bottom.
const QString mainWindowLayout = uR"(<?xml version="1.0"?>
<sitelist>
  <site dpi="96" id="SELF_SITE">
    <zone kind="VERT">
      <zone kind="HORZ" size="510" dsize="0.858585858585859">
        <zone kind="VERT" size="241" dsize="0.239800995024876">
          <zone kind="TABS" activetab="0" size="200" dsize="0.4">
            <zone kind="PANEL" id="ObjectTreePanel" visible="true"/>
            <zone kind="PANEL" id="CallStackPanel" visible="true"/>
          </zone>
          <zone kind="PANEL" id="WatchesPanel" visible="true" size="100" dsize="0.2"/>
          <zone kind="TABS" activetab="1" size="202" dsize="0.4">
            <zone kind="PANEL" id="ObjectInspectorPanel" visible="true"/>
            <zone kind="PANEL" id="LocalsPanel" visible="true"/>
          </zone>
        </zone>
        <zone kind="PANEL" size="533" dsize="0.530348258706468" isspace="true"/>
        <zone kind="VERT" size="231" dsize="0.229850746268657">
          <zone kind="PANEL" id="ProjectManagerPanel" visible="true" size="300" dsize="0.6"/>
          <zone kind="PANEL" id="ComponentPalettePanel" visible="true" size="206" dsize="0.4"/>
        </zone>
      </zone>
      <zone kind="TABS" activetab="0" size="84" dsize="0.141414141414141">
        <zone kind="PANEL" id="EventLogPanel" visible="true"/>
        <zone kind="PANEL" id="BreakpointsPanel" visible="true"/>
      </zone>
    </zone>
  </site>
</sitelist>
)"_s;

// The text form of the tree above as dump() prints it: a letter for the zone kind, then pixel size
// and fraction rounded to three decimals, then the children in brackets. A ">" marks the selected
// tab page, "*" the space zone and "~" a hidden panel. Tab pages and the root show no size. A
// change to dump() or to the layout above has to be matched here by hand.
const QString mainWindowTree =
    u"V(H 510 0.859(V 241 0.240(T 200 0.400(P:ObjectTreePanel>, P:CallStackPanel), P:WatchesPanel "
    u"100 0.200, "
    u"T 202 0.400(P:ObjectInspectorPanel, P:LocalsPanel>)), P* 533 0.530, "
    u"V 231 0.230(P:ProjectManagerPanel 300 0.600, P:ComponentPalettePanel 206 0.400)), "
    u"T 84 0.141(P:EventLogPanel>, P:BreakpointsPanel))"_s;

// Registers the panels that the layout names. This has to come before the layout is loaded,
// because loading places panels the site already has and drops zones whose panel is unknown.
void addMainWindowPanels(TQZVDockSite& ASite)
{
    addPanels(ASite, {u"ObjectTreePanel", u"CallStackPanel", u"WatchesPanel",
                      u"ObjectInspectorPanel", u"LocalsPanel", u"ProjectManagerPanel",
                      u"ComponentPalettePanel", u"EventLogPanel", u"BreakpointsPanel"});
}

// The manager is declared before the site that points to it, so the site is destroyed first. Keep
// that order when adding members.
struct XmlFixture : ::testing::Test {
    TQZVDockManager manager;
    TQZVDockSite site{&manager, u"Site"_s};

    void threeAcross()
    {
        // The equal sizes of 10 do not matter here, since the fractions decide once the site gets
        // a rectangle. Of the 1008 pixels two splitters take 4 each, which leaves 1000, so A, B
        // and C become 200, 300 and 500 wide. The panels are added first so that the zones find
        // them.
        addPanels(site, {u"A", u"B", u"C"});
        loadZones(site, uR"(<zone kind="HORZ">
            <zone kind="PANEL" id="A" visible="true" size="10" dsize="0.2"/>
            <zone kind="PANEL" id="B" visible="true" size="10" dsize="0.3"/>
            <zone kind="PANEL" id="C" visible="true" size="10" dsize="0.5"/></zone>)"_s);
        site.SetClientRect(QRect(0, 0, 1008, 300));
    }

    // Returns the message of a failed load, or an empty string when the document loads. An
    // exception of another type passes through and fails the test.
    QString errorOf(const QString& ADocument)
    {
        try {
            manager.LoadFromBytes(ADocument.toUtf8());
        } catch (const EQZVDockManager& e) {
            return e.Message();
        }
        return {};
    }
};

} // namespace

TEST_F(XmlFixture, MainWindowLayoutIsReadAndWrittenBack)
{
    addMainWindowPanels(site);
    // The rectangle fits the stored sizes exactly: 241 + 533 + 231 plus two splitters of 4 is
    // 1013, and 510 + 84 plus one splitter is 598. Loading therefore has nothing to redistribute,
    // and the dump can be compared with the document's own numbers.
    site.SetClientRect(QRect(0, 0, 1013, 598));
    site.LoadDesignLayout(mainWindowLayout.toUtf8());
    EXPECT_EQ(dump(site), mainWindowTree);
    // The left column is 241 wide and the splitter 4, so the space starts at 245.
    EXPECT_EQ(site.Tree().SpaceZone()->Bounds(), QRect(245, 0, 533, 510));
    EXPECT_TRUE(allPanelsReachable(site));

    const QByteArray saved = site.SaveDesignLayout();
    // A design layout names its site SELF_SITE and not by the site's own name, which is how the
    // copy further down can read it under a different name.
    EXPECT_TRUE(saved.contains(R"(<site dpi="96" id="SELF_SITE">)")) << saved.constData();
    // The fraction is 510 / 594, the height of the upper part over the height left without the
    // splitter, and it has to come back with the same digits it was read with.
    EXPECT_TRUE(saved.contains(R"(<zone kind="HORZ" size="510" dsize="0.858585858585859">)"))
        << saved.constData();
    EXPECT_TRUE(saved.contains(
        R"(<zone kind="PANEL" size="533" dsize="0.530348258706468" isspace="true"/>)"));

    // The copy has no manager and never gets a rectangle, so its zones keep the sizes stored in
    // the document. That makes the dumps comparable without any layout pass in between.
    TQZVDockSite copy(nullptr, u"Copy"_s);
    addMainWindowPanels(copy);
    copy.LoadDesignLayout(saved);
    EXPECT_EQ(dump(copy), dump(site));
    // Saving the copy must give the same bytes, which also covers attributes that the dump does
    // not print.
    EXPECT_EQ(copy.SaveDesignLayout(), saved);
}

TEST_F(XmlFixture, WrittenFormOfEachAttribute)
{
    threeAcross();
    // With this on, panels are written with floatwidth and floatheight. A and C never got an
    // undocked size and are written with zeros.
    manager.SetPersistFloatSize(true);
    site.FindPanel(u"B"_s)->SetUndockedSize(320, 240);
    // Hiding B leaves A and C to share 1008 - 4 = 1004 pixels by 0.2 : 0.5, which gives C its 717.
    // B itself keeps 300 and 0.3 in the document, so it can come back at its old size.
    site.FindPanel(u"B"_s)->SetPanelVisible(false);
    // Set after B is hidden, because the layout that hiding causes puts shown panels back on their
    // zone's rectangle. These 150 by 90 pixels are what is written as hiddenwidth and
    // hiddenheight.
    site.FindPanel(u"C"_s)->SetBounds(QRect(0, 0, 150, 90));
    // C leaves the row for a strip of 24 pixels at the edge, so A is alone and takes 1008 - 24 =
    // 984 with a fraction of 1. C's zone still writes the 717 it had, but no dsize.
    site.FindPanel(u"C"_s)->Zone()->SetAutoHide(true);
    const QString expected = uR"(<?xml version="1.0" encoding="UTF-8"?>
<sitelist>
    <site dpi="96" id="Site">
        <zone kind="HORZ">
            <zone kind="PANEL" id="A" visible="true" floatwidth="0" floatheight="0" size="984" dsize="1"/>
            <zone kind="PANEL" id="B" visible="false" floatwidth="320" floatheight="240" size="300" dsize="0.3"/>
            <zone kind="PANEL" autohide="true" id="C" visible="true" hiddenwidth="150" hiddenheight="90" floatwidth="0" floatheight="0" size="717"/>
        </zone>
    </site>
</sitelist>
)"_s;
    // The whole text is compared, so the order of attributes, the indentation and the XML
    // declaration are part of what this test fixes.
    EXPECT_EQ(QString::fromUtf8(manager.SaveToBytes()), expected);
}

TEST_F(XmlFixture, SaveThenLoadGivesTheSameTreesAndSizes)
{
    addMainWindowPanels(site);
    site.SetClientRect(QRect(0, 0, 1013, 598));
    site.LoadDesignLayout(mainWindowLayout.toUtf8());
    TQZVDockSite second(&manager, u"Second"_s);
    second.SetClientRect(QRect(0, 0, 400, 400));
    addPanels(second, {u"X", u"Y"});
    // Gives the second site an auto-hidden zone, so that the round trip also has to restore strip
    // membership. The check after the load finds it at the bottom.
    second.FindPanel(u"Y"_s)->Zone()->SetAutoHide(true);
    // A hidden panel in the saved document shows that both the flag and the remembered size
    // survive.
    site.FindPanel(u"WatchesPanel"_s)->SetPanelVisible(false);

    const QByteArray saved = manager.SaveToBytes();
    const QString before = dump(site) + u" | "_s + dump(second);

    // Disturb both sites, then restore.
    site.DockPanel(site.FindPanel(u"EventLogPanel"_s), site.FindPanel(u"ObjectTreePanel"_s)->Zone(),
                   DockAlign::Left);
    // Moves a panel to the other site, so the load must fetch it back across sites and not merely
    // rearrange each tree.
    second.DockPanel(site.FindPanel(u"LocalsPanel"_s), nullptr, DockAlign::Tabs);
    site.SetClientRect(QRect(0, 0, 700, 500));
    site.SetClientRect(QRect(0, 0, 1013, 598));
    // Guards the test itself: if the disturbance had changed nothing, the comparison after the
    // load would pass without proving anything.
    ASSERT_NE(dump(site) + u" | "_s + dump(second), before);

    manager.LoadFromBytes(saved);
    EXPECT_EQ(dump(site) + u" | "_s + dump(second), before);
    EXPECT_EQ(second.Tree().AutoHideZones(DockSide::Bottom).size(), 1u);
    // Equal bytes after the load mean that reading and writing lose nothing, so saving and loading
    // repeatedly does not let sizes drift.
    EXPECT_EQ(manager.SaveToBytes(), saved);
    EXPECT_TRUE(allPanelsReachable(site));
    EXPECT_TRUE(allPanelsReachable(second));
}

// Older or damaged documents load what they can; a document that is not XML changes nothing.
// Either way every panel of the site stays in its tree.
TEST_F(XmlFixture, DamagedDocuments)
{
    // Each case starts from H(P:A, P:B, P:C) with all panels visible. Panels that a loaded site
    // does not mention are appended to the root as hidden zones, hence the trailing "~" entries.
    // Bad XML is found before any zone is touched, so the starting tree remains. A bad zone kind
    // is found while the tree is being built, so the zones before it stay and the later ones are
    // lost.
    const struct {
        // Goes into the failure trace, which is how a failing row is told from the others.
        const char* name;
        QString document;
        QString error; // empty: loads
        QString tree;  // after the load (or the failed load)
    } cases[] = {
        {"unknown elements and attributes are ignored",
         uR"(<sitelist version="9"><note/><site id="Site" colour="red"><extra/>
             <zone kind="HORZ" shape="round"><zone kind="PANEL" id="B" visible="true"/><gadget/>
             <zone kind="PANEL" id="A" visible="true"/></zone></site></sitelist>)"_s,
         {},
         u"H(P:B, P:A, P:C~)"_s},
        {"missing attributes take their defaults",
         uR"(<sitelist><site id="Site"><zone kind="VERT"><zone kind="PANEL" id="A"/>
             <zone kind="PANEL" id="B" visible="true"/><zone kind="PANEL" id="C" visible="true"/></zone></site></sitelist>)"_s,
         {},
         u"V(P:A~, P:B, P:C)"_s},
        {"panels that no longer exist leave no zone",
         uR"(<sitelist><site id="Site"><zone kind="HORZ"><zone kind="PANEL" id="GonePanel" visible="true"/>
             <zone kind="PANEL" id="A" visible="true"/><zone kind="PANEL" id="C" visible="true"/></zone></site></sitelist>)"_s,
         {},
         u"H(P:A, P:C, P:B~)"_s},
        {"kind names ignore case",
         uR"(<sitelist><site id="Site"><zone kind="tabs" activetab="2"><zone kind="Panel" id="A" visible="true"/>
             <zone kind="panel" id="B" visible="true"/><zone kind="PANEL" id="C" visible="true"/></zone></site></sitelist>)"_s,
         {},
         u"T(P:A, P:B, P:C>)"_s},
        {"active tab out of range selects the first visible page",
         uR"(<sitelist><site id="Site"><zone kind="TABS" activetab="7"><zone kind="PANEL" id="A"/>
             <zone kind="PANEL" id="B" visible="true"/></zone></site></sitelist>)"_s,
         {},
         u"T(P:A~, P:B>, P:C~)"_s},
        {"a panel named twice ends up in the later zone",
         uR"(<sitelist><site id="Site"><zone kind="HORZ"><zone kind="PANEL" id="A" visible="true"/>
             <zone kind="PANEL" id="B" visible="true"/><zone kind="PANEL" id="a" visible="true"/></zone></site></sitelist>)"_s,
         {},
         u"H(P:B, P:A, P:C~)"_s},
        {"zones under a panel zone are ignored",
         uR"(<sitelist><site id="Site"><zone kind="HORZ"><zone kind="PANEL" id="A" visible="true">
             <zone kind="PANEL" id="B" visible="true"/></zone><zone kind="PANEL" id="C" visible="true"/></zone></site></sitelist>)"_s,
         {},
         u"H(P:A, P:C, P:B~)"_s},
        {"a site that does not exist is skipped",
         uR"(<sitelist><site id="Elsewhere"><zone kind="PANEL" id="A"/></site></sitelist>)"_s,
         {},
         u"H(P:A, P:B, P:C)"_s},
        {"an unknown kind stops the load; what was read stays",
         uR"(<sitelist><site id="Site"><zone kind="VERT"><zone kind="PANEL" id="C" visible="true"/>
             <zone kind="grid"/><zone kind="PANEL" id="A" visible="true"/></zone></site></sitelist>)"_s,
         u"Invalid zone kind: grid."_s, u"V(P:C, P:A~, P:B~)"_s},
        {"a zone without a kind", uR"(<sitelist><site id="Site"><zone/></site></sitelist>)"_s,
         u"Invalid zone kind: ."_s, u"V(P:A~, P:B~, P:C~)"_s},
        {"a truncated file changes nothing",
         uR"(<sitelist><site id="Site"><zone kind="VERT"><zone kind="PANEL" id="C" visible="true"/>)"_s,
         u"Invalid layout XML: Premature end of document. (line 1, column 86)"_s,
         u"H(P:A, P:B, P:C)"_s},
        {"not XML at all", u"layout"_s, u"Invalid layout XML"_s, u"H(P:A, P:B, P:C)"_s},
        {"an empty file", u""_s, u"Invalid layout XML"_s, u"H(P:A, P:B, P:C)"_s},
    };
    // Every row gets a manager and a site of its own, because some rows fail halfway and would
    // otherwise hand a partly built tree to the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQZVDockManager m;
        TQZVDockSite s(&m, u"Site"_s);
        addPanels(s, {u"A", u"B", u"C"});
        loadZones(s, uR"(<zone kind="HORZ"><zone kind="PANEL" id="A" visible="true"/>
            <zone kind="PANEL" id="B" visible="true"/><zone kind="PANEL" id="C" visible="true"/></zone>)"_s);
        s.SetClientRect(QRect(0, 0, 600, 400));
        QString error;
        try {
            m.LoadFromBytes(c.document.toUtf8());
        } catch (const EQZVDockManager& e) {
            error = e.Message();
        }
        // An empty text on both sides means the load succeeded, so this line also catches a
        // document that fails when it should load.
        EXPECT_EQ(error, c.error);
        // Sizes are left out of the dump, as these rows are about structure and visibility.
        EXPECT_EQ(dump(s, false), c.tree);
        EXPECT_EQ(s.PanelCount(), 3);
        EXPECT_TRUE(allPanelsReachable(s));
        // The flag must be cleared on the error path as well, or the site would go on behaving as
        // if a load were running.
        EXPECT_FALSE(s.Loading());
    }
}

TEST_F(XmlFixture, DamagedNumbersGiveASaneLayout)
{
    // The load starts from a site that already has a width of 1008, so the damaged numbers go
    // straight into a layout pass.
    threeAcross();
    manager.LoadFromBytes(uR"(<sitelist><site id="Site" dpi="0"><zone kind="HORZ">
        <zone kind="PANEL" id="A" visible="true" size="99999999999" dsize="nan"/>
        <zone kind="PANEL" id="B" visible="true" size="-40" dsize="-1"/>
        <zone kind="PANEL" id="C" visible="true" size="abc" dsize="1e308"/></zone></site></sitelist>)"_s
                              .toUtf8());
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
        const TQZVDockZone* zone = site.RootZone()->Child(i);
        EXPECT_GE(zone->Width(), 32);
        // Written as two comparisons that must both hold. A fraction that is not a number fails
        // each of them and so cannot slip through.
        EXPECT_TRUE(zone->DSize() >= 0 && zone->DSize() <= 1);
        sum += zone->Width();
    }
    // 1008 less two splitters of 4: whatever the document says, the children fill the row exactly.
    EXPECT_EQ(sum, 1000);
    // A density of 0 falls into the lowest class.
    EXPECT_EQ(site.Dpi(), dv100);
}

TEST_F(XmlFixture, DeepNestingIsRefused)
{
    threeAcross();
    const QString before = dump(site);
    QString document = u"<sitelist><site id=\"Site\">"_s;
    // The elements are never closed, so the document is also truncated. The expected message is
    // the one about depth, which means the limit applies while reading and not after the whole
    // text has been taken in.
    for (int i = 0; i < 5000; ++i)
        document += u"<zone kind=\"VERT\">"_s;
    const QString error = errorOf(document);
    EXPECT_TRUE(error.startsWith(u"Invalid layout XML: zones nested deeper than 100 levels"_s))
        << error.toStdString();
    // The refusal comes before the site is changed, as with any other document that cannot be
    // parsed.
    EXPECT_EQ(dump(site), before);
}

TEST_F(XmlFixture, PanelsOfOtherSitesMoveIn)
{
    threeAcross();
    TQZVDockSite other(&manager, u"Other"_s);
    // The pointer is kept to show that the load moves the existing panel object and does not
    // create a second one with the same name.
    TQZVDockPanel* x = other.AddPanel(u"X"_s);
    manager.LoadFromBytes(uR"(<sitelist><site id="Site"><zone kind="HORZ">
        <zone kind="PANEL" id="A" visible="true"/><zone kind="PANEL" id="X" visible="true"/></zone></site></sitelist>)"_s
                              .toUtf8());
    EXPECT_EQ(x->Site(), &site);
    // The donor site stays registered with the manager, just without panels. Going away when empty
    // is for floating sites.
    EXPECT_EQ(other.PanelCount(), 0);
    // B and C were in the site but not in the document, so they follow the loaded zones as hidden
    // ones.
    EXPECT_EQ(dump(site, false), u"H(P:A, P:X, P:B~, P:C~)"_s);
}

TEST_F(XmlFixture, SizesAreRescaledFromTheDocumentDensity)
{
    addPanels(site, {u"L", u"R", u"H", u"T"});
    // The site's density is set before the load, since the factor is the site's density over the
    // document's: 144 / 96 = 1.5.
    site.SetPixelDensity(144);
    site.SetClientRect(QRect(0, 0, 1500, 600));
    // The space zone matters here. It takes up whatever width remains, so the zones beside it can
    // be checked for their exact scaled sizes: 240 * 1.5 = 360.
    manager.LoadFromBytes(uR"(<sitelist><site id="Site" dpi="96"><zone kind="HORZ">
        <zone kind="PANEL" id="L" visible="true" size="240" dsize="0.25"/>
        <zone kind="PANEL" size="500" dsize="0.5" isspace="true"/>
        <zone kind="PANEL" id="R" visible="true" size="201" dsize="0.25"/>
        <zone kind="PANEL" id="H" visible="false" size="100" dsize="0.1"/>
        <zone kind="PANEL" id="T" autohide="true" visible="true" hiddenwidth="200" hiddenheight="50" size="10"/>
        </zone></site></sitelist>)"_s.toUtf8());
    EXPECT_EQ(site.Dpi(), dv150);
    EXPECT_EQ(site.FindPanel(u"L"_s)->Zone()->Width(), 360);
    EXPECT_EQ(site.FindPanel(u"R"_s)->Zone()->Width(), 302); // 301.5, ties to even
    // A hidden zone takes no part in the layout, but its remembered size is scaled too: 100
    // becomes 150.
    EXPECT_EQ(site.FindPanel(u"H"_s)->Zone()->Width(), 150);
    // The hidden width is scaled from 200 to 300, while the height below keeps the document's 50.
    EXPECT_EQ(site.FindPanel(u"T"_s)->Bounds().width(), 300);
    EXPECT_EQ(site.FindPanel(u"T"_s)->Bounds().height(), 50);
    // Later layouts at the same density change nothing.
    site.UpdateLayout();
    // Were the factor applied again, this would be 540.
    EXPECT_EQ(site.FindPanel(u"L"_s)->Zone()->Width(), 360);
    // The site writes its own density, not the 96 it was loaded from, because its sizes are now in
    // that density.
    EXPECT_TRUE(manager.SaveToBytes().contains(R"(<site dpi="144" id="Site">)"));
}

TEST_F(XmlFixture, FloatingSitesAreCreatedAndPulledOnScreen)
{
    threeAcross();
    // Two monitors side by side with different heights: the second starts at x = 1920 and ends at
    // 3200, and is 1024 high.
    manager.SetWorkAreas({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    // The addresses in the destroyed list are only counted. Those sites are gone by then and must
    // not be dereferenced.
    std::vector<TQZVDockSite*> created, destroyed;
    manager.OnCreateFloatingSite = [&](TQZVDockSite& s) {
        created.push_back(&s);
    };
    manager.OnDestroyFloatingSite = [&](TQZVDockSite& s) {
        destroyed.push_back(&s);
    };
    // A window outside the work areas is moved until 8 pixels of it are inside the nearest one. At
    // the left that is 8 - 400 = -392, at the right 3200 - 8 = 3192 and below 1080 - 8 = 1072.
    // Above, it may stick out by 8 pixels only. For the last row the size is halved, but the
    // position is taken as it is.
    const struct {
        const char* name;
        QString attributes;
        QRect rect;
    } cases[] = {
        {"on screen", uR"(left="100" top="50" width="400" height="300")"_s,
         QRect(100, 50, 400, 300)},
        {"far left", uR"(left="-5000" top="50" width="400" height="300")"_s,
         QRect(-392, 50, 400, 300)},
        {"far right, nearest the second monitor",
         uR"(left="9000" top="50" width="400" height="300")"_s, QRect(3192, 50, 400, 300)},
        {"below", uR"(left="100" top="4000" width="400" height="300")"_s,
         QRect(100, 1072, 400, 300)},
        {"above", uR"(left="100" top="-900" width="400" height="300")"_s, QRect(100, -8, 400, 300)},
        {"saved at twice the density",
         uR"(dpi="192" left="100" top="50" width="400" height="300")"_s, QRect(100, 50, 200, 150)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row so that the first entry is the site made by this load, which is
        // still alive when it is looked at.
        created.clear();
        manager.LoadFromBytes(
            (u"<sitelist><site floating=\"true\" "_s + c.attributes +
             u"><zone kind=\"PANEL\" id=\"B\" visible=\"true\"/></site></sitelist>"_s)
                .toUtf8());
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(created[0]->Floating());
        EXPECT_EQ(created[0]->FloatingRect(), c.rect);
        // The document does not mention the docked site, yet B leaves it, since a panel has one
        // site at a time.
        EXPECT_EQ(site.FindPanel(u"B"_s), nullptr);
        EXPECT_EQ(created[0]->FindPanel(u"B"_s)->Zone(), created[0]->RootZone());
    }
    // Each load took the panel out of the previous floating site, which then went away.
    EXPECT_EQ(destroyed.size(), std::size(cases) - 1);
    // The docked site and the floating one from the last row.
    EXPECT_EQ(manager.SiteCount(), 2);

    // A floating site has no id and is written by its window's rectangle.
    const QByteArray saved = manager.SaveToBytes();
    // The last row was loaded at 192 and shown as 200 by 150. It is written with its density of
    // 192 and the matching 400 by 300, so the window does not shrink with each round of loading
    // and saving.
    EXPECT_TRUE(saved.contains(
        R"(<site dpi="192" floating="true" left="100" top="50" width="400" height="300">)"))
        << saved.constData();
    // Loading a layout that docks the panel back removes the floating site.
    manager.LoadFromBytes(
        uR"(<sitelist><site id="Site"><zone kind="HORZ"><zone kind="PANEL" id="A" visible="true"/>
        <zone kind="PANEL" id="B" visible="true"/></zone></site></sitelist>)"_s.toUtf8());
    EXPECT_EQ(manager.SiteCount(), 1);
    // C is hidden because this document leaves it out.
    EXPECT_EQ(dump(site, false), u"H(P:A, P:B, P:C~)"_s);
}

TEST_F(XmlFixture, EventsAroundWritingAndReading)
{
    threeAcross();
    TQZVDockSite skipped(&manager, u"Skipped"_s);
    TQZVDockSite unnamed(&manager, QString());
    // The panel makes sure that this site is not empty. The handler below includes it, so its
    // missing id is what keeps it out of the document.
    addPanels(unnamed, {u"U"});
    manager.OnSaveSite = [&](TQZVDockSite& s, bool& include) {
        include = &s != &skipped;
    };
    manager.OnWriteAppInfo = [](QXmlStreamWriter& w) {
        w.writeStartElement(u"appinfo"_s);
        w.writeAttribute(u"theme"_s, u"dark"_s);
        w.writeEndElement();
    };
    const QByteArray saved = manager.SaveToBytes();
    EXPECT_FALSE(saved.contains("Skipped"));
    // The trailing space in the pattern keeps the sitelist element from being counted.
    EXPECT_EQ(saved.count("<site "), 1);

    QString theme;
    int beforeRead = 0, changes = 0;
    manager.BeforeRead = [&](const LayoutElement& root) {
        // Adds 1 only when the handler is given the document's root element, so the check below
        // covers both the call and its argument.
        beforeRead += root.Name == u"sitelist"_s;
    };
    manager.OnReadAppInfo = [&](const LayoutElement& root) {
        // What the write handler adds ends up as a direct child of the root, next to the sites,
        // and is looked for there.
        for (const auto& child : root.Children)
            if (child->Name == u"appinfo"_s)
                theme = child->Attribute(u"theme"_s);
    };
    manager.OnLayoutChange = [&] {
        ++changes;
    };
    manager.LoadFromBytes(saved);
    EXPECT_EQ(beforeRead, 1);
    EXPECT_EQ(theme, u"dark"_s);
    // The handler was attached after the setup, so the count belongs to the load alone, which
    // announces once however many zones it builds.
    EXPECT_EQ(changes, 1);
}

TEST_F(XmlFixture, IdsComeFromTheHooksFirst)
{
    threeAcross();
    // Answers for sites and returns an empty string for panels, which are then written under their
    // own names.
    manager.OnGetCompId = [](const TQZVDockComp& c) {
        return c.Site ? u"MainForm."_s + c.Site->Name() : QString();
    };
    // An empty component means the id is not known to the hook, and the lookup goes on by name.
    // That is how the panels are still found.
    manager.OnGetComp = [&](const QString& id) {
        return id == u"MainForm.Site"_s ? TQZVDockComp{&site, nullptr} : TQZVDockComp{};
    };
    const QByteArray saved = manager.SaveToBytes();
    EXPECT_TRUE(saved.contains(R"(id="MainForm.Site")"));
    // Makes the load visible: were the site's id not resolved, the site would be skipped and A
    // would stay hidden.
    site.FindPanel(u"A"_s)->SetPanelVisible(false);
    manager.LoadFromBytes(saved);
    EXPECT_TRUE(site.FindPanel(u"A"_s)->PanelVisible());
}

TEST_F(XmlFixture, LayoutFilesAreReplacedWhole)
{
    threeAcross();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Default.xml"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Far longer than the layout, so any remains of the old content would show up behind the
        // new document.
        old.write(QByteArray(100000, 'x'));
    }
    manager.SaveToFile(path);
    // No temporary or backup file may be left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Default.xml"_s});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), manager.SaveToBytes());

    site.FindPanel(u"A"_s)->SetPanelVisible(false);
    manager.LoadFromFile(path);
    EXPECT_TRUE(site.FindPanel(u"A"_s)->PanelVisible());
}

TEST_F(XmlFixture, LayoutFileErrorsNameTheFile)
{
    threeAcross();
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath(u"nowhere/Debug.xml"_s);
    try {
        manager.SaveToFile(missingFolder);
        // FAIL returns from the test and throws nothing, so the handler below does not swallow it.
        FAIL() << "saved into a missing folder";
    } catch (const EQZVDockManager& e) {
        EXPECT_TRUE(
            e.Message().startsWith(u"Cannot write layout file \""_s + missingFolder + u"\": "_s));
    }
    try {
        manager.LoadFromFile(dir.filePath(u"None.xml"_s));
        FAIL() << "loaded a missing file";
    } catch (const EQZVDockManager& e) {
        EXPECT_TRUE(
            e.Message().startsWith(u"Cannot open layout file \""_s + dir.filePath(u"None.xml"_s)));
    }
    const QString damaged = dir.filePath(u"Damaged.xml"_s);
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Well-formed XML with a bad kind, so the error arises while the zones are built and not
        // while the file is parsed. The file name has to be put in front of that message too.
        file.write("<sitelist><site id=\"Site\"><zone kind=\"grid\"/></site></sitelist>");
    }
    try {
        manager.LoadFromFile(damaged);
        FAIL() << "no error";
    } catch (const EQZVDockManager& e) {
        EXPECT_EQ(e.Message(), damaged + u": Invalid zone kind: grid."_s);
    }
    // The failed load had already begun to replace the tree, so the panels must have been put back
    // into it.
    EXPECT_TRUE(allPanelsReachable(site));
}

TEST_F(XmlFixture, DesignLayoutIsHeldUntilApplied)
{
    threeAcross();
    manager.SetPersistFloatSize(true);
    // Gives the layout something that differs from a fresh site, so that equal dumps later mean
    // the document was really applied.
    site.FindPanel(u"C"_s)->SetPanelVisible(false);
    const QByteArray design = site.SaveDesignLayout();
    EXPECT_FALSE(design.contains("floatwidth")); // the form file never keeps floating sizes
    EXPECT_TRUE(design.contains(R"(id="SELF_SITE")"));

    TQZVDockManager m;
    TQZVDockSite restored(&m, u"AnyName"_s);
    addPanels(restored, {u"A", u"B", u"C"});
    // The same rectangle as the source site, because the dumps compared below include pixel sizes.
    restored.SetClientRect(QRect(0, 0, 1008, 300));
    // Hands over the document for later. ApplyDesignLayout on the manager reads it.
    restored.SetReadedLayout(design);
    int changes = 0;
    m.OnLayoutChange = [&] {
        ++changes;
    };
    m.ApplyDesignLayout();
    // The held document is used up by applying it, which is why the second call below has nothing
    // to do.
    EXPECT_TRUE(restored.ReadedLayout().isEmpty());
    EXPECT_EQ(dump(restored), dump(site));
    EXPECT_EQ(changes, 1);
    // Applying again without a held document changes nothing.
    m.ApplyDesignLayout();
    EXPECT_EQ(dump(restored), dump(site));
}

TEST_F(XmlFixture, DamagedDesignLayoutIsDroppedAndReported)
{
    threeAcross();
    const QString before = dump(site);
    // Cut off inside an attribute value, so the text cannot be parsed.
    site.SetReadedLayout("<sitelist><site id=\"SELF_SITE\"><zone kind=\"HO");
    EXPECT_THROW(manager.ApplyDesignLayout(), EQZVDockManager);
    // The document is dropped even though applying it failed. Otherwise each later call would
    // throw again.
    EXPECT_TRUE(site.ReadedLayout().isEmpty());
    EXPECT_EQ(dump(site), before);
}
