// Text mode of TQZVRegExp: matching, searching, word characters, first characters, errors.
#include <platform/regexp/QZVRegExpr.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

// The groups of the last match as "start-end" per group, "-" for a group that took no part.
QString groupsOf(const TQZVRegExp& re)
{
    QStringList parts;
    for (int g = 0; g < re.GroupCount(); ++g)
        parts << (re.GroupStart(g) < 0 ? u"-"_s : u"%1-%2"_s.arg(re.GroupStart(g)).arg(re.GroupEnd(g)));
    return parts.join(u' ');
}

// Runs every table test twice: with JIT (where the machine has it) and with the interpreter.
class QZVRegExprModes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { TQZVRegExp::SetJitEnabled(GetParam()); }
    void TearDown() override { TQZVRegExp::SetJitEnabled(true); }
};

TEST_P(QZVRegExprModes, AnchoredMatchWithinRange)
{
    // groups: "" = no match expected
    const struct {
        QString pattern;
        TQZVRegExpOptions options;
        QString text;
        qsizetype pos, end;
        QString groups;
    } cases[] = {
        {u"b(c+)"_s, {}, u"abccd"_s, 1, 5, u"1-4 2-4"_s},
        {u"b(c+)"_s, {}, u"abccd"_s, 0, 5, u""_s},               // anchored: no search
        {u"b(c+)"_s, {}, u"abccd"_s, 1, 3, u"1-3 2-3"_s},        // the range cuts the match
        {u"b(c+)"_s, {}, u"abccd"_s, 1, 2, u""_s},
        {u"c$"_s, {}, u"abccd"_s, 2, 3, u"2-3"_s},               // `$` at the range end
        {u"c$"_s, {}, u"abccd"_s, 2, 5, u""_s},
        {u"c\\b"_s, {}, u"abccd"_s, 3, 4, u"3-4"_s},             // the range end is a boundary
        {u"(?<=b)c"_s, {}, u"abccd"_s, 2, 5, u"2-3"_s},          // look-behind sees before pos
        {u"\\bc"_s, {}, u"ab cd"_s, 3, 5, u"3-4"_s},
        {u"\\bc"_s, {}, u"abccd"_s, 2, 5, u""_s},                // b before pos is a word char
        {u"^a"_s, {}, u"xa"_s, 1, 2, u""_s},                     // `^` only at the text start
        {u"^a"_s, roMultiLine, u"x\na"_s, 2, 3, u"2-3"_s},
        {u"x(?=yz)"_s, {}, u"xyz"_s, 0, 3, u"0-1"_s},            // look-ahead
        {u"x(?=yz)"_s, {}, u"xyz"_s, 0, 2, u""_s},               // cannot see past the range
        {u"x(?!y)"_s, {}, u"xyz"_s, 0, 3, u""_s},
        {u"(a)|(b)"_s, {}, u"b"_s, 0, 1, u"0-1 - 0-1"_s},        // a group that took no part
        {u"(\\w)\\1"_s, {}, u"xaab"_s, 1, 4, u"1-3 1-2"_s},      // back-reference
        {u"(\\w)\\1"_s, {}, u"xabb"_s, 1, 4, u""_s},
        {u"'.*?'"_s, {}, u"'a' 'b'"_s, 0, 7, u"0-3"_s},          // lazy
        {u"'.*'"_s, {}, u"'a' 'b'"_s, 0, 7, u"0-7"_s},
        {u"BEGIN"_s, roIgnoreCase, u"x begin"_s, 2, 7, u"2-7"_s},
        {u"begin"_s, {}, u"x Begin"_s, 2, 7, u""_s},
        {u"(?i)straße"_s, {}, u"STRASSE"_s, 0, 7, u""_s},        // no multi-character folding
        {u"\\x{436}"_s, roIgnoreCase, u"Ж"_s, 0, 1, u"0-1"_s},   // Unicode case folding
        {u"a b  # a comment\n c"_s, roExtended, u"abc"_s, 0, 3, u"0-3"_s},
        {u"a\\ b"_s, roExtended, u"a b"_s, 0, 3, u"0-3"_s},
        {u"\\#\\d+"_s, roExtended, u"#13"_s, 0, 3, u"0-3"_s},
        {u"a.b"_s, {}, u"a\nb"_s, 0, 3, u""_s},
        {u"a.b"_s, roDotAll, u"a\nb"_s, 0, 3, u"0-3"_s},
        {u"a+"_s, roUngreedy, u"aaa"_s, 0, 3, u"0-1"_s},
        {u"x?"_s, {}, u"abc"_s, 1, 3, u"1-1"_s},                 // an empty match is a match
        {u"\\d+\\s\\w+"_s, {}, u"12 ab!"_s, 0, 6, u"0-5"_s},
        {u"."_s, {}, u"😀"_s, 0, 2, u"0-2"_s},                   // one character, two units
        {u"\\w+"_s, {}, u"abc"_s, 3, 3, u""_s},                  // at the end: nothing to take
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern + u" / "_s + c.text + u" @"_s + QString::number(c.pos)).toStdString());
        TQZVRegExp re(c.pattern, c.options);
        const bool matched = re.MatchAt(c.text, c.pos, c.end);
        EXPECT_EQ(matched, !c.groups.isEmpty());
        EXPECT_EQ(re.Matched(), matched);
        if (matched) {
            EXPECT_EQ(groupsOf(re), c.groups);
        } else {
            EXPECT_EQ(re.GroupStart(0), -1);
        }
    }
}

