// Regular expressions: a thin layer over PCRE2 for syntax schemes and document search.
//
// One TQZVRegExp holds one compiled pattern in one of two modes.
//
// Text mode (Compile) matches UTF-16 text (QString, QStringView) with PCRE2's 16-bit library in
// UTF mode; text that is not valid UTF-16 (a lone surrogate) never crashes a match, the bad unit
// simply matches nothing. Positions are indexes of UTF-16 code units into the text given.
// The syntax is PCRE2's (Perl's): groups, alternation, classes, \b \d \s \w, lazy quantifiers,
// back-references (\1), look-ahead and look-behind, and so on. Two things to know:
//   - With roExtended, white space in the pattern is ignored and `#` starts a comment that runs
//     to the end of the line, as in Perl. Write a literal `#` as `\#` or `[#]`, a space as `\ `.
//   - `$` followed by digits (`$1`) is a variable reference (see "Variables"), never "end of line
//     then a digit", which could not match anyway. `\$1` and `[$]1` are the literal text.
//
// Word characters decide \w, \W, \b and \B (and [[:word:]]). By default they are the letters and
// digits of ASCII and Latin-1 and `_`; every other character is a word separator.
// SetWordChars adds word characters and word separators for the next Compile: a character in
// AMoreWordSeparators is a separator, else a character in AMoreWordChars is a word character,
// else the default holds. Only characters up to U+00FE can be configured; U+00FF and the
// characters above it are never word characters (PCRE2 consults its character tables only below
// 256 and files U+00FF with the characters above; Unicode property matching would ignore the
// tables altogether). Case-insensitive matching uses Unicode case folding for every character.
//
// Codes mode (CompileCodes) matches a sequence of integer codes (syntax codes of tokens) with
// PCRE2's 32-bit library, each code standing for one character. Its pattern syntax:
//
//   pattern  := items separated by white space; white space is otherwise ignored
//   name     := a run of non-blank characters that does not start with one of  ( ) | ? * + { [ ] . $
//               (so `kw:begin`, `sym:{`, `st:/*`, `sym:)`, `id`); a backslash takes the next
//               character literally, also a blank (`sym:\ `); or
//            := `{` any text `}` when the name contains blanks (`{st:a b}`; `\}` inside is `}`)
//   set      := `[` names `]`  |  `[^` names `]`   (names separated by white space)
//   variable := `$` digits  (0..99): the codes bound to that variable, matched as a sequence
//   .        := any one code
//   groups   := `(`, `(?:`, `(?=`, `(?!`, `(?<=`, `(?<!`, `(?>` ... `)`, and `|` between branches
//   quantifiers after an item: `?` `*` `+` `{n}` `{n,}` `{n,m}`, each optionally followed by
//               `?` (lazy) or `+` (possessive)
//   back-references are not available (a code sequence is best compared through a variable).
//
// A name runs to the next blank, so a closing parenthesis or bracket after a name needs a blank
// before it: `( kw:begin | kw:try ) id *`, `[ sym:; sym:, ]`. An opening one needs none:
// `(kw:begin`. Each name is handed to the resolver once per occurrence, without braces or escape
// backslashes and otherwise untouched (no trimming, no splitting at ':'); the resolver returns the
// name's code (>= 0) or a negative value for "no such name", or throws its own exception, which
// CompileCodes lets through. Codes mode never ignores case.
//
// Variables. A pattern may refer to variables `$0` .. `$99` (in text mode as well), whose values
// come from a start match and are supplied when an end pattern is bound: BindVariables (text) or
// BindCodeVariables (codes) asks a callback for each variable the pattern uses and matches from
// then on with the values put in as literal sequences (`$1+` repeats the whole sequence). An
// unbound or absent variable is empty. Each distinct set of values is compiled once and kept
// (a few dozen per object); binding values seen before compares them and allocates nothing.
// FirstChars and CanMatchEmpty hold for every binding (a variable counts as "any sequence"),
// so they may be read before binding.
//
// Matching. MatchAt is anchored: it matches only at APos. The text after AEnd is invisible (`$`
// and \b see AEnd as the end of the text); the text before APos is visible to look-behind, `^`
// and \b. Search finds the leftmost match at or after AFrom; SearchBackward the match starting
// nearest before AFrom. In codes mode MatchCodesAt answers mrNeedMore when the codes run out
// before the result is certain (a partial match, or a match that more codes could change).
// After a call, GroupStart / GroupEnd / GroupLength describe the match; a group that took no
// part gives -1.
//
// Match limit. One attempt at one start position may take at most MatchLimit backtracking steps
// (DefaultMatchLimit unless SetMatchLimit says otherwise; a search counts afresh at each start,
// so a long search is not cut short). An attempt that runs out of steps (catastrophic
// backtracking, such as (a|aa)+$ against a long run of a's) counts as no match, and
// LimitExceeded() then says so until the next match call; for SearchBackward, it says whether
// any of the attempts it made ran out. JIT-compiled and interpreted code count steps
// differently, so a limit is a bound on work, not a portable number. A caller that matches at
// many positions of untrusted patterns sets a lower limit and stops using a pattern that hits it.
// The limit belongs to the object: it holds across Compile and Clear.
// Line breaks, for `^` and `$` under roMultiLine and for `.`, are CR, LF and CR LF.
//
// Speed: the compiled code is kept per object and JIT-compiled where the platform allows,
// with the interpreter as fallback. The match data is allocated once per compile and reused,
// so a match allocates nothing. An object is not safe for use by two threads at once.
//
// Errors. Compile and CompileCodes raise EQZVRegExpError, whose message names the problem and
// the offset in the pattern (ErrorOffset, 0-based, in UTF-16 units of the pattern as written);
// the object is then not compiled, and matching with it finds nothing.
#pragma once

