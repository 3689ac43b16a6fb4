// qzv-script --highlight: runs the editor's highlighting parser over a whole file and writes
// its runs as HTML or as 24-bit ANSI escape sequences.
#include "Highlight.h"

#include "Console.h"
#include "ErrorMessage.h"
#include "InputFile.h"

#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>

#include <platform/base/Exception.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
// Output is gathered and written in blocks of about this size: one write per token would
// dominate the time on large files.
constexpr std::size_t kFlushSize = 1 << 16;

void printError(const QString& AFile, const QString& AMessage)
{
    qzv::printError(u"%1: error: %2"_s.arg(AFile, AMessage));
}

// The data folder: QZV_DATA_DIR when set; else next to the executable (an installed or copied
// runner); else the source tree the runner was built from.
QString dataDir()
{
    const QString fromEnv = qEnvironmentVariable("QZV_DATA_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {appDir + u"/data"_s, appDir + u"/../data"_s, appDir + u"/../share/qzv/data"_s})
        if (QFileInfo::exists(candidate + u"/schemes/Default.xml"_s))
            return QDir::cleanPath(candidate);
    return QStringLiteral(QZV_SOURCE_DATA_DIR);
}

QString schemeForSuffix(const QString& AFile)
{
    const QString suffix = QFileInfo(AFile).suffix().toLower();
    if (suffix == u"pas"_s || suffix == u"sct"_s)
        return u"Pascal"_s;
    if (suffix == u"vbs"_s)
        return u"VBScript"_s;
    if (suffix == u"js"_s)
        return u"JScript"_s;
    return {};
}

// Scheme names become file names: keep them to plain names so --scheme cannot reach files
// outside the schemes folder.
bool isPlainName(const QString& AName)
{
    if (AName.isEmpty())
        return false;
    for (const QChar c : AName)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-'))
            return false;
    return true;
}

void appendHex(std::string& AOut, quint32 AColor)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", unsigned(AColor & 0xFFFFFFu));
    AOut += buf;
}

// The system colours stand for "whatever the window uses": no colour is written for them.
bool hasColor(const TQZVEditAttributes& AAttrs, TQZVEditAttributeSet AWhich, quint32 AColor)
{
    return AAttrs.AttributesSet.testFlag(AWhich) && AColor != clSystemWindow &&
           AColor != clSystemWindowText;
}

void appendUtf8(std::string& AOut, QStringView AText)
{
    AOut += AText.toUtf8().toStdString();
}

class TWriter : public TQZVTokenHandler {
public:
    explicit TWriter(THighlightFormat AFormat) : FFormat(AFormat) { FOut.reserve(kFlushSize * 2); }

    void Begin(QStringView ATitle)
    {
        if (FFormat != THighlightFormat::Html)
            return;
        FOut += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
        appendHtml(ATitle);
        FOut += "</title>\n</head>\n<body>\n<pre>";
    }
    void End()
    {
        if (FFormat == THighlightFormat::Html)
            FOut += "</pre>\n</body>\n</html>\n";
        Flush(true);
    }
    // False once a write failed: the rest would be lost too.
    bool Ok() const { return FOk; }

    void EndLine(bool ANewline)
    {
        CloseHtmlRun();
        if (FFormat == THighlightFormat::Ansi && FAnsiOpen) {
            FOut += "\x1b[0m";
            FAnsiOpen = false;
        }
        if (ANewline)
            FOut += '\n';
        Flush(false);
    }

    void HandleToken(QStringView AText, int, int, const TQZVEditAttributes& AAttrs) override
    {
        if (AText.isEmpty())
            return;
        if (FFormat == THighlightFormat::Html)
            HtmlRun(AText, AAttrs);
        else
            AnsiRun(AText, AAttrs);
    }

private:
    void Flush(bool AAlways)
    {
        if (AAlways || FOut.size() >= kFlushSize) {
            FOk = writeOutput(FOut) && FOk;
            FOut.clear();
        }
    }