TEST_P(QZVRegExprModes, SearchForwardAndBackward)
{
    const struct {
        QString pattern;
        QString text;
        qsizetype from;
        bool backward;
        QString groups;
    } cases[] = {
        {u"o"_s, u"foo boo"_s, 0, false, u"1-2"_s},
        {u"o"_s, u"foo boo"_s, 3, false, u"5-6"_s},
        {u"o+"_s, u"foo boo"_s, 7, true, u"6-7"_s},   // nearest start before 7
        {u"o+"_s, u"foo boo"_s, 5, true, u"2-3"_s},   // 4-6 would run past 5
        {u"z"_s, u"foo boo"_s, 7, true, u""_s},
        {u"\\bb\\w+"_s, u"foo boo"_s, 7, true, u"4-7"_s},
        {u"(?i)O"_s, u"foo"_s, 3, true, u"2-3"_s},
        {u"o"_s, u"foo"_s, 3, false, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern + u" from "_s + QString::number(c.from)).toStdString());
        TQZVRegExp re(c.pattern);
        const bool found = c.backward ? re.SearchBackward(c.text, 0, c.from) : re.Search(c.text, c.from);
        EXPECT_EQ(found, !c.groups.isEmpty());
        if (found) {
            EXPECT_EQ(groupsOf(re), c.groups);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(JitAndInterpreter, QZVRegExprModes, ::testing::Values(true, false));

TEST(QZVRegExpr, MatchFlags)
{
    TQZVRegExp re(u"x*"_s);
    EXPECT_TRUE(re.MatchAt(u"abc", 1, 3));
    EXPECT_FALSE(re.MatchAt(u"abc", 1, 3, mfNotEmpty));
    EXPECT_TRUE(re.Search(u"abxc", 1, 4, mfNotEmptyAtStart));
    EXPECT_EQ(re.GroupStart(0), 2);

    TQZVRegExp end(u"c$"_s);
    EXPECT_FALSE(end.MatchAt(u"abc", 2, 3, mfNotEol));
    TQZVRegExp start(u"^a"_s);
    EXPECT_FALSE(start.MatchAt(u"abc", 0, 3, mfNotBol));
}

TEST(QZVRegExpr, SearchFindsNonWordCharactersBeyondLatin1)
{
    // PCRE2 skips ahead by its first-character bitmap; U+00FF stands for everything above.
    const QString text = u"abÿж"_s;
    for (const QString& pattern : {u"\\W"_s, u"[[:^alpha:]]"_s, u"[[:^word:]]"_s}) {
        SCOPED_TRACE(pattern.toStdString());
        TQZVRegExp re(pattern);
        ASSERT_TRUE(re.Search(text, 0));
        EXPECT_EQ(re.GroupStart(0), 2);
        ASSERT_TRUE(re.Search(text, 3));
        EXPECT_EQ(re.GroupStart(0), 3);
    }
}

TEST(QZVRegExpr, BadRangesFindNothing)
{
    TQZVRegExp re(u"a"_s);
    const QString text = u"aaa"_s;
    EXPECT_FALSE(re.MatchAt(text, -1, 3));
    EXPECT_FALSE(re.MatchAt(text, 2, 1));
    EXPECT_FALSE(re.MatchAt(text, 0, 4));
    EXPECT_FALSE(re.Search(text, 4, 3));
    EXPECT_FALSE(re.SearchBackward(text, 2, 1));
    EXPECT_FALSE(re.MatchAt(QStringView(), 0, 0));

    TQZVRegExp empty;
    EXPECT_FALSE(empty.IsCompiled());
    EXPECT_FALSE(empty.MatchAt(text, 0, 3));
    EXPECT_FALSE(empty.Search(text, 0, 3));
    EXPECT_EQ(empty.MatchCodesAt({}, 0, 0), mrNoMatch);
}

TEST(QZVRegExpr, InvalidUtf16NeverCrashes)
{
    // A lone surrogate in the text matches nothing, the rest still matches.
    const QString text = u"a"_s + QChar(0xD800) + u"b"_s;
    TQZVRegExp any(u"."_s);
    EXPECT_FALSE(any.MatchAt(text, 1, 3));
    EXPECT_TRUE(any.MatchAt(text, 2, 3));
    TQZVRegExp word(u"b"_s);
    EXPECT_TRUE(word.Search(text, 0));
    EXPECT_EQ(word.GroupStart(0), 2);
    // Starting between the halves of a surrogate pair, or looking back across one.
    const QString smiley = u"x😀y"_s;
    EXPECT_FALSE(any.MatchAt(smiley, 2, 4)); // half a character matches nothing
    EXPECT_TRUE(any.MatchAt(smiley, 1, 4));
    EXPECT_EQ(any.GroupEnd(0), 3);
    TQZVRegExp behind(u"(?<=😀)y"_s);
    EXPECT_TRUE(behind.MatchAt(smiley, 3, 4));
}

TEST(QZVRegExpr, WordCharacters)
{
    const struct {
        QString moreChars, moreSeparators, pattern, text;
        QString groups;
    } cases[] = {
        {u""_s, u""_s, u"\\w+"_s, u"ab_1$x"_s, u"0-4"_s},
        {u"$"_s, u""_s, u"\\w+"_s, u"ab_1$x"_s, u"0-6"_s},       // '$' made a word char
        {u""_s, u"_"_s, u"\\w+"_s, u"ab_1$x"_s, u"0-2"_s},       // '_' made a separator
        {u"_"_s, u"_"_s, u"\\w+"_s, u"ab_1$x"_s, u"0-2"_s},      // separators win
        {u""_s, u""_s, u"\\w+"_s, u"éa"_s, u"0-2"_s},             // Latin-1 letters
        {u""_s, u""_s, u"\\w+"_s, u"ж"_s, u""_s},                 // nothing above 255
        {u"-"_s, u""_s, u"\\bfoo\\b"_s, u"foo-bar"_s, u""_s},     // \b follows the table
        {u""_s, u""_s, u"\\bfoo\\b"_s, u"foo-bar"_s, u"0-3"_s},
        {u"-"_s, u""_s, u"[\\w]+"_s, u"a-b c"_s, u"0-3"_s},       // \w inside a class
        {u"-"_s, u""_s, u"\\W"_s, u"-"_s, u""_s},
        {u""_s, u""_s, u"\\s+\\d"_s, QString(QChar(0xA0)) + u" 5"_s, u"0-3"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern + u" chars '"_s + c.moreChars + u"' seps '"_s + c.moreSeparators + u"'"_s).toStdString());
        TQZVRegExp re;
        re.SetWordChars(c.moreChars, c.moreSeparators);
        re.Compile(c.pattern);
        const bool matched = re.MatchAt(c.text, 0, c.text.size());
        EXPECT_EQ(matched, !c.groups.isEmpty());
        if (matched) {
            EXPECT_EQ(groupsOf(re), c.groups);
        }
    }
}

TEST(QZVRegExpr, WordCharactersTakeEffectAtNextCompile)
{
    TQZVRegExp re(u"\\w+"_s);
    re.SetWordChars(u"$"_s, {});
    ASSERT_TRUE(re.MatchAt(u"a$", 0, 2));
    EXPECT_EQ(re.GroupEnd(0), 1);
    re.Compile(u"\\w+"_s); // same pattern, other tables: compiled again
    ASSERT_TRUE(re.MatchAt(u"a$", 0, 2));
    EXPECT_EQ(re.GroupEnd(0), 2);
    EXPECT_TRUE(TQZVRegExp::DefaultWordChars().contains(u'_'));
    EXPECT_FALSE(TQZVRegExp::DefaultWordChars().contains(u'$'));
}

TEST(QZVRegExpr, CaseMappingIgnoresTheLocaleTables)
{
    // Latin-1 pairs fold both ways; the multiplication sign has no partner.
    TQZVRegExp re(u"[à-þ]+"_s, roIgnoreCase);
    ASSERT_TRUE(re.MatchAt(u"ÀÉÞ", 0, 3));
    EXPECT_EQ(re.GroupEnd(0), 3);
    TQZVRegExp times(u"×"_s, roIgnoreCase);
    EXPECT_FALSE(times.MatchAt(u"÷", 0, 1));
    TQZVRegExp posix(u"[[:alpha:]]+[[:digit:]][[:punct:]]"_s);
    EXPECT_TRUE(posix.MatchAt(u"abé1!", 0, 5));
}

// The first-character set as a string: the accepted characters 32..126, then flags.
QString firstCharsOf(const TQZVRegExp& re)
{
    const TQZVRegExpFirstChars& f = re.FirstChars();
    if (f.AcceptsAll())
        return u"*"_s;
    QString s;
    for (char16_t c = 1; c < 256; ++c)
        if (f.AcceptedAnsiChars.test(c))
            s += (c >= 32 && c < 127) ? QString(QChar(c)) : u"<%1>"_s.arg(unsigned(c));
    if (f.AcceptedAnsiChars.test(0))
        s += u" +end"_s;
    if (f.AcceptUnicodeChars)
        s += u" +U"_s;
    return s;
}

TEST(QZVRegExpr, FirstCharactersAndEmptyMatches)
{
    const struct {
        QString pattern;
        TQZVRegExpOptions options;
        QString first;
        bool canMatchEmpty;
    } cases[] = {
        {u"abc"_s, {}, u"a"_s, false},
        {u"[xy]z|q"_s, {}, u"qxy"_s, false},
        {u"\\d+"_s, {}, u"0123456789"_s, false},
        {u"a|\\x{416}"_s, {}, u"a<255> +U"_s, false},           // PCRE2 files >= 255 under 255
        {u"k"_s, roIgnoreCase, u"Kk<255> +U"_s, false},         // Kelvin sign reaches k
        {u"(?i)x|y"_s, {}, u"XYxy"_s, false},
        {u"x?"_s, {}, u"*"_s, true},
        {u"$"_s, {}, u"*"_s, true},
        {u"(?=a)"_s, {}, u"a"_s, true},                         // empty, but only before a
        {u"(?!a)"_s, {}, u"*"_s, true},
        {u"^a"_s, roMultiLine, u"*"_s, false},
        {u"(a)\\1"_s, {}, u"a"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern).toStdString());
        TQZVRegExp re(c.pattern, c.options);
        EXPECT_EQ(firstCharsOf(re), c.first);
        EXPECT_EQ(re.CanMatchEmpty(), c.canMatchEmpty);
    }
}

