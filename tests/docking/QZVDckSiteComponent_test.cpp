// The dock site component: the Layout property through the binary and text form streams,
// reference-name fix-up, damaged properties, and owner-path ids in the manager's documents.
#include "DockTestUtil.h"

#include <docking/QZVDckSiteComponent.h>
#include <platform/rtl/Filer.h>
#include <platform/rtl/ObjectText.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

// Sends a dock site's layout through a form stream, and through the manager's own document, and
// checks that the same zone tree comes back. The parameterized tests build a form with makeForm,
// load this layout, write it as binary or text, and read it into a second form under the same
// manager. While reading, a hook creates the site with its manager and panels in place before the
// layout is applied. The remaining tests cover damaged layout values in text forms and the ids the
// manager derives from component owners.
const QString designZones = uR"(
<zone kind="VERT">
  <zone kind="HORZ" size="400" dsize="0.8">
    <zone kind="PANEL" id="ToolsPanel" visible="true" size="150" dsize="0.3"/>
    <zone kind="PANEL" size="250" dsize="0.7" isspace="true"/>
  </zone>
  <zone kind="TABS" activetab="1" size="100" dsize="0.2">
    <zone kind="PANEL" id="LogPanel" visible="true"/>
    <zone kind="PANEL" id="WatchPanel" visible="false"/>
  </zone>
</zone>)"_s;

enum class Form { Binary, Text };

class DockSiteComponentTest : public ::testing::TestWithParam<Form> {
protected:
    // The reader finds a component's class by its name in the stream, so the class must be
    // registered before the first read.
    static void SetUpTestSuite() { RegisterClasses<TQZVDockSiteComponent>(); }

    // As a fixture member it outlives the forms local to a test body, whose sites hold a pointer
    // to it.
    TQZVDockManager manager;

    // A form named MainForm owning a dock site named DockSite with APanels.
    std::unique_ptr<TComponent> makeForm(std::initializer_list<const char16_t*> APanels)
    {
        auto form = std::make_unique<TComponent>(nullptr);
        form->SetName(u"MainForm"_s);
        // The form owns the component and frees it, so the raw pointer needs no delete.
        auto* site = new TQZVDockSiteComponent(form.get(), &manager);
        site->SetName(u"DockSite"_s);
        addPanels(site->Site(), APanels);
        return form;
    }

    // The cast is unchecked: the form must already own a dock site component with this name.
    static TQZVDockSite& siteOf(TComponent& AForm)
    {
        return static_cast<TQZVDockSiteComponent*>(AForm.FindComponent(u"DockSite"))->Site();
    }

    static QByteArray write(TComponent& AForm, Form AKind)
    {
        TMemoryStream stream;
        if (AKind == Form::Binary)
            stream.WriteComponent(&AForm);
        else
            WriteComponentText(stream, &AForm);
        return stream.Bytes();
    }

    // Reads AStream into a new MainForm whose site is made, as the application makes it, with
    // its manager and the panels APanels (the panel components of a real form).
    std::unique_ptr<TComponent> read(const QByteArray& AStream,
                                     std::initializer_list<const char16_t*> APanels,
                                     const std::function<void(TReader&)>& ASetup = {})
    {
        // Left unnamed here; the name comes from the stream.
        auto form = std::make_unique<TComponent>(nullptr);
        TMemoryStream stream(AStream);
        ReadComponentFromStream(stream, form.get(), [&](TReader& AReader) {
            // Takes the place of the reader's own creation, which could not supply a manager or
            // panels. It ignores the class it is given, so the streamed form may hold no child
            // component other than the site.
            AReader.OnCreateComponent = [&](TReader&, const TMetaClass*, TComponent*& AResult) {
                auto* site = new TQZVDockSiteComponent(AReader.Owner(), &manager);
                // The panels must exist before the layout is applied, since the layout refers to
                // them by name.
                addPanels(site->Site(), APanels);
                AResult = site;
            };
            // Comes last, so a test can add reader hooks or replace the one set above.
            if (ASetup)
                ASetup(AReader);
        });
        return form;
    }
};

// The returned text becomes the suffix of each test name, so it must be unique and free of
// punctuation.
INSTANTIATE_TEST_SUITE_P(Forms, DockSiteComponentTest, ::testing::Values(Form::Binary, Form::Text),
                         [](const auto& AInfo) {
                             return AInfo.param == Form::Binary ? "Binary" : "Text";
                         });

