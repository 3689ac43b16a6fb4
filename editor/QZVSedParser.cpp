// Highlighting parser: tokenising lines, contexts across lines, syntax blocks over token codes,
// fold regions, snapshots, the token cache and invalidation after edits.
#include "QZVSedParser.h"
#include "QZVSedParser_p.h"
#include "QZVSedDocument.h"

#include <algorithm>

namespace qzv {

using namespace Qt::StringLiterals;
using namespace parser_detail;

namespace {

constexpr int TokenCacheLines = 201;
constexpr int SnapshotEvery = 50;
// Lines this far above the requested one are parsed for their state only, without items.
constexpr int ItemsAbove = TokenCacheLines / 3;
constexpr int LinesBelow = TokenCacheLines / 2 + 1;
// A rule that enters a scheme without consuming text could nest without end; past this depth
// no further scheme is entered.
constexpr int MaxContextDepth = 64;
// Steps allowed at one position before it is forced forward: rules that match empty text or
// contexts that end as soon as they start must not hold the parser.
constexpr int MaxStepsAtPosition = 16;
// Group 0, the whole match, counts too, so groups 1 to 15 are kept and higher ones are treated as
// not matched.
constexpr int MaxGroups = 16;
// A pending syntax match is tried again over the whole tail with every new code, and every
// snapshot copies the tail: a scheme's syntaxTailMaxLength above this counts as this, or a
// start pattern that keeps waiting would make highlighting quadratic.
constexpr int MaxSyntaxTail = 2000;

// Tells whether a gap holds nothing visible to syntax; empty text counts as ignorable. The test
// goes by UTF-16 unit, so a character outside the basic plane arrives as two surrogates and is
// ignored as well.
bool isIgnorable(QStringView AText)
{
    for (QChar c : AText) {
        if (c.unicode() <= 32)
            continue;
        switch (c.category()) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
            continue;
        default:
            return false;
        }
    }
    return true;
}

// The groups of one match, taken from the regex at once: feeding syntax runs other regexes.
struct MatchRec {
    int count = 0;
    int starts[MaxGroups];
    int ends[MaxGroups];

    void Take(const TQZVRegExp& ARegex)
    {
        count = std::min(ARegex.GroupCount(), MaxGroups);
        for (int g = 0; g < count; ++g) {
            starts[g] = int(ARegex.GroupStart(g));
            ends[g] = int(ARegex.GroupEnd(g));
        }
    }
    // A group that took no part in the match has a negative start, which is different from a group
    // that matched empty text.
    bool Has(int AGroup) const { return AGroup < count && starts[AGroup] >= 0; }
};

} // namespace

// ---- open syntax blocks ----------------------------------------------------------------------

parser_detail::OpenBlock::~OpenBlock()
{
    // Unlinks the chain in a loop, because letting each block destroy its Prev would recurse once
    // per nesting level and could exhaust the stack. It stops at the first block with another
    // owner, such as a snapshot, since that one and all below it live on.
    OpenBlockPtr link = std::move(Prev);
    while (link && link.use_count() == 1) {
        OpenBlockPtr next = std::move(link->Prev);
        link = std::move(next);
    }
}

// ---- attributes --------------------------------------------------------------------------------

TQZVEditAttributes TQZVEditAttributes::MergedWith(const TQZVEditAttributes& B) const
{
    TQZVEditAttributes r = *this;
    if (B.AttributesSet.testFlag(TQZVEditAttributeSet::asBackgroundColor))
        r.BackgroundColor = B.BackgroundColor;
    if (B.AttributesSet.testFlag(TQZVEditAttributeSet::asTextColor))
        r.TextColor = B.TextColor;
    r.FontStyle |= B.FontStyle;
    if (CustomAttributes && B.CustomAttributes) {
        auto merged = std::make_shared<QHash<QString, QString>>(*CustomAttributes);
        merged->insert(*B.CustomAttributes);
        r.CustomAttributes = std::move(merged);
    } else if (B.CustomAttributes) {
        r.CustomAttributes = B.CustomAttributes;
    }
    r.AttributesSet |= B.AttributesSet;
    return r;
}

// Custom attributes are compared by pointer, not by content, so two separately built maps with
// equal entries make the sets differ; Emit then keeps neighbouring runs as separate items.
bool TQZVEditAttributes::operator==(const TQZVEditAttributes& AOther) const
{
    return BackgroundColor == AOther.BackgroundColor && TextColor == AOther.TextColor && FontStyle == AOther.FontStyle
           && AttributesSet == AOther.AttributesSet && CustomAttributes == AOther.CustomAttributes;
}

// ---- parsed lines ------------------------------------------------------------------------------

int TQZVEditParsedLine::GetTokenIdx(int ACol) const
{
    if (FItems.empty())
        throw EQZVEditParserError(u"This line does not have any tokens"_s);
    // ACol counts from the line start while items hold document offsets. With items at 100, 103
    // and 107, column 4 is offset 104; the first item starting after it is number 2, so the result
    // is 1. A column past the end gives the last item.
    const int offset = FItems.front().Start + ACol;
    const auto it = std::upper_bound(FItems.begin(), FItems.end(), offset,
                                     [](int AOffset, const TQZVEditParsedToken& t) { return AOffset < t.Start; });
    return std::max(0, int(it - FItems.begin()) - 1);
}

int TQZVEditParsedLine::GetTokens(int AStart, int ACount, std::vector<TQZVEditParsedToken>& AArr) const
{
    if (AStart < 0 || AStart > TokenCount())
        throw EQZVEditParserError(u"Bad index for token: %1. Valid range: [%2, %3]"_s.arg(AStart).arg(0).arg(TokenCount() - 1));
    // A count that is too large is cut to what is left and a negative one gives 0, so the range
    // copied stays inside the items.
    const int n = std::max(0, std::min(TokenCount() - AStart, ACount));
    AArr.assign(FItems.begin() + AStart, FItems.begin() + AStart + n);
    return n;
}

