// The component reader over arbitrary forms, text or binary (the first byte says whether read
// errors are handled, as the designer does, or stop the read): a failed read leaves no
// component behind, and components that were read write out as text that reads back into
// the same components.
#include "FuzzSupport.h"

#include "TestComponents.h"

#include <platform/rtl/ObjectText.h>
#include <platform/rtl/Stream.h>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray textOf(TComponent& AForm)
{
    TMemoryStream text;
    try {
        WriteComponentText(text, &AForm);
    } catch (const Exception& e) {
        fuzz::Fail("components that were read cannot be written", e.Message());
    }
    return text.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    RegisterTestClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    if (ASize == 0)
        return 0;
    const bool handleErrors = AData[0] & 1;
    TTestForm form(nullptr);
    TMemoryStream input(fuzz::Bytes(AData + 1, ASize - 1));
    try {
        ReadComponentFromStream(input, &form, [handleErrors](TReader& AReader) {
            if (handleErrors)
                AReader.OnError = [](TReader&, const QString&, bool& AHandled) { AHandled = true; };
        });
    } catch (const Exception&) {
        fuzz::Check(form.ComponentCount() == 0, "a failed read left components behind");
        return 0;
    }
    const QByteArray text = textOf(form);
    if (!fuzz::CheckRoundTrips())
        return 0;
    TTestForm copy(nullptr);
    TMemoryStream again(text);
    try {
        ReadComponentFromStream(again, &copy);
    } catch (const Exception& e) {
        fuzz::Fail("the text written for read components does not read back",
                   e.Message() + u"\n"_s + QString::fromUtf8(text.left(1500)));
    }
    fuzz::Check(textOf(copy) == text, "components read back write other text",
                QString::fromUtf8(text.left(1500)));
    return 0;
}
