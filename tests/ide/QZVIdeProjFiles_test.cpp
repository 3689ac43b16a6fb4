// Project files: save, save as, load, paths, damaged files and failed or interrupted saves.
// Every fixture is written by the test into its own temporary folder.
#include "ProjTestUtil.h"

#include <ide/QZVIdeXmlDoc.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

using test::ReadFile;
using test::WriteFile;

// Bytes no text conversion would keep: a NUL, a lone CR, CR LF, invalid UTF-8.
const QByteArray FormBytes("object Form1: TForm1\r\n  Caption = 'x'\rend\n\0\xff\xfe tail", 44);

class ProjFiles : public ::testing::Test {
protected:
    ProjFiles()
    {
        // Load finds node classes by element name, so they must be registered before any project
        // file is read; an unregistered name makes Load fail, as the unknown element case below
        // expects.
        test::RegisterScriptClasses(manager);
        events.Install(manager);
    }

    // Joins the names without touching the disk, so a test must create the subfolders it uses
    // itself.
    QString Path(const QString& ARelative) const { return dir.filePath(ARelative); }

    // Save As answers from a queue of paths (relative to the temporary folder).
    void AnswerSaveAs(QStringList APaths)
    {
        // The closure keeps its own copy of the queue and each question takes one path from it,
        // which is why it is mutable. An empty queue answers false, so a test that lists fewer
        // paths than there are questions makes the next question a refusal.
        events.SaveAs = [this, APaths](TQZVProjDocument&, QString& AFilePath) mutable {
            if (APaths.isEmpty())
                return false;
            AFilePath = Path(APaths.takeFirst());
            return true;
        };
    }

    // A saved project P/p.xml with a form in P/u and a unit in the sibling Q, loaded.
    TQZVScriptProject* SavedProject()
    {
        auto* project = manager.New<TQZVScriptProject>(nullptr);
        project->SetLanguageName(u"Pascal"_s);
        auto* form = manager.New<TQZVScriptForm>(project);
        form->SetFormName(u"Form1"_s);
        manager.New<TQZVScriptUnit>(project);
        // The answers must stand in the order of the questions: the project first, then its units
        // in tree order. Swapping them would give the project file a unit's name.
        AnswerSaveAs({u"P/p.xml"_s, u"P/u/Unit1.sct"_s, u"Q/Unit2.sct"_s});
        QDir(dir.path()).mkpath(u"P/u"_s);
        QDir(dir.path()).mkpath(u"Q"_s);
        // An ASSERT macro cannot be used here, because it returns without a value and this helper
        // returns a pointer.
        EXPECT_TRUE(manager.Save(false));
        // The contents are written after the save because saving new documents without an editor
        // creates empty files, which would replace anything put there earlier.
        WriteFile(Path(u"P/u/Unit1.sct"_s), "program code;\r\n");
        WriteFile(Path(u"P/u/Unit1.sfm"_s), FormBytes);
        WriteFile(Path(u"Q/Unit2.sct"_s), "unit two");
        // Loading replaces the whole model, so project and form from above are stale from here on.
        // Callers get the new root instead.
        manager.Load(Path(u"P/p.xml"_s), TQZVScriptProject::staticClass());
        return static_cast<TQZVScriptProject*>(manager.Root());
    }

    QTemporaryDir dir;
    TQZVProjectManager manager{nullptr};
    // Declared last and so destroyed first: the manager outlives the recorder behind its handlers
    // and must raise no event while it is being destroyed.
    test::ProjEvents events;
};

