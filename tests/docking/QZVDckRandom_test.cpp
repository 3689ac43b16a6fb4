// Random layout documents and random edits: no crash, no lost panel, stable save-then-load.
#include "DockTestUtil.h"

#include <gtest/gtest.h>

#include <random>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

// Feeds random layout documents and random edits to a docking site with six panels and checks that
// its zone tree stays whole. A Generator draws from one seeded engine and writes XML that is
// mostly valid but sprinkled with odd numbers, unknown panels and cut-off ends. After each load or
// edit checkSite walks the tree; a save is then loaded back and the two dumps compared. The count
// of six is repeated as a literal in picks and checks, so this table cannot change alone.
const char16_t* const panelNames[] = {u"A", u"B", u"C", u"D", u"E", u"F"};

struct Generator {
    std::mt19937 rng;

    // The distribution includes both ends, so the result runs from 0 to ACount - 1 and ACount must
    // be at least 1.
    int pick(int ACount) { return std::uniform_int_distribution<int>(0, ACount - 1)(rng); }
    bool chance(int APercent) { return pick(100) < APercent; }

    // The value goes in unescaped, so callers pass text without quotes or markup. About 15 in 100
    // attributes are left out.
    QString attribute(const QString& AName, const QString& AValue)
    {
        return chance(85) ? u" "_s + AName + u"=\""_s + AValue + u"\""_s : QString();
    }

    QString number()
    {
        static const char16_t* odd[] = {u"-5", u"abc", u"1e9", u"", u"0.5", u"nan", u"99999999999"};
        return chance(90) ? QString::number(pick(600)) : QString::fromUtf16(odd[pick(7)]);
    }

    QString zone(int ADepth)
    {
        static const char16_t* kinds[] = {u"PANEL", u"HORZ", u"VERT", u"TABS", u"tabs", u"grid"};
        // Past depth 3 a zone is a panel, which makes the recursion die out: panels get children
        // about 5 times in 100. Index 5, the unknown kind, comes up about 2 times in 100 at the
        // shallower levels.
        const int kind = ADepth > 3 ? 0 : (chance(98) ? pick(5) : 5);
        QString s = u"<zone"_s;
        if (chance(98))
            s += u" kind=\""_s + QString::fromUtf16(kinds[kind]) + u"\""_s;
        if (kind == 0) {
            s += attribute(u"id"_s,
                           chance(85) ? QString::fromUtf16(panelNames[pick(6)]) : u"Gone"_s);
            s += attribute(u"visible"_s, chance(80) ? u"true"_s : u"false"_s);
        }
        s += attribute(u"size"_s, number());
        s += attribute(u"dsize"_s, QString::number(pick(1000) / 1000.0));
        if (chance(10))
            s += u" isspace=\"true\""_s;
        if (chance(8))
            s += u" autohide=\"true\""_s;
        // Index 4 is the lower-case spelling of the same kind. The page runs from -1 to 2, so it
        // can lie outside the children written below.
        if (kind == 3 || kind == 4)
            s += attribute(u"activetab"_s, QString::number(pick(4) - 1));
        s += u">"_s;
        if (kind != 0 || chance(5))
            for (int n = pick(4); n > 0; --n)
                s += chance(95) ? zone(ADepth + 1) : u"<unknown/>"_s;
        return s + u"</zone>"_s;
    }

    QString document()
    {
        QString s = u"<sitelist><site id=\"Site\""_s +
                    attribute(u"dpi"_s, QString::number(96 + 24 * pick(5))) + u">"_s + zone(0) +
                    u"</site></sitelist>"_s;
        // The cut drops at least the final character, so the document is no longer well-formed
        // XML.
        if (chance(10))
            s.truncate(pick(int(s.size())));
        return s;
    }
};

