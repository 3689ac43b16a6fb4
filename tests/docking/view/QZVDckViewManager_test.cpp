// Dragging panels to hot spots, floating windows, layout files and a picture of a site.
#include "DockViewTestUtil.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <map>

namespace qzv::test {
namespace {

using DragTest = DockViewFixture;

// Where the moved panel's zone lies relative to the target, read from the tree.
QString relation(const TQZVDockPanel* AMoved, const TQZVDockPanel* ATarget)
{
    // Tries each ancestor of the moved zone against each ancestor of the target until two of them
    // are siblings. For C in [A | [B / C]] and target A, C itself has no match, but its column and
    // A share the row. The column has index 1 and A has 0, so the answer is "right".
    const TQZVDockZone* m = AMoved->Zone();
    const TQZVDockZone* t = ATarget->Zone();
    // Climb to the children of the common container.
    for (const TQZVDockZone* pm = m; pm; pm = pm->Parent())
        for (const TQZVDockZone* pt = t; pt; pt = pt->Parent())
            if (pm->Parent() && pm->Parent() == pt->Parent()) {
                // The test for a parent before this keeps two roots from matching through their
                // null parents. Zones in separate trees thus end at "none", and c is never null
                // here.
                const TQZVDockZone* c = pm->Parent();
                // The order of the children is the order on screen, left to right in a row and top
                // to bottom in a column.
                const bool before = pm->GetIndex() < pt->GetIndex();
                switch (c->Kind()) {
                case zkTabs: return u"tabs"_s;
                case zkHorz: return before ? u"left"_s : u"right"_s;
                case zkVert: return before ? u"top"_s : u"bottom"_s;
                default: return u"?"_s;
                }
            }
    return u"none"_s;
}

TEST_F(DragTest, EachHotSpotDocksWhereThePreviewShowed)
{
    // A row [A | B] with B in a column [B / C]; D is the panel moved. "root" targets are the
    // site's edge spots, relative to the root; the others are around B.
    const struct {
        // The same alignment occurs around B and at the site's edges, so this flag selects the
        // zone that the spot must belong to.
        bool root;
        DockAlign align;
        QString expected; // relation of D to B (or, for the edges, the side of the site)
        const char* why;
    } cases[] = {
        {false, DockAlign::Left, u"left"_s, "wraps B in a row inside the column"},
        {false, DockAlign::Right, u"right"_s, "the same on the other side"},
        {false, DockAlign::Top, u"top"_s, "into B's column, before B"},
        {false, DockAlign::Bottom, u"bottom"_s, "into B's column, between B and C"},
        {false, DockAlign::Tabs, u"tabs"_s, "B becomes a tab group"},
        {true, DockAlign::Left, u"left"_s, "the root row, at its start"},
        {true, DockAlign::Right, u"right"_s, "the root row, at its end"},
        {true, DockAlign::Top, u"top"_s, "the root wrapped in a column"},
        {true, DockAlign::Bottom, u"bottom"_s, "the same, at the bottom"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        // The fixture is rebuilt by hand for each row, so that no case starts from the tree the
        // previous drop left behind. The test framework's own SetUp and TearDown still frame the
        // whole loop.
        TearDown();
        SetUp();
        TQZVDockPanel* a = Add(u"A"_s);
        TQZVDockPanel* b = Add(u"B"_s);
        TQZVDockPanel* c = Add(u"C"_s);
        TQZVDockPanel* d = Add(u"D"_s);
        // D is parked below A, giving [A / D | B / C]. It is therefore neither in B's column nor
        // next to B when the drag begins, and taking it out leaves B and C as they are.
        Site().DockPanel(b, a->Zone(), DockAlign::Right);
        Site().DockPanel(c, b->Zone(), DockAlign::Bottom);
        Site().DockPanel(d, a->Zone(), DockAlign::Bottom);
        TQZVDockZone* target = row.root ? Site().RootZone() : b->Zone();

        // The list for B holds the spots around B as well as those at the site's edges, so the
        // search has to compare both zone and alignment. The spot found points into this list,
        // which must stay alive until the position is taken.
        const auto spots = View->HotSpotsFor(b->Zone());
        const TQZVDockHotSpot* spot = nullptr;
        for (const auto& s : spots)
            if (s.Zone == target && s.Align == row.align)
                spot = &s;
        ASSERT_NE(spot, nullptr);
        const QPoint at = View->mapToGlobal(spot->Rect.center());
        // First hover over B so that its cross shows, then move onto the spot.
        DragPanel(d, View->mapToGlobal(b->Zone()->Bounds().center() + QPoint(0, 60)), false);
        // DragPanel was told not to drop, so the button is still down and this move continues the
        // same drag.
        QTest::mouseMove(Frame(d), Frame(d)->mapFromGlobal(at));
        ASSERT_TRUE(Manager->DropTarget().View) << "the spot is hot";
        // The preview is copied before the release, because it is compared with the final place
        // once the drag has ended.
        const QRect preview = Manager->DropTarget().Preview;
        ASSERT_FALSE(preview.isEmpty());
        QTest::mouseRelease(Frame(d), Qt::LeftButton, {}, Frame(d)->mapFromGlobal(at));

        EXPECT_FALSE(Manager->Dragging());
        // An edge spot has the whole site as its target, so the check is that D touches that side
        // of the border area. No root row uses Tabs, so the default branch can only be Bottom.
        if (row.root) {
            const QRect border = Site().Tree().BorderBounds();
            const QRect placed = Placed(d);
            switch (row.align) {
            case DockAlign::Left: EXPECT_EQ(placed.left(), border.left()); break;
            case DockAlign::Right: EXPECT_EQ(placed.right(), border.right()); break;
            case DockAlign::Top: EXPECT_EQ(placed.top(), border.top()); break;
            default: EXPECT_EQ(placed.bottom(), border.bottom()); break;
            }
        } else {
            EXPECT_EQ(relation(d, b), row.expected);
        }
        // The preview may differ a little from the final layout. With equal heights, widths of 200
        // and 210 give 200 / 210 = 0.95 and pass, while 200 and 260 give 0.77 and fail.
        EXPECT_GT(overlap(Placed(d), preview), 0.8)
            << "placed " << Placed(d).x() << "," << Placed(d).y() << " " << Placed(d).width()
            << "x" << Placed(d).height() << " preview " << preview.x() << "," << preview.y()
            << " " << preview.width() << "x" << preview.height();
        EXPECT_EQ(Manager->Model().ActivePanel(), d);
        // Every site view the manager knows is checked, not only the one that took the drop.
        for (const auto& v : Manager->SiteViews())
            EXPECT_TRUE(v->DragSpots().empty()) << "the feedback is gone after the drop";
    }
}

TEST_F(DragTest, DocumentsDragByTheirTabsAndEscapeCancels)
{
    Site().SetUseSpace(true);
    TQZVDockPanel* tool = Add(u"Tool"_s);
    TQZVDockPanel* d1 = Add(u"Doc1"_s, dkDocument);
    TQZVDockPanel* d2 = Add(u"Doc2"_s, dkDocument);
    Site().DockPanel(d1, Site().Tree().SpaceZone(), DockAlign::Tabs);
    Site().DockPanel(d2, d1->Zone(), DockAlign::Tabs);
    // The target is the tab group, not d1's page, so the tool lands beside the whole group.
    Site().DockPanel(tool, d1->Zone()->Parent(), DockAlign::Left);
    ASSERT_TRUE(Frame(d1)->CaptionRect().isEmpty()) << "documents have tabs, no caption";
    // The tab is looked up at the time of the call, since its place changes with the layout. A
    // panel without a tab gives the point (0, 0).
    auto tabOf = [&](TQZVDockPanel* APanel) {
        for (const auto& tab : View->TabsOf(APanel->Zone()->Parent()))
            if (tab.Panel == APanel)
                return tab.Rect.center();
        return QPoint();
    };
    // Only spots that belong to the target's own zone count, which leaves out the edge spots with
    // the same alignment.
    auto spotOf = [&](TQZVDockPanel* ATarget, DockAlign AAlign) {
        for (const auto& s : View->HotSpotsFor(ATarget->Zone()))
            if (s.Zone == ATarget->Zone() && s.Align == AAlign)
                return s.Rect.center();
        return QPoint();
    };

    // Escape in the middle of a drag: nothing moves, the release does nothing.
    const QPoint start = tabOf(d2);
    // The tabs belong to the view, so the press and the moves go there. DragPanel starts from a
    // caption, which a document does not have.
    QTest::mousePress(View, Qt::LeftButton, {}, start);
    QTest::mouseMove(View, start + QPoint(-15, -15));
    // The pointer passes over the tool first so that the tool's spots show, and only then moves
    // onto one of them.
    QTest::mouseMove(View, tool->Zone()->Bounds().center());
    QTest::mouseMove(View, spotOf(tool, DockAlign::Bottom));
    ASSERT_TRUE(Manager->Dragging());
    // The key goes to the top-level window although the view received the press, so the cancel
    // must not depend on which widget gets the key.
    QTest::keyClick(Window.get(), Qt::Key_Escape);
    EXPECT_FALSE(Manager->Dragging());
    EXPECT_TRUE(View->DragSpots().empty());
    // The button comes up right on a valid spot. If the drag had only been hidden and not ended,
    // d2 would be docked here.
    QTest::mouseRelease(View, Qt::LeftButton, {}, spotOf(tool, DockAlign::Bottom));
    EXPECT_EQ(d2->Zone()->Parent(), d1->Zone()->Parent()) << "still in its group";

    // The same drag dropped: the document goes below the tool.
    const QPoint again = tabOf(d2);
    // The cancelled drag was released above, so this press begins a new one from the tab's current
    // place.
    QTest::mousePress(View, Qt::LeftButton, {}, again);
    QTest::mouseMove(View, again + QPoint(-15, -15));
    QTest::mouseMove(View, tool->Zone()->Bounds().center());
    QTest::mouseMove(View, spotOf(tool, DockAlign::Bottom));
    QTest::mouseRelease(View, Qt::LeftButton, {}, spotOf(tool, DockAlign::Bottom));
    EXPECT_EQ(relation(d2, tool), u"bottom"_s);
    EXPECT_FALSE(Placed(d2).isEmpty());
}

TEST_F(DragTest, FloatingAndDockingBackKeepTheClient)
{
    TQZVDockPanel* a = Add(u"A"_s);
    TQZVDockPanel* b = Add(u"B"_s);
    Site().DockPanel(b, a->Zone(), DockAlign::Right);
    // The client has to survive two changes of window, and the QPointer would turn null if either
    // of them destroyed it.
    QPointer<QWidget> client = Frame(b)->Client();

    // Dropped where no site is: a window of its own.
    DragPanel(b, View->mapToGlobal(QPoint(1200, 300)));
    // The drop point is at x = 1200 and the view is 800 wide, so it lies well to the right of the
    // site. From here on b->Site() is a site of its own.
    ASSERT_TRUE(b->Site()->Floating());
    TQZVFloatingForm* form = Manager->FloatingFormOf(b->Site());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isWindow() && form->isVisible());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->window(), form);
    EXPECT_TRUE(client->isVisible());
    EXPECT_EQ(Placed(a), Site().Tree().BorderBounds()) << "A takes the whole site";
    // The plain pointer must not be used once the form is deleted. The QPointer can still be asked
    // afterwards whether it is gone.
    QPointer<TQZVFloatingForm> watch = form;