// Three documents give three questions, although the form has two files: the form file takes its
// name from the answer for the unit, f.sct becoming f.sfm.
TEST_F(ProjFiles, SavingANewProjectAsksForEachNewFileInTreeOrder)
{
    auto* project = manager.New<TQZVScriptProject>(nullptr);
    project->SetLanguageName(u"Pascal"_s);
    auto* form = manager.New<TQZVScriptForm>(project);
    form->SetFormName(u"Form1"_s);
    manager.New<TQZVScriptUnit>(project);
    AnswerSaveAs({u"p.xml"_s, u"f.sct"_s, u"u.sct"_s});
    // Drops the "add" entries that creating the nodes has logged, so that the comparison below
    // sees the save alone.
    events.Log.clear();
    ASSERT_TRUE(manager.Save(false));
    // Each save first offers the document to an editor (nobody opens it here).
    EXPECT_EQ(events.Log.filter(u"open "_s).size(), 3);
    events.Log.removeIf([](const QString& A) { return A.startsWith(u"open "_s); });
    // The project is asked about first but takes its new path last. Its units must have their
    // final paths by then, because the project file stores them.
    EXPECT_EQ(events.Log, (QStringList{u"saveas Project1.xml"_s, u"saveas Unit1.sct"_s,
                                       u"path f.sct"_s, u"saveas Unit2.sct"_s, u"path u.sct"_s,
                                       u"path p.xml"_s}));
    EXPECT_EQ(ReadFile(Path(u"p.xml"_s)), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<scriptproject language=\"Pascal\">\n"
                                          "  <scriptform path=\"f.sct\" formname=\"Form1\"/>\n"
                                          "  <scriptunit path=\"u.sct\"/>\n"
                                          "</scriptproject>\n");
    // New documents that no editor filled get empty files.
    EXPECT_EQ(ReadFile(Path(u"f.sct"_s)), "");
    EXPECT_EQ(ReadFile(Path(u"f.sfm"_s)), "");
    EXPECT_FALSE(project->NeedSave());
    // NeedSave and Discardable are not opposites: a fresh project answers true to both, while this
    // saved and unchanged one answers false to both.
    EXPECT_FALSE(project->Discardable());
    EXPECT_FALSE(project->IsNew());

    // Nothing to do now: no questions, no files written.
    events.Log.clear();
    // Removing a unit's file makes a needless write visible: if the second save wrote the unit
    // again, the file would be back.
    QFile::remove(Path(u"u.sct"_s));
    ASSERT_TRUE(manager.Save(false));
    EXPECT_TRUE(events.Log.isEmpty());
    EXPECT_FALSE(QFile::exists(Path(u"u.sct"_s)));
}

// A save that is cancelled part of the way must undo what it has already agreed on, here the new
// path of the project.
TEST_F(ProjFiles, CancellingAnyQuestionCancelsTheSaveAndKeepsTheState)
{
    auto* project = manager.New<TQZVScriptProject>(nullptr);
    auto* unit = manager.New<TQZVScriptUnit>(project);
    manager.New<TQZVScriptUnit>(project);
    AnswerSaveAs({u"p.xml"_s}); // the unit's question is refused
    EXPECT_FALSE(manager.Save(false));
    EXPECT_TRUE(project->IsNew());
    EXPECT_TRUE(unit->IsNew());
    // The project's own question was answered with p.xml, but the refusal for the unit discards
    // that answer and the default name stays.
    EXPECT_EQ(project->FilePath(), u"Project1.xml"_s);
    EXPECT_EQ(project->DocumentState(), 0);
    EXPECT_FALSE(QFile::exists(Path(u"p.xml"_s)));

    manager.SetOnSaveAs({}); // no handler: nothing confirms
    EXPECT_FALSE(manager.Save(false));

    // An editor may refuse in OnBeforeSave.
    struct Refuser {
        void BeforeSave(TObject*, const QString&, bool& ACancel) { ACancel = true; }
    } refuser;
    TQZVOpenedDocument opened(nullptr);
    opened.SetOnBeforeSave(TQZVBeforeSaveEvent::Bind<&Refuser::BeforeSave>(&refuser));
    // Puts back the Save As handler removed above. Without it the save would fail for lack of a
    // handler, and the editor's refusal would go untested.
    events.Install(manager);
    // The handler refers to a local of this test but stays in the fixture after the body ends, so
    // nothing may open a document during teardown.
    events.Open = [&](bool, TQZVProjDocOpenContext& AContext) { AContext.Open(opened); };
    AnswerSaveAs({u"u.sct"_s});
    EXPECT_FALSE(manager.Save(*unit, false));
    EXPECT_TRUE(unit->IsNew());
    // A path chosen during a cancelled save must not stay pending, or a later save could pick it
    // up.
    EXPECT_EQ(unit->NewFilePath(), QString());
    EXPECT_FALSE(QFile::exists(Path(u"u.sct"_s)));
}

