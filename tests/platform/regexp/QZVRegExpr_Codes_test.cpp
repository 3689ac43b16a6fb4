// Codes mode of TQZVRegExp: names, sets, variables and partial matches over integer codes.
#include <platform/regexp/QZVRegExpr.h>

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <vector>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

// Gives each name a code on first use, as the highlighting parser's content maps do; names in
// `unknown` have none. Codes start high enough to leave room for both sides of 255.
class Codes {
public:
    // The `unknown` check comes first, so a refused name yields -1 and is neither recorded nor
    // given a code. Any other name keeps the code of its first use for the life of the object,
    // which lets a pattern and its input agree as long as both are resolved through the same
    // Codes.
    int32_t operator()(const QString& AName)
    {
        if (unknown.contains(AName))
            return -1;
        // Recorded before the lookup, so a repeated name is listed once per request although its
        // code stays the same.
        names << AName;
        auto found = codes.constFind(AName);
        if (found != codes.constEnd())
            return *found;
        // Counting up from 250, the sixth new name gets 255 and the seventh 256.
        const int32_t code = next++;
        codes.insert(AName, code);
        return code;
    }
    // The codes of a blank-separated list of names (names with blanks are not used here).
    std::vector<int32_t> of(const QString& AList)
    {
        // Goes through operator(), so names first seen in an input also get fresh codes and are
        // added to `names`. An empty list gives an empty vector.
        std::vector<int32_t> result;
        for (const QString& name : AList.split(u' ', Qt::SkipEmptyParts))
            result.push_back((*this)(name));
        return result;
    }
    TQZVCodeResolver resolver()
    {
        // The lambda holds `this`, so the Codes object must stay alive and in place for as long as
        // the resolver is used.
        return [this](const QString& AName) { return (*this)(AName); };
    }

    // Tests may fill this by hand to fix a code. Such entries do not advance `next`, so they must
    // stay clear of the values it will hand out.
    QHash<QString, int32_t> codes;
    QStringList unknown;
    QStringList names; // every name asked for, in order
    int32_t next = 250;
};

// Writes each group as "start-end", or "-" for one that took no part, beginning with group 0, the
// whole match. A pattern with one group that matched a single code at the start gives "0-1 0-1".
QString groupsOf(const TQZVRegExp& re)
{
    QStringList parts;
    for (int g = 0; g < re.GroupCount(); ++g)
        parts << (re.GroupStart(g) < 0 ? u"-"_s : u"%1-%2"_s.arg(re.GroupStart(g)).arg(re.GroupEnd(g)));
    return parts.join(u' ');
}

// Turns the result into words so that a failed comparison prints something readable. Whatever is
// neither mrMatch nor mrNeedMore counts as "no match".
const char* resultName(TQZVMatchResult AResult)
{
    return AResult == mrMatch ? "match" : AResult == mrNeedMore ? "need more" : "no match";
}

