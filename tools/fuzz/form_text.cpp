// The text form reader over arbitrary text: a positioned error or a binary stream, and a
// stream it produced converts to text and back to the same bytes.
#include "FormFuzz.h"

using namespace qzv;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    const std::optional<QByteArray> binary = fuzz::TextToBinary(fuzz::Bytes(AData, ASize));
    if (!binary)
        return 0;
    QString error;
    const std::optional<QByteArray> text = fuzz::BinaryToText(*binary, &error);
    if (!fuzz::CheckRoundTrips())
        return 0;
    fuzz::Check(text.has_value(), "a stream the text reader produced cannot be written as text",
                error);
    // The text reader writes only the value types the text writer picks: the bytes come back.
    const std::optional<QByteArray> back = fuzz::TextToBinary(*text);
    fuzz::Check(back.has_value(), "canonical text does not read back",
                QString::fromUtf8(text->left(1000)));
    fuzz::Check(*back == *binary, "text to binary to text to binary changed the bytes",
                QString::fromUtf8(text->left(1000)));
    return 0;
}
