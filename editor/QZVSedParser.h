// The highlighting parser: reads syntax scheme and attributes documents and turns the lines of an
// edit document into coloured tokens and fold regions, incrementally.
//
// Sources: QZVSedParser_Load.cpp (the XML documents), QZVSedParser.cpp (tokenising, syntax
// blocks, caches, folds). Internals are in QZVSedParser_p.h.
//
// Work is line by line. The state that spans lines (open block comments, inner schemes, open
// syntax blocks) lives in a stack of contexts, copied as a snapshot every 50 lines; an edit throws
// away the snapshots, token lines and fold regions after the edited line only, and the next
// request re-parses from the nearest snapshot above it.
#pragma once

#include "Fwd.h"
#include "QZVSedParserBase.h"

#include <platform/base/Exception.h>

#include <QFlags>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVEditParserError, Exception)

enum class TQZVFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TQZVFontStyles, TQZVFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVFontStyles)

enum class TQZVEditAttributeSet { asBackgroundColor = 0x1, asTextColor = 0x2, asFontStyle = 0x4, asCustomAttributes = 0x8 };
Q_DECLARE_FLAGS(TQZVEditAttributesSet, TQZVEditAttributeSet)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVEditAttributesSet)

// Colours are 0xAARRGGBB. The two system colour values stand for the window's background and
// text colours when no scheme is loaded; the view maps them to its palette.
inline constexpr quint32 clSystemWindow = 0xFF000001;
inline constexpr quint32 clSystemWindowText = 0xFF000009;

// How a token looks. Only the members named in AttributesSet are given.
struct TQZVEditAttributes {
    std::shared_ptr<const QHash<QString, QString>> CustomAttributes;
    quint32 BackgroundColor = 0;
    quint32 TextColor = 0;
    TQZVFontStyles FontStyle;
    TQZVEditAttributesSet AttributesSet;

    // B over this: B's colours win where given, font styles add up, custom values merge.
    TQZVEditAttributes MergedWith(const TQZVEditAttributes& B) const;
    bool operator==(const TQZVEditAttributes& AOther) const;
};

struct TQZVEditParsedToken {
    int Start = 0; // document offset
    int Count = 0;
    TQZVEditAttributes Attrs;
    int TokenID = 0;
};

using TQZVEditParsedLinePtr = std::shared_ptr<const TQZVEditParsedLine>;

class TQZVTokenHandler {
public:
    virtual ~TQZVTokenHandler() = default;
    // AText is the item's text, valid during the call; AStart its document offset.
    virtual void HandleToken(QStringView AText, int AStart, int ATokenID, const TQZVEditAttributes& AAttributes) = 0;
};

class TQZVEditParser : public TQZVEditParserBase {
public:
    TQZVEditParser();
    ~TQZVEditParser() override;
    TQZVEditParser(const TQZVEditParser&) = delete;
    TQZVEditParser& operator=(const TQZVEditParser&) = delete;

    // ---- TQZVEditParserBase
    void SetDocument(TQZVEditDocument* ADocument) override;
    TQZVEditDocument* GetDocument() const override;
    void LineChanged(int ALine) override;
    void LinesChangedFrom(int AStart) override;
    void Refresh() override;

    // ---- schemes
    // A failed load raises EQZVSyntaxSchemeLoadError or EQZVColorSchemeLoadError and leaves
    // no scheme loaded.
    void LoadSchemeDoc(const QString& ADocName, const QString& AAttrsDocName) override;
    void UnloadSchemes() override;
    bool SchemesLoaded() const;
    // Without loaders, documents are read from <SchemesDir>/<name>.xml and <AttrsDir>/<name>.xml.
    void SetSchemeLoaders(TQZVEditParserSchemeLoader ASyntaxLoader, TQZVEditParserSchemeLoader AColorLoader) override;
    QString SchemesDir() const;
    void SetSchemesDir(const QString& AValue);
    QString AttrsDir() const; // empty: SchemesDir
    void SetAttrsDir(const QString& AValue);

    // ---- tokens
    int MaxLineLengthToParse() const;
    void SetMaxLineLengthToParse(int AValue);
    void EnsureLineParsed(int ALine);
    void MarkTokens(int ALine, TQZVTokenHandler& AHandler);
    TQZVEditParsedLinePtr GetParsedLine(int ALine);
    std::vector<int> GetAllTokenIDs(const QString& ATokenName) const;
    // The registered name of a token id ("comment", "Pascal.id"); empty when unknown.
    QString TokenName(int ATokenID) const;

    // ---- folds
    int GetFoldLevel(int ALine);
    int GetParentLine(int ALine);
    int GetFoldEnd(int ALineStart);
    int GetFoldStart(int ALineEnd);
    bool IsFoldStart(int ALine);
    bool IsFoldEnd(int ALine);

    // ---- patterns given up
    // A scheme pattern that runs out of backtracking steps at one position (catastrophic
    // backtracking) is not tried again until the schemes are loaded again: the XML of each rule
    // or syntax block given up, in the order met. Lines parsed before keep their look until
    // they are parsed again.
    QStringList DroppedRules() const;

    // ---- measurements for the benches
    std::size_t SnapshotCount() const;
    // Match attempts that ran out of steps since the schemes were loaded.
    std::size_t MatchLimitHits() const;

    struct Impl; // QZVSedParser_p.h

private:
    std::unique_ptr<Impl> d;
};

// The tokens of one line: contiguous items in offset order.
class TQZVEditParsedLine {
public:
    int Line() const noexcept { return FLine; }
    int TokenCount() const noexcept { return int(FItems.size()); }
    // Index of the item containing column ACol (counted from the line's first item).
    int GetTokenIdx(int ACol) const;
    // Copies up to ACount items from AStart into AArr (resized); returns how many.
    int GetTokens(int AStart, int ACount, std::vector<TQZVEditParsedToken>& AArr) const;
    const TQZVEditParsedToken& Token(int AIndex) const { return FItems[std::size_t(AIndex)]; }

private:
    friend struct TQZVEditParser::Impl;
    int FLine = -1;
    std::vector<TQZVEditParsedToken> FItems;
};
} // namespace qzv
