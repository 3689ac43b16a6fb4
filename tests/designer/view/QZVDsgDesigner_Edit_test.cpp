// Edits through the surface and their history: undo and redo bring the form file back byte for
// byte, the clipboard carries properties and events between forms, bad clipboard contents
// change nothing, alignment, tab order and creation order.
#include "DesignerFixture.h"

#include <platform/rtl/ServiceProvider.h>
#include <designer/view/QZVDsgServices.h>
#include <designer/view/QZVDsgUndo.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/ActnList.h>
#include <platform/vcl/StdCtrls.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using dsgtest::Surface;

// Form files compare as text, so that a failure shows the lines that differ.
QString asText(const QByteArray& AFormFile)
{
    return QString::fromUtf8(AFormFile);
}

// The application has to exist before a test body makes menus or forms or touches the clipboard.
class DesignerEditTest : public ::testing::Test {
protected:
    void SetUp() override { dsgtest::initApplication(); }
};

// An empty result means that nothing was thrown. The tests compare with the start of a non-empty
// message, so a missing error fails them too.
QString errorOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Every kind of edit, one after the other; then all undone and all redone, the form file
// compared with each state it had.
TEST_F(DesignerEditTest, UndoAndRedoReturnTheFormFileByteForByte)
{
    Surface s;
    // With snapping on, a move could be pulled to the grid; the 20 by 11 pixel drag below is meant
    // to stay off it.
    s.Designer->SetSnapToGrid(false);
    // Holds the state before the first edit and then one state after each edit, so states[i] is
    // the file before what[i] and states[i + 1] the file after it.
    std::vector<QByteArray> states{s.save()};
    std::vector<const char*> what;
    // Runs one edit and records its result. It checks that the edit made exactly one history step,
    // that no change is left open and that the file differs. A failed ASSERT leaves only this
    // lambda, before either list grows, so the two stay paired and the count check further down
    // reports the gap.
    const auto step = [&](const char* AWhat, const std::function<void()>& AEdit) {
        const int steps = s.Designer->History().Count();
        AEdit();
        EXPECT_EQ(s.Designer->History().Count(), steps + 1) << AWhat << " is one step";
        EXPECT_FALSE(s.Designer->History().InChange()) << AWhat;
        const QByteArray now = s.save();
        ASSERT_NE(now, states.back()) << AWhat << " changed nothing";
        states.push_back(now);
        what.push_back(AWhat);
    };
    // 30,30 lies on Button1, which covers 16,16 to 91,41. The press also selects it, and the
    // keyboard step that follows sizes that selection.
    step("move by mouse", [&] { s.drag({30, 30}, {50, 41}); });
    step("size by keyboard", [&] { s.key(Qt::Key_Right, Qt::ShiftModifier); });
    step("insert", [&] { s.Designer->InsertComponent(ClassOf<TButton>(), s.get<TWinControl>(u"Panel1"_s), QRect(210, 80, 60, 20)); });
    // Panel1 takes Inner and the button just inserted with it, so undoing this step must bring
    // back a whole subtree.
    step("delete a container", [&] {
        s.Designer->Selection()->SetOne(s.find(u"Panel1"_s));
        s.key(Qt::Key_Delete);
    });
    step("move an icon", [&] { s.drag({305, 205}, {325, 215}); });
    // Both captions are set inside one ChangeProperties call, which makes them one step. The call
    // is given the objects it is about to change.
    step("property change of two", [&] {
        s.Designer->ChangeProperties(u"Caption"_s, {s.find(u"Button1"_s), s.find(u"Button2"_s)}, [&] {
            s.get<TButton>(u"Button1"_s)->SetCaption(u"Uno"_s);
            s.get<TButton>(u"Button2"_s)->SetCaption(u"Dos"_s);
        });
    });
    // From here on the edit control is found as NameEdit; the last step below looks it up by that
    // name.
    step("rename", [&] {
        s.Designer->ChangeProperties(u"Name"_s, {s.find(u"Edit1"_s)}, [&] { s.find(u"Edit1"_s)->SetName(u"NameEdit"_s); });
    });
    step("form caption", [&] {
        s.Designer->ChangeProperties(u"Caption"_s, {s.Form.get()}, [&] { s.Form->SetCaption(u"Renamed"_s); });
    });
    // The first step moved Button1 to the right, so the two left edges differ and the alignment
    // has something to change.
    step("align", [&] {
        s.Designer->Selection()->SetItems({s.find(u"Button1"_s), s.find(u"Button2"_s)});
        s.Designer->AlignSelected(atLeftTop, atNoChanges);
    });
    step("send to back", [&] {
        s.Designer->Selection()->SetOne(s.find(u"NameEdit"_s));
        s.Designer->SendSelectedToBack();
    });

    ASSERT_EQ(s.Designer->History().Count(), int(what.size()));
    // The index is unsigned, so it is tested before it is lowered: with ten steps the body sees 9
    // down to 0 and the loop ends without wrapping round. Each undo must give the state from
    // before its step.
    for (size_t i = what.size(); i-- > 0;) {
        SCOPED_TRACE(what[i]);
        s.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(asText(s.save()), asText(states[i]));
    }
    EXPECT_FALSE(s.Designer->History().CanUndo());
    for (size_t i = 0; i < what.size(); ++i) {
        SCOPED_TRACE(what[i]);
        s.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(asText(s.save()), asText(states[i + 1]));
    }
    // What came back is live and designed: it can be selected and moved again.
    auto* inner = s.find(u"Inner"_s);
    EXPECT_EQ(inner, nullptr) << "Panel1 stays deleted after the redo";
    // Seven of the ten steps are undone, which leaves the move, the sizing and the insertion in
    // place. The seventh undo takes back the deletion of Panel1.
    s.Designer->History().Undo();
    s.Designer->History().Undo();
    s.Designer->History().Undo();
    s.Designer->History().Undo();
    s.Designer->History().Undo();
    s.Designer->History().Undo();
    s.Designer->History().Undo();
    ASSERT_NE(s.find(u"Inner"_s), nullptr);
    // Inner starts at 200+16, 16+16, that is 216,32 on the form, so this click falls 4 pixels
    // inside it.
    s.click({220, 36});
    EXPECT_EQ(s.selectedNames(), QStringList{u"Inner"_s});
    // The handler is checked by its name through the module. The form file names the handler, and
    // the name has to survive deletion and undo.
    EXPECT_EQ(s.Module->GetEventProp(s.find(u"Inner"_s), *s.find(u"Inner"_s)->ClassTypeInfo().FindProperty(u"OnClick"_s)).Name,
              u"InnerClick"_s);
}