TEST_F(ProjFiles, PathsAreStoredRelativeToTheProjectFolder)
{
    SavedProject();
    // The project lies in P, so P/u/Unit1.sct is stored as u/Unit1.sct, and Q/Unit2.sct goes up
    // one folder to ../Q/Unit2.sct. The separators written are forward slashes.
    EXPECT_EQ(ReadFile(Path(u"P/p.xml"_s)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<scriptproject language=\"Pascal\">\n"
              "  <scriptform path=\"u/Unit1.sct\" formname=\"Form1\"/>\n"
              "  <scriptunit path=\"../Q/Unit2.sct\"/>\n"
              "</scriptproject>\n");
}

TEST_F(ProjFiles, RoundTripKeepsEverything)
{
    TQZVScriptProject* project = SavedProject();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->NodeCount(), 2);
    // The checked cast shows that the loader made a form from the scriptform element and not just
    // its base class, the unit.
    auto* form = dynamic_cast<TQZVScriptForm*>(project->Nodes(0));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(project->LanguageName(), u"Pascal"_s);
    EXPECT_EQ(form->FormName(), u"Form1"_s);
    // The form's child node is not an element of its own in the project file; loading the form
    // creates it, and it displays the formname attribute.
    EXPECT_EQ(form->Nodes(0)->DisplayName(), u"Form1"_s);
    EXPECT_EQ(form->FilePath(), Path(u"P/u/Unit1.sct"_s));
    EXPECT_EQ(project->Documents(1)->FilePath(), Path(u"Q/Unit2.sct"_s));
    EXPECT_FALSE(project->NeedSave());
    const QByteArray projectFile = ReadFile(Path(u"P/p.xml"_s));

    // Load, save (forced by a change), load again: files and model unchanged.
    form->MarkModified();
    // Without these marks the save would have nothing to do and the comparisons below would hold
    // trivially.
    project->MarkModified();
    ASSERT_TRUE(manager.Save(false));
    EXPECT_EQ(ReadFile(Path(u"P/p.xml"_s)), projectFile);
    // No editor holds the form, so its bytes must survive a forced save untouched, including the
    // NUL and the invalid UTF-8 that a pass through text would damage.
    EXPECT_EQ(ReadFile(Path(u"P/u/Unit1.sfm"_s)), FormBytes);
    EXPECT_EQ(ReadFile(Path(u"P/u/Unit1.sct"_s)), "program code;\r\n");
    manager.Load(Path(u"P/p.xml"_s), TQZVScriptProject::staticClass());
    // The pointer must be fetched again, because the load has replaced the project it pointed to.
    project = static_cast<TQZVScriptProject*>(manager.Root());
    EXPECT_EQ(project->NodeCount(), 2);
    EXPECT_EQ(static_cast<TQZVScriptForm*>(project->Nodes(0))->FormName(), u"Form1"_s);

    // The form's file is read back through the document, byte for byte.
    const std::unique_ptr<TStream> stream = project->Documents(0)->OpenFileStream(u"FORM"_s);
    TMemoryStream copy;
    // A count of 0 stands for the whole stream, not for nothing; the comparison with all of
    // FormBytes depends on it.
    copy.CopyFrom(*stream, 0);
    EXPECT_EQ(copy.Bytes(), FormBytes);
    // The identifier selects one of the document's files. FORM in capitals was accepted above,
    // while an unknown identifier is an error, and so is asking the project itself for "code".
    EXPECT_THROW(project->Documents(0)->OpenFileStream(u"other"_s), EQZVProjectManager);
    EXPECT_THROW(project->OpenFileStream(u"code"_s), EQZVProjectManager);
}

