// The form conversions the two form targets share: each direction, and the check that what
// converted converts back.
#pragma once

#include "FuzzSupport.h"

#include <platform/base/Exception.h>
#include <platform/rtl/ObjectText.h>
#include <platform/rtl/Stream.h>

#include <optional>

namespace qzv::fuzz {

using namespace Qt::StringLiterals;

// Text to binary; nothing when the reader refuses the text (AError, when given, gets why).
inline std::optional<QByteArray> TextToBinary(const QByteArray& AText, QString* AError = nullptr)
{
    TMemoryStream input(AText);
    TMemoryStream output;
    try {
        ObjectTextToBinary(input, output);
    } catch (const Exception& e) {
        if (AError)
            *AError = e.Message();
        return std::nullopt;
    }
    return output.Bytes();
}

// Binary to text; nothing when the reader refuses the stream (AError, when given, gets why).
inline std::optional<QByteArray> BinaryToText(const QByteArray& ABinary, QString* AError = nullptr)
{
    TMemoryStream input(ABinary);
    TMemoryStream output;
    try {
        ObjectBinaryToText(input, output);
    } catch (const Exception& e) {
        if (AError)
            *AError = e.Message();
        return std::nullopt;
    }
    return output.Bytes();
}

// The text written for a binary stream: it must read back, and the stream read
// back must give the same text again. A writer that cannot write something must refuse it
// (the conversion fails), never write text that does not read back.
inline void CheckRoundTrip(const QByteArray& AText)
{
    QString error;
    const std::optional<QByteArray> back = TextToBinary(AText, &error);
    if (!back)
        Fail("the text written for a binary stream does not read back",
             error + u"\n"_s + QString::fromUtf8(AText.left(1000)));
    const std::optional<QByteArray> again = BinaryToText(*back);
    Check(again.has_value(), "the binary stream read from written text cannot be written",
          QString::fromUtf8(AText.left(1000)));
    Check(*again == AText, "text to binary to text changed the text",
          QString::fromUtf8(AText.left(500)) + u"\n----\n"_s + QString::fromUtf8(again->left(500)));
}

} // namespace qzv::fuzz
