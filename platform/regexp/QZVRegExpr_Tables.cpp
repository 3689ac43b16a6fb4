// PCRE2 character tables with our own word characters, built the same way in every locale.
//
// PCRE2 classifies characters below 256 through a table of 1088 bytes: lower case (256), flip
// case (256), ten class bitmaps of 32 bytes each (space, xdigit, digit, upper, lower, word,
// graph, print, punct, cntrl) and a type byte per character (space, letter, lower-case letter,
// digit, word). pcre2_maketables fills it from the C library's ctype functions under the current
// locale; we fill it from fixed rules instead, so matching does not change with the user's
// locale and \w, \b follow the scheme's word characters. The layout is taken from a table
// PCRE2 builds itself (the type bits are read off ASCII characters whose class every locale
// agrees on); if it does not look as expected, PCRE2's own table is used unchanged.
#include "QZVRegExpr_p.h"

#include <QChar>
#include <QHash>

#include <array>
#include <cstring>
#include <mutex>

namespace qzv::regexp_detail {

namespace {

constexpr size_t LowerCaseOffset = 0;
constexpr size_t FlipCaseOffset = 256;
constexpr size_t ClassBitsOffset = 512;
constexpr size_t TypesOffset = 832;
constexpr size_t TablesLength = 1088;

// ORDER CLASS BITS: the order of PCRE2's class bitmaps.
enum ClassBitmap { cbSpace, cbXDigit, cbDigit, cbUpper, cbLower, cbWord, cbGraph, cbPrint,
                   cbPunct, cbCntrl, cbCount };

struct TypeBits {
    uint8_t space = 0, letter = 0, lowerLetter = 0, digit = 0, word = 0;
};

// The default classification of a character below 256: ASCII as in the "C" locale, Latin-1 by
// its Unicode category.
struct CharClass {
    bool space, digit, xdigit, upper, lower, alpha, punct, cntrl, print;
};

CharClass classify(char16_t c)
{
    const QChar ch(c);
    CharClass k{};
    // PCRE2's start-of-match bitmap files U+00FF together with every character above it, and
    // derives that bit from the table's entry for U+00FF when it meets \W, \D or a negated
    // POSIX class. Above 255 the table says "in no class", so U+00FF must say the same, or a
    // search for \W would skip every character beyond Latin-1.
    if (c == 0xFF)
        return k;
    if (c < 128) {
        k.space = (c >= 9 && c <= 13) || c == ' ';
        k.digit = c >= '0' && c <= '9';
        k.xdigit = k.digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        k.upper = c >= 'A' && c <= 'Z';
        k.lower = c >= 'a' && c <= 'z';
        k.cntrl = c < 32 || c == 127;
        k.print = !k.cntrl;
    } else {
        // NBSP and NEL are white space in Unicode; letters by category; no further digits.
        k.space = c == 0xA0 || c == 0x85;
        k.upper = ch.isUpper();
        k.lower = ch.isLower() || (ch.isLetter() && !ch.isUpper());
        k.cntrl = c < 0xA0;
        k.print = !k.cntrl;
    }
    k.alpha = k.upper || k.lower;
    k.punct = k.print && !k.space && !k.alpha && !k.digit && c != ' ';
    return k;
}

// Latin-1 case pairs: A-Z and U+00C0..U+00DE (without the multiplication sign) map by 0x20.
char16_t lowerOf(char16_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 0x20);
    return c;
}
char16_t upperOf(char16_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    return c;
}

void setBit(uint8_t* map, unsigned c) { map[c / 8] = uint8_t(map[c / 8] | (1u << (c % 8))); }
bool testBit(const uint8_t* map, unsigned c) { return (map[c / 8] >> (c % 8)) & 1u; }

// Reads the type bits off PCRE2's own table and checks the class bitmaps are where we expect.
bool readLayout(const uint8_t* base, TypeBits& bits)
{
    const uint8_t* types = base + TypesOffset;
    bits.word = types['_'];
    bits.space = types[' '];
    bits.digit = uint8_t(types['0'] & ~bits.word);
    bits.letter = uint8_t(types['A'] & ~bits.word);
    bits.lowerLetter = uint8_t(types['a'] & ~bits.word & ~bits.letter);
    const uint8_t all[] = {bits.word, bits.space, bits.digit, bits.letter, bits.lowerLetter};
    for (size_t i = 0; i < std::size(all); ++i) {
        if (all[i] == 0 || (all[i] & (all[i] - 1)) != 0)
            return false; // not one bit each
        for (size_t j = 0; j < i; ++j)
            if (all[i] == all[j])
                return false;
    }
    const uint8_t* cbits = base + ClassBitsOffset;
    return testBit(cbits + 32 * cbWord, '_') && !testBit(cbits + 32 * cbWord, ' ')
        && testBit(cbits + 32 * cbDigit, '7') && !testBit(cbits + 32 * cbDigit, 'a')
        && testBit(cbits + 32 * cbSpace, ' ') && testBit(cbits + 32 * cbPunct, '!')
        && !testBit(cbits + 32 * cbPunct, 'a') && base[LowerCaseOffset + 'Q'] == 'q'
        && base[FlipCaseOffset + 'q'] == 'Q';
}

std::unique_ptr<uint8_t[]> buildTables(const QString& moreWordChars,
                                       const QString& moreWordSeparators)
{
    auto tables = std::make_unique<uint8_t[]>(TablesLength);
    const uint8_t* base = pcre2_maketables_16(nullptr);
    uint32_t length = 0;
    pcre2_config_16(PCRE2_CONFIG_TABLES_LENGTH, &length);
    TypeBits bits;
    const bool layoutKnown = base && length == TablesLength && readLayout(base, bits);
    if (base)
        std::memcpy(tables.get(), base, TablesLength);
    pcre2_maketables_free_16(nullptr, base);
    if (!layoutKnown)
        return tables; // PCRE2's own table: default word characters, locale classes

    uint8_t* cbits = tables.get() + ClassBitsOffset;
    std::memset(cbits, 0, 32 * cbCount);
    for (unsigned c = 0; c < 256; ++c) {
        const char16_t ch = char16_t(c);
        const CharClass k = classify(ch);
        bool word = isDefaultWordChar(ch);
        if (moreWordSeparators.contains(QChar(ch)))
            word = false;
        else if (moreWordChars.contains(QChar(ch)) && c != 0xFF) // see classify
            word = true;

        tables[LowerCaseOffset + c] = uint8_t(lowerOf(ch));
        tables[FlipCaseOffset + c] = uint8_t(k.upper ? lowerOf(ch) : upperOf(ch));
        const std::pair<bool, ClassBitmap> classes[] = {
            {k.space, cbSpace}, {k.xdigit, cbXDigit}, {k.digit, cbDigit}, {k.upper, cbUpper},
            {k.lower, cbLower}, {word, cbWord}, {k.print && !k.space, cbGraph},
            {k.print, cbPrint}, {k.punct, cbPunct}, {k.cntrl, cbCntrl}};
        for (const auto& [member, bitmap] : classes)
            if (member)
                setBit(cbits + 32 * bitmap, c);
        uint8_t type = 0;
        if (k.space)
            type |= bits.space;
        if (k.alpha)
            type |= bits.letter;
        if (k.lower)
            type |= bits.lowerLetter;
        if (k.digit)
            type |= bits.digit;
        if (word)
            type |= bits.word;
        tables[TypesOffset + c] = type;
    }
    return tables;
}

} // namespace

bool isDefaultWordChar(char16_t c)
{
    if (c >= 256)
        return false;
    const CharClass k = classify(c);
    return k.alpha || k.digit || c == '_';
}

const uint8_t* characterTables(const QString& AMoreWordChars, const QString& AMoreWordSeparators)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<uint8_t[]>> cache;
    // Only what can change the table goes into the key: characters below 256, each once.
    QString key;
    for (const QString* source : {&AMoreWordChars, &AMoreWordSeparators}) {
        std::array<bool, 256> seen{};
        for (QChar ch : *source)
            if (ch.unicode() < 256 && !seen[ch.unicode()]) {
                seen[ch.unicode()] = true;
                key.append(ch);
            }
        key.append(QChar(0x100)); // cannot occur in either part
    }
    std::lock_guard guard(lock);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found->get();
    std::shared_ptr<uint8_t[]> tables = buildTables(AMoreWordChars, AMoreWordSeparators);
    cache.insert(key, tables);
    return tables.get();
}

} // namespace qzv::regexp_detail