TEST_F(DesignerEditTest, ReferencesToARestoredComponentAreSetAgain)
{
    Surface s;
    // The action is made and linked directly, not through the designer, so this adds no history
    // step. The reference state is saved after it, and the first Undo takes back only the drag.
    auto* action = new TAction(s.Form.get());
    action->SetName(u"GoAction"_s);
    action->SetActionList(s.get<TActionList>(u"Actions"_s));
    action->SetCaption(u"Go"_s);
    s.get<TButton>(u"Button2"_s)->SetAction(action);
    const QByteArray before = s.save();
    // Button2 moves and comes back: the action still links to the new Button2.
    s.drag({30, 70}, {46, 70});
    s.Designer->Undo();
    EXPECT_EQ(asText(s.save()), asText(before));
    // The action list goes and comes back: Button2 refers to the new action again.
    s.Designer->Selection()->SetOne(s.find(u"Actions"_s));
    s.Designer->DeleteSelectedComponents();
    // Deleting the list also ends the button's link to the action, which shows that the undo has a
    // reference to set again and not only objects to create.
    EXPECT_EQ(s.get<TButton>(u"Button2"_s)->Action(), nullptr);
    s.Designer->Undo();
    EXPECT_EQ(asText(s.save()), asText(before));
    // The action is looked up by name because the undo creates a new object; the earlier pointer
    // must not be used after the deletion.
    EXPECT_EQ(s.get<TButton>(u"Button2"_s)->Action(), s.find(u"GoAction"_s));
}