    // Back by its caption onto A's right hot spot.
    const auto spots = View->HotSpotsFor(a->Zone());
    // The list also holds the right edge of the site, so the zone is compared as well as the
    // alignment.
    const auto right = std::find_if(spots.begin(), spots.end(), [&](const TQZVDockHotSpot& s) {
        return s.Zone == a->Zone() && s.Align == DockAlign::Right;
    });
    ASSERT_NE(right, spots.end());
    const QPoint at = View->mapToGlobal(right->Rect.center());
    TQZVDockPanelFrame* frame = Frame(b);
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(8, 6));
    QTest::mouseMove(frame, QPoint(30, 30));
    // The global point is converted anew for each event, so the position is right even if the
    // frame has moved since the last one.
    QTest::mouseMove(frame, frame->mapFromGlobal(at));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, frame->mapFromGlobal(at));
    // Runs the pending deferred deletions. Without this the emptied window could still exist when
    // watch is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(b->Site(), &Site());
    EXPECT_EQ(relation(b, a), u"right"_s);
    EXPECT_FALSE(watch) << "the empty window is gone";
    ASSERT_TRUE(client) << "the client outlives its window";
    EXPECT_EQ(client->window(), Window.get());
    EXPECT_TRUE(client->isVisible());
}

// The layout mixes the cases a file has to carry: a tab group, nested rows and columns, a document
// in the space, an auto-hidden panel and a floating one.
TEST_F(DragTest, SaveThenLoadReproducesTheScreen)
{
    Site().SetUseSpace(true);
    TQZVDockPanel* tree = Add(u"Tree"_s);
    TQZVDockPanel* stack = Add(u"Stack"_s);
    TQZVDockPanel* watches = Add(u"Watches"_s);
    TQZVDockPanel* log = Add(u"Log"_s);
    TQZVDockPanel* bps = Add(u"Breakpoints"_s);
    TQZVDockPanel* floater = Add(u"Floater"_s);
    TQZVDockPanel* doc = Add(u"Doc"_s, dkDocument);
    TQZVDockZone* space = Site().Tree().SpaceZone();
    Site().DockPanel(doc, space, DockAlign::Tabs);
    Site().DockPanel(tree, space, DockAlign::Left);
    Site().DockPanel(stack, tree->Zone(), DockAlign::Tabs);
    Site().DockPanel(watches, tree->Zone()->Parent(), DockAlign::Bottom);
    Site().DockPanel(log, Site().RootZone(), DockAlign::Bottom);
    Site().DockPanel(bps, space, DockAlign::Right);
    bps->Zone()->SetAutoHide(true);
    Manager->Model().FloatPanel(floater, QRect(500, 100, 260, 180));
    // The panel was floated through the model, not by a drag. The check below needs its window to
    // exist, so the views are brought in line with the model first.
    Manager->SyncAll();
    ASSERT_NE(Manager->FloatingFormOf(floater->Site()), nullptr);

    const std::vector<TQZVDockPanel*> panels{tree, stack, watches, log, bps, floater, doc};
    // Records what is on screen under a name for each item. A hidden panel gets an empty
    // rectangle, so the choice of the selected tab is compared too.
    auto snapshot = [&] {
        std::map<QString, QRect> shot;
        for (TQZVDockPanel* p : panels) {
            TQZVDockPanelFrame* f = Frame(p);
            shot[p->Name()] = f && f->isVisible() ? QRect(f->mapToGlobal(QPoint(0, 0)), f->size())
                                                  : QRect();
        }
        // All floating forms share one key, which is enough because this test has a single one. A
        // second would overwrite the first.
        for (TQZVFloatingForm* form : Manager->FloatingForms())
            shot[u"window"_s] = form->geometry();
        for (DockSide side : {DockSide::Left, DockSide::Top, DockSide::Right, DockSide::Bottom})
            for (const auto& tab : View->StripTabs(side))
                shot[u"strip:"_s + tab.Panel->Name()] = tab.Rect;
        return shot;
    };
    const auto before = snapshot();
    // Makes sure the snapshot really caught the floating window and the strip tab, since the
    // comparison at the end can only cover what was recorded.
    ASSERT_EQ(before.count(u"window"_s), 1u);
    ASSERT_EQ(before.count(u"strip:Breakpoints"_s), 1u);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"Debug.xml"_s);
    QString error;
    ASSERT_TRUE(Manager->SaveLayout(file, &error)) << error.toStdString();

    // Everything somewhere else, the floating window docked back.
    for (TQZVDockPanel* p : panels)
        Site().DockPanel(p, Site().RootZone(), DockAlign::Right);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Confirms that the screen has really changed. Otherwise a load that did nothing would pass
    // the comparison.
    ASSERT_TRUE(Manager->FloatingForms().empty());
    ASSERT_NE(snapshot(), before);

    ASSERT_TRUE(Manager->LoadLayout(file, &error)) << error.toStdString();
    const auto after = snapshot();
    // Comparing name by name lets a failure tell which item is off. The loop would miss items that
    // exist only after the load, which the size check behind it catches.
    for (const auto& [name, rect] : before) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(after.count(name));
        EXPECT_EQ(after.at(name), rect);
    }
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(DragTest, DamagedLayoutFilesKeepEveryPanelAndNameTheFile)
{
    TQZVDockPanel* a = Add(u"A"_s);
    TQZVDockPanel* b = Add(u"B"_s);
    Site().DockPanel(b, a->Zone(), DockAlign::Right);
    QTemporaryDir dir;
    const QString good = dir.filePath(u"good.xml"_s);
    ASSERT_TRUE(Manager->SaveLayout(good));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The saved text is the base for the damaged versions, so each of them differs from a valid
    // file in one known way.
    const QByteArray text = in.readAll();

    const struct {
        QByteArray content;
        const char* file;
        QString message; // a part of the error after the file name
        bool applied;    // whether the part before the fault is applied
        const char* why;
    } cases[] = {
        {text.left(text.size() / 2), "truncated.xml", u"Invalid layout XML"_s, false,
         "cut short: nothing applied"},
        {QByteArray(), "empty.xml", u"Invalid layout XML"_s, false, "empty"},
        {QByteArray(text).replace("kind=\"PANEL\"", "kind=\"grid\""), "grid.xml",
         u"Invalid zone kind: grid."_s, true, "an unknown zone kind: applied up to there"},
        {QByteArray(), "missing.xml", u"Cannot open"_s, false, "no such file"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        const QString file = dir.filePath(QString::fromLatin1(row.file));
        // The row for the missing file skips the writing, so the load fails on opening. The empty
        // row has the same content but does create a file, and so fails in the parser.
        if (row.message != u"Cannot open"_s) {
            // The file object ends with this block, which flushes and closes it before the layout
            // is loaded.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(row.content);
        }
        // Taken anew for each row, because a row that applies part of its file may leave a
        // different layout for the next one.
        const QRect before = Placed(a);
        QString error;
        EXPECT_FALSE(Manager->LoadLayout(file, &error));
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        EXPECT_TRUE(error.contains(row.message)) << error.toStdString();
        EXPECT_EQ(Site().PanelCount(), 2) << "no panel lost";
        EXPECT_NE(Frame(a), nullptr);
        EXPECT_NE(Frame(b), nullptr);
        // A file that is applied up to its fault may move panels, so the position is compared only
        // for rows where nothing may change.
        if (!row.applied) {
            EXPECT_EQ(Placed(a), before) << "nothing changed on screen";
        }
        // Every panel can be shown again.
        Manager->ShowPanel(a);
        // Showing both panels also sets up the next row, which again starts with both of them on
        // screen.
        Manager->ShowPanel(b);
        EXPECT_FALSE(Placed(a).isEmpty());
        EXPECT_FALSE(Placed(b).isEmpty());
    }
}

// Not a check: pictures of a site in both looks, for a person to look at.
TEST_F(DragTest, Picture)
{
    for (const bool dark : {false, true}) {
        TearDown();
        SetUp();
        // The palette is set on the window before the panels are added, so their widgets inherit
        // it.
        if (dark) {
            QPalette p;
            p.setColor(QPalette::Window, QColor(45, 45, 48));
            p.setColor(QPalette::WindowText, QColor(220, 220, 220));
            p.setColor(QPalette::Base, QColor(30, 30, 30));
            p.setColor(QPalette::Text, QColor(220, 220, 220));
            p.setColor(QPalette::Highlight, QColor(0, 122, 204));
            p.setColor(QPalette::HighlightedText, Qt::white);
            Window->setPalette(p);
        }
        Site().SetUseSpace(true);
        TQZVDockPanel* project = Add(u"Project manager"_s);
        TQZVDockPanel* palette = Add(u"Component palette"_s);
        TQZVDockPanel* inspector = Add(u"Object inspector"_s);
        TQZVDockPanel* locals = Add(u"Locals"_s);
        TQZVDockPanel* log = Add(u"Event log"_s);
        TQZVDockPanel* bps = Add(u"Breakpoints"_s);
        TQZVDockPanel* doc1 = Add(u"Unit1.sct"_s, dkDocument);
        TQZVDockPanel* doc2 = Add(u"Form1.sfm"_s, dkDocument);
        TQZVDockZone* space = Site().Tree().SpaceZone();
        Site().DockPanel(doc1, space, DockAlign::Tabs);
        Site().DockPanel(doc2, doc1->Zone(), DockAlign::Tabs);
        TQZVDockZone* documents = doc1->Zone()->Parent();
        Site().DockPanel(project, documents, DockAlign::Left);
        Site().DockPanel(palette, project->Zone(), DockAlign::Bottom);
        Site().DockPanel(inspector, doc1->Zone()->Parent(), DockAlign::Right);
        Site().DockPanel(locals, inspector->Zone(), DockAlign::Tabs);
        Site().DockPanel(log, Site().RootZone(), DockAlign::Bottom);
        Site().DockPanel(bps, log->Zone(), DockAlign::Right);
        // The side is given explicitly here, so the tab goes to the bottom strip.
        bps->Zone()->SetAutoHide(true, DockSide::Bottom);
        // The project panel's parent is the column it forms with the palette. The parent of that
        // column is the row with the documents and the inspector, so the three sizes go from left
        // to right.
        project->Zone()->Parent()->Parent()->SetChildrenSizes({200, 0, 220});
        Site().RootZone()->SetChildrenSizes({380});
        // The locals panel was docked last into the inspector's group, so the inspector has to be
        // activated to be the page in front.
        Manager->Activate(inspector);
        // A drag in progress over the documents, on their right-hand spot.
        DragPanel(log, View->mapToGlobal(doc1->Zone()->Parent()->Bounds().center()), false);
        // The spots are copied, because the mouse moves in the loop can change the view's own list
        // while it is being walked.
        const auto spots = View->DragSpots();
        for (const auto& s : spots)
            if (s.Align == DockAlign::Right && s.Zone != Site().RootZone())
                QTest::mouseMove(Frame(log), Frame(log)->mapFromGlobal(View->mapToGlobal(s.Rect.center())));
        // The picture is taken with the button still down, since the release would remove the
        // spots and the preview.
        const QImage image = Window->grab().toImage();
        const QString name = QStringLiteral(QZV_DOCK_PICTURE_DIR) +
                             (dark ? u"/dock-site-dark.png"_s : u"/dock-site-light.png"_s);
        // Saving does not create directories, so this also fails when the picture directory does
        // not exist.
        EXPECT_TRUE(image.save(name));
        // Ends the drag, so that the next pass does not tear down the window while one is in
        // progress.
        QTest::mouseRelease(Frame(log), Qt::LeftButton, {}, QPoint(5, 5));
    }
}

} // namespace
} // namespace qzv::test