TEST(QZVRegExpr, FirstCharactersAreNeverTooFew)
{
    // For every pattern and every start character: a match implies the character is accepted.
    const QString patterns[] = {u"[a-c]x|\\d"_s, u"(?i)été"_s, u"\\w+"_s, u"(?:ab|ßx)"_s,
                                u"\\s*="_s, u"[^a]"_s, u"(?i:s)"_s, u"\\p{Lu}"_s, u"\\W"_s,
                                u"\\D\\S"_s, u"[[:^alpha:]]"_s, u"(?i)ÿ"_s, u"(?i)k"_s};
    const QString text = u"abc1 étÉ=ßxſSsžÿŸ\u212A"_s;
    for (const QString& pattern : patterns) {
        TQZVRegExp re(pattern);
        for (qsizetype i = 0; i < text.size(); ++i) {
            SCOPED_TRACE((pattern + u" at "_s + QString::number(i)).toStdString());
            if (re.MatchAt(text, i, text.size())) {
                EXPECT_TRUE(re.FirstChars().Accepts(text[i].unicode()));
            }
        }
    }
}

TEST(QZVRegExpr, CompileErrorsNameTheProblemAndOffset)
{
    const struct {
        QString pattern;
        TQZVRegExpOptions options;
        QString message;
        qsizetype offset;
    } cases[] = {
        {u"ab(c"_s, {}, u"missing closing parenthesis at offset 4"_s, 4},
        {u"a[b"_s, {}, u"missing terminating ] for character class at offset 3"_s, 3},
        {u"*a"_s, {}, u"quantifier does not follow a repeatable item at offset 0"_s, 0},
        {u"a\\"_s, {}, u"\\ at end of pattern at offset 2"_s, 2},
        {u"$1(x"_s, {}, u"missing closing parenthesis at offset 4"_s, 4},   // offsets of the pattern as written
        {u"$100"_s, {}, u"'$' must be followed by a variable number 0..99 at offset 0"_s, 0},
        {u"\\C"_s, {}, u"using \\C is disabled by the application at offset 2"_s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern).toStdString());
        TQZVRegExp re;
        try {
            re.Compile(c.pattern, c.options);
            ADD_FAILURE() << "compiled";
        } catch (const EQZVRegExpError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.ErrorOffset(), c.offset);
            EXPECT_EQ(e.ClassName(), u"EQZVRegExpError"_s);
        }
        EXPECT_FALSE(re.IsCompiled());
        EXPECT_FALSE(re.MatchAt(u"abc", 0, 3));
    }
}

