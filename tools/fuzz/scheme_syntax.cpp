// The syntax scheme reader over arbitrary documents (with the shipped attributes): a load
// error or a scheme, and a scheme that loaded highlights a fixed text in all three dialects.
#include "EditorFuzz.h"

using namespace qzv;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    fuzz::ShippedSchemes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    TQZVEditParser parser;
    fuzz::SetLoaders(parser, {{u"Fuzz"_s, QString::fromUtf8(fuzz::Bytes(AData, ASize))}});
    try {
        parser.LoadSchemeDoc(u"Fuzz"_s, u"Default"_s);
    } catch (const Exception&) {
        fuzz::Check(!parser.SchemesLoaded(), "a failed load left a scheme behind");
        return 0;
    }
    TQZVEditDocument doc;
    doc.SetText(fuzz::SampleText());
    doc.SetParser(&parser);
    fuzz::MarkAllLines(doc, parser);
    doc.SetParser(nullptr);
    return 0;
}