// Each row gets its own name table and expression, so no row depends on another. Positions count
// codes, not characters: `kw:begin` at position 1 of `id kw:begin` is the match 1-2.
TEST(QZVRegExprCodes, MatchesAtAPositionWithPartialAnswers)
{
    const struct {
        QString pattern;
        QString input; // names, blank-separated
        qsizetype pos;
        TQZVMatchResult result;
        QString groups; // for mrMatch; for mrNeedMore the start of the partial match
    } cases[] = {
        {u"kw:begin"_s, u"kw:begin id"_s, 0, mrMatch, u"0-1"_s},
        {u"kw:begin"_s, u"id kw:begin"_s, 0, mrNoMatch, u""_s},          // anchored
        {u"kw:begin"_s, u"id kw:begin"_s, 1, mrMatch, u"1-2"_s},
        {u"kw:function id sym:("_s, u"kw:function id"_s, 0, mrNeedMore, u"0"_s},
        {u"kw:function id sym:("_s, u"kw:function sym:("_s, 0, mrNoMatch, u""_s},
        {u"kw:function id sym:("_s, u"kw:function id sym:("_s, 0, mrMatch, u"0-3"_s},
        {u"id +"_s, u"id id kw:x"_s, 0, mrMatch, u"0-2"_s},
        {u"id +"_s, u"id id"_s, 0, mrNeedMore, u"0"_s},                  // more ids could follow
        {u"id +?"_s, u"id id"_s, 0, mrMatch, u"0-1"_s},                  // lazy: one is enough
        {u"( kw:begin | kw:try ) id *"_s, u"kw:try kw:end"_s, 0, mrMatch, u"0-1 0-1"_s},
        {u"(kw:begin | kw:try ) (id ) ?"_s, u"kw:begin kw:end"_s, 0, mrMatch, u"0-1 0-1 -"_s},
        {u"[ kw:if kw:while ] id"_s, u"kw:while id"_s, 0, mrMatch, u"0-2"_s},
        {u"[^ kw:if kw:while ] id"_s, u"kw:while id"_s, 0, mrNoMatch, u""_s},
        {u"[^ kw:if kw:while ] id"_s, u"kw:for id"_s, 0, mrMatch, u"0-2"_s},
        {u"[ ] id"_s, u"id id"_s, 0, mrNoMatch, u""_s},                   // an empty set matches nothing
        {u"[^ ] id"_s, u"kw:x id"_s, 0, mrMatch, u"0-2"_s},              // its negation anything
        {u"kw:if . kw:then"_s, u"kw:if line-feed kw:then"_s, 0, mrMatch, u"0-3"_s},
        {u"kw:x {2}"_s, u"kw:x kw:x kw:x"_s, 0, mrMatch, u"0-2"_s},      // a quantifier in braces
        {u"kw:x {2,} +"_s, u"kw:x kw:x kw:y"_s, 0, mrMatch, u"0-2"_s},
        {u"sym:( (?= sym:) )"_s, u"sym:( sym:)"_s, 0, mrMatch, u"0-1"_s},  // look-ahead
        {u"sym:( (?! sym:) )"_s, u"sym:( sym:)"_s, 0, mrNoMatch, u""_s},
        {u"sym:( (?= sym:) )"_s, u"sym:("_s, 0, mrNeedMore, u"0"_s},
        {u"(?<= kw:end ) sym:;"_s, u"kw:end sym:;"_s, 1, mrMatch, u"1-2"_s}, // look-behind
        {u"id"_s, u"id"_s, 1, mrNeedMore, u"1"_s},                        // nothing left to read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern + u" on "_s + c.input).toStdString());
        Codes codes;
        // Must be set before the input is resolved, or the name would get a code from 250 up.
        codes.codes.insert(u"line-feed"_s, 10); // `.` takes every code, 10 included
        TQZVRegExp re;
        re.CompileCodes(c.pattern, codes.resolver());
        const std::vector<int32_t> input = codes.of(c.input);
        const TQZVMatchResult result = re.MatchCodesAt(input, c.pos, qsizetype(input.size()));
        EXPECT_STREQ(resultName(result), resultName(c.result));
        if (result == mrMatch) {
            EXPECT_TRUE(re.Matched());
            EXPECT_EQ(groupsOf(re), c.groups);
        } else if (result == mrNeedMore) {
            // A partial match does not count as matched, yet group 0 still tells where it began,
            // so a caller knows from which code to retry once more input is there.
            EXPECT_FALSE(re.Matched());
            EXPECT_EQ(QString::number(re.GroupStart(0)), c.groups);
        }
    }
}

TEST(QZVRegExprCodes, NamesReachTheResolverAsWritten)
{
    Codes codes;
    TQZVRegExp re;
    re.CompileCodes(u"{sym:a b} kw:x\\ y sym:\\\\ sym:) {st:\\}} ^x st:/* [ kw:p {kw:q r} ] id"_s, codes.resolver());
    const QStringList expected = {u"sym:a b"_s, u"kw:x y"_s, u"sym:\\"_s, u"sym:)"_s, u"st:}"_s,
                                  u"^x"_s, u"st:/*"_s, u"kw:p"_s, u"kw:q r"_s, u"id"_s};
    EXPECT_EQ(codes.names, expected);
    EXPECT_EQ(re.GroupCount(), 1);
    // Only the first two of the pattern's nine items are supplied, so the right answer is a
    // partial match.
    const std::vector<int32_t> input = {codes.codes[u"sym:a b"_s], codes.codes[u"kw:x y"_s]};
    EXPECT_EQ(re.MatchCodesAt(input, 0, 2), mrNeedMore);
    // The next check shows that codes mode is on, so it is MatchAt itself that has to return false
    // here.
    EXPECT_FALSE(re.IsCodesMode() && re.MatchAt(u"abc", 0, 3)); // text matching is refused
    EXPECT_TRUE(re.IsCodesMode());
}