TEST_F(DesignerEditTest, ModifiedFollowsTheSavePoint)
{
    Surface s;
    EXPECT_FALSE(s.Designer->Modified());
    s.drag({30, 30}, {46, 30});
    EXPECT_TRUE(s.Designer->Modified());
    // The save point is set with one step done. The undo moves off it, and the redo returns to it
    // and clears the modified state.
    s.Designer->SetSavePoint();
    EXPECT_FALSE(s.Designer->Modified());
    s.Designer->Undo();
    EXPECT_TRUE(s.Designer->Modified()) << "undoing past the save point";
    s.Designer->Redo();
    EXPECT_FALSE(s.Designer->Modified());
    // Going back to no steps and then making another edit drops the redo that led to the saved
    // state. The last undo returns to the start, which is not what was saved, so the form stays
    // modified.
    s.Designer->Undo();
    s.drag({30, 70}, {46, 70});
    EXPECT_TRUE(s.Designer->Modified()) << "the saved state is out of reach now";
    s.Designer->Undo();
    EXPECT_TRUE(s.Designer->Modified());
}

TEST_F(DesignerEditTest, AFailedPropertyChangeIsPutBack)
{
    Surface s;
    const QByteArray before = s.save();
    // The caption is set first and then the rename fails, because Button2 is already taken. The
    // exception must reach the caller, the caption must be back to its old value, and no step may
    // be left in the history.
    EXPECT_THROW(s.Designer->ChangeProperties(u"Name"_s, {s.find(u"Button1"_s)},
                                              [&] {
                                                  s.get<TButton>(u"Button1"_s)->SetCaption(u"Half"_s);
                                                  s.find(u"Button1"_s)->SetName(u"Button2"_s);
                                              }),
                 Exception);
    EXPECT_EQ(asText(s.save()), asText(before));
    EXPECT_FALSE(s.Designer->History().CanUndo());
}

TEST_F(DesignerEditTest, PasteIntoAnotherFormKeepsPropertiesAndEvents)
{
    Surface from;
    from.click({20, 20});
    // Panel1 covers 200,16 to 360,136 and Inner only 216,32 to 291,57, so 300,100 hits the bare
    // panel. Inner is not selected itself but is copied as the panel's child.
    from.click({300, 100}, Qt::ShiftModifier);  // Button1 and Panel1 (with Inner)
    ASSERT_TRUE(from.Designer->CanCopyToClipboard());
    from.key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->text().startsWith(u"object Button1: TButton"_s)) << data->text().toStdString();

    // An empty form has no names to clash with and no control at 16,16, so the pasted components
    // keep their names and positions.
    Surface to("object Other: TForm\r\n  Width = 500\r\n  Height = 400\r\nend\r\n");
    ASSERT_TRUE(to.Designer->CanPasteFromClipboard());
    to.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(to.selectedNames(), (QStringList{u"Button1"_s, u"Panel1"_s}));
    auto* button = to.get<TButton>(u"Button1"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Caption(), u"One"_s);
    EXPECT_EQ(to.bounds(u"Button1"_s), QRect(16, 16, 75, 25));
    // Finds the component anew by name at each call and gives the name of its OnClick handler. The
    // component and the property must exist, as both pointers are used unchecked.
    const auto handler = [&](const char16_t* AName) {
        TComponent* c = to.find(QString::fromUtf16(AName));
        return to.Module->GetEventProp(c, *c->ClassTypeInfo().FindProperty(u"OnClick"_s)).Name;
    };
    EXPECT_EQ(handler(u"Button1"), u"Button1Click"_s);
    EXPECT_EQ(handler(u"Inner"), u"InnerClick"_s);
    EXPECT_EQ(to.get<TButton>(u"Inner"_s)->Parent(), to.find(u"Panel1"_s));
    // And one undo takes the whole paste away.
    to.Designer->Undo();
    // Inner counts as well: the undo removes the selected components together with what came
    // inside them.
    EXPECT_EQ(to.Form->ComponentCount(), 0);

    // Text copied from a form file pastes too.
    const QByteArray text = "object Typed: TButton\r\n  Left = 40\r\n  Top = 40\r\n  Caption = 'Typed'\r\n"
                            "  OnClick = TypedClick\r\nend\r\nobject Typed2: TEdit\r\n  Left = 40\r\n  Top = 80\r\nend\r\n";
    // PasteText takes the text directly, without the clipboard. Two objects standing one after the
    // other are both pasted and both selected.
    to.Designer->PasteText(QString::fromUtf8(text));
    EXPECT_EQ(to.selectedNames(), (QStringList{u"Typed"_s, u"Typed2"_s}));
    EXPECT_EQ(handler(u"Typed"), u"TypedClick"_s);
}