// ---- one line ----------------------------------------------------------------------------------

namespace {

// Parses one line, starting from the contexts the previous line left in ctx and leaving there the
// state for the next. Run walks the text; Emit turns each piece into an item when build is set,
// and hands it to Feed, which adds a token code to the context's tail when analyse is set.
// RunSyntax matches syntax blocks over these codes, and UpdateFolds makes fold nodes of the open
// blocks. With analyse off, only contexts and items are produced and folds stay untouched.
class LineParser {
public:
    LineParser(TQZVEditParser::Impl& AImpl, ParserContext& AContext, int ALine, QStringView AText, int ALineStart,
               bool ABuild, bool AAnalyse, bool ADocumentEnd, TQZVEditParsedLine* AOut)
        : m(AImpl), ctx(AContext), line(ALine), text(AText), lineStart(ALineStart), build(ABuild), analyse(AAnalyse),
          documentEnd(ADocumentEnd), items(AOut)
    {
    }

    void Run();

private:
    ContextItem& Top() { return ctx.items.back(); }
    // How far a match from APos may read: as far as rules parse a line, so that a long line
    // costs each match a bounded amount (a pattern like ' (?: [^'] | '' )* over megabytes of
    // one line backtracks through heap frames for seconds).
    int Reach(int APos) const { return int(std::min<qsizetype>(text.size(), qsizetype(APos) + m.maxLineLength)); }
    void Emit(int AFrom, int ATo, int AToken, bool AGap);
    void EmitDefault(int ATo) { Emit(last, ATo, Top().scheme->DefaultToken, true); }
    void EmitMatch(const MatchRec& AMatch, const Rule& ARule, int ARow, int AKeywordToken);
    void Feed(ContextItem& AContext, int AToken, QStringView AContent, bool AGap);
    bool EndMatches(ContextItem& AContext, int APos, MatchRec* AMatch);
    void EnterScheme(Rule& ARule, const MatchRec* AStart, std::vector<QString> AVariables);
    void PopContext();
    bool TryRules(int& APos, bool ALineStartFlag);

    // Syntax blocks
    void RunSyntax(ContextItem& AContext, bool AClosing);
    void CloseBlock(ContextItem& AContext);
    void UpdateFolds();