#include "Fwd.h"

#include <platform/base/Messages.h>
#include <platform/base/Exception.h>

#include <QFlags>
#include <QString>
#include <QStringView>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace qzv {

// Messages of the regular-expression engine. %1, %2 are filled in by position.
#define QZV_REGEXP_MESSAGES(X)                                                                     \
    X(CompileError, u"%1 at offset %2")                                                            \
    X(UnterminatedSet, u"Missing ']' for the set opened at offset %1")                             \
    X(UnterminatedBraces, u"Missing '}' for the name opened at offset %1")                         \
    X(UnexpectedBracket, u"']' without an open set at offset %1")                                  \
    X(BadVariable, u"'$' must be followed by a variable number 0..99 at offset %1")                \
    X(UnknownCodeName, u"Unknown code name '%1' at offset %2")                                     \
    X(EmptyCodeName, u"Empty code name at offset %1")                                              \
    X(BadSetItem, u"Only code names may stand in a set, at offset %1")                             \
    X(BadGroup, u"Unsupported group construct at offset %1")                                       \
    X(NotInCodesMode, u"'%1' is not available in codes mode, at offset %2")
QZV_DECLARE_MESSAGES(RegExpMessage, QZV_REGEXP_MESSAGES)

// A pattern that does not compile; ErrorOffset is where in the pattern the problem was found.
class EQZVRegExpError : public Exception {
public:
    EQZVRegExpError(QString AMessage, qsizetype AErrorOffset);
    qsizetype ErrorOffset() const noexcept { return FErrorOffset; }
    QZV_EXCEPTION_CLASS(EQZVRegExpError, Exception)

private:
    qsizetype FErrorOffset;
};

enum TQZVRegExpOption : unsigned {
    roIgnoreCase = 0x01, // case-insensitive (text mode only)
    roExtended = 0x02,   // white space ignored, `#` comments
    roMultiLine = 0x04,  // `^` and `$` also at line breaks inside the text
    roDotAll = 0x08,     // `.` also matches line breaks
    roUngreedy = 0x10,   // quantifiers lazy by default, `?` makes them greedy
};
Q_DECLARE_FLAGS(TQZVRegExpOptions, TQZVRegExpOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVRegExpOptions)

enum TQZVMatchFlag : unsigned {
    mfNotBol = 0x01,          // the start of the text is not the start of a line (`^` fails there)
    mfNotEol = 0x02,          // the end of the range is not the end of a line (`$` fails there)
    mfNotEmpty = 0x04,        // an empty match is not a match
    mfNotEmptyAtStart = 0x08, // an empty match at the first position tried is not a match
};
Q_DECLARE_FLAGS(TQZVMatchFlags, TQZVMatchFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVMatchFlags)

enum TQZVMatchResult { mrNoMatch, mrMatch, mrNeedMore };

// The characters (text mode) or codes (codes mode) a match can start with. Bit c is set when a
// match may start with c (0..255); AcceptUnicodeChars when it may start with something above
// 255. A pattern that may match without consuming anything (an empty match, `$`, a look-ahead
// that PCRE2 cannot see through) accepts everything, bit 0 included, so callers that look up
// code 0 at the end of a line find it there; a pattern that needs a following character even
// for an empty match, such as (?=a), accepts only what it needs. Patterns anchored by `^`
// accept everything. The set may be larger than the truth, never smaller.
struct TQZVRegExpFirstChars {
    std::bitset<256> AcceptedAnsiChars;
    bool AcceptUnicodeChars = false;