    void appendHtml(QStringView AText)
    {
        qsizetype from = 0;
        for (qsizetype i = 0; i < AText.size(); ++i) {
            const char16_t c = AText[i].unicode();
            const char* entity = c == u'<'   ? "&lt;"
                                 : c == u'>' ? "&gt;"
                                 : c == u'&' ? "&amp;"
                                 : c == u'"' ? "&quot;"
                                             : nullptr;
            if (!entity)
                continue;
            appendUtf8(FOut, AText.mid(from, i - from));
            FOut += entity;
            from = i + 1;
        }
        appendUtf8(FOut, AText.mid(from));
    }

    void HtmlRun(QStringView AText, const TQZVEditAttributes& AAttrs)
    {
        std::string style;
        if (hasColor(AAttrs, TQZVEditAttributeSet::asTextColor, AAttrs.TextColor)) {
            style += "color:";
            appendHex(style, AAttrs.TextColor);
            style += ';';
        }
        if (hasColor(AAttrs, TQZVEditAttributeSet::asBackgroundColor, AAttrs.BackgroundColor)) {
            style += "background-color:";
            appendHex(style, AAttrs.BackgroundColor);
            style += ';';
        }
        if (AAttrs.AttributesSet.testFlag(TQZVEditAttributeSet::asFontStyle)) {
            const TQZVFontStyles fs = AAttrs.FontStyle;
            if (fs.testFlag(TQZVFontStyle::fsBold))
                style += "font-weight:bold;";
            if (fs.testFlag(TQZVFontStyle::fsItalic))
                style += "font-style:italic;";
            if (fs.testFlag(TQZVFontStyle::fsUnderline) ||
                fs.testFlag(TQZVFontStyle::fsStrikeOut)) {
                style += "text-decoration:";
                if (fs.testFlag(TQZVFontStyle::fsUnderline))
                    style += " underline";
                if (fs.testFlag(TQZVFontStyle::fsStrikeOut))
                    style += " line-through";
                style += ';';
            }
        }
        // Neighbouring items of one look (an identifier and the blank after it) share a span.
        if (!FHtmlOpen || style != FHtmlStyle) {
            CloseHtmlRun();
            if (!style.empty()) {
                FOut += "<span style=\"";
                FOut += style;
                FOut += "\">";
                FHtmlOpen = true;
            }
            FHtmlStyle = std::move(style);
        }
        appendHtml(AText);
    }

    void CloseHtmlRun()
    {
        if (FHtmlOpen)
            FOut += "</span>";
        FHtmlOpen = false;
    }

    void AnsiRun(QStringView AText, const TQZVEditAttributes& AAttrs)
    {
        if (!FAnsiOpen || !(AAttrs == FAnsiAttrs)) {
            // Reset first: a run without bold after one with it must not inherit it.
            std::string seq = "\x1b[0";
            char buf[32];
            if (hasColor(AAttrs, TQZVEditAttributeSet::asTextColor, AAttrs.TextColor)) {
                const quint32 c = AAttrs.TextColor;
                std::snprintf(buf, sizeof buf, ";38;2;%u;%u;%u", (c >> 16) & 0xFF, (c >> 8) & 0xFF,
                              c & 0xFF);
                seq += buf;
            }
            if (hasColor(AAttrs, TQZVEditAttributeSet::asBackgroundColor, AAttrs.BackgroundColor)) {
                const quint32 c = AAttrs.BackgroundColor;
                std::snprintf(buf, sizeof buf, ";48;2;%u;%u;%u", (c >> 16) & 0xFF, (c >> 8) & 0xFF,
                              c & 0xFF);
                seq += buf;
            }
            if (AAttrs.AttributesSet.testFlag(TQZVEditAttributeSet::asFontStyle)) {
                const TQZVFontStyles fs = AAttrs.FontStyle;
                if (fs.testFlag(TQZVFontStyle::fsBold))
                    seq += ";1";
                if (fs.testFlag(TQZVFontStyle::fsItalic))
                    seq += ";3";
                if (fs.testFlag(TQZVFontStyle::fsUnderline))
                    seq += ";4";
                if (fs.testFlag(TQZVFontStyle::fsStrikeOut))
                    seq += ";9";
            }
            seq += 'm';
            FOut += seq;
            FAnsiAttrs = AAttrs;
            FAnsiOpen = true;
        }
        // Control characters in the file could move the cursor, retitle the window or change
        // the terminal's state: each is shown in caret notation instead (ESC as ^[, DEL as ^?),
        // a C1 control as its seven-bit equivalent ESC plus a character (U+009B CSI as ^[[),
        // since terminals that take C1 codes act on them alike. Tabs stay; line breaks never
        // reach a token.
        qsizetype from = 0;
        for (qsizetype i = 0; i < AText.size(); ++i) {
            const char16_t c = AText[i].unicode();
            if (c == u'\t' || (c >= 0x20 && c < 0x7F) || c > 0x9F)
                continue;
            appendUtf8(FOut, AText.mid(from, i - from));
            if (c == 0x7F)
                FOut += "^?";
            else if (c < 0x20)
                FOut += {'^', char(c + 0x40)};
            else
                FOut += {'^', '[', char(c - 0x40)};
            from = i + 1;
        }
        appendUtf8(FOut, AText.mid(from));
    }