    TQZVEditParser::Impl& m;
    ParserContext& ctx;
    int line;
    QStringView text;
    int lineStart;
    bool build;
    bool analyse;
    bool documentEnd;
    TQZVEditParsedLine* items;
    // Column up to which text has been emitted. Text between it and the current position is an
    // unclaimed gap, which EmitDefault gives to the scheme's default token.
    int last = 0;
};

// Adds the code for one piece of text to the context's tail and tries the syntax blocks at once.
// Blank gaps and tokens the scheme skips add no code, so patterns over codes need not allow for
// them.
void LineParser::Feed(ContextItem& AContext, int AToken, QStringView AContent, bool AGap)
{
    Scheme& scheme = *AContext.scheme;
    if (!analyse || scheme.SynBlocksHash.empty)
        return;
    if (AGap && isIgnorable(AContent))
        return;
    if (std::size_t(AToken) < scheme.SkipSyntaxTokens.size() && scheme.SkipSyntaxTokens[std::size_t(AToken)])
        return;
    const TokenProps& token = *m.tokens[std::size_t(AToken)];
    int code = token.DefaultContentID;
    // A gap is whatever text no rule claimed: it stands for its token, never for a named text.
    if (!AGap && !AContent.isEmpty() && !token.ContentMap.isEmpty()) {
        const bool ignoreCase = scheme.AllIgnoreCase || (AToken == m.keywordToken && scheme.KeywordsIgnoreCase);
        const QString key = ignoreCase ? AContent.toString().toCaseFolded() : AContent.toString();
        // A text listed in the content map has a code of its own, so a block pattern can ask for
        // one particular word; other texts of the token share its default code.
        code = (ignoreCase ? token.ContentMapCI : token.ContentMap).value(key, code);
    }
    AContext.SyntaxTail.push_back(code);
    // TailLines runs parallel to SyntaxTail, one line number per code. Whatever adds or removes
    // codes must do the same to both, or blocks would get wrong start lines.
    AContext.TailLines.push_back(line);
    RunSyntax(AContext, false);
}

void LineParser::Emit(int AFrom, int ATo, int AToken, bool AGap)
{
    if (ATo <= AFrom)
        return;
    ContextItem& c = Top();
    if (build) {
        const TQZVEditAttributes attrs = c.DefaultAttributes.MergedWith(m.tokens[std::size_t(AToken)]->Attributes);
        auto& list = TQZVEditParser::Impl::ItemsOf(*items);
        // Adjacent runs with the same token and attributes become one item, so a default run
        // emitted in several pieces still shows as one. The codes are fed per piece regardless.
        if (!list.empty() && list.back().TokenID == AToken && list.back().Attrs == attrs
            && list.back().Start + list.back().Count == lineStart + AFrom)
            list.back().Count += ATo - AFrom;
        else
            list.push_back({lineStart + AFrom, ATo - AFrom, attrs, AToken});
    }
    Feed(c, AToken, text.mid(AFrom, ATo - AFrom), AGap);
    last = ATo;
}

// Emits the gap before the match and then the match itself, in the context on top, with the tokens
// of row ARow: 0 for a rule's start pattern, 1 for its end pattern. AKeywordToken, when not
// negative, replaces the row.
void LineParser::EmitMatch(const MatchRec& AMatch, const Rule& ARule, int ARow, int AKeywordToken)
{
    const int start = AMatch.starts[0];
    const int end = AMatch.ends[0];
    EmitDefault(start);
    const auto& row = ARule.Tokens[std::size_t(ARow)];
    if (AKeywordToken >= 0) {
        if (start == end)
            Feed(Top(), AKeywordToken, {}, false);
        Emit(start, end, AKeywordToken, false);
        return;
    }
    // An empty match has no text to show but still feeds a code, so a syntax block can react to a
    // position such as the end of a line.
    if (start == end) {
        const auto first = std::find_if(row.begin(), row.end(), [](int t) { return t >= 0; });
        Feed(Top(), first != row.end() ? *first : Top().scheme->DefaultToken, {}, false);
        return;
    }
    if (!row.empty() && row[0] >= 0) {
        Emit(start, end, row[0], false);
        return;
    }
    // Groups with a token, in order; a group inside an earlier token group is ignored.
    int cursor = start;
    int previousEnd = -1;
    for (int g = 1; g < AMatch.count; ++g) {
        if (!AMatch.Has(g) || std::size_t(g) >= row.size() || row[std::size_t(g)] < 0)
            continue;
        if (previousEnd >= AMatch.ends[g])
            continue;
        // For a match 10..20 with token groups 10..13 and 15..20 this emits 10..13, the default
        // token for 13..15, then 15..20. A group that overlaps the one before it loses the part
        // already emitted.
        const int gs = std::max(AMatch.starts[g], cursor);
        Emit(cursor, gs, Top().scheme->DefaultToken, true);
        Emit(gs, AMatch.ends[g], row[std::size_t(g)], false);
        cursor = std::max(cursor, AMatch.ends[g]);
        previousEnd = AMatch.ends[g];
    }
    Emit(cursor, end, Top().scheme->DefaultToken, true);
    last = std::max(last, end);
}

// Tells whether AContext ends at APos, either because its region is used up or because its end
// pattern matches here. AMatch is filled only in the second case, so Run has to tell the two apart
// before it uses the match.
bool LineParser::EndMatches(ContextItem& AContext, int APos, MatchRec* AMatch)
{
    if (AContext.EndOfScheme >= 0 && APos >= AContext.EndOfScheme)
        return true;
    Rule* rule = AContext.SchemeEndRule;
    if (!rule || !rule->IsBlockRule())
        return false;
    const auto end = int(text.size());
    // A quick refusal by first character. At the end of the text there is no character to test,
    // and a pattern that matches empty text there must still get its try.
    if (APos < end && !rule->EndRegex.FirstChars().Accepts(text[APos].unicode()))
        return false;
    // The regex belongs to the rule and is shared by all contexts entered through it, so the texts
    // captured by this context's start match are bound again before each try. That is how an end
    // pattern can require the same word its start found.
    if (rule->EndRegex.NeedVariables()) {
        const auto& vars = AContext.Variables;
        rule->EndRegex.BindVariables([&](int AId) {
            return AId < int(vars.size()) ? QStringView(vars[std::size_t(AId)]) : QStringView();
        });
    }
    if (!rule->EndRegex.MatchAt(text, APos, Reach(APos)))
        return false;
    if (AMatch)
        AMatch->Take(rule->EndRegex);
    return true;
}

void LineParser::EnterScheme(Rule& ARule, const MatchRec* AStart, std::vector<QString> AVariables)
{
    ContextItem& parent = Top();
    ContextItem inner;
    inner.scheme = ARule.InnerScheme;
    inner.SchemeEndRule = &ARule;
    // A block rule lasts until its end pattern matches, possibly many lines on, so it has no end
    // column. Another rule covers just the text it matched: for a match 4..12 the inner scheme
    // ends at 12. A chained block comes without a start match and gets no end column either.
    inner.EndOfScheme = ARule.IsBlockRule() || !AStart ? -1 : AStart->ends[0];
    // Handed down: once one enclosing rule closes its inner schemes, every scheme nested below it
    // must watch for the ends of its parents.
    inner.CheckEndParentContext = parent.CheckEndParentContext || (parent.SchemeEndRule && parent.SchemeEndRule->CloseInnerSchemes);
    inner.DefaultAttributes = parent.DefaultAttributes.MergedWith(m.tokens[std::size_t(ARule.InnerScheme->DefaultToken)]->Attributes);
    inner.Variables = std::move(AVariables);
    ctx.items.push_back(std::move(inner));
}

// Blocks still open inside a scheme close with it.
void LineParser::PopContext()
{
    RunSyntax(Top(), true);
    ctx.items.pop_back();
}

bool LineParser::TryRules(int& APos, bool ALineStartFlag)
{
    const auto end = int(text.size());
    ContextItem& c = Top();
    // A match may not read beyond the region of the current context, or an inner scheme would
    // claim text that belongs to its parent.
    const int limit = std::min(Reach(APos), c.EndOfScheme >= 0 ? c.EndOfScheme : end);
    const char32_t code = APos < end ? text[APos].unicode() : 0;
    // Only rules that can start with this character are tried, in list order, and the first one
    // that consumes text or enters a scheme wins. At the end of the text the lookup uses 0.
    for (Rule* rule : c.scheme->RulesHash.For(code)) {
        if (rule->LineBound && !ALineStartFlag)
            continue;
        if (rule->InnerScheme && int(ctx.items.size()) >= MaxContextDepth)
            continue;
        if (!rule->StartRegex.MatchAt(text, APos, limit))
            continue;
        MatchRec match;
        match.Take(rule->StartRegex);
        if (rule->InnerScheme) {
            // The gap before the match and the code for the inner text belong to the parent, so
            // both must go out before EnterScheme changes the top context.
            EmitDefault(APos);
            // The parent sees the whole inner text as one code of the inner scheme's token.
            const int group = rule->InnerContentGroup;
            const QStringView content = group >= 0 && match.Has(group)
                                            ? text.mid(match.starts[group], match.ends[group] - match.starts[group])
                                            : QStringView();
            Feed(c, rule->InnerScheme->DefaultToken, content, false);
            std::vector<QString> variables;
            // One entry per group number, empty when the group did not match, because the end
            // pattern looks its variables up by index.
            if (rule->IsBlockRule() && rule->EndRegex.NeedVariables())
                for (int v = 0; v <= rule->EndRegex.MaxVarId(); ++v)
                    variables.push_back(match.Has(v) ? text.mid(match.starts[v], match.ends[v] - match.starts[v]).toString() : QString());
            EnterScheme(*rule, &match, std::move(variables));
            // With tokens for the start text, it is emitted in the new context and consumed.
            // Without them APos stays, and the inner scheme parses the start text by its own
            // rules; true is returned all the same, so Run continues there.
            if (rule->HasTokens[0]) {
                EmitMatch(match, *rule, 0, -1);
                APos = match.ends[0];
            }
            return true;
        }
        // A word in the scheme's keyword list gets the common keyword token; one that is not
        // listed gets the rule's own token but is still consumed by this rule.
        const int keywordToken = rule->kind == Rule::Kind::Keywords
                                     ? (rule->scheme->IsKeyword(text.mid(match.starts[0], match.ends[0] - match.starts[0]))
                                            ? m.keywordToken
                                            : rule->keywordToken)
                                     : -1;
        EmitMatch(match, *rule, 0, keywordToken);
        if (match.ends[0] == APos)
            continue; // matched nothing: let the other rules have the position
        APos = match.ends[0];
        return true;
    }
    return false;
}

void LineParser::Run()
{
    const auto end = int(text.size());
    const int limit = std::min(end, m.maxLineLength);
    if (analyse)
        UpdateFolds();
    bool lineStartFlag = true;
    int p = 0;
    int stuckAt = -1;
    int stuckSteps = 0;
    // The end position is included, so end patterns and empty matches get a try after the last
    // character, and an empty line gets one pass too.
    while (p <= end) {
        if (p == stuckAt) {
            // Entering and leaving contexts may leave p unchanged, so revisits are counted; the
            // 17th one at the same position moves on by one character.
            if (++stuckSteps > MaxStepsAtPosition) {
                ++p; // forced forward; the character joins the next default run
                stuckSteps = 0;
                continue;
            }
        } else {
            stuckAt = p;
            stuckSteps = 0;
        }
        // a. Does the current context, or one it closes with, end here?
        bool ends = false;
        bool ownMatch = false;
        MatchRec endMatch;
        if (ctx.items.size() > 1) {
            ContextItem& c = Top();
            if (EndMatches(c, p, &endMatch)) {
                ends = true;
                ownMatch = !(c.EndOfScheme >= 0 && p >= c.EndOfScheme);
            } else if (c.CheckEndParentContext) {
                // Only the top context is popped in this pass. Since p stays, the next pass tests
                // the new top at the same place, and so on outwards until the parent whose end
                // pattern matched is on top and emits the end text itself. The root context is
                // left out, as it does not end.
                for (int i = int(ctx.items.size()) - 2; i >= 1 && !ends; --i)
                    ends = EndMatches(ctx.items[std::size_t(i)], p, nullptr);
            }
        }
        if (ends) {
            // b. Leave it: the end text is the block's, then chained blocks follow.
            ContextItem& c = Top();
            Rule* rule = c.SchemeEndRule;
            // The end text is emitted before the pop, so it gets the attributes of the scheme it
            // closes and its code goes into that scheme's tail.
            if (ownMatch && rule->IsBlockRule()) {
                EmitMatch(endMatch, *rule, 1, -1);
                p = std::max(p, endMatch.ends[0]);
            } else {
                EmitDefault(p);
            }
            // Copied because PopContext destroys c, while a chained block still needs the captures
            // of the start pattern.
            std::vector<QString> variables = c.Variables;
            PopContext();
            // Regions nested in one another may end at the same column; all that are used up by p
            // go together.
            while (ctx.items.size() > 1 && Top().EndOfScheme >= 0 && p >= Top().EndOfScheme)
                PopContext();
            if (rule->ChainedBlockRule && rule->ChainedBlockRule->InnerScheme && int(ctx.items.size()) < MaxContextDepth)
                EnterScheme(*rule->ChainedBlockRule, nullptr, std::move(variables));
            lineStartFlag = false;
            continue;
        }
        // c. Rules of the current scheme; beyond the parse limit the rest is plain text.
        if (p < end && p >= limit) {
            EmitDefault(p);
            Emit(p, end, m.defaultToken, false);
            p = end;
            lineStartFlag = false;
            continue;
        }
        const int before = p;
        // A rule may have entered a scheme without consuming text; p must then stay, so it
        // advances only when no rule applied.
        if (!TryRules(p, lineStartFlag) && p == before)
            ++p;
        lineStartFlag = false;
    }
    // 2. The rest of the line, then contexts that end with it.
    if (last < end)
        EmitDefault(end);
    // No more codes will come after the last line, so pending matches are settled and all open
    // blocks close here, innermost context first.
    if (documentEnd && analyse)
        for (int i = int(ctx.items.size()) - 1; i >= 0; --i)
            RunSyntax(ctx.items[std::size_t(i)], true);
    // EndOfScheme is a column of this line and means nothing on the next one, so regions on top of
    // the stack end with the line.
    while (ctx.items.size() > 1 && Top().EndOfScheme >= 0)
        PopContext();
    // UpdateFolds runs twice per line. The call at the start lets a block that has just reached
    // its MinLines get its node before this line closes it; this one catches blocks opened on the
    // line that are already due.
    if (analyse)
        UpdateFolds();
}

// ---- syntax blocks -----------------------------------------------------------------------------

void LineParser::CloseBlock(ContextItem& AContext)
{
    const OpenBlock& block = *AContext.OpenSyntaxBlocks;
    if (const int node = block.CanFold ? m.NodeOf(block) : -1; node >= 0) {
        m.nodes[std::size_t(node)].EndLine = line;
        m.endIndex[line].push_back(node);
    }
    AContext.OpenSyntaxBlocks = block.Prev;
}

// Consumes the tail from the front: at each code it tries to close the innermost block, then to
// open a new one, and otherwise skips the code. When a pattern matches so far but needs more
// codes, the loop stops and the rest of the tail waits for the next Feed. With AClosing nothing
// more will come, so such a partial match counts as failed.
void LineParser::RunSyntax(ContextItem& AContext, bool AClosing)
{
    if (!analyse)
        return;
    auto& tail = AContext.SyntaxTail;
    const auto codes = std::span<const int32_t>(tail.data(), tail.size());
    const auto size = qsizetype(tail.size());
    int pos = AContext.SyntaxTailPos;
    bool waiting = false;
    while (pos < size && !waiting) {
        const int32_t code = tail[std::size_t(pos)];
        int next = -1;
        // The innermost open block's end first, unless a start is pending.
        if (AContext.OpenSyntaxBlocks && AContext.PartBlockKind_ != PartBlockKind::pbStart) {
            const OpenBlock& open = *AContext.OpenSyntaxBlocks;
            TQZVRegExp& endRegex = open.Block->EndRegex;
            if (endRegex.FirstChars().Accepts(char32_t(code))) {
                if (endRegex.NeedVariables()) {
                    const auto& vars = open.Variables;
                    endRegex.BindCodeVariables([&](int AId) {
                        return AId < int(vars.size()) ? std::span<const int32_t>(vars[std::size_t(AId)]) : std::span<const int32_t>();
                    });
                }
                const TQZVMatchResult r = endRegex.MatchCodesAt(codes, pos, size);
                if (r == mrNeedMore && !AClosing) {
                    AContext.PartBlockKind_ = PartBlockKind::pbEnd;
                    waiting = true;
                    break;
                }
                if (r == mrMatch) {
                    // The chosen group marks how much of the match is used up; codes after it are
                    // scanned again. If that group took no part, the end of the whole match
                    // serves.
                    const int group = open.Block->EndGroupUsed;
                    next = int(endRegex.GroupEnd(group) >= 0 ? endRegex.GroupEnd(group) : endRegex.GroupEnd(0));
                    CloseBlock(AContext);
                }
            }
        }
        if (next < 0) {
            const auto& chain = AContext.scheme->SynBlocksHash.For(char32_t(code));
            // A pending start resumes with the candidate that was waiting. The first code is
            // unchanged, so the chain is the same one, and the end pattern and earlier candidates
            // have already failed at this position.
            const int from = AContext.PartBlockKind_ == PartBlockKind::pbStart ? AContext.PartRef : 0;
            for (int i = from; i < int(chain.size()); ++i) {
                SyntaxBlock& block = *chain[std::size_t(i)];
                const TQZVMatchResult r = block.StartRegex.MatchCodesAt(codes, pos, size);
                if (r == mrNeedMore && !AClosing) {
                    AContext.PartBlockKind_ = PartBlockKind::pbStart;
                    AContext.PartRef = i;
                    waiting = true;
                    break;
                }
                if (r != mrMatch)
                    continue;
                auto open = std::make_shared<OpenBlock>();
                open->Block = &block;
                // The match may have waited over several lines, so the block starts on the line of
                // its first code, not on the line being parsed.
                open->StartLine = AContext.TailLines[std::size_t(pos)];
                open->DontCreateNode = m.endIndex.count(open->StartLine) > 0;
                open->CanFold = block.Capture && !open->DontCreateNode;
                // The number identifies the block across snapshots, so a context restored from one
                // finds the node already made for it.
                open->Serial = ++m.nextBlockSerial;
                if (block.EndRegex.NeedVariables())
                    for (int v = 0; v <= block.EndRegex.MaxVarId(); ++v) {
                        const auto gs = block.StartRegex.GroupStart(v);
                        const auto ge = block.StartRegex.GroupEnd(v);
                        open->Variables.emplace_back(gs >= 0 ? tail.begin() + gs : tail.begin(), gs >= 0 ? tail.begin() + ge : tail.begin());
                    }
                const int group = block.StartGroupUsed;
                next = int(block.StartRegex.GroupEnd(group) >= 0 ? block.StartRegex.GroupEnd(group) : block.StartRegex.GroupEnd(0));
                // Has to be read before the next line moves the list away. The link skips blocks
                // that cannot fold, so UpdateFolds does not walk over them; Prev keeps its target
                // alive.
                if (const OpenBlock* enclosing = AContext.OpenSyntaxBlocks.get())
                    open->PrevFoldable = enclosing->TopFoldable();
                open->Prev = std::move(AContext.OpenSyntaxBlocks);
                AContext.OpenSyntaxBlocks = std::move(open);
                break;
            }
            if (waiting)
                break;
        }
        AContext.PartBlockKind_ = PartBlockKind::pbNothing;
        // A match whose used part is empty would otherwise be found again at the same code without
        // end.
        pos = next > pos ? next : pos + 1;
    }
    if (AClosing) {
        AContext.PartBlockKind_ = PartBlockKind::pbNothing;
        while (AContext.OpenSyntaxBlocks)
            CloseBlock(AContext);
    }
    // Drop consumed codes; a pending match keeps its own from where it began.
    tail.erase(tail.begin(), tail.begin() + pos);
    AContext.TailLines.erase(AContext.TailLines.begin(), AContext.TailLines.begin() + pos);
    AContext.SyntaxTailPos = 0;
    // A start or end that waits too long is given up and its codes are lost; blocks already open
    // stay open.
    if (int(tail.size()) > std::min(AContext.scheme->SyntaxTailMaxLength, MaxSyntaxTail)) {
        tail.clear();
        AContext.TailLines.clear();
        AContext.PartBlockKind_ = PartBlockKind::pbNothing;
    }
}

// Capture blocks open long enough get fold nodes, outermost first; a block enclosing one that
// gets a node gets one too, so nodes always nest. That also means that below the innermost block
// with a node every foldable block has one: only the few opened since are looked at, so a line
// costs the same however deeply blocks nest.
void LineParser::UpdateFolds()
{
    // A pending match can still close a block, or open one whose start line lies further up, so
    // nodes wait until it is settled.
    for (const ContextItem& c : ctx.items)
        if (c.PartBlockKind_ != PartBlockKind::pbNothing)
            return;
    std::vector<const OpenBlock*>& waiting = m.foldWaiting; // innermost first
    waiting.clear();
    int parent = 0;
    for (auto c = ctx.items.rbegin(); c != ctx.items.rend() && parent == 0; ++c)
        for (const OpenBlock* b = c->OpenSyntaxBlocks ? c->OpenSyntaxBlocks->TopFoldable() : nullptr; b; b = b->PrevFoldable) {
            if (const int node = m.NodeOf(*b); node >= 0) {
                parent = node;
                break;
            }
            waiting.push_back(b);
        }
    const auto due = std::find_if(waiting.begin(), waiting.end(),
                                  [&](const OpenBlock* b) { return line - b->StartLine >= b->Block->MinLines; });
    if (due == waiting.end())
        return;
    // Outermost first, down to the innermost that is due.
    for (auto it = waiting.rbegin(); it != std::make_reverse_iterator(due); ++it) {
        const OpenBlock& b = **it;
        const int id = int(m.nodes.size());
        // Nodes are only appended, so a parent has a smaller id than its children and the creating
        // lines do not decrease along the list; InvalidateFrom relies on both.
        m.nodes.push_back(FoldNode{b.StartLine, -1, parent, line, b.Serial, {}});
        m.nodes[std::size_t(parent)].children.push_back(id);
        // An existing entry is kept, so when several folds start on one line the outermost, added
        // first, answers for it.
        m.startIndex.emplace(b.StartLine, id);
        m.blockNodes.emplace(b.Serial, id);
        parent = id;
    }
}

} // namespace