TEST(QZVRegExpr, FailedCompileForgetsThePreviousPattern)
{
    TQZVRegExp re(u"a"_s);
    EXPECT_THROW(re.Compile(u"("_s), EQZVRegExpError);
    EXPECT_FALSE(re.IsCompiled());
    EXPECT_EQ(re.GroupCount(), 0);
    EXPECT_FALSE(re.MatchAt(u"a", 0, 1));
}

TEST_P(QZVRegExprModes, CatastrophicBacktrackingEndsAsNoMatch)
{
    // 2^64 ways to split the a's before failing at '!'; the match limit stops it.
    TQZVRegExp re(u"(a|aa)+$"_s);
    const QString text = QString(64, u'a') + u"!"_s;
    EXPECT_FALSE(re.MatchAt(text, 0, text.size()));
    EXPECT_FALSE(re.Search(text, 0));
}

TEST_P(QZVRegExprModes, LimitExceededTellsACutShortMatchFromAPlainFailure)
{
    TQZVRegExp re(u"(a|aa)+$"_s);
    const QString text = QString(64, u'a') + u"!"_s;
    EXPECT_FALSE(re.MatchAt(text, 0, text.size()));
    EXPECT_TRUE(re.LimitExceeded());
    // Cleared by the next call, whether it matches or fails on its own.
    EXPECT_TRUE(re.MatchAt(u"aaa", 0, 3));
    EXPECT_FALSE(re.LimitExceeded());
    EXPECT_FALSE(re.Search(text, 0));
    EXPECT_TRUE(re.LimitExceeded());
    EXPECT_FALSE(re.MatchAt(u"b", 0, 1));
    EXPECT_FALSE(re.LimitExceeded());
    // Backward: a match found after an attempt that was cut short is still reported as uncertain.
    const QString tail = u"!aaa"_s + text;
    EXPECT_FALSE(re.SearchBackward(tail, 0, tail.size()));
    EXPECT_TRUE(re.LimitExceeded());
    EXPECT_FALSE(re.SearchBackward(u"a!"_s, 0, 2));
    EXPECT_FALSE(re.LimitExceeded());
}