TEST(QZVRegExprCodes, VariablesCarryTheStartMatch)
{
    // The VBScript way: `End Sub` closes a block opened by `Sub`, not one opened by `If`.
    Codes codes;
    TQZVRegExp start, end;
    start.CompileCodes(u"( kw:sub | kw:function | kw:if )"_s, codes.resolver());
    end.CompileCodes(u"kw:end  $1"_s, codes.resolver());
    EXPECT_TRUE(end.NeedVariables());
    EXPECT_EQ(end.MaxVarId(), 1);
    // Kept as a copy, so that it can be compared with the set reported after binding.
    const TQZVRegExpFirstChars first = end.FirstChars(); // holds for every binding
    EXPECT_TRUE(first.Accepts(char32_t(codes.codes[u"kw:end"_s])));
    EXPECT_FALSE(first.Accepts(char32_t(codes.codes[u"kw:sub"_s])));
    EXPECT_FALSE(end.CanMatchEmpty());

    const std::vector<int32_t> opened = codes.of(u"kw:sub id"_s);
    ASSERT_EQ(start.MatchCodesAt(opened, 0, 2), mrMatch);
    // The match on `kw:sub id` gives group 1 the range 0-1, so this holds just the code of
    // `kw:sub`, 250.
    std::vector<int32_t> captured(opened.begin() + start.GroupStart(1), opened.begin() + start.GroupEnd(1));
    end.BindCodeVariables([&](int id) { return id == 1 ? std::span<const int32_t>(captured) : std::span<const int32_t>(); });
    EXPECT_EQ(end.FirstChars().AcceptedAnsiChars, first.AcceptedAnsiChars);

    const std::vector<int32_t> endSub = codes.of(u"kw:end kw:sub"_s);
    const std::vector<int32_t> endIf = codes.of(u"kw:end kw:if"_s);
    EXPECT_EQ(end.MatchCodesAt(endSub, 0, 2), mrMatch);
    EXPECT_EQ(end.MatchCodesAt(endIf, 0, 2), mrNoMatch);
    // With the range cut to one code, `kw:end` fits but the bound `kw:sub` is still to come.
    EXPECT_EQ(end.MatchCodesAt(endSub, 0, 1), mrNeedMore);

    end.UnbindVariables(); // `kw:end` alone
    EXPECT_EQ(end.MatchCodesAt(endIf, 0, 2), mrMatch);
    // The unbound `$1` takes no codes, so the match ends after `kw:end` and leaves `kw:if` unread.
    EXPECT_EQ(end.GroupEnd(0), 1);
}