// ---- the parser --------------------------------------------------------------------------------

TQZVEditParser::TQZVEditParser() : d(std::make_unique<Impl>()) { d->ResetParse(); }

// Detaches from the document, but only if it still uses this parser, so that a parser set later is
// left in place.
TQZVEditParser::~TQZVEditParser()
{
    if (d->doc && d->doc->Parser() == this)
        d->doc->SetParser(nullptr);
}

void TQZVEditParser::SetDocument(TQZVEditDocument* ADocument)
{
    d->doc = ADocument;
    Refresh();
}

TQZVEditDocument* TQZVEditParser::GetDocument() const { return d->doc; }

// A change in one line can alter the state of every line below it, for instance by opening a
// comment, so this discards as much as LinesChangedFrom does.
void TQZVEditParser::LineChanged(int ALine) { d->InvalidateFrom(ALine); }
void TQZVEditParser::LinesChangedFrom(int AStart) { d->InvalidateFrom(AStart); }
void TQZVEditParser::Refresh() { d->ResetParse(); }

void TQZVEditParser::LoadSchemeDoc(const QString& ADocName, const QString& AAttrsDocName)
{
    d->Load(ADocName, AAttrsDocName);
}

void TQZVEditParser::UnloadSchemes() { d->Unload(); }
bool TQZVEditParser::SchemesLoaded() const { return d->root != nullptr; }

