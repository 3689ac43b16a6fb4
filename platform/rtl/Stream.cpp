// Byte streams: the abstract stream, the memory stream and the file stream.
#include "Stream.h"

#include "RtlConsts.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace qzv {

// Moves bytes between memory, files and other streams through one positioned interface. The base
// class builds exact transfers, copying and size queries from the virtual Read, Write and Seek, so
// a new stream type must supply just those three. A transfer starts at the current position and
// moves it on, so loading or copying a whole stream rewinds the source first. Read and Write
// report a short transfer as a count, and ReadBuffer and WriteBuffer turn it into an exception.
TStream::~TStream() = default;

// Asking for 8 bytes at offset 100 of a 105-byte stream reads 5, and the error names 105 - 5 =
// 100.
void TStream::ReadBuffer(void* ABuffer, qint64 ACount)
{
    if (ACount == 0)
        return;
    // The offset named is where the short read began (a partial read has moved past it).
    if (const qint64 n = Read(ABuffer, ACount); n != ACount)
        throw EReadError(message(RtlMessage::ByteInfo, message(RtlMessage::ReadError),
                                 Position() - std::max<qint64>(n, 0)));
}

void TStream::WriteBuffer(const void* ABuffer, qint64 ACount)
{
    // A partial write raises too, but the bytes already accepted stay in the stream.
    if (ACount != 0 && Write(ABuffer, ACount) != ACount)
        throw EWriteError(message(RtlMessage::WriteError));
}

qint64 TStream::CopyFrom(TStream& ASource, qint64 ACount)
{
    if (ACount == 0) {
        ASource.SetPosition(0);
        ACount = ASource.Size();
    }
    // The fixed buffer bounds memory use: 150000 bytes go as 65536, 65536 and 18928. If the source
    // runs out, ReadBuffer raises and the earlier chunks stay written.
    char buffer[64 * 1024];
    qint64 left = ACount;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, sizeof buffer);
        ASource.ReadBuffer(buffer, n);
        WriteBuffer(buffer, n);
        left -= n;
    }
    return ACount;
}

qint64 TStream::Size()
{
    // Seeking to the end is what yields the size, so the position is saved first and restored
    // afterwards.
    const qint64 position = Seek(0, soCurrent);
    const qint64 size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(qint64)
{
    throw EStreamError(message(RtlMessage::WriteError));
}

// ---- TMemoryStream ----

qint64 TMemoryStream::Read(void* ABuffer, qint64 ACount)
{
    // Seek may leave the position past the end; this test keeps the remaining count below from
    // going negative.
    if (ACount <= 0 || FPosition >= FData.size())
        return 0;
    const qint64 n = std::min<qint64>(ACount, FData.size() - FPosition);
    std::memcpy(ABuffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

qint64 TMemoryStream::Write(const void* ABuffer, qint64 ACount)
{
    if (ACount <= 0)
        return 0;
    // Existing bytes are overwritten and the data grows only past its end: 8 bytes at position 6
    // of 10 end at 14.
    const qint64 end = FPosition + ACount;
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, ABuffer, size_t(ACount));
    FPosition = end;
    return ACount;
}

qint64 TMemoryStream::Seek(qint64 AOffset, TSeekOrigin AOrigin)
{
    switch (AOrigin) {
    case soBeginning: FPosition = AOffset; break;
    case soCurrent: FPosition += AOffset; break;
    case soEnd: FPosition = FData.size() + AOffset; break;
    }
    // Positions before the start become 0, while positions past the end are kept.
    FPosition = std::max<qint64>(FPosition, 0);
    return FPosition;
}

void TMemoryStream::SetSize(qint64 ASize)
{
    FData.resize(std::max<qint64>(ASize, 0));
    // Shrinking must not leave the position beyond the new end.
    FPosition = std::min<qint64>(FPosition, FData.size());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& AStream)
{
    AStream.SetPosition(0);
    const qint64 size = AStream.Size();
    // The bytes go into a separate buffer first, so a failed read leaves the old contents and
    // position as they were.
    QByteArray bytes(size, Qt::Uninitialized);
    AStream.ReadBuffer(bytes.data(), size);
    FData = std::move(bytes);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& AStream)
{
    // Writes the whole contents whatever FPosition is, starting at the target's current position.
    AStream.WriteBuffer(FData);
}

void TMemoryStream::LoadFromFile(const QString& AFileName)
{
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const QString& AFileName)
{
    TFileStream file(AFileName, fmCreate);
    SaveToStream(file);
}

// ---- TFileStream ----

TFileStream::TFileStream(const QString& AFileName, unsigned AMode)
    : FFileName(AFileName), FFile(AFileName)
{
    // Written files are unbuffered: a full disk then fails the write that meets it, instead of a
    // flush in the destructor that nobody can check.
    if (AMode == fmCreate || (AMode & 0xFF00) == fmCreate) {
        if (!FFile.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
            throw EFCreateError(message(RtlMessage::FCreateError, AFileName, FFile.errorString()));
        return;
    }
    // The mask drops the share bits: fmOpenRead | fmShareDenyWrite is 0x20, which leaves 0 and
    // opens read-only.
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    switch (AMode & 0x3) {
    // ExistingOnly makes a missing file fail to open; creating one is left to fmCreate.
    case fmOpenWrite: mode = QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered; break;
    case fmOpenReadWrite: mode = QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered; break;
    default: break;
    }
    if (!FFile.open(mode))
        throw EFOpenError(message(RtlMessage::FOpenError, AFileName, FFile.errorString()));
}

TFileStream::~TFileStream() = default;

qint64 TFileStream::Read(void* ABuffer, qint64 ACount)
{
    const qint64 n = FFile.read(static_cast<char*>(ABuffer), ACount);
    // A failed read counts as zero bytes, which ReadBuffer then reports as EReadError.
    return n < 0 ? 0 : n;
}

qint64 TFileStream::Write(const void* ABuffer, qint64 ACount)
{
    const qint64 n = FFile.write(static_cast<const char*>(ABuffer), ACount);
    if (n < 0)
        throw EWriteError(message(RtlMessage::FWriteError, FFileName, FFile.errorString()));
    return n;
}

qint64 TFileStream::Seek(qint64 AOffset, TSeekOrigin AOrigin)
{
    qint64 target = AOffset;
    if (AOrigin == soCurrent)
        target += FFile.pos();
    else if (AOrigin == soEnd)
        target += FFile.size();
    // QFile seeks to absolute offsets, so the origin has been resolved into target; the result is
    // the position actually reached.
    FFile.seek(std::max<qint64>(target, 0));
    return FFile.pos();
}

qint64 TFileStream::Size()
{
    return FFile.size();
}

void TFileStream::SetSize(qint64 ASize)
{
    if (!FFile.resize(ASize))
        throw EStreamError(message(RtlMessage::WriteError));
}

} // namespace qzv
