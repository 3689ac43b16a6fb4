// Internals of the highlighting parser: tokens, schemes, rules, contexts, caches and the fold
// tree. Private to QZVSedParser*.cpp.
#pragma once

#include "QZVSedParser.h"
#include "QZVSedDocument.h"

#include <platform/regexp/QZVRegExpr.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace qzv::parser_detail {

struct Scheme;
struct Rule;
struct SyntaxBlock;

// One token name. Token ids index Impl::tokens; syntax codes are a numbering of their own.
struct TokenProps {
    QString Name;
    int ID = 0;
    TQZVEditAttributes Attributes;
    int DefaultContentID = 0;
    QHash<QString, int> ContentMap;   // texts named by syntax blocks ("kw:begin")
    QHash<QString, int> ContentMapCI; // the same, keyed by case-folded text
};

// Rules (and syntax blocks) by the character a match can start with: 256 buckets and one for
// everything above 255. Each bucket is ordered by priority, highest first, stable otherwise.
template <class T> struct Chains {
    std::array<std::vector<T*>, 257> buckets;
    bool empty = true;

    // Each item once (the caller adds every rule of a scheme and its parents once); Order puts
    // every bucket in priority order once all are in, which keeps adding linear.
    void Add(T* AItem, const TQZVRegExpFirstChars& AFirst);
    void Order();
    const std::vector<T*>& For(char32_t ACode) const { return buckets[ACode < 256 ? ACode : 256]; }
};

struct Rule {
    enum class Kind { Regex, RegexBlock, ChainBlock, Keywords };

    Kind kind = Kind::Regex;
    QString xml; // for error messages
    Scheme* scheme = nullptr;
    QString Name;
    int Priority = 0;
    bool LineBound = false;
    TQZVRegExp StartRegex;
    TQZVRegExp EndRegex;
    // Token ids per group: row 0 for the start (or only) regex, row 1 for the end regex; -1 = none.
    std::array<std::vector<int>, 2> Tokens;
    std::array<bool, 2> HasTokens{false, false};
    int InnerContentGroup = -1;
    QString InnerSchemeName;
    Scheme* InnerScheme = nullptr;
    bool CloseInnerSchemes = false;
    QString ChainedBlockRuleName;
    Rule* ChainedBlockRule = nullptr;
    int keywordToken = -1; // Keywords rule: the token of words outside the list ("id")

    bool IsBlockRule() const { return kind == Kind::RegexBlock || kind == Kind::ChainBlock; }
};

struct SyntaxBlock {
    QString xml;
    int Priority = 0;
    int MinLines = 2;
    bool Capture = false;
    TQZVRegExp StartRegex;
    TQZVRegExp EndRegex;
    int StartGroupUsed = 0;
    int EndGroupUsed = 0;
};

struct Scheme {
    QString Name; // <document>.<name>
    QString DocName;
    bool loading = false;   // its parents are being resolved: meeting it again is a cycle
    bool resolving = false;
    bool resolved = false;
    std::vector<std::unique_ptr<Rule>> rules;
    std::vector<std::unique_ptr<SyntaxBlock>> blocks;
    QStringList skipTokenNames;
    bool AllIgnoreCase = false;
    bool KeywordsIgnoreCase = false;
    std::vector<bool> SkipSyntaxTokens; // by token id
    QStringList ParentSchemeNames;
    std::vector<Scheme*> ParentSchemes;
    int DefaultToken = -1;
    QHash<QString, bool> keywords; // keyed by the word, case-folded when keywords ignore case
    Chains<Rule> RulesHash;
    Chains<SyntaxBlock> SynBlocksHash;
    int SyntaxTailMaxLength = 500;
    QString MoreWordSeparators;
    QString MoreWordChars;

    bool IsKeyword(QStringView AWord) const
    {
        return keywords.contains(KeywordsIgnoreCase ? AWord.toString().toCaseFolded() : AWord.toString());
    }
};

enum class PartBlockKind { pbNothing, pbStart, pbEnd };

// One open syntax block, a link of its context's stack of open blocks. A link never changes
// once pushed, so a copied context (a snapshot) shares the whole stack with the original: copying
// costs the same however deeply blocks nest. The block's fold node, which appears later, is
// looked up by Serial in Impl::blockNodes.
struct OpenBlock {
    SyntaxBlock* Block = nullptr;
    int StartLine = 0;
    bool DontCreateNode = false;
    bool CanFold = false; // a capture block that may get a fold node
    std::uint64_t Serial = 0;
    std::vector<std::vector<int32_t>> Variables; // codes of the start match's groups
    // The enclosing block; mutable only so that the destructor can unlink a long chain.
    mutable std::shared_ptr<const OpenBlock> Prev;
    const OpenBlock* PrevFoldable = nullptr; // the nearest enclosing block that CanFold

