// Writing a picture file for qzv-form --screenshot, with the reason when it cannot be written.
#pragma once

#include <QString>

class QImage;

namespace qzv {

// Writes APicture to AFileName in the format its suffix names (png, jpg, bmp, ...). Returns why
// it could not be written ("No space left on device", "Unsupported image format", ...), or an
// empty string when the whole file is written.
[[nodiscard]] QString writePictureFile(const QImage& APicture, const QString& AFileName);

} // namespace qzv
