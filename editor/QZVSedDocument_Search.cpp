// Edit document: word navigation, and search and replace with plain text or regular expressions.
#include "QZVSedDocument.h"

#include <platform/regexp/QZVRegExpr.h>

namespace qzv {

using namespace Qt::StringLiterals;

// Finds words by comparing neighbouring characters, and finds or replaces patterns step by step.
// FindPatternFirst fills a search state and runs the first SearchStep; later steps continue from
// the state's FNext and leave the match in it. ReplacePatternNext edits the current match,
// corrects the state for the changed length and searches on, so the text must not be changed in
// between by other means. ReplacePatternAll repeats that inside one compound edit.
TQZVSearchState::TQZVSearchState() = default;
// Defaulted in this file, where TQZVRegExp is a complete type, which destroying FRegExp needs.
TQZVSearchState::~TQZVSearchState() = default;

void TQZVEditDocument::SetWordSeparators(const QString& AValue)
{
    FWordSeparators = AValue;
    // Blanks and line breaks separate words whatever the caller passes; FWordSeparators keeps the
    // value as given.
    FFullWordSeparators = AValue + u" \t\r\n"_s;
}

bool TQZVEditDocument::IsWordChar(char16_t AChar) const
{
    // Punctuation that is not listed as a separator counts as part of a word.
    return !FFullWordSeparators.contains(QChar(AChar)) && !QChar::isSpace(AChar);
}

int TQZVEditDocument::FindNextWordStart(int AOffset) const
{
    const int count = GetCharsCount();
    // Looks strictly after AOffset, so repeated calls advance: in "ab cd", 0 gives 3, and 3 gives
    // -1.
    for (int i = std::max(AOffset + 1, 1); i < count; ++i)
        if (IsWordChar(FStorage.At(i)) && !IsWordChar(FStorage.At(i - 1)))
            return i;
    return AOffset < 0 && count > 0 && IsWordChar(FStorage.At(0)) ? 0 : -1;
}

int TQZVEditDocument::FindPrevWordStart(int AOffset) const
{
    // Strictly before AOffset: in "ab cd", 5 gives 3 and 3 gives 0. Offsets past the text are cut
    // back to its end.
    for (int i = std::min(AOffset, GetCharsCount()) - 1; i >= 0; --i)
        if (IsWordChar(FStorage.At(i)) && (i == 0 || !IsWordChar(FStorage.At(i - 1))))
            return i;
    return -1;
}

int TQZVEditDocument::FindNextWordEnd(int AOffset) const
{
    const int count = GetCharsCount();
    // A word end is the offset after its last character, so i may equal count: in "ab cd", 0 gives
    // 2 and 2 gives 5. Testing i == count first avoids reading past the text.
    for (int i = std::max(AOffset + 1, 1); i <= count; ++i)
        if (IsWordChar(FStorage.At(i - 1)) && (i == count || !IsWordChar(FStorage.At(i))))
            return i;
    return -1;
}

int TQZVEditDocument::FindPrevWordEnd(int AOffset) const
{
    // The + 1 lets an offset beyond the text find a word that ends exactly at its end: in "ab cd",
    // 6 gives 5, while 5 gives 2.
    for (int i = std::min(AOffset, GetCharsCount() + 1) - 1; i >= 1; --i)
        if (IsWordChar(FStorage.At(i - 1)) && (i == GetCharsCount() || !IsWordChar(FStorage.At(i))))
            return i;
    return -1;
}

bool TQZVEditDocument::FindNextWord(int AOffset, int& AStart, int& ACount) const
{
    // A word starting right at AOffset is taken; from inside a word the search goes on to the next
    // one. In "ab cd", 0 gives "ab" and 1 gives "cd".
    const int start = AOffset >= 0 && AOffset < GetCharsCount() && IsWordChar(FStorage.At(AOffset))
                              && (AOffset == 0 || !IsWordChar(FStorage.At(AOffset - 1)))
                          ? AOffset
                          : FindNextWordStart(AOffset);
    if (start < 0)
        return false;
    AStart = start;
    // Cannot fail: a word character stands at start, so an end follows it.
    ACount = FindNextWordEnd(start) - start;
    return true;
}

bool TQZVEditDocument::FindPrevWord(int AOffset, int& AStart, int& ACount) const
{
    const int start = FindPrevWordStart(AOffset);
    if (start < 0)
        return false;
    AStart = start;
    // The whole word is measured, even past AOffset: in "ab cd", 4 gives start 3 and count 2.
    ACount = FindNextWordEnd(start) - start;
    return true;
}

bool TQZVEditDocument::FindNearWord(int AOffset, int& AStart, int& ACount) const
{
    CheckInsertIndex(AOffset);
    int at = AOffset;
    // The word to the right of AOffset wins; otherwise the one ending there is taken. In "ab cd",
    // 2 gives "ab".
    if (at >= GetCharsCount() || !IsWordChar(FStorage.At(at))) {
        if (at == 0 || !IsWordChar(FStorage.At(at - 1)))
            return false;
        --at; // the word ends at AOffset
    }
    int start = at;
    while (start > 0 && IsWordChar(FStorage.At(start - 1)))
        --start;
    int end = at + 1;
    while (end < GetCharsCount() && IsWordChar(FStorage.At(end)))
        ++end;
    AStart = start;
    ACount = end - start;
    return true;
}

// ---- search ------------------------------------------------------------------------------------

std::unique_ptr<TQZVSearchState> TQZVEditDocument::FindPatternFirst(const QString& APattern, TQZVSearchOptions AOptions,
                                                                    int AFrom, int AStart, int AEnd)
{
    std::unique_ptr<TQZVSearchState> state(new TQZVSearchState());
    state->FPattern = APattern;
    state->FOptions = AOptions;
    state->FRangeStart = AStart;
    state->FRangeEnd = AEnd;
    state->FNext = AFrom;
    if (AOptions.testFlag(TQZVSearchOption::soRegExp)) {
        state->FRegExp = std::make_unique<TQZVRegExp>();
        TQZVRegExpOptions options = roMultiLine;
        if (!AOptions.testFlag(TQZVSearchOption::soMatchCase))
            options |= roIgnoreCase;
        state->FRegExp->Compile(APattern, options);
    }
    // The first search runs at once, so callers must check Found() on the returned state.
    SearchStep(*state);
    return state;
}

bool TQZVEditDocument::FindPatternNext(TQZVSearchState& AState) { return SearchStep(AState); }

bool TQZVEditDocument::SearchStep(TQZVSearchState& AState)
{
    // Fetched anew at each step, because a replacement may have changed the text since the last
    // one.
    const QString text = FStorage.Text();
    // A negative range end means the end of the text, however long it has become.
    const int end = AState.FRangeEnd < 0 ? int(text.size()) : std::min<int>(AState.FRangeEnd, int(text.size()));
    const int start = std::clamp(AState.FRangeStart, 0, end);
    const bool backward = AState.FOptions.testFlag(TQZVSearchOption::soBackward);
    const bool wholeWord = AState.FOptions.testFlag(TQZVSearchOption::soWholeWord);
    // Neighbours come from the whole text, not the range: "cat" in the range [3, 6) of "concat" is
    // not a whole word.
    const auto isWhole = [&](int AAt, int ALength) {
        return (AAt == 0 || !IsWordChar(text[AAt - 1].unicode()))
               && (AAt + ALength >= text.size() || !IsWordChar(text[AAt + ALength].unicode()));
    };
    int from = std::clamp(AState.FNext, start, end);
    AState.FFound = false;
    for (;;) {
        int at = -1;
        int length = 0;
        if (AState.FRegExp) {
            const bool hit = backward ? AState.FRegExp->SearchBackward(text, start, from) : AState.FRegExp->Search(text, from, end);
            if (hit) {
                at = int(AState.FRegExp->GroupStart(0));
                length = int(AState.FRegExp->GroupLength(0));
            }
        } else if (!AState.FPattern.isEmpty()) {
            const Qt::CaseSensitivity cs = AState.FOptions.testFlag(TQZVSearchOption::soMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
            const QStringView range = QStringView(text).left(end);
            // Backwards, from is where a match must end at the latest: with from 5 and a pattern
            // of 2 characters, it starts at 3 or before. The check also keeps the index from going
            // negative, which lastIndexOf would count from the end.
            at = backward ? (from - AState.FPattern.size() >= start
                                 ? int(range.lastIndexOf(AState.FPattern, from - AState.FPattern.size(), cs))
                                 : -1)
                          : int(range.indexOf(AState.FPattern, from, cs));
            length = int(AState.FPattern.size());
            // lastIndexOf knows no lower limit, so a hit before start is dropped here.
            if (at >= 0 && (at < start || at + length > end))
                at = -1;
        }
        if (at < 0)
            return false;
        if (!wholeWord || isWhole(at, length)) {
            AState.FFound = true;
            AState.FMatchStart = at;
            AState.FMatchLength = length;
            // An empty match must not be found again at the same place.
            AState.FNext = backward ? (length == 0 ? at - 1 : at) : (length == 0 ? at + 1 : at + length);
            return true;
        }
        // Moves by one character rather than a whole match, so overlapping candidates are tried:
        // after a rejected hit at 4 of length 3, going backwards, from becomes 6 and the next hit
        // starts at 3 or before.
        from = backward ? at + length - 1 : at + 1;
        if (from < start || from > end)
            return false;
    }
}

std::unique_ptr<TQZVSearchState> TQZVEditDocument::ReplacePatternFirst(const QString& APattern, const QString& AReplacement,
                                                                       TQZVSearchOptions AOptions, int AFrom, int AStart,
                                                                       int AEnd)
{
    auto state = FindPatternFirst(APattern, AOptions, AFrom, AStart, AEnd);
    state->FReplacement = AReplacement;
    return state;
}

bool TQZVEditDocument::ReplacePatternNext(TQZVSearchState& AState, const TQZVEditAuthor& AAuthor)
{
    if (!AState.FFound)
        return false;
    QString replacement = AState.FReplacement;
    if (AState.FRegExp) {
        // Match again at the found place so the groups are those of this match.
        const QString text = FStorage.Text();
        if (AState.FRegExp->MatchAt(text, AState.FMatchStart, text.size()))
            replacement = AState.FRegExp->Substitute(text, AState.FReplacement);
    }
    Replace(AState.FMatchStart, AState.FMatchLength, replacement, AAuthor);
    const int delta = int(replacement.size()) - AState.FMatchLength;
    // Keeps the range over the same text: with an end of 20, replacing 3 characters by 5 makes it
    // 22. A negative end needs no change.
    if (AState.FRangeEnd >= 0)
        AState.FRangeEnd += delta;
    if (!AState.FOptions.testFlag(TQZVSearchOption::soBackward))
        AState.FNext = AState.FMatchStart + int(replacement.size()) + (AState.FMatchLength == 0 ? 1 : 0);
    else
        AState.FNext = AState.FMatchStart;
    // The result tells whether there is another match, not whether this one was replaced.
    return SearchStep(AState);
}

int TQZVEditDocument::ReplacePatternAll(const QString& APattern, const QString& AReplacement, TQZVSearchOptions AOptions,
                                        int AStart, int AEnd, const TQZVEditAuthor& AAuthor)
{
    // The search starts at AStart, the lower end of the range, so it has to run forwards.
    AOptions.setFlag(TQZVSearchOption::soBackward, false);
    auto state = ReplacePatternFirst(APattern, AReplacement, AOptions, AStart, AStart, AEnd);
    int count = 0;
    BeginCompoundEdit();
    try {
        while (state->Found()) {
            ++count;
            ReplacePatternNext(*state, AAuthor);
        }
    } catch (...) {
        // Closes the compound edit on failure too; replacements already made are not taken back
        // here.
        EndCompoundEdit();
        throw;
    }
    EndCompoundEdit();
    return count;
}

} // namespace qzv
