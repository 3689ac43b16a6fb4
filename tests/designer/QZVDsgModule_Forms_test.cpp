// Form files of the real controls through the designed module: round trips of every kind of
// property in both forms, foreign files with unknown properties and classes, a picture of the
// loaded form, and mutated form files that must leave the designed form as it was.
#include <designer/QZVDsgModule.h>

#include "DsgTestComponents.h"

#include <platform/rtl/ObjectText.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/ActnList.h>
#include <platform/vcl/ExtCtrls.h>
#include <platform/vcl/Forms.h>
#include <platform/vcl/Graphics.h>
#include <platform/vcl/StdCtrls.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>

// Fontconfig keeps its configuration until exit on purpose; its allocations are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

void initApplication()
{
    static const bool done = [] {
        // Never destroyed: Qt's GUI must not be torn down by exit handlers.
        static int argc = 1;
        static char name[] = "qzv_designer_forms_test";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        RegisterVclClasses();
        dsgtest::RegisterDsgTestClasses();
        return true;
    }();
    (void)done;
}

QByteArray fixture(const char* AName)
{
    QFile file(QDir(QStringLiteral(QZV_DESIGNER_FORMS_DIR)).filePath(QString::fromUtf8(AName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray textToBinary(const QByteArray& AText)
{
    TMemoryStream input(AText);
    TMemoryStream output;
    ObjectTextToBinary(input, output);
    return output.Bytes();
}

QByteArray binaryToText(const QByteArray& ABinary)
{
    TMemoryStream input(ABinary);
    TMemoryStream output;
    ObjectBinaryToText(input, output);
    return output.Bytes();
}

// One designed form: a plain TForm under a module, as the runner and the designer make it.
struct Designed {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    std::unique_ptr<TQZVModule> Module = std::make_unique<TQZVModule>(nullptr);

    Designed() { Module->SetRoot(Form.get()); }
    ~Designed() { Module->SetRoot(nullptr); }

    void load(const QByteArray& ABytes)
    {
        TMemoryStream stream(ABytes);
        Module->LoadFromStream(stream);
    }
    QByteArray save(TStreamOriginalFormat AFormat)
    {
        TMemoryStream stream;
        Module->SaveToStream(stream, AFormat);
        return stream.Bytes();
    }
    template <class T> T* find(const char16_t* AName) const
    {
        return qobject_cast<T*>(Form->FindComponent(QString::fromUtf16(AName)));
    }
    QString handlerOf(TPersistent* AInstance, const char16_t* AEvent) const
    {
        const TPropInfo* info = AInstance->ClassTypeInfo().FindProperty(QString::fromUtf16(AEvent));
        return info ? Module->GetEventProp(AInstance, *info).Name : u"?"_s;
    }
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { initApplication(); }
};

// The fixture holds every control with integers, strings, enumerations, sets, Booleans,
// colours by name and by value, fonts, string lists, events and an Action reference; the test
// adds a component with a collection whose items have events, so every kind is streamed.
TEST_F(FormsTest, EveryKindOfPropertyRoundTripsInBothForms)
{
    const QByteArray file = fixture("AllControls.sfm");
    ASSERT_FALSE(file.isEmpty());
    Designed first;
    first.load(file);
    EXPECT_EQ(first.save(sofText), file) << "the fixture is what the writer writes";

    auto* grid = new dsgtest::TDsgButton(first.Form.get());
    grid->SetName(u"Grid1"_s);
    grid->SetBuddy(first.find<TEdit>(u"NameEdit"));
    grid->Lines()->SetText(u"a\r\nb"_s);
    for (const char16_t* caption : {u"First", u"Second"}) {
        auto* item = static_cast<dsgtest::TDsgItem*>(grid->Columns()->Add());
        item->SetCaption(QString::fromUtf16(caption));
        first.Module->SetEventProp(item, *item->ClassTypeInfo().FindProperty(u"OnClick"_s),
                                   {first.Form.get(), u"ColumnClick"_s});
    }

    const QByteArray text = first.save(sofText);
    ASSERT_TRUE(text.contains("Columns = <")) << text.toStdString();
    Designed fromText;
    fromText.load(text);
    EXPECT_EQ(fromText.save(sofText), text);

    const QByteArray binary = first.save(sofBinary);
    ASSERT_TRUE(binary.startsWith('\xFF'));
    Designed fromBinary;
    fromBinary.load(binary);
    EXPECT_EQ(fromBinary.save(sofBinary), binary);
    EXPECT_EQ(fromBinary.save(sofText), text);

    // The bare stream behind the header and the conversions agree both ways.
    const QByteArray bare = textToBinary(text);
    EXPECT_TRUE(binary.endsWith(bare));
    EXPECT_EQ(binaryToText(bare), text);
    EXPECT_EQ(textToBinary(binaryToText(bare)), bare);
    Designed fromBare;
    fromBare.load(bare);
    EXPECT_EQ(fromBare.save(sofText), text);

    // What was read is wired: references, handler names, values of each kind.
    Designed& loaded = fromBinary;
    auto* ok = loaded.find<TButton>(u"OkButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Action(), loaded.find<TAction>(u"OkAction"));
    EXPECT_EQ(ok->Caption(), u"&OK"_s);
    EXPECT_EQ(loaded.handlerOf(loaded.Form.get(), u"OnCreate"), u"FormCreate"_s);
    EXPECT_EQ(loaded.handlerOf(loaded.find<TEdit>(u"NameEdit"), u"OnKeyPress"), u"NameEditKeyPress"_s);
    EXPECT_EQ(loaded.handlerOf(loaded.find<TAction>(u"OkAction"), u"OnExecute"), u"OkActionExecute"_s);
    auto* grid2 = loaded.find<dsgtest::TDsgButton>(u"Grid1");
    ASSERT_NE(grid2, nullptr);
    EXPECT_EQ(grid2->Buddy(), loaded.find<TEdit>(u"NameEdit"));
    ASSERT_EQ(grid2->Columns()->Count(), 2);
    EXPECT_EQ(loaded.handlerOf(grid2->Columns()->Items(1), u"OnClick"), u"ColumnClick"_s);
    EXPECT_EQ(loaded.Form->Caption(), u"Every control – über alles"_s);
    EXPECT_EQ(loaded.find<TLabel>(u"NameLabel")->Font()->Style(),
              TFont::TFontStyles(TFont::fsBold | TFont::fsItalic));
    EXPECT_EQ(loaded.find<TMemo>(u"NotesMemo")->Color(), TColor(14745599));
    EXPECT_EQ(loaded.find<TComboBox>(u"CityCombo")->Text(), u"Oslo"_s);
    EXPECT_EQ(loaded.find<TMemo>(u"NotesMemo")->Lines()->Count(), 3);
    EXPECT_EQ(loaded.find<TPanel>(u"TopPanel")->Align(), TControl::alTop);

    int hooked = 0;
    loaded.Module->OnHookEvent = [&](TObject*, TPersistent*, const TPropInfo&, const TQZVEventValue& AValue) {
        EXPECT_EQ(AValue.Owner, loaded.Form.get());
        ++hooked;
    };
    loaded.Module->HookEvents();
    // Three on the form, two on the edit, one each on check box, list, cancel button, action
    // and the two collection items.
    EXPECT_EQ(hooked, 11);
}

// A file another program wrote: unknown properties and classes name the file, the line and the
// property or class; unhandled, the load fails and the form keeps what it had.
TEST_F(FormsTest, ForeignFilesNameFileLineAndPropertyOrClass)
{
    QByteArray foreign = fixture("AllControls.sfm");
    foreign.replace("    MaxLength = 40\r\n", "    MaxLength = 40\r\n    PasswordChar = '*'\r\n");
    foreign.replace("  object ChoiceGroup: TGroupBox\r\n",
                    "  object Chart1: TChart\r\n    Legend.Visible = False\r\n"
                    "    object Series1: TBarSeries\r\n    end\r\n  end\r\n"
                    "  object ChoiceGroup: TGroupBox\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Foreign.sfm"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }

    Designed designed;
    designed.load(fixture("AllControls.sfm"));
    const QByteArray before = designed.save(sofText);
    try {
        designed.Module->LoadFromFile(path);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), path + u": Error reading NameEdit.PasswordChar: Property PasswordChar does not exist on line 43"_s);
    }
    EXPECT_EQ(designed.save(sofText), before) << "nothing of the half-read form is left";

    QStringList messages;
    designed.Module->OnLoadError = [&](TObject*, const QString& AMessage, bool& AHandled) {
        messages << AMessage;
        AHandled = messages.size() == 1;  // skip the property, refuse the class
    };
    EXPECT_THROW(designed.Module->LoadFromFile(path), EClassNotFound);
    EXPECT_EQ(messages, (QStringList{
                            path + u": Error reading NameEdit.PasswordChar: Property PasswordChar does not exist on line 43"_s,
                            path + u": Class TChart not found on line 73"_s}));
    EXPECT_EQ(designed.save(sofText), before);

    messages.clear();
    designed.Module->OnLoadError = [&](TObject*, const QString& AMessage, bool& AHandled) {
        messages << AMessage;
        AHandled = true;
    };
    designed.Module->LoadFromFile(path);
    EXPECT_EQ(messages.size(), 2) << "each reported once, though the module reads twice";
    EXPECT_EQ(designed.find<TComponent>(u"Chart1"), nullptr);
    EXPECT_EQ(designed.find<TComponent>(u"Series1"), nullptr);
    EXPECT_NE(designed.find<TGroupBox>(u"ChoiceGroup"), nullptr);
    EXPECT_EQ(designed.save(sofText), before) << "the rest of the file loaded as it stands";
}

TEST_F(FormsTest, LoadedFormIsGrabbedToPng)
{
    Designed designed;
    designed.load(fixture("AllControls.sfm"));
    designed.Form->Show();
    QApplication::processEvents();
    const QImage image = designed.Form->Handle()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(520, 400));
    const QString path = QDir(QStringLiteral(QZV_DESIGNER_PICTURE_DIR)).filePath(u"designer_all_controls.png"_s);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::cout << "[ picture  ] " << path.toStdString() << '\n';

    const QPalette palette = QApplication::palette();
    EXPECT_EQ(image.pixelColor(260, 20), ColorToQColor(clInfoBk, palette)) << "top panel";
    EXPECT_EQ(image.pixelColor(150, 165), QColor(0xFF, 0xFF, 0xE0)) << "memo colour $00E0FFFF";
    // The list box's third row (Blue) is selected: highlighted across the row.
    EXPECT_EQ(image.pixelColor(330, 183), palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_NE(image.pixelColor(330, 157), palette.color(QPalette::Active, QPalette::Highlight));
}

QByteArray mutate(QByteArray ABytes, std::mt19937& ARandom)
{
    const int edits = 1 + int(ARandom() % 3);
    for (int e = 0; e < edits && !ABytes.isEmpty(); ++e) {
        const qsizetype at = qsizetype(ARandom() % quint32(ABytes.size()));
        switch (ARandom() % 4) {
        case 0: ABytes[at] = char(ARandom()); break;
        case 1: ABytes.remove(at, 1 + qsizetype(ARandom() % 6)); break;
        case 2: ABytes.insert(at, ABytes.mid(qsizetype(ARandom() % quint32(ABytes.size())), 1 + int(ARandom() % 12))); break;
        case 3: ABytes.truncate(at); break;
        }
    }
    return ABytes;
}

// Mutated form files either load whole or fail and leave the designed form as it was.
TEST_F(FormsTest, MutatedFormFilesLoadWholeOrChangeNothing)
{
    Designed reference;
    reference.load(fixture("AllControls.sfm"));
    const QByteArray seeds[] = {reference.save(sofText), reference.save(sofBinary)};

    Designed designed;
    designed.load(seeds[0]);
    QByteArray current = designed.save(sofText);
    std::mt19937 random(151226);
    int inputs = 0;
    int loaded = 0;
    for (const QByteArray& seed : seeds)
        for (int i = 0; i < 600; ++i, ++inputs) {
            try {
                designed.load(mutate(seed, random));
                ++loaded;
                current = designed.save(sofText);
            } catch (const Exception&) {
                ASSERT_EQ(designed.save(sofText), current) << "input " << inputs;
            }
            ASSERT_EQ(designed.Module->State(), 0);
        }
    std::cout << "[ fuzz     ] " << inputs << " mutated form files through the module, " << loaded
              << " loaded\n";
    RecordProperty("inputs", inputs);
}

} // namespace
} // namespace qzv