TEST_P(DockSiteComponentTest, LayoutSurvivesTheFormStream)
{
    auto form = makeForm({u"ToolsPanel", u"LogPanel", u"WatchPanel"});
    TQZVDockSite& site = siteOf(*form);
    loadZones(site, designZones);
    const QString expected = dump(site);
    // WatchPanel carries both marks: it is hidden, and activetab 1 selects the second page. Tab
    // pages show no size because dumpZone prints sizes just under horizontal and vertical parents.
    ASSERT_EQ(expected, u"V(H 400 0.800(P:ToolsPanel 150 0.300, P* 250 0.700), "
                        u"T 100 0.200(P:LogPanel, P:WatchPanel~>))"_s);

    const QByteArray stream = write(*form, GetParam());
    // Braces around the layout's bytes belong to the text form, so the binary run skips this.
    if (GetParam() == Form::Text) {
        EXPECT_TRUE(stream.contains("Layout = {")) << stream.constData();
    }

    auto copy = read(stream, {u"ToolsPanel", u"LogPanel", u"WatchPanel"});
    TQZVDockSite& readSite = siteOf(*copy);
    EXPECT_EQ(dump(readSite), expected);
    EXPECT_TRUE(readSite.ReadedLayout().isEmpty()) << "applied when the site was loaded";
    EXPECT_FALSE(readSite.Loading());
    EXPECT_TRUE(readSite.UseSpace());
    // And again: what was read writes the same form.
    EXPECT_EQ(write(*copy, GetParam()), stream);
}

TEST_P(DockSiteComponentTest, EmptyLayoutIsNotWritten)
{
    auto form = makeForm({});
    const QByteArray stream = write(*form, GetParam());
    // Property names are stored as plain characters in the binary form too, so one search serves
    // both.
    EXPECT_FALSE(stream.contains("Layout")) << stream.constData();

    // A site whose tree holds only the space zone still has something to restore.
    loadZones(siteOf(*form), uR"(<zone kind="PANEL" isspace="true"/>)"_s);
    EXPECT_TRUE(write(*form, GetParam()).contains("Layout"));
}

TEST_P(DockSiteComponentTest, PanelsTheLayoutDoesNotKnowStayInTheSite)
{
    auto form = makeForm({u"ToolsPanel", u"LogPanel", u"WatchPanel"});
    loadZones(siteOf(*form), designZones);
    const QByteArray stream = write(*form, GetParam());

    // WatchPanel is gone from the application, NewPanel is new.
    auto copy = read(stream, {u"ToolsPanel", u"NewPanel", u"LogPanel"});
    TQZVDockSite& site = siteOf(*copy);
    // Counts the panels given to the site, not those in the layout: WatchPanel is not created for
    // its zone, and NewPanel gets a hidden one.
    EXPECT_EQ(site.PanelCount(), 3);
    EXPECT_TRUE(allPanelsReachable(site)) << dump(site).toStdString();
    EXPECT_EQ(site.FindPanel(u"WatchPanel"_s), nullptr);
    EXPECT_FALSE(site.FindPanel(u"NewPanel"_s)->PanelVisible());
    EXPECT_EQ(site.FindPanel(u"ToolsPanel"_s)->Zone()->SizeInParent(), 150);
}

TEST_P(DockSiteComponentTest, PanelIdsGoThroughTheReferenceNameFixup)
{
    auto form = makeForm({u"ToolsPanel", u"LogPanel", u"WatchPanel"});
    loadZones(siteOf(*form), designZones);
    const QByteArray stream = write(*form, GetParam());

    QStringList asked;
    // The site has Tools2 where the stream says ToolsPanel, so the first zone finds its panel only
    // if the changed name is used.
    auto copy = read(stream, {u"Tools2", u"LogPanel", u"WatchPanel"}, [&](TReader& AReader) {
        AReader.OnReferenceName = [&](TReader&, QString& AName) {
            asked << AName;
            if (AName == u"ToolsPanel"_s)
                AName = u"Tools2"_s;
        };
    });
    // One question per panel zone in document order; the space zone has no id and asks nothing.
    EXPECT_EQ(asked, (QStringList{u"ToolsPanel"_s, u"LogPanel"_s, u"WatchPanel"_s}));
    EXPECT_EQ(dump(siteOf(*copy)), u"V(H 400 0.800(P:Tools2 150 0.300, P* 250 0.700), "
                                   u"T 100 0.200(P:LogPanel, P:WatchPanel~>))"_s);
}

