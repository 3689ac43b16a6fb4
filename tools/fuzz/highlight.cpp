// The highlighter over arbitrary files: the first byte picks a shipped scheme (Pascal most
// often), the rest is loaded as a file is (encoding detected), highlighted, then edited in the
// middle and highlighted again, so that the line caches are checked against a fresh pass.
#include "EditorFuzz.h"

#include <QBuffer>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Every line's runs as one text: name and length per token.
QStringList runsOf(TQZVEditDocument& ADoc, TQZVEditParser& AParser)
{
    struct Recorder final : TQZVTokenHandler {
        QString Line;
        void HandleToken(QStringView AText, int AStart, int ATokenID, const TQZVEditAttributes&) override
        {
            Line += u"%1:%2:%3 "_s.arg(AStart).arg(AText.size()).arg(ATokenID);
        }
    };
    QStringList result;
    for (int line = 0; line < ADoc.GetLinesCount(); ++line) {
        Recorder recorder;
        AParser.MarkTokens(line, recorder);
        result << recorder.Line;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    fuzz::ShippedSchemes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    if (ASize == 0)
        return 0;
    static const QString schemes[] = {u"Pascal"_s, u"Pascal"_s, u"JScript"_s, u"VBScript"_s};
    const QString& scheme = schemes[AData[0] % 4];
    QByteArray bytes = fuzz::Bytes(AData + 1, ASize - 1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    TQZVEditDocument doc;
    try {
        doc.LoadFromStreamDetect(buffer);
    } catch (const Exception&) {
        return 0;
    }
    TQZVEditParser parser;
    fuzz::SetLoaders(parser, {});
    parser.LoadSchemeDoc(scheme, u"Default"_s);
    doc.SetParser(&parser);
    fuzz::MarkAllLines(doc, parser);

    // An edit in the middle: the lines after it are parsed again from the caches; the result
    // must be what a fresh parser gives for the edited text.
    const int middle = doc.GetCharsCount() / 2;
    doc.Insert(middle, u"{(*/*'\""_s);
    const QStringList cached = runsOf(doc, parser);
    TQZVEditParser fresh;
    fuzz::SetLoaders(fresh, {});
    fresh.LoadSchemeDoc(scheme, u"Default"_s);
    TQZVEditDocument copy;
    copy.SetText(doc.Text());
    copy.SetParser(&fresh);
    fuzz::Check(runsOf(copy, fresh) == cached, "highlighting after an edit differs from a fresh pass",
                doc.Text().left(500));
    copy.SetParser(nullptr);
    doc.SetParser(nullptr);
    return 0;
}