void checkSite(const TQZVDockSite& ASite)
{
    // A fatal assertion leaves just this function; the caller goes on with its round or step.
    ASSERT_EQ(ASite.PanelCount(), 6);
    EXPECT_TRUE(allPanelsReachable(ASite));
    EXPECT_FALSE(ASite.Loading());
    std::vector<const TQZVDockZone*> stack{ASite.RootZone()};
    while (!stack.empty()) {
        const TQZVDockZone* zone = stack.back();
        stack.pop_back();
        for (int i = 0; i < zone->ChildCount(); ++i) {
            EXPECT_EQ(zone->Child(i)->Parent(), zone);
            stack.push_back(zone->Child(i));
        }
        if (zone->Showing()) {
            EXPECT_TRUE(zone->Width() >= 0 && zone->Height() >= 0);
        }
    }
}

} // namespace

TEST(DockRandom, DocumentsNeverLoseAPanel)
{
    // One engine serves the whole run, so the document of a failing round depends on the draws of
    // the rounds before it.
    Generator gen{std::mt19937(20261215)};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        TQZVDockManager manager;
        TQZVDockSite site(&manager, u"Site"_s);
        for (const char16_t* name : panelNames)
            site.AddPanel(QString::fromUtf16(name));
        site.SetClientRect(QRect(0, 0, 200 + gen.pick(1200), 150 + gen.pick(900)));
        const QString document = gen.document();
        bool loaded = true;
        try {
            manager.LoadFromBytes(document.toUtf8());
        } catch (const EQZVDockManager&) {
            loaded = false;
        }
        // Runs for rejected documents too: a load that throws must still leave six reachable
        // panels and the loading state cleared.
        checkSite(site);
        if (!loaded)
            continue;
        // What loaded saves and loads back unchanged (fractions may differ in their last digit).
        const QByteArray saved = manager.SaveToBytes();
        const QString before = dump(site);
        manager.LoadFromBytes(saved);
        EXPECT_EQ(dump(site), before) << document.toStdString();
    }
}

TEST(DockRandom, EditsKeepTheTreeWhole)
{
    Generator gen{std::mt19937(7)};
    TQZVDockManager manager;
    TQZVDockSite site(&manager, u"Site"_s);
    for (const char16_t* name : panelNames)
        site.AddPanel(QString::fromUtf16(name));
    site.SetClientRect(QRect(0, 0, 1000, 700));
    static const DockAlign aligns[] = {DockAlign::Left, DockAlign::Top, DockAlign::Right,
                                       DockAlign::Bottom, DockAlign::Tabs};
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        TQZVDockPanel* panel = site.Panel(gen.pick(6));
        // Gathered afresh in each step, because an edit can restructure the tree and leave old
        // zone pointers stale.
        std::vector<TQZVDockZone*> zones;
        site.RootZone()->GetPanelZones(true, zones);
        TQZVDockZone* target = zones[size_t(gen.pick(int(zones.size())))];
        switch (gen.pick(8)) {
        case 0:
        case 1:
            site.DockPanel(panel, target, aligns[gen.pick(5)]);
            break;
        case 2:
            panel->SetPanelVisible(!panel->PanelVisible());
            break;
        case 3:
            target->SetAutoHide(!target->AutoHide());
            break;
        case 4:
            site.SetClientRect(QRect(0, 0, 50 + gen.pick(1500), 50 + gen.pick(1000)));
            break;
        case 5:
            // The root has no parent and is skipped. Two sizes are passed whatever the number of
            // children.
            if (TQZVDockZone* parent = target->Parent())
                parent->SetChildrenSizes({gen.pick(400), gen.pick(400)});
            break;
        case 6:
            target->SetResizeKind(TQZVZoneResizeKind(gen.pick(3)));
            break;
        case 7:
            site.SetPixelDensity(96 + 24 * gen.pick(5));
            break;
        }
        checkSite(site);
        // Stopping here leaves the trace pointing at the first edit that broke the tree.
        if (::testing::Test::HasFailure())
            break;
    }
    const QByteArray saved = manager.SaveToBytes();
    const QString before = dump(site);
    manager.LoadFromBytes(saved);
    EXPECT_EQ(dump(site), before);
}