// Damaged Layout values in a text form: the error names the property, or is skipped when the
// reader's OnError handles it; either way no panel is lost.
TEST(DockSiteComponent, DamagedLayoutIsThePropertysError)
{
    // This suite does not use the fixture and can be run alone, so it registers the class itself.
    RegisterClasses<TQZVDockSiteComponent>();
    struct Case {
        const char* layout;
        QString message;
    };
    const Case cases[] = {
        {"<sitelist", u"Error reading DockSite.Layout: Invalid layout XML on line 3"_s},
        {R"(<sitelist><site id="SELF_SITE"><zone kind="grid"/></site></sitelist>)",
         u"Error reading DockSite.Layout: Invalid zone kind: grid. on line 3"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // The text form holds binary values as hexadecimal digits in braces. Tag follows Layout so
        // that its value shows whether reading continued past the error.
        const QByteArray text = "object MainForm: TComponent\n"
                                "  object DockSite: TQZVDockSiteComponent\n"
                                "    Layout = {" +
                                QByteArray(c.layout).toHex().toUpper() +
                                "}\n"
                                "    Tag = 7\n"
                                "  end\n"
                                "end\n";
        TQZVDockManager manager;
        for (bool handle : {false, true}) {
            TComponent form(nullptr);
            TMemoryStream stream(text);
            QString reported;
            auto setup = [&](TReader& AReader) {
                AReader.OnCreateComponent = [&](TReader&, const TMetaClass*, TComponent*& AResult) {
                    auto* site = new TQZVDockSiteComponent(AReader.Owner(), &manager);
                    addPanels(site->Site(), {u"A", u"B"});
                    AResult = site;
                };
                AReader.OnError = [&](TReader&, const QString& AMessage, bool& AHandled) {
                    // Called in both passes; leaving AHandled false lets the error go on to the
                    // caller as an exception.
                    reported = AMessage;
                    AHandled = handle;
                };
            };
            if (!handle) {
                try {
                    ReadComponentFromStream(stream, &form, setup);
                    ADD_FAILURE() << "no error";
                } catch (const EReadError& e) {
                    // Compares the part before " on line", so the line number is not checked here;
                    // the handled pass compares the full message.
                    EXPECT_TRUE(e.Message().startsWith(c.message.section(u" on line"_s, 0, 0)))
                        << e.Message().toStdString();
                }
                continue;
            }
            ReadComponentFromStream(stream, &form, setup);
            EXPECT_EQ(reported, c.message);
            auto* site = static_cast<TQZVDockSiteComponent*>(form.FindComponent(u"DockSite"));
            ASSERT_NE(site, nullptr);
            EXPECT_EQ(site->Tag(), 7) << "reading went on after the layout";
            EXPECT_EQ(site->Site().PanelCount(), 2);
            EXPECT_TRUE(allPanelsReachable(site->Site()));
        }
    }
}

TEST(DockSiteComponent, ManagerDocumentsNameComponentsByOwnerPath)
{
    // Declared before the form, so it is destroyed after the form and the site inside it.
    TQZVDockManager manager;
    TComponent form(nullptr);
    form.SetName(u"MainForm"_s);
    auto* siteComponent = new TQZVDockSiteComponent(&form, &manager);
    siteComponent->SetName(u"DockSite"_s);
    TQZVDockSite& site = siteComponent->Site();
    site.SetClientRect(QRect(0, 0, 800, 600));
    auto* client = new TComponent(&form);
    client->SetName(u"Inspector"_s);
    TQZVDockPanel* withClient = site.AddPanel(u"InspectorPanel"_s);
    // With a client set, the panel's id becomes the client's owner path instead of the panel's own
    // name.
    withClient->SetClient(client);
    TQZVDockPanel* plain = site.AddPanel(u"LogPanel"_s);
    site.DockPanel(withClient, nullptr, DockAlign::Left);
    site.DockPanel(plain, nullptr, DockAlign::Right);

    EXPECT_EQ(manager.GetCompId({&site, nullptr}), u"MainForm.DockSite"_s);
    EXPECT_EQ(manager.GetCompId({nullptr, withClient}), u"MainForm.Inspector"_s);
    EXPECT_EQ(manager.GetCompId({nullptr, plain}), u"LogPanel"_s);
    // Lower case on purpose: lookup by id ignores case.
    EXPECT_EQ(manager.GetComp(u"mainform.docksite"_s).Site, &site);
    EXPECT_EQ(manager.GetComp(u"MainForm.Inspector"_s).Panel, withClient);
    EXPECT_EQ(manager.GetComp(u"MainForm.Nothing"_s).Panel, nullptr);
    EXPECT_EQ(manager.GetComp(u"LogPanel"_s).Panel, plain);
    // The hooks come first.
    manager.OnGetCompId = [](const TQZVDockComp& AComp) {
        return AComp.Site ? u"Main"_s : QString();
    };
    EXPECT_EQ(manager.GetCompId({&site, nullptr}), u"Main"_s);
    // Cleared before saving, so the document uses owner paths rather than the hook's id.
    manager.OnGetCompId = nullptr;

    const QByteArray document = manager.SaveToBytes();
    EXPECT_TRUE(document.contains(R"(id="MainForm.DockSite")")) << document.constData();
    EXPECT_TRUE(document.contains(R"(id="MainForm.Inspector")"));
    const QString before = dump(site);
    site.DockPanel(plain, withClient->Zone(), DockAlign::Tabs);
    // Must hold for the final comparison to mean anything: it proves there is a change for the
    // load to undo.
    ASSERT_NE(dump(site), before);
    manager.LoadFromBytes(document);
    EXPECT_EQ(dump(site), before);

    // A client that goes is forgotten; a nameless owner makes the id empty, and the site is
    // then left out of the document.
    delete client;
    EXPECT_EQ(withClient->Client(), nullptr);
    // With no client left, the id falls back to the panel's own name.
    EXPECT_EQ(manager.GetCompId({nullptr, withClient}), u"InspectorPanel"_s);
    form.SetName(QString());
    // One nameless link empties the whole id; the result is not a partial path such as
    // ".DockSite".
    EXPECT_EQ(manager.GetCompId({&site, nullptr}), QString());
    EXPECT_FALSE(manager.SaveToBytes().contains("<site "));
}

} // namespace