TEST_F(ProjFiles, SaveAsCopiesTheFilesOfUnitsNoEditorHolds)
{
    TQZVScriptProject* project = SavedProject();
    auto* form = static_cast<TQZVScriptForm*>(project->Nodes(0));
    AnswerSaveAs({u"R/Moved.sct"_s});
    QDir(dir.path()).mkpath(u"R"_s);
    // The second argument asks for a new path even though the form already has one. Both of its
    // files must then arrive under the new name, since no editor can supply their contents.
    ASSERT_TRUE(manager.Save(*form, true));
    EXPECT_EQ(form->FilePath(), Path(u"R/Moved.sct"_s));
    EXPECT_EQ(ReadFile(Path(u"R/Moved.sct"_s)), "program code;\r\n");
    EXPECT_EQ(ReadFile(Path(u"R/Moved.sfm"_s)), FormBytes);
    // The old files stay: the saved project file still names them.
    EXPECT_EQ(ReadFile(Path(u"P/u/Unit1.sfm"_s)), FormBytes);
    // Names that differ only in case are different files here: the file is copied, not lost.
    AnswerSaveAs({u"R/moved.sct"_s});
    ASSERT_TRUE(manager.Save(*form, true));
    // If the two paths were compared without regard to case, the copy would be skipped as a copy
    // onto itself and R/moved.sfm would be missing.
    EXPECT_EQ(ReadFile(Path(u"R/moved.sfm"_s)), FormBytes);
    EXPECT_EQ(ReadFile(Path(u"R/moved.sct"_s)), "program code;\r\n");
    AnswerSaveAs({u"R/Moved.sct"_s});
    // Returns to the first name, which the checks after the project's Save As expect.
    ASSERT_TRUE(manager.Save(*form, true));

    // Save As of the project writes it with paths relative to its new folder; the extension is
    // forced.
    AnswerSaveAs({u"R/q.txt"_s});
    // One answer is enough, because Save As of the project asks for the project alone; a question
    // for a unit would find the queue empty and cancel the save.
    ASSERT_TRUE(manager.Save(true));
    EXPECT_EQ(project->FilePath(), Path(u"R/q.xml"_s));
    manager.Load(Path(u"R/q.xml"_s), TQZVScriptProject::staticClass());
    EXPECT_EQ(manager.Root()->Documents(0)->FilePath(), Path(u"R/Moved.sct"_s));
    // The unit was not moved, so its stored path has to be worked out again from the new folder R.
    // Keeping a path that was relative to P would not be correct in general.
    EXPECT_EQ(manager.Root()->Documents(1)->FilePath(), Path(u"Q/Unit2.sct"_s));
}

// An editor that holds the unit's text: it answers "code" and leaves the form to the file.
struct CodeEditor {
    QByteArray Text;
    // For any other identifier it writes nothing and leaves AHandled as it was, which tells the
    // manager to keep the contents of the existing file.
    void SaveFile(TObject*, const QString& AFileIdent, TStream* AStream, bool& AHandled)
    {
        if (AFileIdent == u"code"_s) {
            AStream->WriteBuffer(Text);
            AHandled = true;
        }
    }
};

TEST_F(ProjFiles, ACopyCutShortIsAnErrorNotAShorterFile)
{
    TQZVScriptProject* project = SavedProject();
    auto* unit = project->Documents(1);
    // A stream whose reads stop early, as a failing disk's would.
    struct ShortReader : TMemoryStream {
        using TMemoryStream::TMemoryStream;
        qint64 Read(void* ABuffer, qint64 ACount) override
        {
            // The first read yields 3 bytes and the next one 0, which looks like an ordinary end
            // of stream. Of the 8 bytes of "unit two" just "uni" arrive, so the copy has to
            // compare the amount it got with the size it expected.
            return Position() >= 3 ? 0 : TMemoryStream::Read(ABuffer, std::min<qint64>(ACount, 3));
        }
    };
    events.CreateStream = [](const QString& AFilePath, TQZVProjStreamKind AKind,
                             std::unique_ptr<TStream>& AStream) {
        // Only streams for reading are replaced. For the others AStream stays empty and the
        // manager opens the file itself, so the target is a real file that must be cleaned up.
        if (AKind == skRead)
            AStream = std::make_unique<ShortReader>(ReadFile(AFilePath));
    };
    AnswerSaveAs({u"Q/Copy.sct"_s});
    try {
        manager.Save(*unit, true);
        // Records the failure without leaving the test, so the checks after the try block still
        // run.
        ADD_FAILURE() << "saved";
    } catch (const EQZVProjectFileError& error) {
        // The error names the source, where the reading stopped, and not the copy that was being
        // written.
        EXPECT_EQ(error.FileName(), Path(u"Q/Unit2.sct"_s));
    }
    EXPECT_FALSE(QFile::exists(Path(u"Q/Copy.sct"_s)));
    EXPECT_EQ(unit->FilePath(), Path(u"Q/Unit2.sct"_s));
}

