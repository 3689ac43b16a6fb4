// Layout names and files: user layouts beside factory ones, names typed by the user.
#include <studio/QZVStdLayouts.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Makes the parent folders first, since QFile::open does not create them. A failed ASSERT_TRUE
// returns from this helper only: the test is marked as failed, but its body goes on after the
// call.
void writeFile(const QString& APath, const QByteArray& ABytes)
{
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
}

// Returns an empty array when the file cannot be opened, so a comparison with non-empty text also
// proves that the path led to a readable file.
QByteArray readFile(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LayoutStore, NameFromInput)
{
    // The rows fix the order of the rules: folders are cut off first, at either kind of slash,
    // then the last extension. "Two.Dots.xml" therefore keeps "Two.Dots", while ".." and ".hidden"
    // leave nothing before a leading dot and give an empty name.
    const struct {
        QString input;
        QString expected;
        const char* why;
    } cases[] = {
        {u"Debug"_s, u"Debug"_s, "a plain name stays"},
        {u"  Mine  "_s, u"Mine"_s, "blanks around the name go"},
        {u"/home/me/My.layout"_s, u"My"_s, "a path keeps its file name without the extension"},
        {u"C:\\Layouts\\Wide.xml"_s, u"Wide"_s, "a Windows path is cut at backslashes too"},
        {u"../../etc/passwd"_s, u"passwd"_s, "folders never reach the file name: no escape"},
        {u"Two.Dots.xml"_s, u"Two.Dots"_s, "only the last extension goes"},
        {u""_s, u""_s, "nothing typed"},
        {u".."_s, u""_s, "a folder reference is no name"},
        {u".hidden"_s, u""_s, "a name that would be a hidden file"},
        {u"dir/"_s, u""_s, "a folder without a file name"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(LayoutStore::nameFromInput(row.input), row.expected);
    }
}

// Every file holds different bytes, so reading the path that fileToRead returns shows which folder
// it came from. "Default" exists in both folders, "Debug" only in the factory one and "mine" only
// in the user's.
TEST(LayoutStore, UserLayoutWinsOverFactoryOfSameName)
{
    QTemporaryDir temp;
    const QString factory = temp.filePath(u"factory"_s);
    const QString user = temp.filePath(u"user"_s);
    writeFile(factory + u"/Default.xml"_s, "factory default");
    writeFile(factory + u"/Debug.xml"_s, "factory debug");
    writeFile(user + u"/Default.xml"_s, "user default");
    writeFile(user + u"/mine.xml"_s, "user mine");
    // A file with another extension must be neither found by its base name nor listed by names().
    writeFile(user + u"/notes.txt"_s, "not a layout");
    const LayoutStore store(factory, user);

    EXPECT_EQ(readFile(store.fileToRead(u"Default"_s)), "user default");
    EXPECT_EQ(readFile(store.fileToRead(u"Debug"_s)), "factory debug");
    EXPECT_EQ(readFile(store.fileToRead(u"mine"_s)), "user mine");
    EXPECT_TRUE(store.fileToRead(u"Missing"_s).isEmpty());
    EXPECT_TRUE(store.fileToRead(u"notes"_s).isEmpty());
    // Each name once, whichever folder has it, sorted without regard to case.
    EXPECT_EQ(store.names(), (QStringList{u"Debug"_s, u"Default"_s, u"mine"_s}));
}

TEST(LayoutStore, SavesGoToTheUserFolderOnly)
{
    QTemporaryDir temp;
    const QString factory = temp.filePath(u"factory"_s);
    // Neither "user" nor "layouts" exists yet, so the folder check after fileToWrite proves that
    // the call created the whole path.
    const QString user = temp.filePath(u"user/layouts"_s);
    writeFile(factory + u"/Default.xml"_s, "factory default");
    const LayoutStore store(factory, user);

    // The user's folder is made on the first save; the factory file is never the target.
    const QString target = store.fileToWrite(u"Default"_s);
    EXPECT_EQ(QFileInfo(target).absoluteFilePath(), QDir(user).absoluteFilePath(u"Default.xml"_s));
    EXPECT_TRUE(QFileInfo(user).isDir());
    // The typed path tries to climb two levels up; the target's parent must still be the user
    // folder itself.
    EXPECT_EQ(QFileInfo(store.fileToWrite(u"../../escape"_s)).absolutePath(), QDir(user).absolutePath());
    EXPECT_TRUE(store.fileToWrite(u".."_s).isEmpty());
    // Without a user folder there is nowhere to save, and the result is an empty path rather than
    // one in the factory folder.
    EXPECT_TRUE(LayoutStore(factory, {}).fileToWrite(u"Any"_s).isEmpty());
}

// Both arrangements start from the program's folder: a build has data/layouts beneath it, while an
// install has the program in bin and the layouts in share/qzv/layouts, one level up and across. If
// neither exists, the result is empty.
TEST(LayoutStore, FindsTheFactoryFolderBesideTheProgramOrInTheInstallPrefix)
{
    QTemporaryDir temp;
    const QString build = temp.filePath(u"build/app"_s);
    const QString prefix = temp.filePath(u"prefix"_s);
    QDir().mkpath(build + u"/data/layouts"_s);
    QDir().mkpath(prefix + u"/bin"_s);
    QDir().mkpath(prefix + u"/share/qzv/layouts"_s);

    EXPECT_EQ(LayoutStore::findFactoryDir(build, {}), QDir(build + u"/data/layouts"_s).absolutePath());
    EXPECT_EQ(LayoutStore::findFactoryDir(prefix + u"/bin"_s, {}),
              QDir(prefix + u"/share/qzv/layouts"_s).absolutePath());
    EXPECT_TRUE(LayoutStore::findFactoryDir(temp.filePath(u"nowhere"_s), {}).isEmpty());
}