    bool Accepts(char32_t ACode) const noexcept
    {
        return ACode < 256 ? AcceptedAnsiChars.test(ACode) : AcceptUnicodeChars;
    }
    bool AcceptsAll() const noexcept { return AcceptUnicodeChars && AcceptedAnsiChars.all(); }
};

// A non-owning reference to a callable, valid while the callable lives: callbacks that run on
// the highlighter's hot path take one instead of a std::function, which would allocate for a
// lambda with more than a couple of captures. Pass a lambda straight to the call.
template <class Signature> class TQZVCallbackRef;
template <class R, class... Args> class TQZVCallbackRef<R(Args...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TQZVCallbackRef> && std::is_invocable_r_v<R, F&, Args...>)
    TQZVCallbackRef(F&& ACallable) noexcept // NOLINT(google-explicit-constructor): lambdas convert
        : FObject(const_cast<void*>(static_cast<const void*>(std::addressof(ACallable))))
        , FCall([](void* AObject, Args... AArgs) -> R {
            return (*static_cast<std::remove_reference_t<F>*>(AObject))(std::forward<Args>(AArgs)...);
        })
    {
    }
    R operator()(Args... AArgs) const { return FCall(FObject, std::forward<Args>(AArgs)...); }

private:
    void* FObject;
    R (*FCall)(void*, Args...);
};

// Codes mode: gives the code of a name written in a pattern; negative for "no such name".
using TQZVCodeResolver = std::function<int32_t(const QString& AName)>;
// Variables: the value of variable AId (text, or codes); empty when the variable is absent.
// The view must stay valid until BindVariables returns (a view of a temporary QString the
// callback made would not).
using TQZVTextVariableFiller = TQZVCallbackRef<QStringView(int AId)>;
using TQZVCodeVariableFiller = TQZVCallbackRef<std::span<const int32_t>(int AId)>;

class TQZVRegExp {
public:
    TQZVRegExp();
    // Compiles APattern in text mode; raises EQZVRegExpError.
    explicit TQZVRegExp(const QString& APattern, TQZVRegExpOptions AOptions = {});
    ~TQZVRegExp();
    TQZVRegExp(TQZVRegExp&&) noexcept;
    TQZVRegExp& operator=(TQZVRegExp&&) noexcept;
    TQZVRegExp(const TQZVRegExp&) = delete;
    TQZVRegExp& operator=(const TQZVRegExp&) = delete;

    // --- Compiling

    // Word characters for text mode; they take effect at the next Compile.
    void SetWordChars(const QString& AMoreWordChars, const QString& AMoreWordSeparators);
    const QString& MoreWordChars() const noexcept { return FMoreWordChars; }
    const QString& MoreWordSeparators() const noexcept { return FMoreWordSeparators; }
    // The default word characters (all of them lie in U+0000..U+00FF).
    static QString DefaultWordChars();

    // Text mode. Compiling the pattern and options already compiled does nothing.
    void Compile(const QString& APattern, TQZVRegExpOptions AOptions = {});
    // Codes mode; names are resolved through AResolver now and never again.
    void CompileCodes(const QString& APattern, const TQZVCodeResolver& AResolver);
    // Back to the state of a new object (the word characters and the match limit stay).
    void Clear();

    bool IsCompiled() const noexcept { return FEngine != nullptr; }
    bool IsCodesMode() const noexcept { return FCodesMode; }
    const QString& Pattern() const noexcept { return FPattern; }
    TQZVRegExpOptions Options() const noexcept { return FOptions; }

    // --- What the compiled pattern is like (all false / zero / empty when not compiled)

    // Groups including group 0, the whole match.
    int GroupCount() const noexcept { return FGroupCount; }
    // True when a match may be empty: a caller that advances by the match length must then
    // advance by itself. May be true for a pattern that never actually matches empty text.
    bool CanMatchEmpty() const noexcept { return FCanMatchEmpty; }
    const TQZVRegExpFirstChars& FirstChars() const noexcept { return FFirstChars; }
    bool NeedVariables() const noexcept { return FMaxVarId >= 0; }
    // The highest variable number the pattern refers to; -1 when it refers to none.
    int MaxVarId() const noexcept { return FMaxVarId; }

    // --- Variables (see the head of this file)

    void BindVariables(TQZVTextVariableFiller AFiller);
    void BindCodeVariables(TQZVCodeVariableFiller AFiller);
    // Every variable empty again.
    void UnbindVariables();

    // --- Match limit (see the head of this file)