TEST_F(ProjFiles, AnEditorSuppliesTheContentsItHolds)
{
    TQZVScriptProject* project = SavedProject();
    auto* form = static_cast<TQZVScriptForm*>(project->Nodes(0));
    CodeEditor editor{"edited text"};
    TQZVOpenedDocument opened(nullptr);
    opened.SetOnSaveFile(TQZVSaveFileEvent::Bind<&CodeEditor::SaveFile>(&editor));
    events.Open = [&](bool, TQZVProjDocOpenContext& AContext) { AContext.Open(opened); };
    ASSERT_TRUE(form->Open(false));
    // The mark has to follow Open, because marks set while a document is being opened are dropped.
    // Without a mark the save would pass over the form.
    form->MarkModified();
    ASSERT_TRUE(manager.Save(false));
    EXPECT_EQ(ReadFile(Path(u"P/u/Unit1.sct"_s)), "edited text");
    // The editor did not handle the form's identifier, so the save must keep the file's contents
    // instead of writing an empty form.
    EXPECT_EQ(ReadFile(Path(u"P/u/Unit1.sfm"_s)), FormBytes);
    EXPECT_FALSE(project->NeedSave());
}

TEST_F(ProjFiles, WindowsProjectFilesAreRead)
{
    WriteFile(Path(u"P/u/A.sct"_s), "a");
    WriteFile(Path(u"Q/B.sct"_s), "b");
    // A form needs its .sfm file beside the .sct file, otherwise the load fails as in the missing
    // form file case below.
    WriteFile(Path(u"Q/B.sfm"_s), FormBytes);
    // Gathers what the reader has to tolerate: CR LF line ends, element names in mixed and upper
    // case, backslashes in paths, a comment, and text inside an element.
    WriteFile(Path(u"P/p.xml"_s),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<ScriptProject language=\"VBScript\">\r\n"
              "  <!-- written on Windows -->\r\n"
              "  <scriptunit path=\"u\\A.sct\"/>\r\n"
              "  <SCRIPTFORM path=\"..\\Q\\B.sct\" formname=\"Main\">ignored</SCRIPTFORM>\r\n"
              "</ScriptProject>\r\n");
    manager.Load(Path(u"P/p.xml"_s), TQZVScriptProject::staticClass());
    auto* project = static_cast<TQZVScriptProject*>(manager.Root());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->LanguageName(), u"VBScript"_s);
    ASSERT_EQ(project->NodeCount(), 2);
    EXPECT_EQ(project->Documents(0)->FilePath(), Path(u"P/u/A.sct"_s));
    EXPECT_EQ(project->Documents(1)->FilePath(), Path(u"Q/B.sct"_s));
    EXPECT_EQ(static_cast<TQZVScriptForm*>(project->Nodes(1))->FormName(), u"Main"_s);
}

