// Reading the files the command-line programs are given: whole regular files of bounded size.
#include "InputFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

QString errnoText(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

QString kindOf(mode_t AMode)
{
    if (S_ISDIR(AMode))
        return u"a folder"_s;
    if (S_ISCHR(AMode) || S_ISBLK(AMode))
        return u"a device"_s;
    if (S_ISFIFO(AMode))
        return u"a pipe"_s;
    if (S_ISSOCK(AMode))
        return u"a socket"_s;
    return u"not a file"_s;
}

} // namespace

QString readInputFile(const QString& AFileName, QByteArray& ABytes)
{
    ABytes.clear();
    // Non-blocking, so that opening a FIFO without a writer returns at once; it is refused
    // below by the type of what was opened, which cannot change after the check.
    const QByteArray path = QFile::encodeName(AFileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return u"cannot read the file: %1"_s.arg(errnoText(errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return u"cannot read the file: %1"_s.arg(file.errorString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return u"cannot read the file: %1"_s.arg(errnoText(errno));
    if (!S_ISREG(info.st_mode))
        return u"not a regular file (%1)"_s.arg(kindOf(info.st_mode));
    const QString tooLarge =
        u"the file is larger than %1 MiB, the most the runner reads"_s.arg(kMaxInputFileSize >> 20);
    if (info.st_size > kMaxInputFileSize)
        return tooLarge;
    // In blocks up to the end the reads find, not the size stat gave: the file may grow while it
    // is read, and some (under /proc) say 0 and have content.
    constexpr qint64 kBlock = 1 << 16;
    ABytes.reserve(qsizetype(info.st_size) + 1);
    for (;;) {
        const qsizetype had = ABytes.size();
        ABytes.resize(had + kBlock);
        const qint64 got = file.read(ABytes.data() + had, kBlock);
        if (got < 0) {
            ABytes.clear();
            return u"cannot read the file: %1"_s.arg(file.errorString());
        }
        ABytes.resize(had + got);
        if (ABytes.size() > kMaxInputFileSize) {
            ABytes.clear();
            return tooLarge;
        }
        if (got == 0)
            return {};
    }
}

} // namespace qzv