    static constexpr uint32_t DefaultMatchLimit = 1'000'000;
    // Steps one attempt may take; 0 counts as 1. Takes effect at the next match.
    void SetMatchLimit(uint32_t ALimit);
    uint32_t MatchLimit() const noexcept { return FMatchLimit; }
    // Whether the last match call ended without an answer because an attempt ran out of steps.
    bool LimitExceeded() const noexcept { return FLimitExceeded; }

    // --- Matching in text mode (false, without touching the text, in codes mode)

    // A match starting exactly at APos, seeing AText up to AEnd. 0 <= APos <= AEnd <= size.
    bool MatchAt(QStringView AText, qsizetype APos, qsizetype AEnd, TQZVMatchFlags AFlags = {});
    bool MatchAt(QStringView AText, qsizetype APos) { return MatchAt(AText, APos, AText.size()); }
    // The leftmost match starting at or after AFrom, seeing AText up to AEnd.
    bool Search(QStringView AText, qsizetype AFrom, qsizetype AEnd, TQZVMatchFlags AFlags = {});
    bool Search(QStringView AText, qsizetype AFrom = 0) { return Search(AText, AFrom, AText.size()); }
    // The match whose start is greatest in [ABegin, AFrom), among those that end by AFrom.
    bool SearchBackward(QStringView AText, qsizetype ABegin, qsizetype AFrom,
                        TQZVMatchFlags AFlags = {});

    // --- Matching in codes mode (mrNoMatch in text mode)

    // Anchored at APos over ACodes[0, AEnd); 0 <= APos <= AEnd <= size. On mrNeedMore,
    // GroupStart(0) is where the partial match began. At AEnd, with no codes left, the answer
    // is mrNeedMore unless the pattern matches empty there.
    TQZVMatchResult MatchCodesAt(std::span<const int32_t> ACodes, qsizetype APos, qsizetype AEnd);

    // --- The last match

    // True after a complete match (not after mrNeedMore).
    bool Matched() const noexcept { return FMatchedPairs > 0 && !FPartial; }
    qsizetype GroupStart(int AGroup) const noexcept
    {
        return groupSet(AGroup) ? qsizetype(FOvector[2 * AGroup]) : -1;
    }
    qsizetype GroupEnd(int AGroup) const noexcept
    {
        return groupSet(AGroup) ? qsizetype(FOvector[2 * AGroup + 1]) : -1;
    }
    qsizetype GroupLength(int AGroup) const noexcept
    {
        return groupSet(AGroup) ? qsizetype(FOvector[2 * AGroup + 1] - FOvector[2 * AGroup]) : -1;
    }
    // Replacement text for the last match of AText (the text that was matched): `$n`, `${n}`
    // and `\n` (n a group number) give the group's text, `$&` the whole match, `$$` a dollar;
    // `\n`, `\t`, `\r` (letters) a line feed, tab, carriage return; `\` before any other
    // character gives that character. A group that took no part gives nothing.
    QString Substitute(QStringView AText, QStringView ATemplate) const;

    // --- Process-wide

    // Whether PCRE2 can JIT-compile on this machine.
    static bool JitAvailable();
    // JIT for patterns compiled from now on (default on). Off is for tests and measurements.
    static void SetJitEnabled(bool AEnabled);

private:
    struct TEngine; // the PCRE2 objects, see QZVRegExpr_p.h

    bool groupSet(int AGroup) const noexcept
    {
        return AGroup >= 0 && AGroup < FMatchedPairs && FOvector[2 * AGroup] != ~std::size_t(0);
    }
    void resetMatch() noexcept
    {
        FMatchedPairs = 0;
        FPartial = false;
        FLimitExceeded = false;
    }
    void install(std::unique_ptr<TEngine> AEngine, const QString& APattern, TQZVRegExpOptions AOptions,
                 bool ACodes);
    void selectForm(std::size_t AIndex);

    std::unique_ptr<TEngine> FEngine;
    QString FPattern;
    TQZVRegExpOptions FOptions;
    bool FCodesMode = false;
    QString FMoreWordChars;
    QString FMoreWordSeparators;
    int FGroupCount = 0;
    int FMaxVarId = -1;
    bool FCanMatchEmpty = false;
    TQZVRegExpFirstChars FFirstChars;
    // Of the last match: the match data's offset vector and how many pairs it set (0: none).
    const std::size_t* FOvector = nullptr;
    int FMatchedPairs = 0;
    bool FPartial = false;
    bool FLimitExceeded = false;
    uint32_t FMatchLimit = DefaultMatchLimit;
};

} // namespace qzv
