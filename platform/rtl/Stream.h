// Byte streams (memory, file) and the exception classes of streams and component filing.
#pragma once

#include "Fwd.h"

#include <platform/base/Exception.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

namespace qzv {

QZV_DECLARE_EXCEPTION(EStreamError, Exception)
QZV_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
QZV_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
QZV_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
QZV_DECLARE_EXCEPTION(EFilerError, EStreamError)
QZV_DECLARE_EXCEPTION(EReadError, EFilerError)
QZV_DECLARE_EXCEPTION(EWriteError, EFilerError)
QZV_DECLARE_EXCEPTION(EClassNotFound, EFilerError)
QZV_DECLARE_EXCEPTION(EMethodNotFound, EFilerError)
QZV_DECLARE_EXCEPTION(EInvalidImage, EFilerError)
QZV_DECLARE_EXCEPTION(EParserError, Exception)

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A positioned sequence of bytes. Read and Write move as many bytes as they can and say how
// many; ReadBuffer and WriteBuffer insist on all of them and raise otherwise.
class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream();

    virtual qint64 Read(void* ABuffer, qint64 ACount) = 0;
    virtual qint64 Write(const void* ABuffer, qint64 ACount) = 0;
    virtual qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin) = 0;

    void ReadBuffer(void* ABuffer, qint64 ACount);
    void WriteBuffer(const void* ABuffer, qint64 ACount);
    void WriteBuffer(const QByteArray& ABytes) { WriteBuffer(ABytes.constData(), ABytes.size()); }
    // Copies ACount bytes from ASource's position; 0 copies all of ASource from its start.
    qint64 CopyFrom(TStream& ASource, qint64 ACount);

    qint64 Position() { return Seek(0, soCurrent); }
    void SetPosition(qint64 APosition) { Seek(APosition, soBeginning); }
    virtual qint64 Size();
    virtual void SetSize(qint64 ASize);

    // The component stream of AInstance (binary, "TPF0" first) at the stream's position.
    void WriteComponent(TComponent* AInstance);
    // Reads a component stream. With AInstance, it is read in place; without, a new component
    // of the stream's (registered) class is created without owner and returned to the caller.
    TComponent* ReadComponent(TComponent* AInstance);
};

// A growable in-memory stream. Memory() stays valid until the next write or SetSize.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray ABytes) : FData(std::move(ABytes)) {}

    qint64 Read(void* ABuffer, qint64 ACount) override;
    qint64 Write(const void* ABuffer, qint64 ACount) override;
    qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin) override;
    qint64 Size() override { return FData.size(); }
    void SetSize(qint64 ASize) override;

    const char* Memory() const { return FData.constData(); }
    const QByteArray& Bytes() const { return FData; }
    void Clear();
    void LoadFromStream(TStream& AStream);
    void SaveToStream(TStream& AStream);
    void LoadFromFile(const QString& AFileName);
    void SaveToFile(const QString& AFileName);

private:
    QByteArray FData;
    qint64 FPosition = 0;
};

// File open modes; a share mode may be or-ed in and is accepted for compatibility (Linux has
// no mandatory sharing locks).
enum : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// A file opened for writing is unbuffered, so that Write raises EWriteError naming the file and
// the system's reason (a full disk, say) on the write that fails.
class TFileStream : public TStream {
public:
    // Raises EFCreateError / EFOpenError naming the file and the system's reason.
    TFileStream(const QString& AFileName, unsigned AMode);
    ~TFileStream() override;

    qint64 Read(void* ABuffer, qint64 ACount) override;
    qint64 Write(const void* ABuffer, qint64 ACount) override;
    qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin) override;
    qint64 Size() override;
    void SetSize(qint64 ASize) override;
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
    QFile FFile;
};

} // namespace qzv
