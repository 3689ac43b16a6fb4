// Edit document: code pages, byte order marks, loading and saving.
//
// No byte of a file is lost on the way in: bytes that are not valid in a requested code page
// are reported and nothing is loaded; with detection, a file that is neither marked nor valid
// UTF-8 is read as Latin-1, which maps every byte to one character and back.
#include "QZVSedDocument.h"
#include "QZVSedParserBase.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

struct CodePageName {
    int codePage;
    const char* name;
};

// Code pages known by number; the platform's converters do the work. Unicode ones first.
constexpr CodePageName codePages[] = {
    {codepage::Utf8, "UTF-8"},       {codepage::Utf16LE, "UTF-16LE"},  {codepage::Utf16BE, "UTF-16BE"},
    {codepage::Utf32LE, "UTF-32LE"}, {codepage::Utf32BE, "UTF-32BE"},  {codepage::Latin1, "ISO-8859-1"},
    {874, "windows-874"},            {1250, "windows-1250"},           {1251, "windows-1251"},
    {1252, "windows-1252"},          {1253, "windows-1253"},           {1254, "windows-1254"},
    {1255, "windows-1255"},          {1256, "windows-1256"},           {1257, "windows-1257"},
    {1258, "windows-1258"},          {932, "Shift_JIS"},               {936, "GBK"},
    {949, "EUC-KR"},                 {950, "Big5"},                    {20866, "KOI8-R"},
    {28592, "ISO-8859-2"},           {28595, "ISO-8859-5"},            {28597, "ISO-8859-7"},
    {28605, "ISO-8859-15"},
};

int resolve(int ACodePage) { return ACodePage == codepage::Default ? codepage::Utf8 : ACodePage; }

const char* nameOf(int ACodePage)
{
    const int cp = resolve(ACodePage);
    for (const auto& entry : codePages)
        if (entry.codePage == cp)
            return entry.name;
    throw EQZVEditDocError(message(DocMessage::UnknownCodePage, ACodePage));
}

QByteArray preambleOf(int ACodePage)
{
    switch (resolve(ACodePage)) {
    case codepage::Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    case codepage::Utf16LE: return QByteArray("\xFF\xFE", 2);
    case codepage::Utf16BE: return QByteArray("\xFE\xFF", 2);
    case codepage::Utf32LE: return QByteArray("\xFF\xFE\x00\x00", 4);
    case codepage::Utf32BE: return QByteArray("\x00\x00\xFE\xFF", 4);
    default: return {};
    }
}

// The code page whose byte order mark starts ABytes. UTF-32 LE is tested before UTF-16 LE,
// whose mark is its prefix.
std::optional<int> codePageOfPreamble(const QByteArray& ABytes)
{
    for (int cp : {codepage::Utf32LE, codepage::Utf32BE, codepage::Utf8, codepage::Utf16LE, codepage::Utf16BE})
        if (ABytes.startsWith(preambleOf(cp)))
            return cp;
    return std::nullopt;
}

