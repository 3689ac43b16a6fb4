// The highlighting targets' common parts: the shipped scheme documents, held in memory, and a
// pass over every line of a document.
#pragma once

#include "FuzzSupport.h"

#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>

#include <platform/base/Exception.h>

#include <QFile>
#include <QHash>

namespace qzv::fuzz {

using namespace Qt::StringLiterals;

// The shipped documents by name (Pascal, JScript, VBScript, Default), read once from the
// source tree.
inline const QHash<QString, QString>& ShippedSchemes()
{
    static const QHash<QString, QString> schemes = [] {
        QHash<QString, QString> result;
        for (const QString& name : {u"Pascal"_s, u"JScript"_s, u"VBScript"_s, u"Default"_s}) {
            QFile file(QStringLiteral(QZV_SOURCE_DATA_DIR) + u"/schemes/"_s + name + u".xml"_s);
            Check(file.open(QIODevice::ReadOnly), "a shipped scheme cannot be read");
            result.insert(name, QString::fromUtf8(file.readAll()));
        }
        return result;
    }();
    return schemes;
}

// Loads from ALoaded first, then the shipped documents; an unknown name is the loader's error.
inline void SetLoaders(TQZVEditParser& AParser, const QHash<QString, QString>& ALoaded)
{
    const auto load = [ALoaded](const QString& AName) {
        if (const auto it = ALoaded.find(AName); it != ALoaded.end())
            return *it;
        if (const auto it = ShippedSchemes().find(AName); it != ShippedSchemes().end())
            return *it;
        throw Exception(u"no document named '%1'"_s.arg(AName));
    };
    AParser.SetSchemeLoaders(load, load);
}

class CountingHandler final : public TQZVTokenHandler {
public:
    void HandleToken(QStringView AText, int AStart, int, const TQZVEditAttributes&) override
    {
        Check(AStart >= 0 && !AText.isNull(), "a token outside its line");
        ++Tokens;
        Chars += AText.size();
    }
    qsizetype Tokens = 0;
    qsizetype Chars = 0;
};

// Marks the tokens of every line; the runs of a line never cover more than the line.
inline void MarkAllLines(TQZVEditDocument& ADoc, TQZVEditParser& AParser)
{
    for (int line = 0; line < ADoc.GetLinesCount(); ++line) {
        CountingHandler handler;
        AParser.MarkTokens(line, handler);
        Check(handler.Chars <= ADoc.GetLineLength(line) || ADoc.GetLineLength(line) > AParser.MaxLineLengthToParse(),
              "the tokens of a line are longer than the line");
    }
}

// Text in all three dialects, for the scheme targets to highlight with a fuzzed scheme.
inline QString SampleText()
{
    return u"{ Pascal } (* block\n still *) // line\n{$R+} procedure P(a: Integer); begin\n"
           "  s := 'it''s'#13#10; x := $FF + 1.5e3; if a <> b then Exit; end;\n"
           "/* js\n */ var re = /a[b]c/g; function f() { return \"q\\\"\" + 0x1F; }\n"
           "' vb\nDim x : x = #1/2/2003# & \"s\"\"\" : If x Then Rem note\nEnd If\n"
           "unterminated 'string\n{ open comment\n"_s;
}

} // namespace qzv::fuzz