TEST(ProjPaths, ResolveAndRelative)
{
    const struct {
        QString stored, folder, resolved;
    } cases[] = {
        {u"Unit1.sct"_s, u"/p"_s, u"/p/Unit1.sct"_s},
        {u"u\\Unit1.sct"_s, u"/p"_s, u"/p/u/Unit1.sct"_s},
        {u"..\\Q\\Unit2.sct"_s, u"/w/p"_s, u"/w/Q/Unit2.sct"_s},
        {u"C:\\Work\\Unit3.sct"_s, u"/p"_s, u"C:/Work/Unit3.sct"_s}, // a drive: taken as it is
        {u"d:/x.sct"_s, u"/p"_s, u"d:/x.sct"_s},
        {u"/abs/x.sct"_s, u"/p"_s, u"/abs/x.sct"_s},
        {u"\\\\server\\share\\x.sct"_s, u"/p"_s, u"//server/share/x.sct"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored.toStdString());
        // A relative path is joined to the folder and cleaned, so ..\Q\Unit2.sct in /w/p gives
        // /w/Q/Unit2.sct. A drive letter, a leading slash or a share makes the path absolute on
        // every platform, and the folder is then ignored.
        EXPECT_EQ(projpath::Resolve(row.stored, row.folder), row.resolved);
    }
    EXPECT_EQ(projpath::Relative(u"/w/p/u/A.sct"_s, u"/w/p"_s), u"u/A.sct"_s);
    EXPECT_EQ(projpath::Relative(u"/w/Q/B.sct"_s, u"/w/p"_s), u"../Q/B.sct"_s);
    // The dot in the folder name a.b is not the start of an extension. The file c has none, so
    // .sfm is appended rather than cutting the path at /a.
    EXPECT_EQ(projpath::ChangeFileExt(u"/a.b/c"_s, u".sfm"_s), u"/a.b/c.sfm"_s);
    // Only the last extension is replaced, u.v.sct becoming u.v.sfm, and a backslash counts as a
    // separator that is kept as written.
    EXPECT_EQ(projpath::ChangeFileExt(u"x\\u.v.sct"_s, u".sfm"_s), u"x\\u.v.sfm"_s);
}

TEST_F(ProjFiles, DamagedProjectsAreClearErrorsNamingTheFile)
{
    WriteFile(Path(u"ok.sct"_s), "x");
    WriteFile(Path(u"noform.sct"_s), "x");
    QDir(dir.path()).mkpath(u"folder.sct"_s);
    const QByteArray head = "<?xml version=\"1.0\"?>\n<scriptproject language=\"Pascal\">\n";
    const struct {
        const char* name;
        QByteArray text;
        QString file;   // the file the error names, relative to the folder
        QString reason; // the start of the reason
    } cases[] = {
        {"wrong root", "<project/>", u"p.xml"_s, u"Wrong main XML document node name."_s},
        {"truncated", head + "  <scriptunit path=\"ok.sct\"/>\n  <scriptu", u"p.xml"_s,
         u"XML error on line"_s},
        {"malformed", head + "<scriptunit path=\"ok.sct\"></scriptform>", u"p.xml"_s,
         u"XML error on line 3"_s},
        {"empty", "", u"p.xml"_s, u"XML error on line 1"_s},
        {"two roots", "<scriptproject/><scriptproject/>", u"p.xml"_s, u"XML error"_s},
        {"unknown element", head + "<scriptunit path=\"ok.sct\"/><scriptthing/></scriptproject>",
         u"p.xml"_s, u"Node class with 'scriptthing' ident is not registered."_s},
        {"missing unit", head + "<scriptunit path=\"gone.sct\"/></scriptproject>",
         u"gone.sct"_s, u"Cannot open the file"_s},
        {"missing form file", head + "<scriptform path=\"noform.sct\"/></scriptproject>",
         u"noform.sfm"_s, u"Cannot open the file"_s},
        {"unit is a folder", head + "<scriptunit path=\"folder.sct\"/></scriptproject>",
         u"folder.sct"_s, u"The path names a folder, not a file."_s},
        {"no path", head + "<scriptunit/></scriptproject>", u"p.xml"_s,
         u"The scriptunit element on line 3 has no path."_s},
        {"too deep", head + QByteArray("<a>").repeated(100), u"p.xml"_s, u"XML error"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WriteFile(Path(u"p.xml"_s), row.text);
        try {
            manager.Load(Path(u"p.xml"_s), TQZVScriptProject::staticClass());
            ADD_FAILURE() << "loaded";
        } catch (const EQZVProjectFileError& error) {
            // The name is that of the file at fault, which for a missing or unreadable unit is the
            // unit's file and not the project being loaded.
            EXPECT_EQ(error.FileName(), Path(row.file));
            EXPECT_TRUE(error.Reason().startsWith(row.reason)) << error.Reason().toStdString();
            EXPECT_TRUE(error.Message().startsWith(Path(row.file)));
        }
        EXPECT_EQ(manager.Root(), nullptr); // no half-read project is left
    }
    try {
        manager.Load(Path(u"none.xml"_s), TQZVScriptProject::staticClass());
        ADD_FAILURE() << "loaded";
    } catch (const EQZVProjectFileError& error) {
        EXPECT_EQ(error.FileName(), Path(u"none.xml"_s));
    }
}

TEST_F(ProjFiles, EveryPrefixOfAProjectFileLoadsOrFailsCleanly)
{
    SavedProject();
    const QByteArray whole = ReadFile(Path(u"P/p.xml"_s));
    int loaded = 0;
    // The upper bound is included, so the last round loads the complete file and the first one an
    // empty file.
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        // The shortened copy lies in the same folder as the original, so its relative paths still
        // lead to the real units and a failure can come from the XML alone.
        WriteFile(Path(u"P/cut.xml"_s), whole.left(length));
        try {
            manager.Load(Path(u"P/cut.xml"_s), TQZVScriptProject::staticClass());
            ++loaded;
            // A shortened file that loads must still give both units; a project that silently lost
            // one would be worse than an error.
            EXPECT_EQ(manager.Root()->NodeCount(), 2);
        } catch (const EQZVProjectFileError& error) {
            EXPECT_EQ(error.FileName(), Path(u"P/cut.xml"_s));
            // The first round already shows that a failed load also drops the project that was
            // open before, since SavedProject left one loaded.
            EXPECT_EQ(manager.Root(), nullptr);
        }
    }
    EXPECT_GE(loaded, 1); // the whole file, with or without its final line break
}