// Decodes ABytes strictly. On failure returns nothing and sets AErrorAt to the first bad byte.
std::optional<QString> decode(const QByteArray& ABytes, int ACodePage, qsizetype& AErrorAt)
{
    // ConvertInitialBom: a preamble was already taken off; a second one is text. Stateless: a
    // character cut off at the end is an error too.
    QStringDecoder decoder(nameOf(ACodePage),
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(ABytes);
    if (!decoder.hasError()) {
        // Converters do not flag every loss (half a UTF-16 unit at the end becomes U+FFFD
        // quietly), so the text must also encode back to the very same bytes.
        QStringEncoder encoder(nameOf(ACodePage), QStringConverter::Flag::Stateless);
        const QByteArray back = encoder.encode(text);
        if (!encoder.hasError() && back == ABytes)
            return text;
        const auto mismatch = std::mismatch(ABytes.begin(), ABytes.end(), back.begin(), back.end());
        AErrorAt = mismatch.first - ABytes.begin();
        return std::nullopt;
    }
    // The error path only: the shortest prefix that fails ends at the byte where decoding broke.
    const auto prefixFails = [&](qsizetype ALength) {
        QStringDecoder probe(nameOf(ACodePage), QStringConverter::Flag::ConvertInitialBom);
        const QString decoded = probe.decode(QByteArrayView(ABytes.constData(), ALength));
        return probe.hasError();
    };
    qsizetype lo = 1;
    qsizetype hi = ABytes.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (prefixFails(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    AErrorAt = prefixFails(lo) ? lo - 1 : ABytes.size() - 1; // else: cut off at the end
    return std::nullopt;
}

} // namespace

TQZVUnicodeText DecodeUnicodeText(const QByteArray& ABytes)
{
    TQZVUnicodeText result;
    const std::optional<int> marked = codePageOfPreamble(ABytes);
    const qsizetype markSize = marked ? preambleOf(*marked).size() : 0;
    result.CodePage = marked.value_or(codepage::Utf8);
    const QByteArray body = ABytes.mid(markSize);
    qsizetype errorAt = 0;
    if (std::optional<QString> text = decode(body, result.CodePage, errorAt)) {
        result.Text = std::move(*text);
        return result;
    }
    result.ErrorAt = errorAt + markSize;
    // The text before the bad byte decodes; lines end at LF, CR LF or a lone CR.
    QStringDecoder decoder(nameOf(result.CodePage), QStringConverter::Flag::ConvertInitialBom);
    const QString before = decoder.decode(QByteArrayView(body).first(errorAt));
    result.ErrorLine = 1;
    result.ErrorColumn = 1;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QChar c = before[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= before.size() || before[i + 1] != u'\n'))) {
            ++result.ErrorLine;
            result.ErrorColumn = 1;
        } else if (c != u'\r') {
            ++result.ErrorColumn;
        }
    }
    return result;
}

void TQZVEditDocument::SetCodePage(int ACodePage)
{
    (void)nameOf(ACodePage);
    if (FEncoding == ACodePage)
        return;
    FEncoding = ACodePage;
    AddChange(TQZVDocStatusChange::dcCodePagePropsChanged);
    Changed();
}

void TQZVEditDocument::SetCodePageUsePreamble(bool AValue)
{
    if (FCodePageUsePreamble == AValue)
        return;
    FCodePageUsePreamble = AValue;
    AddChange(TQZVDocStatusChange::dcCodePagePropsChanged);
    Changed();
}

void TQZVEditDocument::LoadBytes(const QByteArray& ABytes, int ACodePage, bool APreamble, bool ARaw)
{
    qsizetype errorAt = 0;
    std::optional<QString> text = ARaw ? QString::fromLatin1(ABytes) : decode(ABytes, ACodePage, errorAt);
    Q_ASSERT(text);
    BeginUpdate();
    const int limit = FUndoLimit;
    FUndoLimit = 0;
    const bool readOnly = FReadOnly;
    FReadOnly = false;
    try {
        ClearNoUndo();
        FStorage.Insert(0, *text);
        FLines.Rebuild(FStorage);
        if (FParser)
            FParser->Refresh(); // before the signals: their listeners ask for tokens
        AddChange(TQZVDocStatusChange::dcInsert);
        emit LinesChanged(0, GetLinesCount() - 1);
        emit Inserted(0, GetCharsCount());
    } catch (...) {
        FUndoLimit = limit;
        FReadOnly = readOnly;
        EndUpdate();
        throw;
    }
    FUndoLimit = limit;
    FReadOnly = readOnly;
    FLoadedAsRawBytes = ARaw;
    SetCodePage(ACodePage);
    SetCodePageUsePreamble(APreamble);
    ClearUndo();
    SetModified(false);
    EndUpdate();
}

void TQZVEditDocument::LoadFromStream(QIODevice& AStream, int ACodePage, const QString& AName)
{
    const QByteArray bytes = AStream.readAll();
    qsizetype errorAt = 0;
    if (!decode(bytes, ACodePage, errorAt))
        throw EQZVEditDocError(message(
            DocMessage::InvalidBytes, AName.isEmpty() ? u"(stream)"_s : AName, ACodePage, errorAt));
    LoadBytes(bytes, ACodePage, false, false);
}