void TQZVEditParser::SetSchemeLoaders(TQZVEditParserSchemeLoader ASyntaxLoader, TQZVEditParserSchemeLoader AColorLoader)
{
    d->syntaxLoader = std::move(ASyntaxLoader);
    d->colorLoader = std::move(AColorLoader);
}

QString TQZVEditParser::SchemesDir() const { return d->schemesDir; }
void TQZVEditParser::SetSchemesDir(const QString& AValue) { d->schemesDir = AValue; }
QString TQZVEditParser::AttrsDir() const { return d->attrsDir; }
void TQZVEditParser::SetAttrsDir(const QString& AValue) { d->attrsDir = AValue; }
int TQZVEditParser::MaxLineLengthToParse() const { return d->maxLineLength; }

// Cached tokens and snapshots depend on the limit, so all are dropped. With 0, which also stands
// for negative values, lines are not matched against rules that consume text.
void TQZVEditParser::SetMaxLineLengthToParse(int AValue)
{
    d->maxLineLength = std::max(0, AValue);
    Refresh();
}

std::size_t TQZVEditParser::SnapshotCount() const { return d->snapshots.size(); }

QString TQZVEditParser::TokenName(int ATokenID) const
{
    return ATokenID >= 0 && ATokenID < int(d->tokens.size()) ? d->tokens[std::size_t(ATokenID)]->Name : QString();
}