TEST_P(QZVRegExprModes, ALowerMatchLimitCutsShorterMatches)
{
    // 20 a's: a few tens of thousands of steps, well inside the default, far beyond 100.
    const QString text = QString(20, u'a') + u"!"_s;
    TQZVRegExp re(u"(a|aa)+$"_s);
    EXPECT_FALSE(re.MatchAt(text, 0, text.size()));
    EXPECT_FALSE(re.LimitExceeded());
    re.SetMatchLimit(100);
    EXPECT_FALSE(re.MatchAt(text, 0, text.size()));
    EXPECT_TRUE(re.LimitExceeded());
    // A simple match fits in a small limit.
    EXPECT_TRUE(re.MatchAt(u"aaaa"_s, 0, 4));
    EXPECT_FALSE(re.LimitExceeded());
    re.SetMatchLimit(TQZVRegExp::DefaultMatchLimit);
    EXPECT_FALSE(re.MatchAt(text, 0, text.size()));
    EXPECT_FALSE(re.LimitExceeded());
}

TEST(QZVRegExpr, MatchLimitBelongsToTheObject)
{
    TQZVRegExp re;
    EXPECT_EQ(re.MatchLimit(), TQZVRegExp::DefaultMatchLimit);
    re.SetMatchLimit(0);
    EXPECT_EQ(re.MatchLimit(), 1u); // no limit of zero: nothing could ever match
    re.SetMatchLimit(100);
    // Set before compiling; kept across Compile, Clear and a move.
    const QString text = QString(20, u'a') + u"!"_s;
    re.Compile(u"(a|aa)+$"_s);
    EXPECT_FALSE(re.MatchAt(text, 0, text.size()));
    EXPECT_TRUE(re.LimitExceeded());
    re.Clear();
    EXPECT_FALSE(re.LimitExceeded());
    EXPECT_EQ(re.MatchLimit(), 100u);
    re.Compile(u"(b|bb)+$"_s);
    TQZVRegExp moved = std::move(re);
    EXPECT_EQ(moved.MatchLimit(), 100u);
    const QString bs = QString(20, u'b') + u"!"_s;
    EXPECT_FALSE(moved.MatchAt(bs, 0, bs.size()));
    EXPECT_TRUE(moved.LimitExceeded());
}