    OpenBlock() = default;
    OpenBlock(const OpenBlock&) = delete;
    OpenBlock& operator=(const OpenBlock&) = delete;
    // Frees the links only this one holds in a loop: a recursive release of thousands of
    // nested blocks would overflow the stack.
    ~OpenBlock();

    const OpenBlock* TopFoldable() const { return CanFold ? this : PrevFoldable; }
};
using OpenBlockPtr = std::shared_ptr<const OpenBlock>;

// One entered scheme and the syntax state of the text inside it.
struct ContextItem {
    bool CheckEndParentContext = false;
    int EndOfScheme = -1; // line-relative offset where the scheme ends; -1: by an end regex
    Scheme* scheme = nullptr;
    Rule* SchemeEndRule = nullptr;
    TQZVEditAttributes DefaultAttributes;
    std::vector<int32_t> SyntaxTail;
    std::vector<int> TailLines; // the line of each code in SyntaxTail
    int SyntaxTailPos = 0;
    PartBlockKind PartBlockKind_ = PartBlockKind::pbNothing;
    int PartRef = 0; // pbStart: index into the chain tried
    OpenBlockPtr OpenSyntaxBlocks; // the innermost open block; null when none
    std::vector<QString> Variables; // text of the start match's groups, for the end regex
};

// The parser's state at the start of Line.
struct ParserContext {
    std::vector<ContextItem> items;
    int Line = 0;
};

struct FoldNode {
    int StartLine = 0;
    int EndLine = -1; // -1 while open
    int Parent = -1;
    int CreatedLine = 0; // the line whose parsing made it; nodes are stored in that order
    std::uint64_t BlockSerial = 0; // the open block it folds
    std::vector<int> children;
};

} // namespace qzv::parser_detail

namespace qzv {

struct TQZVEditParser::Impl {
    using Scheme = parser_detail::Scheme;
    using Rule = parser_detail::Rule;
    using SyntaxBlock = parser_detail::SyntaxBlock;
    using TokenProps = parser_detail::TokenProps;
    using ParserContext = parser_detail::ParserContext;
    using ContextItem = parser_detail::ContextItem;
    using FoldNode = parser_detail::FoldNode;

    TQZVEditDocument* doc = nullptr;
    TQZVEditParserSchemeLoader syntaxLoader;
    TQZVEditParserSchemeLoader colorLoader;
    QString schemesDir;
    QString attrsDir;
    int maxLineLength = 1000;

    // ---- loaded schemes (QZVSedParser_Load.cpp)
    std::vector<std::unique_ptr<TokenProps>> tokens;
    QHash<QString, int> tokenByName;
    std::map<QString, std::unique_ptr<Scheme>> schemes;
    QStringList loadedDocs;
    Scheme* root = nullptr;
    int nextCode = -1;
    int keywordToken = -1;
    int defaultToken = -1;

    void Unload();
    void Load(const QString& ADocName, const QString& AAttrsDocName);
    int RegisterToken(const QString& AName, const TQZVEditAttributes& AAttrs = {});
    int FindToken(const QString& AName) const { return tokenByName.value(AName, -1); }
    // Exact name, else <document>.<name>, else a new empty token <document>.<name>.
    int TokenRef(const QString& ADocName, const QString& AName);
    int CodeOf(const QString& ADocName, const QString& ACodeName);

    // ---- parsing state (QZVSedParser.cpp)
    std::map<int, ParserContext> snapshots;
    int lastAnalysed = -1;
    std::map<int, std::shared_ptr<TQZVEditParsedLine>> tokenLines;
    std::vector<FoldNode> nodes; // nodes[0] is the root
    std::map<int, int> startIndex;            // start line -> first node registered with it
    std::map<int, std::vector<int>> endIndex; // end line -> nodes closed there
    std::unordered_map<std::uint64_t, int> blockNodes; // open block serial -> its fold node
    std::uint64_t nextBlockSerial = 0;
    std::vector<const parser_detail::OpenBlock*> foldWaiting; // scratch of UpdateFolds

    int NodeOf(const parser_detail::OpenBlock& ABlock) const
    {
        const auto it = blockNodes.find(ABlock.Serial);
        return it != blockNodes.end() ? it->second : -1;
    }

    void ResetParse(); // everything parsed so far is forgotten
    void InvalidateFrom(int ALine);
    ParserContext NewContext() const;
    void ParseUpTo(int ALine);
    void ParseFoldsUntilClosed(int ANode);
    std::shared_ptr<TQZVEditParsedLine> CachedLine(int ALine);
    int InnermostNodeAt(int ALine) const;
    static std::vector<TQZVEditParsedToken>& ItemsOf(TQZVEditParsedLine& ALine) { return ALine.FItems; }
    static void SetLineOf(TQZVEditParsedLine& ALine, int AValue) { ALine.FLine = AValue; }
};

} // namespace qzv