// Matches the full name or its last part after a dot: "X" finds "X" and "A.X" but not "AX".
// Several schemes can define such a name, hence a list.
std::vector<int> TQZVEditParser::GetAllTokenIDs(const QString& ATokenName) const
{
    std::vector<int> ids;
    const QString suffix = u'.' + ATokenName;
    for (const auto& t : d->tokens)
        if (t->Name == ATokenName || t->Name.endsWith(suffix))
            ids.push_back(t->ID);
    return ids;
}

// ---- parsing and caches ------------------------------------------------------------------------

void TQZVEditParser::Impl::ResetParse()
{
    snapshots.clear();
    tokenLines.clear();
    lastAnalysed = -1;
    // Node 0 is the root that holds the outermost folds. It stands for no fold, which is why the
    // fold queries stop at id 0.
    nodes.assign(1, FoldNode{-1, -1, -1, -1, 0, {}});
    startIndex.clear();
    endIndex.clear();
    blockNodes.clear();
}

void TQZVEditParser::Impl::InvalidateFrom(int ALine)
{
    // The state at the start of ALine does not depend on ALine's text: that snapshot stays.
    snapshots.erase(snapshots.upper_bound(ALine), snapshots.end());
    const int kept = snapshots.empty() ? 0 : snapshots.rbegin()->first;
    if (snapshots.empty()) {
        ResetParse();
        return;
    }
    tokenLines.erase(tokenLines.lower_bound(ALine), tokenLines.end());
    // Fold nodes made or closed while analysing lines from the snapshot on are made again.
    std::size_t cut = nodes.size();
    while (cut > 1 && nodes[cut - 1].CreatedLine >= kept)
        --cut;
    // Newest first, so each node is the last child of its parent when its turn comes, and taking
    // it off the back is enough.
    for (std::size_t id = nodes.size(); id-- > cut;) {
        auto& siblings = nodes[std::size_t(nodes[id].Parent)].children;
        if (!siblings.empty() && siblings.back() == int(id))
            siblings.pop_back();
        const auto it = startIndex.find(nodes[id].StartLine);
        if (it != startIndex.end() && it->second == int(id))
            startIndex.erase(it);
        blockNodes.erase(nodes[id].BlockSerial);
    }
    nodes.resize(cut);
    // Surviving nodes that closed in the discarded part are open again. Their blocks are still
    // open in the kept snapshot, and closing them again sets a new end line.
    for (auto it = endIndex.lower_bound(kept); it != endIndex.end(); it = endIndex.erase(it))
        for (int id : it->second)
            if (std::size_t(id) < nodes.size())
                nodes[std::size_t(id)].EndLine = -1;
    // Nodes that lost their registration for a start line may share it with a surviving node.
    lastAnalysed = std::min(lastAnalysed, kept - 1);
}

