// Writing a picture file for qzv-form --screenshot, with the reason when it cannot be written.
#include "PictureFile.h"

#include "FormCommands.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

using namespace Qt::StringLiterals;

namespace qzv {

QString writePictureFile(const QImage& APicture, const QString& AFileName)
{
    if (APicture.isNull())
        return u"the form gave no picture"_s;
    // Encoded in memory first: the image writer does not see errors of the file's last
    // buffered write (a full disk shows only when the file is flushed), and an unknown format
    // then leaves the file untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format the name's suffix says, PNG without one (/dev/stdout).
    const QString suffix = QFileInfo(AFileName).suffix();
    QImageWriter writer(&buffer, suffix.isEmpty() ? QByteArray("png") : suffix.toLatin1());
    if (!writer.write(APicture))
        return writer.errorString();
    return writeFileBytes(AFileName, bytes);
}

} // namespace qzv