TEST_F(DesignerEditTest, PastingTwiceStepsRightAndDownWithNewNames)
{
    Surface s;
    s.click({20, 20});
    s.Designer->CopyToClipboard();
    s.Designer->ClearSelection();
    // Button1 and Button2 are taken, so the copy becomes Button3. The original's place is
    // occupied, so it moves by 8 both ways, from 16,16 to 24,24. The next paste finds that place
    // occupied too and goes on to 32,32 as Button4.
    s.Designer->PasteFromClipboard();
    EXPECT_EQ(s.selectedNames(), QStringList{u"Button3"_s});
    EXPECT_EQ(s.bounds(u"Button3"_s).topLeft(), QPoint(24, 24)) << "Button1 lies at 16,16";
    s.Designer->ClearSelection();
    s.Designer->PasteFromClipboard();
    EXPECT_EQ(s.selectedNames(), QStringList{u"Button4"_s});
    EXPECT_EQ(s.bounds(u"Button4"_s).topLeft(), QPoint(32, 32));
}

TEST_F(DesignerEditTest, BadClipboardContentsChangeNothingAndSayWhy)
{
    Surface s;
    const QByteArray before = s.save();
    // Two stages can fail, each with its own opening words: text that cannot be read as a form
    // stream, and a readable stream whose components cannot be created. In the last case a valid
    // button comes before the bad one, so a paste that fails midway must also take back what it
    // had already made.
    const struct {
        const char* why;
        QString text;
        QString expected;
    } cases[] = {
        {"plain text", u"hello world"_s, u"The clipboard text is not a form stream: it does not start with 'object'"_s},
        {"a broken block", u"object X: TButton\r\n  Left = \r\nend\r\n"_s,
         u"The clipboard text is not a form stream: "_s},
        {"an unknown class", u"object X: TNoSuchThing\r\n  Left = 1\r\nend\r\n"_s,
         u"The components on the clipboard cannot be pasted: Class TNoSuchThing not found"_s},
        {"a known class with a bad property, after a good one",
         u"object Good: TButton\r\nend\r\nobject X: TButton\r\n  Wobble = 1\r\nend\r\n"_s,
         u"The components on the clipboard cannot be pasted: "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The clipboard takes ownership of the data, so each case needs a new object and none is
        // deleted here.
        auto* data = new QMimeData;
        data->setText(c.text);
        QApplication::clipboard()->setMimeData(data);
        const QString error = errorOf([&] { s.Designer->PasteFromClipboard(); });
        EXPECT_TRUE(error.startsWith(c.expected)) << error.toStdString();
        EXPECT_GT(error.size(), c.expected.size() - 1);
        EXPECT_EQ(asText(s.save()), asText(before));
        EXPECT_FALSE(s.Designer->History().CanUndo());
    }
    // A stream in the private format that is damaged.
    auto* data = new QMimeData;
    // The length is given because the data is binary: 15 counts the 14 characters written here and
    // the literal's closing zero byte, which a constructor without a length would leave out.
    data->setData(u"application/x-qzv-mirrun-controls"_s, QByteArray("TPF0\x07TButton\x02X", 15));
    QApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(errorOf([&] { s.Designer->PasteFromClipboard(); }).startsWith(u"The components on the clipboard cannot be pasted: "_s));
    EXPECT_EQ(asText(s.save()), asText(before));
}

TEST_F(DesignerEditTest, CopyAndCutNeedMoreThanTheRoot)
{
    Surface s;
    EXPECT_FALSE(s.Designer->CanCopyToClipboard()) << "only the root is selected";
    s.click({20, 20});
    EXPECT_TRUE(s.Designer->CanCopyToClipboard());
    // The locks act separately: lmNoCopy stops copying, while lmNoDelete allows copying but stops
    // cutting, since a cut also deletes. The second call replaces the first lock and does not add
    // to it, or copying would still be refused.
    s.Designer->LockComponent(s.find(u"Button1"_s), lmNoCopy);
    EXPECT_FALSE(s.Designer->CanCopyToClipboard());
    s.Designer->LockComponent(s.find(u"Button1"_s), lmNoDelete);
    EXPECT_TRUE(s.Designer->CanCopyToClipboard());
    EXPECT_FALSE(s.Designer->CanCutToClipboard());
    s.Designer->ClearAllLocks();
    const QByteArray before = s.save();
    s.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(s.find(u"Button1"_s), nullptr);
    // A cut is a single step under its own label, so one undo restores the button completely.
    EXPECT_EQ(s.Designer->History().UndoLabel(), u"Cut"_s);
    s.Designer->Undo();
    EXPECT_EQ(asText(s.save()), asText(before));
}

// The designer's items on a context menu, each enabled as its operation can run; the object
// editors' verbs come after them; opening again replaces the designer's items.
class Verbs : public IQZVObjEditService {
public:
    // The object passed in the latest call, from either callback.
    TPersistent* Instance = nullptr;
    int DoubleClicks = 0;
    void DblClicked(TObject*, TPersistent* AInstance) override
    {
        Instance = AInstance;
        ++DoubleClicks;
    }
    // Adds its item at every call and removes nothing, so a menu that is opened twice holds the
    // item twice.
    void AdjustMenu(TObject*, TPersistent* AInstance, QMenu* AMenu) override
    {
        Instance = AInstance;
        AMenu->addAction(u"Edit Items..."_s);
    }
};

TEST_F(DesignerEditTest, ContextMenuItemsFollowWhatCanBeDone)
{
    Surface s;
    TQZVServiceProvider provider(nullptr);
    Verbs verbs;
    provider.Services().RegisterService<IQZVObjEditService>(&verbs);
    s.Designer->SetServiceProvider(&provider);
    // The clipboard is shared by all tests of the process, so contents left by an earlier one
    // would enable Paste.
    QApplication::clipboard()->clear();
    // Lists a menu as text: a separator becomes "-", and a disabled item gets " (off)" after its
    // text.
    const auto itemsOf = [](QMenu& AMenu) {
        QStringList items;
        for (QAction* action : AMenu.actions())
            items.append((action->isSeparator() ? u"-"_s : action->text()) + (action->isEnabled() ? u""_s : u" (off)"_s));
        return items;
    };
    QMenu menu;
    s.Designer->AdjustMenu(&menu);
    EXPECT_EQ(itemsOf(menu), (QStringList{u"Cut (off)"_s, u"Copy (off)"_s, u"Paste (off)"_s, u"-"_s,
                                          u"Select all"_s, u"Edit Items..."_s}))
        << "only the root selected: nothing to copy";
    EXPECT_EQ(verbs.Instance, s.Form.get());
    s.key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(!data || data->formats().isEmpty()) << "Ctrl+C copied nothing";

    s.click({20, 20});
    // The same menu is adjusted again without being cleared. The verb from the first call now
    // stands in front, and because the menu is no longer empty a separator follows the designer's
    // items; the first time there was none.
    s.Designer->AdjustMenu(&menu);
    EXPECT_EQ(itemsOf(menu), (QStringList{u"Edit Items..."_s, u"Cut"_s, u"Copy"_s, u"Paste (off)"_s, u"-"_s,
                                          u"Select all"_s, u"-"_s, u"Edit Items..."_s}))
        << "the designer's items are replaced and follow what the menu held; the verbs are the service's";
    EXPECT_EQ(verbs.Instance, s.find(u"Button1"_s));

    // The platform sends the press (which selects) before the double click.
    s.click({20, 60});
    QTest::mouseDClick(s.widget(), Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(verbs.DoubleClicks, 1);
    EXPECT_EQ(verbs.Instance, s.find(u"Button2"_s)) << "the double-clicked control is the default";
    // The provider and the service were declared after the surface and so are destroyed before it.
    // The designer has to let go of them first.
    s.Designer->SetServiceProvider(nullptr);
}

TEST_F(DesignerEditTest, EachAlignmentButton)
{
    // Three buttons at lefts 0, 10, 100 and tops 0, 40, 70, of widths 75, 50, 20 and heights
    // 25, 30, 10; the first selected is the one at 10, 40.
    const char* form = "object F: TForm\r\n  Width = 400\r\n  Height = 300\r\n"
                       "  object A: TButton\r\n    Left = 10\r\n    Top = 40\r\n    Width = 50\r\n    Height = 30\r\n  end\r\n"
                       "  object B: TButton\r\n    Left = 0\r\n    Top = 0\r\n    Width = 75\r\n    Height = 25\r\n  end\r\n"
                       "  object C: TButton\r\n    Left = 100\r\n    Top = 70\r\n    Width = 20\r\n    Height = 10\r\n  end\r\n"
                       "end\r\n";
    // Edges go to the outermost edge of the selection, not to the first component's. The leftmost
    // left is B's 0, and the rightmost right is C's 100+20=120, so A goes to 120-50=70 and B to
    // 120-75=45. Equal spacing keeps the outer two and spreads the lefts, not the gaps: 0, 50,
    // 100.
    const struct {
        const char* why;
        // Centres follow the first selected component, and half sizes are whole numbers. A's
        // centre is 10+25=35, so B goes to 35-37=-2, and a negative position is accepted. In the
        // window, 400 wide, B goes to 200-37=163.
        TQZVDesignerAlignType horizontal, vertical;
        QList<QPoint> expected;  // A, B, C
    } cases[] = {
        {"left edges", atLeftTop, atNoChanges, {{0, 40}, {0, 0}, {0, 70}}},
        {"horizontal centres on the first", atCenter, atNoChanges, {{10, 40}, {-2, 0}, {25, 70}}},
        {"centre in window", atCenterInWindow, atNoChanges, {{175, 40}, {163, 0}, {190, 70}}},
        {"space equally", atSpaceEqually, atNoChanges, {{50, 40}, {0, 0}, {100, 70}}},
        {"right edges", atRightBottom, atNoChanges, {{70, 40}, {45, 0}, {100, 70}}},
        {"tops", atNoChanges, atLeftTop, {{10, 0}, {0, 0}, {100, 0}}},
        {"vertical centres", atNoChanges, atCenter, {{10, 40}, {0, 43}, {100, 50}}},
        {"centre vertically in window", atNoChanges, atCenterInWindow, {{10, 135}, {0, 138}, {100, 145}}},
        {"space equally vertically", atNoChanges, atSpaceEqually, {{10, 35}, {0, 0}, {100, 70}}},
        {"bottoms", atNoChanges, atRightBottom, {{10, 50}, {0, 55}, {100, 70}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new surface for each case, so that none starts from the positions of the one before.
        Surface s(form);
        s.Designer->Selection()->SetItems({s.find(u"A"_s), s.find(u"B"_s), s.find(u"C"_s)});
        const QByteArray before = s.save();
        s.Designer->AlignSelected(c.horizontal, c.vertical);
        EXPECT_EQ(s.bounds(u"A"_s).topLeft(), c.expected[0]);
        EXPECT_EQ(s.bounds(u"B"_s).topLeft(), c.expected[1]);
        EXPECT_EQ(s.bounds(u"C"_s).topLeft(), c.expected[2]);
        s.Designer->Undo();
        EXPECT_EQ(asText(s.save()), asText(before));
    }
    // Spacing needs three: with two nothing changes and no step is made.
    Surface s(form);
    s.Designer->Selection()->SetItems({s.find(u"A"_s), s.find(u"C"_s)});
    s.Designer->AlignSelected(atSpaceEqually, atSpaceEqually);
    EXPECT_FALSE(s.Designer->History().CanUndo());
}

TEST_F(DesignerEditTest, TabAndCreationOrderStreamAsTheFileSays)
{
    Surface s;
    const QByteArray original = s.save();
    // The list is the new order, starting from 0. It replaces Button1, Button2, Edit1, Panel1, and
    // all four have the form as their parent.
    s.Designer->SetTabOrders(s.Form.get(), {s.get<TWinControl>(u"Edit1"_s), s.get<TWinControl>(u"Panel1"_s),
                                            s.get<TWinControl>(u"Button1"_s), s.get<TWinControl>(u"Button2"_s)});
    const QByteArray text = s.save();
    // Reads the digit after the first "TabOrder = " that follows the object's header; the searched
    // text is 11 characters long. The colon makes the name match in full. One digit is enough for
    // orders 0 to 9. Panel1's own value is found because it is written before its child Inner.
    const auto tabOrderOf = [&](const char* AName) {
        const int at = text.indexOf(QByteArray("object ") + AName + ":");
        const int tab = text.indexOf("TabOrder = ", at);
        return text.mid(tab + 11, 1);
    };
    EXPECT_EQ(tabOrderOf("Edit1"), "0");
    EXPECT_EQ(tabOrderOf("Panel1"), "1");
    EXPECT_EQ(tabOrderOf("Button1"), "2");
    EXPECT_EQ(tabOrderOf("Button2"), "3");
    EXPECT_EQ(tabOrderOf("Inner"), "0") << "another parent's list is left alone";
    s.Designer->Undo();
    EXPECT_EQ(asText(s.save()), asText(original));

    // Non-visual components come in the order given, after the controls.
    auto* second = new TActionList(s.Form.get());
    second->SetName(u"Second"_s);
    const QByteArray withSecond = s.save();
    ASSERT_LT(withSecond.indexOf("object Actions:"), withSecond.indexOf("object Second:"));
    s.Designer->SetCreationOrder({second, s.find(u"Actions"_s)});
    const QByteArray reordered = s.save();
    EXPECT_LT(reordered.indexOf("object Second:"), reordered.indexOf("object Actions:"));
    s.Designer->Undo();
    EXPECT_EQ(asText(s.save()), asText(withSecond));
}

TEST_F(DesignerEditTest, NonvisualPositionsStreamAsLeftAndTop)
{
    Surface s;
    EXPECT_EQ(s.Designer->ComponentRect(s.find(u"Actions"_s)).topLeft(), QPoint(300, 200));
    // Left is set to 0 and is then missing from the file, so the expected block holds only Top.
    s.Designer->SetComponentPosition(s.find(u"Actions"_s), 0, 12);
    const QByteArray text = s.save();
    EXPECT_TRUE(text.contains("  object Actions: TActionList\r\n    Top = 12\r\n  end\r\n")) << text.toStdString();
}

} // namespace
} // namespace qzv