TQZVEditParser::Impl::ParserContext TQZVEditParser::Impl::NewContext() const
{
    ParserContext context;
    ContextItem item;
    item.scheme = root;
    item.DefaultAttributes = tokens[std::size_t(root->DefaultToken)]->Attributes;
    context.items.push_back(std::move(item));
    context.Line = 0;
    return context;
}

// Starts from the nearest snapshot at or above the target and parses to 100 lines below it. Lines
// beyond lastAnalysed also run the syntax blocks; those before it must not, or their folds would
// be made twice. Items are built only for uncached lines near the target.
void TQZVEditParser::Impl::ParseUpTo(int ALine)
{
    if (!root || !doc)
        return;
    const int lineCount = doc->GetLinesCount();
    const int target = std::clamp(ALine, 0, lineCount - 1);
    const int rangeEnd = std::min(lineCount, target + LinesBelow);
    const auto snap = snapshots.upper_bound(target);
    ParserContext context = snap == snapshots.begin() ? NewContext() : std::prev(snap)->second;
    int lastSnapshot = context.Line;
    for (int line = context.Line; line < rangeEnd; ++line) {
        // Lines already analysed were parsed for their tokens only, so the syntax state carried
        // this far is stale: take it from the snapshot left where analysis stopped.
        if (line == lastAnalysed + 1 && line != context.Line)
            if (const auto it = snapshots.find(line); it != snapshots.end())
                context = it->second;
        const bool analyse = line > lastAnalysed;
        const bool needItems = line >= target - ItemsAbove && !tokenLines.count(line);
        std::shared_ptr<TQZVEditParsedLine> out;
        if (needItems) {
            out = std::make_shared<TQZVEditParsedLine>();
            SetLineOf(*out, line);
        }
        const int start = doc->GetLineStart(line);
        LineParser(*this, context, line, doc->LineView(line), start, needItems, analyse, line == lineCount - 1, out.get()).Run();
        if (out)
            tokenLines[line] = std::move(out);
        if (analyse) {
            lastAnalysed = line;
            // Besides the regular distance, the end of each run gets a snapshot. A later run that
            // starts higher up needs it to pick up the syntax state where analysis stopped.
            if (line + 1 - lastSnapshot > SnapshotEvery || line + 1 == rangeEnd) {
                context.Line = line + 1;
                snapshots[line + 1] = context;
                lastSnapshot = line + 1;
            }
        }
    }
    // Keep the cache to its size, dropping the lines farthest from the one asked for.
    while (int(tokenLines.size()) > TokenCacheLines) {
        const int first = tokenLines.begin()->first;
        const int lastLine = tokenLines.rbegin()->first;
        if (target - first > lastLine - target)
            tokenLines.erase(tokenLines.begin());
        else
            tokenLines.erase(std::prev(tokenLines.end()));
    }
}