TEST_P(QZVRegExprModes, MatchLimitDoesNotCutALongSearchShort)
{
    // 1.6 million start positions, each a few steps: more than the limit in all, far less each.
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += u"abc abc ghi jkl\n"_s;
    text += u"foo foox"_s;
    TQZVRegExp re(u"(\\w+)\\s+\\1x"_s);
    ASSERT_TRUE(re.Search(text, 0));
    EXPECT_EQ(re.GroupStart(0), text.size() - 8);
}

TEST_P(QZVRegExprModes, DeepRepetitionStillMatches)
{
    // More iterations than a JIT stack holds: the interpreter takes over.
    const QString text = QString(60000, u'a') + u"c"_s;
    TQZVRegExp re(u"(?:a|b)*c"_s);
    ASSERT_TRUE(re.MatchAt(text, 0, text.size()));
    EXPECT_EQ(re.GroupEnd(0), text.size());
    TQZVRegExp quoted(u"'(?:[^']|'')*'"_s);
    const QString literal = u"'"_s + QString(5000, u'x') + u"'' '"_s;
    ASSERT_TRUE(quoted.MatchAt(literal, 0, literal.size()));
    EXPECT_EQ(quoted.GroupEnd(0), literal.size());
}

TEST(QZVRegExpr, TextVariables)
{
    // A heredoc-like end pattern: the start match's group 1 closes it.
    TQZVRegExp start(u"<<(\\w+)"_s);
    TQZVRegExp end(u"$1\\b"_s);
    EXPECT_TRUE(end.NeedVariables());
    EXPECT_EQ(end.MaxVarId(), 1);
    EXPECT_EQ(end.GroupCount(), 1);
    EXPECT_TRUE(end.FirstChars().AcceptsAll()); // the variable may start with anything
    EXPECT_TRUE(end.CanMatchEmpty());            // and may be empty

    const QString text = u"x <<EOT\nEOTX\nEOT\n"_s;
    ASSERT_TRUE(start.Search(text, 0));
    end.BindVariables([&](int id) { return QStringView(text).mid(start.GroupStart(id), start.GroupLength(id)); });
    EXPECT_TRUE(end.FirstChars().AcceptsAll()); // the same whatever is bound
    ASSERT_TRUE(end.Search(text, 8));
    EXPECT_EQ(end.GroupStart(0), 13);

    // Special characters in a value are literal; `$1+` repeats the whole value.
    TQZVRegExp rep(u"$1+"_s, roExtended);
    rep.BindVariables([](int) { return QStringView(u"a.# b"); });
    ASSERT_TRUE(rep.MatchAt(u"a.# ba.# bx", 0, 11));
    EXPECT_EQ(rep.GroupEnd(0), 10);
    EXPECT_FALSE(rep.MatchAt(u"axx b", 0, 5));

    // Case follows the pattern's options.
    TQZVRegExp caseless(u"end\\s+$0"_s, roIgnoreCase);
    caseless.BindVariables([](int) { return QStringView(u"Sub"); });
    EXPECT_TRUE(caseless.MatchAt(u"END SUB", 0, 7));
    caseless.UnbindVariables(); // empty again
    EXPECT_TRUE(caseless.MatchAt(u"end ", 0, 4));

    // Literal dollars and dollars in classes are no variables.
    TQZVRegExp literal(u"\\$1[$2]"_s);
    EXPECT_FALSE(literal.NeedVariables());
    EXPECT_TRUE(literal.MatchAt(u"$12", 0, 3));
}