    std::string FOut;
    bool FOk = true;
    THighlightFormat FFormat;
    std::string FHtmlStyle;
    bool FHtmlOpen = false;
    TQZVEditAttributes FAnsiAttrs;
    bool FAnsiOpen = false;
};

} // namespace

bool highlightFormatNamed(const QString& AName, THighlightFormat& AFormat)
{
    if (AName.compare(u"html"_s, Qt::CaseInsensitive) == 0)
        AFormat = THighlightFormat::Html;
    else if (AName.compare(u"ansi"_s, Qt::CaseInsensitive) == 0)
        AFormat = THighlightFormat::Ansi;
    else
        return false;
    return true;
}

int runHighlight(const THighlightOptions& AOptions)
{
    // The file first: a folder or a device is no file to colour, whatever its name.
    QByteArray bytes;
    if (const QString problem = readInputFile(AOptions.File, bytes); !problem.isEmpty()) {
        printError(AOptions.File, problem);
        return kExitError;
    }
    const QString scheme =
        AOptions.Scheme.isEmpty() ? schemeForSuffix(AOptions.File) : AOptions.Scheme;
    if (scheme.isEmpty()) {
        printError(AOptions.File,
                   u"no syntax scheme for this file's extension; name one with --scheme"_s);
        return kExitError;
    }
    if (!isPlainName(scheme)) {
        printError(AOptions.File, u"'%1' is not a scheme name"_s.arg(scheme));
        return kExitError;
    }
    const QString schemesDir = dataDir() + u"/schemes"_s;
    if (!QFileInfo::exists(schemesDir + u'/' + scheme + u".xml"_s)) {
        printError(AOptions.File, u"no syntax scheme named '%1' in %2"_s.arg(
                                      scheme, QDir::toNativeSeparators(schemesDir)));
        return kExitError;
    }

    TQZVEditDocument doc;
    TQZVEditParser parser;
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        doc.LoadFromStreamDetect(buffer, codepage::Default, AOptions.File);
        parser.SetSchemesDir(schemesDir);
        // Scheme and attributes documents are input files like the one coloured: a data folder
        // from QZV_DATA_DIR may hold anything under their names.
        const auto load = [&schemesDir](const QString& AName) {
            const QString path = schemesDir + u'/' + AName.trimmed() + u".xml"_s;
            QByteArray xml;
            if (const QString problem = readInputFile(path, xml); !problem.isEmpty())
                throw Exception(u"%1: %2"_s.arg(QDir::toNativeSeparators(path), problem));
            return QString::fromUtf8(xml);
        };
        parser.SetSchemeLoaders(load, load);
        parser.LoadSchemeDoc(scheme, u"Default"_s);
    } catch (...) {
        printError(AOptions.File, errorMessageOf(std::current_exception()));
        return kExitError;
    }
    doc.SetParser(&parser);

    TWriter writer(AOptions.Format);
    writer.Begin(QFileInfo(AOptions.File).fileName());
    const int count = doc.GetLinesCount();
    for (int line = 0; line < count && writer.Ok(); ++line) {
        parser.MarkTokens(line, writer);
        // The last line has no break of its own; an empty one is the file's final break.
        const bool last = line + 1 == count;
        writer.EndLine(!last || doc.GetLineLength(line) > 0);
    }
    writer.End();
    doc.SetParser(nullptr);
    // A failed write is reported by the run's end (finishConsole).
    return kExitOk;
}

} // namespace qzv