std::shared_ptr<TQZVEditParsedLine> TQZVEditParser::Impl::CachedLine(int ALine)
{
    if (const auto it = tokenLines.find(ALine); it != tokenLines.end())
        return it->second;
    // Parsing fills the cache around ALine. The result may still be missing, as when no scheme is
    // loaded, so the second lookup is checked too. Callers share the line and keep it even when
    // the cache drops it.
    ParseUpTo(ALine);
    const auto it = tokenLines.find(ALine);
    return it != tokenLines.end() ? it->second : nullptr;
}

// Serves the fold queries, which need only the analysis: a line it has passed is not parsed again,
// even if its tokens have left the cache.
void TQZVEditParser::EnsureLineParsed(int ALine)
{
    if (d->lastAnalysed < ALine)
        d->ParseUpTo(ALine);
}

// Without a document any index gives an empty line; with one, a bad index throws even when no
// scheme is loaded.
TQZVEditParsedLinePtr TQZVEditParser::GetParsedLine(int ALine)
{
    static const TQZVEditParsedLinePtr empty = std::make_shared<TQZVEditParsedLine>();
    if (!d->doc)
        return empty;
    if (ALine < 0 || ALine >= d->doc->GetLinesCount())
        throw EQZVEditParserError(u"Invalid line index: %1. Valid range: [%2, %3]"_s.arg(ALine).arg(0).arg(d->doc->GetLinesCount() - 1));
    if (!d->root)
        return empty;
    auto line = d->CachedLine(ALine);
    return line ? line : empty;
}

void TQZVEditParser::MarkTokens(int ALine, TQZVTokenHandler& AHandler)
{
    if (!d->doc)
        return;
    // Without a scheme the whole line goes out as one token with ID 0 in the system colours, so a
    // handler need not treat plain text separately.
    if (!d->root) {
        TQZVEditAttributes attrs;
        attrs.AttributesSet = TQZVEditAttributeSet::asBackgroundColor | TQZVEditAttributeSet::asTextColor;
        attrs.BackgroundColor = clSystemWindow;
        attrs.TextColor = clSystemWindowText;
        AHandler.HandleToken(d->doc->LineView(ALine), d->doc->GetLineStart(ALine), 0, attrs);
        return;
    }
    const TQZVEditParsedLinePtr parsed = GetParsedLine(ALine);
    const int lineStart = d->doc->GetLineStart(ALine);
    const QStringView text = d->doc->LineView(ALine);
    for (int i = 0; i < parsed->TokenCount(); ++i) {
        const TQZVEditParsedToken& t = parsed->Token(i);
        AHandler.HandleToken(text.mid(t.Start - lineStart, t.Count), t.Start, t.TokenID, t.Attrs);
    }
}

// ---- folds -------------------------------------------------------------------------------------

int TQZVEditParser::Impl::InnermostNodeAt(int ALine) const
{
    int current = 0;
    for (;;) {
        const auto& children = nodes[std::size_t(current)].children;
        // The last child starting at or before ALine is the only one that can hold it.
        const auto it = std::upper_bound(children.begin(), children.end(), ALine,
                                         [&](int L, int id) { return L < nodes[std::size_t(id)].StartLine; });
        if (it == children.begin())
            return current;
        const FoldNode& node = nodes[std::size_t(*std::prev(it))];
        if (node.EndLine >= 0 && node.EndLine < ALine)
            return current;
        current = *std::prev(it);
    }
}

void TQZVEditParser::Impl::ParseFoldsUntilClosed(int ANode)
{
    if (!doc)
        return;
    const int lastLine = doc->GetLinesCount() - 1;
    // Each call analyses up to 101 further lines, so a fold that closes nearby costs little, while
    // one that stays open is followed to the end of the document.
    while (std::size_t(ANode) < nodes.size() && nodes[std::size_t(ANode)].EndLine < 0 && lastAnalysed < lastLine)
        ParseUpTo(lastAnalysed + 1);
}

int TQZVEditParser::GetFoldLevel(int ALine)
{
    EnsureLineParsed(ALine);
    int level = 0;
    for (int id = d->InnermostNodeAt(ALine); id > 0; id = d->nodes[std::size_t(id)].Parent)
        ++level;
    return level;
}

int TQZVEditParser::GetParentLine(int ALine)
{
    EnsureLineParsed(ALine);
    // The innermost node that starts strictly above ALine and has not ended before it.
    int id = d->InnermostNodeAt(ALine);
    while (id > 0 && d->nodes[std::size_t(id)].StartLine >= ALine)
        id = d->nodes[std::size_t(id)].Parent;
    return id > 0 ? d->nodes[std::size_t(id)].StartLine : -1;
}

bool TQZVEditParser::IsFoldStart(int ALine)
{
    EnsureLineParsed(ALine);
    return d->startIndex.count(ALine) > 0;
}

bool TQZVEditParser::IsFoldEnd(int ALine)
{
    EnsureLineParsed(ALine);
    return d->endIndex.count(ALine) > 0;
}

// Returns -1 when no fold starts on the line. A fold still open once the whole document is
// analysed ends at the last line.
int TQZVEditParser::GetFoldEnd(int ALineStart)
{
    EnsureLineParsed(ALineStart);
    const auto it = d->startIndex.find(ALineStart);
    if (it == d->startIndex.end())
        return -1;
    const int id = it->second;
    d->ParseFoldsUntilClosed(id);
    if (std::size_t(id) >= d->nodes.size())
        return -1;
    const int end = d->nodes[std::size_t(id)].EndLine;
    return end >= 0 ? end : d->doc->GetLinesCount() - 1;
}

int TQZVEditParser::GetFoldStart(int ALineEnd)
{
    EnsureLineParsed(ALineEnd);
    const auto it = d->endIndex.find(ALineEnd);
    if (it == d->endIndex.end() || it->second.empty())
        return -1;
    return d->nodes[std::size_t(it->second.back())].StartLine;
}

} // namespace qzv