TEST(QZVRegExpr, BoundFormsAreKeptAndReused)
{
    TQZVRegExp re(u"$0"_s);
    // More distinct values than the object keeps: older ones are compiled again when needed.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 50; ++i) {
            const QString value = u"v"_s + QString::number(i);
            re.BindVariables([&](int) { return QStringView(value); });
            ASSERT_TRUE(re.MatchAt(value, 0, value.size()));
            EXPECT_EQ(re.GroupEnd(0), value.size());
        }
    // Binding the same value again, or the values of the unbound form, changes nothing.
    re.BindVariables([](int) { return QStringView(u"v7"); });
    re.BindVariables([](int) { return QStringView(u"v7"); });
    EXPECT_TRUE(re.MatchAt(u"v7", 0, 2));
    re.BindVariables([](int) { return QStringView(); });
    EXPECT_TRUE(re.MatchAt(u"v7", 0, 2));
    EXPECT_EQ(re.GroupEnd(0), 0);

    // A value that is not valid UTF-16 can match nothing.
    const QString bad(QChar(0xDC00));
    re.BindVariables([&](int) { return QStringView(bad); });
    EXPECT_FALSE(re.MatchAt(bad, 0, 1));
}

TEST(QZVRegExpr, Substitute)
{
    TQZVRegExp re(u"(\\w+)=(\\d+)?"_s);
    const QString text = u"x key= y"_s;
    ASSERT_TRUE(re.Search(text, 0));
    const struct { QString templ, expected; } cases[] = {
        {u"$2:$1"_s, u":key"_s},
        {u"${1}0"_s, u"key0"_s},
        {u"[$&]"_s, u"[key=]"_s},
        {u"$$1 \\1\\t\\\\"_s, u"$1 key\t\\"_s},
        {u"${x}"_s, u"${x}"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.templ).toStdString());
        EXPECT_EQ(re.Substitute(text, c.templ), c.expected);
    }
}

TEST(QZVRegExpr, CompilingTheSamePatternAgainKeepsIt)
{
    TQZVRegExp re(u"(a)(b)?"_s);
    EXPECT_EQ(re.GroupCount(), 3);
    re.Compile(u"(a)(b)?"_s);
    EXPECT_EQ(re.Pattern(), u"(a)(b)?"_s);
    re.Compile(u"(a)(b)?"_s, roIgnoreCase);
    EXPECT_TRUE(re.MatchAt(u"AB", 0, 2));
    EXPECT_EQ(re.Options(), TQZVRegExpOptions(roIgnoreCase));

    TQZVRegExp moved = std::move(re);
    EXPECT_EQ(moved.GroupEnd(2), 2); // the last match moves along
    EXPECT_TRUE(moved.MatchAt(u"ab", 0, 2));
    EXPECT_FALSE(re.IsCompiled());    // NOLINT(bugprone-use-after-move): cleared on purpose
    EXPECT_EQ(re.GroupStart(0), -1);
}

} // namespace
} // namespace qzv