void TQZVEditDocument::LoadFromStreamDetect(QIODevice& AStream, int ADefaultCodePage, const QString& AName)
{
    QByteArray bytes = AStream.readAll();
    qsizetype errorAt = 0;
    if (const auto marked = codePageOfPreamble(bytes)) {
        bytes.remove(0, preambleOf(*marked).size());
        // A marked file that does not decode is reported: guessing another encoding for it
        // would show nonsense.
        if (!decode(bytes, *marked, errorAt))
            throw EQZVEditDocError(message(DocMessage::InvalidBytes,
                                           AName.isEmpty() ? u"(stream)"_s : AName, *marked,
                                           errorAt + preambleOf(*marked).size()));
        LoadBytes(bytes, *marked, true, false);
        return;
    }
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii && decode(bytes, codepage::Utf8, errorAt)) {
        LoadBytes(bytes, codepage::Utf8, false, false);
        return;
    }
    if (decode(bytes, ADefaultCodePage, errorAt)) {
        LoadBytes(bytes, ADefaultCodePage, false, false);
        return;
    }
    LoadBytes(bytes, codepage::Latin1, false, true);
}

void TQZVEditDocument::LoadFromFile(const QString& AFileName, int ACodePage)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQZVEditDocError(message(DocMessage::OpenFailed, AFileName, file.errorString()));
    LoadFromStream(file, ACodePage, AFileName);
}

void TQZVEditDocument::LoadFromFileDetect(const QString& AFileName, int ADefaultCodePage)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQZVEditDocError(message(DocMessage::OpenFailed, AFileName, file.errorString()));
    LoadFromStreamDetect(file, ADefaultCodePage, AFileName);
}

QByteArray TQZVEditDocument::Encode(int ACodePage, bool AWritePreamble) const
{
    const QString text = FStorage.Text();
    QByteArray result = AWritePreamble ? preambleOf(ACodePage) : QByteArray();
    if (resolve(ACodePage) == codepage::Latin1) {
        // Latin-1 cannot fail to decode, so it is also where undecodable files land: check
        // each character so nothing typed outside it is silently replaced.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() > 0xFF) {
                const int line = FLines.LineOfOffset(int(i));
                throw EQZVEditDocError(message(DocMessage::Unencodable, ACodePage, line + 1,
                                               int(i) - FLines.LineStart(line) + 1));
            }
        }
        return result + text.toLatin1();
    }
    QStringEncoder encoder(nameOf(ACodePage));
    result += encoder.encode(text);
    if (encoder.hasError()) {
        // Find the first character the code page lacks, for the message.
        QStringEncoder probe(nameOf(ACodePage));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QByteArray encoded = probe.encode(QStringView(text).mid(i, 1));
            if (probe.hasError()) {
                const int line = FLines.LineOfOffset(int(i));
                throw EQZVEditDocError(message(DocMessage::Unencodable, ACodePage, line + 1,
                                               int(i) - FLines.LineStart(line) + 1));
            }
        }
        throw EQZVEditDocError(message(DocMessage::Unencodable, ACodePage, 0, 0));
    }
    return result;
}

void TQZVEditDocument::SaveToStream(QIODevice& AStream) { SaveToStream(AStream, FEncoding, FCodePageUsePreamble); }

void TQZVEditDocument::SaveToStream(QIODevice& AStream, int ACodePage, bool AWritePreamble)
{
    const QByteArray bytes = Encode(ACodePage, AWritePreamble);
    if (AStream.write(bytes) != bytes.size())
        throw EQZVEditDocError(
            message(DocMessage::SaveFailed, u"(stream)"_s, AStream.errorString()));
    SetModified(false);
}

void TQZVEditDocument::SaveToFile(const QString& AFileName) { SaveToFile(AFileName, FEncoding, FCodePageUsePreamble); }

void TQZVEditDocument::SaveToFile(const QString& AFileName, int ACodePage, bool AWritePreamble)
{
    // Encode first: a text the code page cannot hold fails before the file is touched.
    const QByteArray bytes = Encode(ACodePage, AWritePreamble);
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EQZVEditDocError(message(DocMessage::SaveFailed, AFileName, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EQZVEditDocError(message(DocMessage::SaveFailed, AFileName, file.errorString()));
    SetModified(false);
}

} // namespace qzv
