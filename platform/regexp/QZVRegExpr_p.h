// Internals of the regular-expression unit, shared by its sources only.
#pragma once

#include "QZVRegExpr.h"

#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qzv::regexp_detail {

// A pattern made ready for PCRE2, kept in pieces so that variables can be put in later. The
// pieces joined, with each variable replaced by its value, form the text PCRE2 compiles.
struct TPiece {
    QString text;              // pattern text for PCRE2 (empty for a variable)
    int varId = -1;            // >= 0: this piece is variable $varId
    qsizetype writtenOffset;   // where the piece comes from in the pattern as written
    bool verbatim = false;     // text is the written text unchanged (offsets map one to one)
};

struct TPreparedPattern {
    std::vector<TPiece> pieces;
    int maxVarId = -1;
    qsizetype writtenLength = 0;
};

// Text mode: finds the `$n` variables of a PCRE2 pattern; everything else stays as written.
TPreparedPattern prepareTextPattern(const QString& APattern, bool AExtended);
// Codes mode: translates a codes pattern into a PCRE2 pattern over code points; raises
// EQZVRegExpError for a malformed pattern or an unknown name.
TPreparedPattern prepareCodesPattern(const QString& APattern, const TQZVCodeResolver& AResolver);

// The pattern text of a variable's value, as a group of literal characters: `(?:\x{..}...)`.
QString literalText(QStringView AText);
QString literalCodes(std::span<const int32_t> ACodes);

// Joins the pieces; AValues[n] is the pattern text put in for variable n ("(?:)" when absent).
QString joinPieces(const TPreparedPattern& APattern, const std::vector<QString>& AValues);
// The offset in the written pattern of an offset in the joined text of an unbound pattern.
qsizetype writtenOffset(const TPreparedPattern& APattern, qsizetype AJoinedOffset);

// PCRE2 character tables with the given word characters. Tables live as long as the process:
// compiled patterns point into them, and a program meets only a handful of distinct settings.
const uint8_t* characterTables(const QString& AMoreWordChars, const QString& AMoreWordSeparators);
// Whether a character (0..255) is a word character by default.
bool isDefaultWordChar(char16_t AChar);

} // namespace qzv::regexp_detail
