// The colour attribute reader over arbitrary documents (with the shipped Pascal scheme): a
// load error or attributes, and attributes that loaded colour a fixed text.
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
        parser.LoadSchemeDoc(u"Pascal"_s, u"Fuzz"_s);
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
