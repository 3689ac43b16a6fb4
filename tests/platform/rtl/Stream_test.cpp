// Memory and file streams.
#include <platform/rtl/Stream.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// Drives the in-memory and the file stream through sequences in which a step often depends on the
// position or size the previous one left. A file is created, closed, loaded into memory and copied
// between streams, so the two kinds check each other. Failures arrive as exceptions whose types
// tell open, create, read and write errors apart, and FAIL() catches a call that returns instead
// of throwing.
TEST(StreamTest, MemoryStreamReadsWritesAndSeeks)
{
    TMemoryStream stream;
    stream.WriteBuffer("hello world", 11);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Position(), 11);
    // Five back from the end of 11 bytes is position 6, so asking for 8 bytes yields the 5 left;
    // Read reports the short count instead of throwing.
    stream.Seek(-5, soEnd);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 8), 5);
    EXPECT_EQ(QByteArray(buffer, 5), "world");
    stream.SetPosition(5);
    stream.WriteBuffer("_", 1);
    EXPECT_EQ(stream.Bytes(), "hello_world");
    stream.SetPosition(9);
    // ReadBuffer wants all 4 bytes, but only 2 remain after position 9.
    try {
        stream.ReadBuffer(buffer, 4);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Stream read error at byte 9"_s);  // where the short read began
    }
    // Shrinking below the current position pulls the position back to the new end.
    stream.SetSize(5);
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(stream.Bytes(), "hello");
}

TEST(StreamTest, FileStreamCreatesOpensAndNamesTheFileInErrors)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.bin"_s);
    {
        // The scope closes the file before it is loaded by path.
        TFileStream file(path, fmCreate);
        file.WriteBuffer("abc", 3);
    }
    TMemoryStream copy;
    copy.LoadFromFile(path);
    EXPECT_EQ(copy.Bytes(), "abc");
    {
        TFileStream file(path, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(file.Size(), 3);
        TMemoryStream target;
        // A count of 0 copies the whole source.
        EXPECT_EQ(target.CopyFrom(file, 0), 3);
    }
    const QString missing = dir.filePath(u"missing.bin"_s);
    try {
        TFileStream file(missing, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().startsWith(u"Cannot open file \"%1\"."_s.arg(missing)));
    }
    EXPECT_THROW(TFileStream(dir.filePath(u"no/such/dir/x"_s), fmCreate), EFCreateError);
}

TEST(StreamTest, FailedFileWritesRaiseNamingTheFile)
{
    // /dev/full takes the open and refuses every write, as a full disk does; the write must
    // fail there, not vanish in a buffer flushed when the stream goes.
    if (!QFile::exists(u"/dev/full"_s))
        GTEST_SKIP() << "no /dev/full";
    try {
        TFileStream file(u"/dev/full"_s, fmOpenWrite);
        file.WriteBuffer("abc", 3);
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_TRUE(e.Message().startsWith(u"Cannot write file \"/dev/full\"."_s)) << e.Message().toStdString();
    }
    TMemoryStream data(QByteArray("abc"));
    EXPECT_THROW(data.SaveToFile(u"/dev/full"_s), EWriteError);
}

} // namespace
} // namespace qzv
