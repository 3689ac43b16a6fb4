// Filling message texts.
#include "Messages.h"

namespace qzv {

QString fillMessage(QStringView AText, std::span<const QString> AArgs)
{
    QString result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == u'%' && i + 1 < AText.size()) {
            const int number = AText[i + 1].digitValue();
            // Only one digit is read, so "%12" is %1 followed by "2". A non-digit gives -1 and,
            // like %0 or a number beyond AArgs, leaves the percent sign to be copied.
            if (number >= 1 && size_t(number) <= AArgs.size()) {
                result += AArgs[size_t(number - 1)];
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace qzv
