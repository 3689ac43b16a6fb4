// The binary form reader over arbitrary bytes: an error or text, and that text reads back
// (a form that converts must convert back to the same stream).
#include "FormFuzz.h"

using namespace qzv;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    const QByteArray binary = fuzz::Bytes(AData, ASize);
    const std::optional<QByteArray> text = fuzz::BinaryToText(binary);
    if (text && fuzz::CheckRoundTrips())
        fuzz::CheckRoundTrip(*text);
    return 0;
}