TEST(QZVRegExprCodes, FirstCodesAndEmptyMatches)
{
    Codes codes;
    // Fixed codes on both sides of 255, with 7 and 8 side by side so that a set accepting a
    // neighbour by mistake would show.
    codes.codes = {{u"low"_s, 7}, {u"high"_s, 300}, {u"other"_s, 8}};
    const struct {
        QString pattern;
        bool low, high, other, canMatchEmpty, all;
    } cases[] = {
        {u"low other"_s, true, false, false, false, false},
        {u"high | low"_s, true, true, false, false, false},
        {u"[ low other ]"_s, true, false, true, false, false},
        {u"low *"_s, false, false, false, true, true},
        {u"(?= high )"_s, false, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        TQZVRegExp re;
        re.CompileCodes(c.pattern, codes.resolver());
        const TQZVRegExpFirstChars& first = re.FirstChars();
        // When everything is accepted, the single flags of the row say nothing, so they are not
        // compared.
        if (!c.all) {
            EXPECT_EQ(first.Accepts(7), c.low);
            EXPECT_EQ(first.Accepts(300), c.high);
            EXPECT_EQ(first.Accepts(8), c.other);
        }
        EXPECT_EQ(first.AcceptsAll(), c.all);
        // Matching empty does not imply accepting all: `(?= high )` takes no codes but still needs
        // `high` next, while `low *` succeeds in front of anything.
        EXPECT_EQ(re.CanMatchEmpty(), c.canMatchEmpty);
    }
}

// Offsets count characters of the pattern as written, not items: in `kw:a | * kw:b` the stray `*`
// is at 7. After each failure the object must be left uncompiled and match nothing.
TEST(QZVRegExprCodes, MalformedPatternsAreReported)
{
    const struct {
        QString pattern;
        QString message;
        qsizetype offset;
    } cases[] = {
        {u"kw:a [ kw:b"_s, u"Missing ']' for the set opened at offset 5"_s, 5},
        {u"kw:a ]"_s, u"']' without an open set at offset 5"_s, 5},
        {u"{kw:a b"_s, u"Missing '}' for the name opened at offset 0"_s, 0},
        {u"kw:a {}"_s, u"Empty code name at offset 5"_s, 5},
        {u"$x"_s, u"'$' must be followed by a variable number 0..99 at offset 0"_s, 0},
        {u"$123"_s, u"'$' must be followed by a variable number 0..99 at offset 0"_s, 0},
        {u"kw:a missing"_s, u"Unknown code name 'missing' at offset 5"_s, 5},
        {u"[ kw:a ( ]"_s, u"Only code names may stand in a set, at offset 7"_s, 7},
        {u"(?i) kw:a"_s, u"Unsupported group construct at offset 0"_s, 0},
        {u"( kw:a"_s, u"missing closing parenthesis at offset 6"_s, 6},        // PCRE2's, mapped back
        {u"kw:a ) kw:b"_s, u"unmatched closing parenthesis at offset 5"_s, 5},
        {u"kw:a | * kw:b"_s, u"quantifier does not follow a repeatable item at offset 7"_s, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        Codes codes;
        // Makes the resolver answer -1 for this name, which CompileCodes reports as an unknown
        // code name.
        codes.unknown << u"missing"_s;
        TQZVRegExp re;
        try {
            re.CompileCodes(c.pattern, codes.resolver());
            ADD_FAILURE() << "compiled";
        } catch (const EQZVRegExpError& e) {
            EXPECT_EQ(e.Message().toStdString(), c.message.toStdString());
            EXPECT_EQ(e.ErrorOffset(), c.offset);
        }
        EXPECT_FALSE(re.IsCompiled());
        // 250 is the code `kw:a` gets as the first name resolved, so a pattern left half in place
        // could match here.
        const std::vector<int32_t> input = {250, 251};
        EXPECT_EQ(re.MatchCodesAt(input, 0, 2), mrNoMatch);
    }
}

TEST(QZVRegExprCodes, ResolverErrorsPassThrough)
{
    TQZVRegExp re;
    const auto throwing = [](const QString& AName) -> int32_t {
        // Unlike a returned -1, which becomes an EQZVRegExpError, an exception from the resolver
        // must reach the caller with its own type and message.
        throw EConvertError(u"Malformed int-code name: "_s + AName);
    };
    try {
        re.CompileCodes(u"nocolon"_s, throwing);
        ADD_FAILURE() << "compiled";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Malformed int-code name: nocolon"_s);
    }
    EXPECT_FALSE(re.IsCompiled());
}

TEST(QZVRegExprCodes, LimitExceededAfterCatastrophicBacktracking)
{
    Codes codes;
    TQZVRegExp re;
    // A run of ids can be split into ones and twos in many ways: 3 ids in 3 ways, 64 ids in more
    // than 10^13. Since `kw:end` never follows, a backtracking matcher would try them all.
    re.CompileCodes(u"( id | id id )+ kw:end"_s, codes.resolver());
    std::vector<int32_t> input(64, codes(u"id"_s));
    // A code that fits nowhere in the pattern. Without it the ids would run to the end of the
    // input and the answer could be mrNeedMore.
    input.push_back(codes(u"sym:;"_s));
    EXPECT_EQ(re.MatchCodesAt(input, 0, qsizetype(input.size())), mrNoMatch);
    // The result alone looks like an ordinary failure; only this flag tells that the search was
    // cut short. It describes the last call, so the plain match below clears it.
    EXPECT_TRUE(re.LimitExceeded());
    const auto plain = codes.of(u"id id kw:end"_s);
    EXPECT_EQ(re.MatchCodesAt(plain, 0, qsizetype(plain.size())), mrMatch);
    EXPECT_FALSE(re.LimitExceeded());
}

TEST(QZVRegExprCodes, LargeAndSurrogateRangeCodesAreOrdinary)
{
    Codes codes;
    // One code in the surrogate range, one past the last Unicode code point, and 0, which is a
    // valid code and not an end mark; only the resolver's -1 stands for an unknown name.
    codes.codes = {{u"a"_s, 0xD800}, {u"b"_s, 0x10FFFF + 5}, {u"c"_s, 0}};
    TQZVRegExp re;
    re.CompileCodes(u"a b c"_s, codes.resolver());
    const std::vector<int32_t> input = {0xD800, 0x10FFFF + 5, 0};
    EXPECT_EQ(re.MatchCodesAt(input, 0, 3), mrMatch);
    // Each code counts as one position whatever its size, so three codes end at 3.
    EXPECT_EQ(re.GroupEnd(0), 3);
}

} // namespace
} // namespace qzv