TEST_F(ProjFiles, AddExistingFreesTheNodeWhenLoadingFails)
{
    TQZVScriptProject* project = SavedProject();
    events.Log.clear();
    EXPECT_THROW(manager.AddExisting(Path(u"gone.sct"_s), project, TQZVScriptUnit::staticClass()),
                 EQZVProjectFileError);
    EXPECT_EQ(project->NodeCount(), 2);
    // The node is added to the tree before its file is read, so a failure has to take it out again
    // and announce that, or listeners would keep a node that is gone.
    EXPECT_EQ(events.Log, (QStringList{u"add TQZVScriptUnit"_s, u"delete TQZVScriptUnit"_s}));
    EXPECT_FALSE(project->IsModified(true));

    // An added unit is remembered by the next save.
    WriteFile(Path(u"P/extra.sct"_s), "x");
    manager.AddExisting(Path(u"P/extra.sct"_s), project, TQZVScriptUnit::staticClass());
    EXPECT_TRUE(project->NeedSave());
    ASSERT_TRUE(manager.Save(false));
    EXPECT_TRUE(ReadFile(Path(u"P/p.xml"_s)).contains("<scriptunit path=\"extra.sct\"/>"));
}

TEST_F(ProjFiles, AFailedSaveNamesTheFileAndLeavesTheOldOneWhole)
{
    TQZVScriptProject* project = SavedProject();
    const QByteArray projectFile = ReadFile(Path(u"P/p.xml"_s));
    WriteFile(Path(u"blocker"_s), "a file, not a folder");

    // The project cannot be written where its folder is a file.
    AnswerSaveAs({u"blocker/p.xml"_s});
    try {
        manager.Save(true);
        ADD_FAILURE() << "saved";
    } catch (const EQZVProjectFileError& error) {
        EXPECT_EQ(error.FileName(), Path(u"blocker/p.xml"_s));
        EXPECT_TRUE(error.Reason().startsWith(u"Cannot create the file"_s));
    }
    EXPECT_EQ(project->FilePath(), Path(u"P/p.xml"_s));
    // The exception leaves through the middle of a save, so the state has to be reset on that way
    // out too, not just after success or a refusal.
    EXPECT_EQ(project->DocumentState(), 0);

    // A unit that cannot be written fails the project save before the project file is touched.
    auto* unit = project->Documents(1);
    AnswerSaveAs({u"blocker/Unit2.sct"_s});
    EXPECT_THROW(manager.Save(*unit, true), EQZVProjectFileError);
    EXPECT_EQ(unit->FilePath(), Path(u"Q/Unit2.sct"_s));
    auto* added = manager.New<TQZVScriptUnit>(project);
    AnswerSaveAs({u"blocker/New.sct"_s});
    EXPECT_THROW(manager.Save(false), EQZVProjectFileError);
    EXPECT_EQ(ReadFile(Path(u"P/p.xml"_s)), projectFile);
    // The unit stays new and the project still needs saving, so a later save asks for the path
    // again.
    EXPECT_TRUE(added->IsNew());
    EXPECT_TRUE(project->NeedSave());
}

