// The runner's input files: regular files up to the size limit, everything else refused.
#include <cli/InputFile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// A file of ASize zero bytes that takes no disk space.
void makeSparse(const QString& APath, qint64 ASize)
{
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(ASize));
}

TEST(InputFile, ReadsRegularFilesUpToTheLimitAndRefusesTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(u"small.pas"_s);
    const QString atLimit = dir.filePath(u"limit.pas"_s);
    const QString overLimit = dir.filePath(u"over.pas"_s);
    const QString fifo = dir.filePath(u"fifo.pas"_s);
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("begin\0end;", 10);
    }
    makeSparse(dir.filePath(u"empty.pas"_s), 0);
    makeSparse(atLimit, kMaxInputFileSize);
    makeSparse(overLimit, kMaxInputFileSize + 1);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QString tooLarge = u"the file is larger than 64 MiB, the most the runner reads"_s;
    const struct {
        const char* name;
        QString path;
        QString error;
        qint64 size; // of what was read, when it was
    } cases[] = {
        {"a zero byte is content", small, {}, 10},
        {"an empty file", dir.filePath(u"empty.pas"_s), {}, 0},
        {"the limit itself", atLimit, {}, kMaxInputFileSize},
        {"one byte more", overLimit, tooLarge, 0},
        // Read until memory runs out if it were taken.
        {"an endless device", u"/dev/zero"_s, u"not a regular file (a device)"_s, 0},
        {"a folder", dir.path(), u"not a regular file (a folder)"_s, 0},
        // Opening it for reading would wait for a writer.
        {"a FIFO without a writer", fifo, u"not a regular file (a pipe)"_s, 0},
        {"a missing file", dir.filePath(u"missing.pas"_s),
         u"cannot read the file: No such file or directory"_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes("left over");
        EXPECT_EQ(readInputFile(c.path, bytes), c.error);
        EXPECT_EQ(bytes.size(), c.size);
    }
}

} // namespace