TEST_F(ProjFiles, ASaveInterruptedBeforeTheProjectFileLeavesAProjectThatLoads)
{
    TQZVScriptProject* project = SavedProject();
    const QByteArray projectFile = ReadFile(Path(u"P/p.xml"_s));
    // A new unit is written, then writing the project file fails half-way.
    manager.New<TQZVScriptUnit>(project);
    AnswerSaveAs({u"P/Added.sct"_s});
    struct HalfWriter : TStream {
        qint64 Read(void*, qint64) override { return 0; }
        // Claims to have written half of what it was given and stores nothing. A caller that
        // ignores the returned count would take this for a success.
        qint64 Write(const void*, qint64 ACount) override { return ACount / 2; }
        qint64 Seek(qint64, TSeekOrigin) override { return 0; }
    };
    QStringList written;
    events.CreateStream = [&](const QString& AFilePath, TQZVProjStreamKind AKind,
                              std::unique_ptr<TStream>& AStream) {
        if (AKind == skWrite) {
            // Records each file opened for writing, while only the project file gets the failing
            // stream. The unit is really written to disk.
            written << QFileInfo(AFilePath).fileName();
            if (AFilePath.endsWith(u".xml"_s))
                AStream = std::make_unique<HalfWriter>();
        }
    };
    try {
        manager.Save(false);
        ADD_FAILURE() << "saved";
    } catch (const EQZVProjectFileError& error) {
        EXPECT_EQ(error.FileName(), Path(u"P/p.xml"_s));
    }
    EXPECT_EQ(written, (QStringList{u"Added.sct"_s, u"p.xml"_s})); // units first
    EXPECT_TRUE(QFile::exists(Path(u"P/Added.sct"_s)));
    // The failing stream never touches the disk, so the old file could change only if the manager
    // emptied or removed it before the new contents were complete.
    EXPECT_EQ(ReadFile(Path(u"P/p.xml"_s)), projectFile);
    events.CreateStream = nullptr;
    manager.Load(Path(u"P/p.xml"_s), TQZVScriptProject::staticClass());
    // The added unit's file exists, but the old project file does not name it, so the project
    // loads with its two former units.
    EXPECT_EQ(manager.Root()->NodeCount(), 2);
}

TEST(ProjXml, WriterAndReaderAgree)
{
    TQZVXmlElement root(u"scriptproject"_s);
    // These characters have a meaning in XML and must be escaped when written and restored when
    // read, or the attribute would end early or fail to parse.
    root.SetAttribute(u"language"_s, u"Pas<&\"cal>"_s);
    root.AddChild(u"scriptunit"_s).SetAttribute(u"path"_s, u"a b/ü.sct"_s);
    const auto back = TQZVXmlElement::Parse(root.ToBytes(), u"x.xml"_s);
    EXPECT_EQ(back->Attribute(u"language"_s), u"Pas<&\"cal>"_s);
    ASSERT_EQ(back->ChildCount(), 1);
    EXPECT_EQ(back->Child(0).Attribute(u"path"_s), u"a b/ü.sct"_s);
    EXPECT_EQ(back->Child(0).Attribute(u"missing"_s), QString());
    EXPECT_EQ(back->Child(0).Line(), 3);
}

} // namespace
} // namespace qzv
