// Compiling and matching with PCRE2: compiled forms, JIT, first characters, match calls.
// Pattern preparation: QZVRegExpr_Pattern.cpp; character tables: QZVRegExpr_Tables.cpp.
#include "QZVRegExpr.h"

#include "QZVRegExpr_p.h"

#include <QChar>

#include <algorithm>
#include <type_traits>
#include <atomic>
#include <vector>

namespace qzv {

using namespace Qt::StringLiterals;
using namespace regexp_detail;

namespace {

// PCRE2's functions for one code unit width, under one set of names.
template <int W> struct Pcre;

#define QZV_PCRE2_TRAITS(W)                                                                        \
    template <> struct Pcre<W> {                                                                   \
        using Code = pcre2_code_##W;                                                               \
        using MatchData = pcre2_match_data_##W;                                                    \
        using MatchContext = pcre2_match_context_##W;                                              \
        using CompileContext = pcre2_compile_context_##W;                                          \
        using Unit = PCRE2_UCHAR##W;                                                               \
        static constexpr auto compile = &pcre2_compile_##W;                                        \
        static constexpr auto codeFree = &pcre2_code_free_##W;                                     \
        static constexpr auto jitCompile = &pcre2_jit_compile_##W;                                 \
        static constexpr auto patternInfo = &pcre2_pattern_info_##W;                               \
        static constexpr auto match = &pcre2_match_##W;                                            \
        static constexpr auto jitMatch = &pcre2_jit_match_##W;                                     \
        static constexpr auto matchDataCreate = &pcre2_match_data_create_##W;                      \
        static constexpr auto matchDataFree = &pcre2_match_data_free_##W;                          \
        static constexpr auto ovector = &pcre2_get_ovector_pointer_##W;                            \
        static constexpr auto matchContextCreate = &pcre2_match_context_create_##W;                \
        static constexpr auto matchContextFree = &pcre2_match_context_free_##W;                    \
        static constexpr auto setMatchLimit = &pcre2_set_match_limit_##W;                          \
        static constexpr auto compileContextCreate = &pcre2_compile_context_create_##W;            \
        static constexpr auto compileContextFree = &pcre2_compile_context_free_##W;                \
        static constexpr auto setTables = &pcre2_set_character_tables_##W;                         \
        static constexpr auto setNewline = &pcre2_set_newline_##W;                                 \
        static constexpr auto errorMessage = &pcre2_get_error_message_##W;                         \
        using JitStack = pcre2_jit_stack_##W;                                                      \
        static constexpr auto jitStackCreate = &pcre2_jit_stack_create_##W;                        \
        static constexpr auto jitStackFree = &pcre2_jit_stack_free_##W;                            \
        static constexpr auto jitStackAssign = &pcre2_jit_stack_assign_##W;                        \
    };
QZV_PCRE2_TRAITS(16)
QZV_PCRE2_TRAITS(32)
#undef QZV_PCRE2_TRAITS

template <class T, auto Free> struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
template <int W> using CodePtr = std::unique_ptr<typename Pcre<W>::Code, Deleter<typename Pcre<W>::Code, Pcre<W>::codeFree>>;
template <int W> using MatchDataPtr = std::unique_ptr<typename Pcre<W>::MatchData, Deleter<typename Pcre<W>::MatchData, Pcre<W>::matchDataFree>>;
template <int W> using MatchContextPtr = std::unique_ptr<typename Pcre<W>::MatchContext, Deleter<typename Pcre<W>::MatchContext, Pcre<W>::matchContextFree>>;
template <int W> using CompileContextPtr = std::unique_ptr<typename Pcre<W>::CompileContext, Deleter<typename Pcre<W>::CompileContext, Pcre<W>::compileContextFree>>;

template <int W> using JitStackPtr = std::unique_ptr<typename Pcre<W>::JitStack, Deleter<typename Pcre<W>::JitStack, Pcre<W>::jitStackFree>>;

std::atomic<bool> jitEnabled{true};

// JIT code keeps its backtracking state on a JIT stack; PCRE2's default is 32 KiB on the
// machine stack, which a repeated group runs through in a few thousand iterations (a long
// string literal). One growable stack per thread, shared by every pattern, holds far more;
// beyond it the interpreter takes over (see run).
template <int W> typename Pcre<W>::JitStack* threadJitStack(void*)
{
    thread_local JitStackPtr<W> stack(Pcre<W>::jitStackCreate(32 * 1024, 1024 * 1024, nullptr));
    return stack.get();
}

// Bound variants kept per object besides the unbound one.
constexpr size_t MaxBoundForms = 32;

const char16_t emptyText[1] = {0};

struct CompileFailure {
    int code;
    PCRE2_SIZE offset;
};

// A variable's value as the caller gives it, and as a form keeps it.
template <int W> using ValueView = std::conditional_t<W == 16, QStringView, std::span<const int32_t>>;
template <int W> using Value = std::conditional_t<W == 16, QString, std::vector<int32_t>>;

template <int W> bool sameValue(const Value<W>& AKept, ValueView<W> AGiven)
{
    if constexpr (W == 16)
        return AKept == AGiven;
    else
        return std::ranges::equal(AKept, AGiven);
}

// One compilation of a pattern text, for one set of variable values: unanchored (searching)
// and anchored (matching at a position), each made and JIT-compiled when first needed.
template <int W> struct TForm {
    QString text;
    std::vector<Value<W>> values; // by variable number; empty for the unbound form
    CodePtr<W> unanchored;
    CodePtr<W> anchored;
    bool unanchoredTried = false;
    bool anchoredTried = false;
    bool unanchoredJitTried = false;
    bool unanchoredJit = false;
    bool anchoredJit = false;
    uint64_t lastUse = 0;
};

// What the first characters and empty matches of a pattern are.
struct TFacts {
    TQZVRegExpFirstChars firstChars;
    bool canMatchEmpty = true;
};

template <int W> struct TSide {
    std::vector<std::unique_ptr<TForm<W>>> forms; // [0]: variables unbound
    std::vector<ValueView<W>> given;               // values being bound, reused
    MatchDataPtr<W> matchData;
    MatchContextPtr<W> matchContext;
    CompileContextPtr<W> compileContext;
};

template <int W> std::vector<typename Pcre<W>::Unit> unitsOf(const QString& AText)
{
    std::vector<typename Pcre<W>::Unit> units(AText.size());
    std::copy(AText.utf16(), AText.utf16() + AText.size(), units.begin());
    return units;
}

template <int W> CodePtr<W> compileText(TSide<W>& side, const QString& AText, uint32_t AOptions, CompileFailure* AFailure)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    typename Pcre<W>::Code* code;
    if constexpr (W == 16) {
        const auto* units = reinterpret_cast<PCRE2_SPTR16>(AText.utf16());
        code = Pcre<W>::compile(units, AText.size(), AOptions, &error, &offset, side.compileContext.get());
    } else {
        const auto units = unitsOf<W>(AText);
        code = Pcre<W>::compile(units.data(), units.size(), AOptions, &error, &offset, side.compileContext.get());
    }
    if (!code && AFailure)
        *AFailure = {error, offset};
    return CodePtr<W>(code);
}

template <int W> QString errorText(int AError)
{
    typename Pcre<W>::Unit buffer[256];
    const int length = Pcre<W>::errorMessage(AError, buffer, std::size(buffer));
    QString text;
    for (int i = 0; i < std::max(length, 0); ++i)
        text += QChar(char16_t(buffer[i]));
    return text;
}

template <int W> bool tryJit(typename Pcre<W>::Code* code, uint32_t AMode)
{
    return code && jitEnabled.load(std::memory_order_relaxed)
        && Pcre<W>::jitCompile(code, AMode) == 0;
}

// Adds every character below 256 that may match ACode when case is ignored, and notes whether
// one above 255 may. Cheaper to over-include than to ask PCRE2, which does not say whether its
// first code unit is caseless.
void addCaseVariants(TQZVRegExpFirstChars& AChars, uint32_t ACode)
{
    if (ACode > 0xFFFF || QChar::isSurrogate(ACode)) {
        AChars.AcceptUnicodeChars = true;
        return;
    }
    const QChar ch{char16_t(ACode)};
    if (!ch.isLetter())
        return;
    const char16_t folded = ch.toCaseFolded().unicode();
    for (unsigned c = 0; c < 256; ++c)
        if (QChar(char16_t(c)).toCaseFolded().unicode() == folded)
            AChars.AcceptedAnsiChars.set(c);
    // Letters with case partners beyond Latin-1 are common (s and the long s, k and the
    // Kelvin sign); a letter may always be reached from above 255.
    AChars.AcceptUnicodeChars = true;
}

template <int W> TFacts factsOf(const typename Pcre<W>::Code* code, bool AMayIgnoreCase)
{
    TFacts facts;
    auto& first = facts.firstChars;
    uint32_t minLength = 0;
    uint32_t firstType = 0;
    uint32_t matchEmpty = 1;
    Pcre<W>::patternInfo(code, PCRE2_INFO_MINLENGTH, &minLength);
    Pcre<W>::patternInfo(code, PCRE2_INFO_MATCHEMPTY, &matchEmpty);
    Pcre<W>::patternInfo(code, PCRE2_INFO_FIRSTCODETYPE, &firstType);
    const uint8_t* bitmap = nullptr;
    Pcre<W>::patternInfo(code, PCRE2_INFO_FIRSTBITMAP, &bitmap);
    // The minimum length counts what look-aheads need, so (?=a) has length 1 and first
    // character a, and yet its match is empty.
    facts.canMatchEmpty = matchEmpty != 0;
    if (minLength == 0 || (firstType != 1 && !bitmap)) {
        first.AcceptedAnsiChars.set();
        first.AcceptUnicodeChars = true;
        return facts;
    }
    if (firstType == 1) {
        uint32_t unit = 0;
        Pcre<W>::patternInfo(code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
        if (unit < 256)
            first.AcceptedAnsiChars.set(unit);
        else
            first.AcceptUnicodeChars = true;
        if (AMayIgnoreCase)
            addCaseVariants(first, unit);
        return facts;
    }
    for (unsigned c = 0; c < 256; ++c)
        if ((bitmap[c / 8] >> (c % 8)) & 1u)
            first.AcceptedAnsiChars.set(c);
    // PCRE2 files every code unit from 255 up under bit 255.
    first.AcceptUnicodeChars = first.AcceptedAnsiChars.test(255);
    return facts;
}

uint32_t matchOptions(TQZVMatchFlags AFlags)
{
    uint32_t options = 0;
    if (AFlags & mfNotBol)
        options |= PCRE2_NOTBOL;
    if (AFlags & mfNotEol)
        options |= PCRE2_NOTEOL;
    if (AFlags & mfNotEmpty)
        options |= PCRE2_NOTEMPTY;
    if (AFlags & mfNotEmptyAtStart)
        options |= PCRE2_NOTEMPTY_ATSTART;
    return options;
}

} // namespace

struct TQZVRegExp::TEngine {
    uint32_t compileOptions = 0;
    bool mayIgnoreCase = false;
    const uint8_t* tables = nullptr;
    TPreparedPattern prepared;
    std::vector<int> usedVarIds; // each variable the pattern refers to, once
    TFacts facts;
    TSide<16> text;
    TSide<32> codes;
    size_t active = 0;
    uint64_t clock = 0;

    void setMatchLimit(uint32_t ALimit)
    {
        if (text.matchContext)
            Pcre<16>::setMatchLimit(text.matchContext.get(), ALimit);
        if (codes.matchContext)
            Pcre<32>::setMatchLimit(codes.matchContext.get(), ALimit);
    }

    template <int W> TSide<W>& side()
    {
        if constexpr (W == 16)
            return text;
        else
            return codes;
    }

    // Selects the form for the values AFiller gives, making it when they are new. Values seen
    // before are found by comparing them, so binding them again allocates nothing.
    template <int W, class Filler> void bind(const Filler& AFiller)
    {
        auto& s = side<W>();
        auto& forms = s.forms;
        s.given.assign(size_t(prepared.maxVarId) + 1, ValueView<W>());
        for (const int id : usedVarIds)
            s.given[id] = AFiller(id);
        const auto holdsGiven = [&](const TForm<W>& form) {
            for (const int id : usedVarIds) {
                const bool keptEmpty = form.values.empty() || form.values[id].size() == 0;
                if (keptEmpty ? !s.given[id].empty() : !sameValue<W>(form.values[id], s.given[id]))
                    return false;
            }
            return true;
        };
        if (holdsGiven(*forms[active]))
            return;
        for (size_t i = 0; i < forms.size(); ++i)
            if (holdsGiven(*forms[i])) {
                active = i;
                return;
            }
        if (forms.size() > MaxBoundForms) {
            auto oldest = std::min_element(forms.begin() + 1, forms.end(), [](const auto& a, const auto& b) {
                return a->lastUse < b->lastUse;
            });
            forms.erase(oldest);
        }
        auto form = std::make_unique<TForm<W>>();
        std::vector<QString> literals(s.given.size());
        form->values.resize(s.given.size());
        for (const int id : usedVarIds) {
            if constexpr (W == 16) {
                literals[id] = literalText(s.given[id]);
                form->values[id] = s.given[id].toString();
            } else {
                literals[id] = literalCodes(s.given[id]);
                form->values[id].assign(s.given[id].begin(), s.given[id].end());
            }
        }
        form->text = joinPieces(prepared, literals);
        forms.push_back(std::move(form));
        active = forms.size() - 1;
    }

    template <int W> typename Pcre<W>::Code* anchoredCode(TForm<W>& form)
    {
        if (!form.anchoredTried) {
            form.anchoredTried = true;
            form.anchored = compileText<W>(side<W>(), form.text, compileOptions | PCRE2_ANCHORED, nullptr);
            form.anchoredJit = tryJit<W>(form.anchored.get(), W == 32 ? PCRE2_JIT_PARTIAL_HARD : PCRE2_JIT_COMPLETE);
        }
        return form.anchored.get();
    }

    template <int W> typename Pcre<W>::Code* unanchoredCode(TForm<W>& form)
    {
        if (!form.unanchoredTried) {
            form.unanchoredTried = true;
            form.unanchored = compileText<W>(side<W>(), form.text, compileOptions, nullptr);
        }
        if (!form.unanchoredJitTried) {
            form.unanchoredJitTried = true;
            form.unanchoredJit = tryJit<W>(form.unanchored.get(), PCRE2_JIT_COMPLETE);
        }
        return form.unanchored.get();
    }

    template <int W> TForm<W>& activeForm()
    {
        TForm<W>& form = *side<W>().forms[active];
        form.lastUse = ++clock;
        return form;
    }

    // Runs one match; the result is PCRE2's (> 0 pairs set, or an error code).
    template <int W> int run(typename Pcre<W>::Code* code, bool jit, const typename Pcre<W>::Unit* subject,
                             size_t length, size_t start, uint32_t options)
    {
        auto& s = side<W>();
        if (jit) {
            const int rc = Pcre<W>::jitMatch(code, subject, length, start, options, s.matchData.get(), s.matchContext.get());
            if (rc != PCRE2_ERROR_JIT_STACKLIMIT)
                return rc;
            // Deep recursion outgrew the JIT stack; the interpreter keeps its frames on the heap.
            options |= PCRE2_NO_JIT;
        }
        return Pcre<W>::match(code, subject, length, start, options, s.matchData.get(), s.matchContext.get());
    }

    // Compiles the unbound form of the prepared pattern; raises the error at its written offset.
    template <int W> void compileBase()
    {
        auto& s = side<W>();
        s.compileContext.reset(Pcre<W>::compileContextCreate(nullptr));
        if (tables)
            Pcre<W>::setTables(s.compileContext.get(), tables);
        Pcre<W>::setNewline(s.compileContext.get(), PCRE2_NEWLINE_ANYCRLF);

        auto form = std::make_unique<TForm<W>>();
        form->text = joinPieces(prepared, {});
        CompileFailure failure{};
        form->unanchored = compileText<W>(s, form->text, compileOptions, &failure);
        form->unanchoredTried = true;
        if (!form->unanchored) {
            const qsizetype at = writtenOffset(prepared, qsizetype(failure.offset));
            throw EQZVRegExpError(
                message(RegExpMessage::CompileError, errorText<W>(failure.code), at), at);
        }
        for (const TPiece& piece : prepared.pieces)
            if (piece.varId >= 0 && std::find(usedVarIds.begin(), usedVarIds.end(), piece.varId) == usedVarIds.end())
                usedVarIds.push_back(piece.varId);
        if (usedVarIds.empty()) {
            facts = factsOf<W>(form->unanchored.get(), mayIgnoreCase);
        } else {
            // The facts must hold whatever the variables are bound to, so they are read from
            // the pattern with each variable standing for any sequence at all. Where that does
            // not compile (a variable inside a look-behind), anything may come first.
            std::vector<QString> anything(size_t(prepared.maxVarId) + 1, u"(?s:.*)"_s);
            const CodePtr<W> wild = compileText<W>(s, joinPieces(prepared, anything), compileOptions, nullptr);
            if (wild) {
                facts = factsOf<W>(wild.get(), mayIgnoreCase);
            } else {
                facts.firstChars.AcceptedAnsiChars.set();
                facts.firstChars.AcceptUnicodeChars = true;
            }
        }
        uint32_t captures = 0;
        Pcre<W>::patternInfo(form->unanchored.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
        s.matchData.reset(Pcre<W>::matchDataCreate(captures + 1, nullptr));
        s.matchContext.reset(Pcre<W>::matchContextCreate(nullptr));
        Pcre<W>::setMatchLimit(s.matchContext.get(), TQZVRegExp::DefaultMatchLimit);
        Pcre<W>::jitStackAssign(s.matchContext.get(), &threadJitStack<W>, nullptr);
        s.forms.clear();
        s.forms.push_back(std::move(form));
    }
};

// --- EQZVRegExpError

EQZVRegExpError::EQZVRegExpError(QString AMessage, qsizetype AErrorOffset)
    : Exception(std::move(AMessage)), FErrorOffset(AErrorOffset)
{
}

// --- TQZVRegExp: life cycle

TQZVRegExp::TQZVRegExp() = default;

TQZVRegExp::TQZVRegExp(const QString& APattern, TQZVRegExpOptions AOptions)
{
    Compile(APattern, AOptions);
}

TQZVRegExp::~TQZVRegExp() = default;

TQZVRegExp::TQZVRegExp(TQZVRegExp&& AOther) noexcept
{
    *this = std::move(AOther);
}

// Member-wise, then the source is cleared: its offset vector pointer would otherwise point
// into match data it no longer owns.
TQZVRegExp& TQZVRegExp::operator=(TQZVRegExp&& AOther) noexcept
{
    if (this == &AOther)
        return *this;
    FEngine = std::move(AOther.FEngine);
    FPattern = std::move(AOther.FPattern);
    FOptions = AOther.FOptions;
    FCodesMode = AOther.FCodesMode;
    FMoreWordChars = std::move(AOther.FMoreWordChars);
    FMoreWordSeparators = std::move(AOther.FMoreWordSeparators);
    FGroupCount = AOther.FGroupCount;
    FMaxVarId = AOther.FMaxVarId;
    FCanMatchEmpty = AOther.FCanMatchEmpty;
    FFirstChars = AOther.FFirstChars;
    FOvector = AOther.FOvector;
    FMatchedPairs = AOther.FMatchedPairs;
    FPartial = AOther.FPartial;
    FLimitExceeded = AOther.FLimitExceeded;
    FMatchLimit = AOther.FMatchLimit;
    AOther.Clear();
    return *this;
}

void TQZVRegExp::SetWordChars(const QString& AMoreWordChars, const QString& AMoreWordSeparators)
{
    FMoreWordChars = AMoreWordChars;
    FMoreWordSeparators = AMoreWordSeparators;
}

void TQZVRegExp::SetMatchLimit(uint32_t ALimit)
{
    FMatchLimit = std::max<uint32_t>(ALimit, 1);
    if (FEngine)
        FEngine->setMatchLimit(FMatchLimit);
}

QString TQZVRegExp::DefaultWordChars()
{
    QString chars;
    for (char16_t c = 0; c < 256; ++c)
        if (isDefaultWordChar(c))
            chars += QChar(c);
    return chars;
}

void TQZVRegExp::Clear()
{
    FEngine.reset();
    FPattern.clear();
    FOptions = {};
    FCodesMode = false;
    FGroupCount = 0;
    FMaxVarId = -1;
    FCanMatchEmpty = false;
    FFirstChars = {};
    FOvector = nullptr;
    resetMatch();
}

// --- Compiling

namespace {

// Whether an inline option setting such as (?i) or (?mi-s: appears; a loose test that may say
// yes for a literal "(?i" in a class, which only makes the first characters larger.
bool setsCaselessInline(const QString& APattern)
{
    for (qsizetype at = APattern.indexOf(u"(?"_s); at >= 0; at = APattern.indexOf(u"(?"_s, at + 2)) {
        for (qsizetype i = at + 2; i < APattern.size(); ++i) {
            const QChar c = APattern[i];
            if (c == u'i')
                return true;
            if (!c.isLetter() && c != u'-' && c != u'^')
                break;
        }
    }
    return false;
}

uint32_t pcreOptions(TQZVRegExpOptions AOptions)
{
    uint32_t options = 0;
    if (AOptions & roIgnoreCase)
        options |= PCRE2_CASELESS;
    if (AOptions & roExtended)
        options |= PCRE2_EXTENDED;
    if (AOptions & roMultiLine)
        options |= PCRE2_MULTILINE;
    if (AOptions & roDotAll)
        options |= PCRE2_DOTALL;
    if (AOptions & roUngreedy)
        options |= PCRE2_UNGREEDY;
    return options;
}

} // namespace

void TQZVRegExp::Compile(const QString& APattern, TQZVRegExpOptions AOptions)
{
    const uint8_t* tables = characterTables(FMoreWordChars, FMoreWordSeparators);
    if (FEngine && !FCodesMode && FPattern == APattern && FOptions == AOptions && FEngine->tables == tables)
        return;
    Clear();
    auto engine = std::make_unique<TEngine>();
    engine->tables = tables;
    engine->compileOptions = pcreOptions(AOptions) | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    engine->mayIgnoreCase = (AOptions & roIgnoreCase) || setsCaselessInline(APattern);
    engine->prepared = prepareTextPattern(APattern, AOptions & roExtended);
    engine->compileBase<16>();
    install(std::move(engine), APattern, AOptions, false);
}

void TQZVRegExp::CompileCodes(const QString& APattern, const TQZVCodeResolver& AResolver)
{
    Clear();
    auto engine = std::make_unique<TEngine>();
    // Every code is one character; `.` must match all of them, line feed (10) included.
    engine->compileOptions = PCRE2_DOTALL | PCRE2_NEVER_BACKSLASH_C;
    engine->prepared = prepareCodesPattern(APattern, AResolver);
    engine->compileBase<32>();
    install(std::move(engine), APattern, {}, true);
}

void TQZVRegExp::install(std::unique_ptr<TEngine> AEngine, const QString& APattern, TQZVRegExpOptions AOptions, bool ACodes)
{
    FCodesMode = ACodes;
    FPattern = APattern;
    FOptions = AOptions;
    FMaxVarId = AEngine->prepared.maxVarId;
    uint32_t captures = 0;
    if (ACodes) {
        Pcre<32>::patternInfo(AEngine->codes.forms[0]->unanchored.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
        FOvector = Pcre<32>::ovector(AEngine->codes.matchData.get());
    } else {
        Pcre<16>::patternInfo(AEngine->text.forms[0]->unanchored.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
        FOvector = Pcre<16>::ovector(AEngine->text.matchData.get());
    }
    FGroupCount = int(captures) + 1;
    FFirstChars = AEngine->facts.firstChars;
    FCanMatchEmpty = AEngine->facts.canMatchEmpty;
    FEngine = std::move(AEngine);
    FEngine->setMatchLimit(FMatchLimit);
    selectForm(0);
}

void TQZVRegExp::selectForm(size_t AIndex)
{
    FEngine->active = AIndex;
    resetMatch();
}

// --- Variables

void TQZVRegExp::BindVariables(TQZVTextVariableFiller AFiller)
{
    if (!FEngine || FCodesMode || FMaxVarId < 0)
        return;
    FEngine->bind<16>(AFiller);
    resetMatch();
}

void TQZVRegExp::BindCodeVariables(TQZVCodeVariableFiller AFiller)
{
    if (!FEngine || !FCodesMode || FMaxVarId < 0)
        return;
    FEngine->bind<32>(AFiller);
    resetMatch();
}

void TQZVRegExp::UnbindVariables()
{
    if (FEngine)
        selectForm(0); // the unbound form: every variable empty
}

// --- Matching

namespace {

// A match that ran out of a resource gives no answer: the step limit in practice; the depth
// and heap limits are PCRE2's defaults, far beyond what the step limit lets a match reach.
bool limitReached(int ARc)
{
    return ARc == PCRE2_ERROR_MATCHLIMIT || ARc == PCRE2_ERROR_DEPTHLIMIT || ARc == PCRE2_ERROR_HEAPLIMIT;
}

PCRE2_SPTR16 subjectOf(QStringView AText)
{
    // PCRE2 rejects a null subject even when it is empty.
    return reinterpret_cast<PCRE2_SPTR16>(AText.utf16() ? AText.utf16() : emptyText);
}

} // namespace

bool TQZVRegExp::MatchAt(QStringView AText, qsizetype APos, qsizetype AEnd, TQZVMatchFlags AFlags)
{
    resetMatch();
    if (!FEngine || FCodesMode || APos < 0 || APos > AEnd || AEnd > AText.size())
        return false;
    auto& form = FEngine->activeForm<16>();
    auto* code = FEngine->anchoredCode(form);
    if (!code)
        return false;
    const int rc = FEngine->run<16>(code, form.anchoredJit, subjectOf(AText), size_t(AEnd), size_t(APos), matchOptions(AFlags));
    FLimitExceeded = limitReached(rc);
    FMatchedPairs = std::max(rc, 0);
    return rc > 0;
}

bool TQZVRegExp::Search(QStringView AText, qsizetype AFrom, qsizetype AEnd, TQZVMatchFlags AFlags)
{
    resetMatch();
    if (!FEngine || FCodesMode || AFrom < 0 || AFrom > AEnd || AEnd > AText.size())
        return false;
    auto& form = FEngine->activeForm<16>();
    auto* code = FEngine->unanchoredCode(form);
    if (!code)
        return false;
    const int rc = FEngine->run<16>(code, form.unanchoredJit, subjectOf(AText), size_t(AEnd), size_t(AFrom), matchOptions(AFlags));
    FLimitExceeded = limitReached(rc);
    FMatchedPairs = std::max(rc, 0);
    return rc > 0;
}

bool TQZVRegExp::SearchBackward(QStringView AText, qsizetype ABegin, qsizetype AFrom, TQZVMatchFlags AFlags)
{
    resetMatch();
    if (!FEngine || FCodesMode || ABegin < 0 || ABegin > AFrom || AFrom > AText.size())
        return false;
    // PCRE2 only searches forwards: try each earlier start, skipping those the pattern cannot
    // start with, and take the first match that does not run past AFrom.
    // Any attempt cut short by the limit makes the answer uncertain, so it is reported.
    bool exceeded = false;
    for (qsizetype start = AFrom - 1; start >= ABegin; --start) {
        if (!FFirstChars.Accepts(AText[start].unicode()))
            continue;
        const bool matched = MatchAt(AText, start, AText.size(), AFlags);
        exceeded = exceeded || FLimitExceeded;
        if (matched && GroupEnd(0) <= AFrom) {
            FLimitExceeded = exceeded;
            return true;
        }
    }
    resetMatch();
    FLimitExceeded = exceeded;
    return false;
}

TQZVMatchResult TQZVRegExp::MatchCodesAt(std::span<const int32_t> ACodes, qsizetype APos, qsizetype AEnd)
{
    resetMatch();
    if (!FEngine || !FCodesMode || APos < 0 || APos > AEnd || AEnd > qsizetype(ACodes.size()))
        return mrNoMatch;
    auto& form = FEngine->activeForm<32>();
    auto* code = FEngine->anchoredCode(form);
    if (!code)
        return mrNoMatch;
    static const uint32_t noCodes[1] = {0};
    // int32_t and uint32_t may alias; codes are never negative once resolved.
    const auto* subject = ACodes.data() ? reinterpret_cast<const uint32_t*>(ACodes.data()) : noCodes;
    const int rc = FEngine->run<32>(code, form.anchoredJit, subject, size_t(AEnd), size_t(APos), PCRE2_PARTIAL_HARD);
    FLimitExceeded = limitReached(rc);
    // PCRE2 gives no partial match before it has read a code; with none left, a pattern that
    // does not match empty here is waiting for more.
    if (rc == PCRE2_ERROR_PARTIAL || (rc == PCRE2_ERROR_NOMATCH && APos == AEnd)) {
        if (rc == PCRE2_ERROR_NOMATCH) {
            PCRE2_SIZE* ovector = Pcre<32>::ovector(FEngine->codes.matchData.get());
            ovector[0] = ovector[1] = PCRE2_SIZE(APos);
        }
        FMatchedPairs = 1;
        FPartial = true;
        return mrNeedMore;
    }
    FMatchedPairs = std::max(rc, 0);
    return rc > 0 ? mrMatch : mrNoMatch;
}

// --- The last match

QString TQZVRegExp::Substitute(QStringView AText, QStringView ATemplate) const
{
    QString out;
    auto appendGroup = [&](int group) {
        const qsizetype start = GroupStart(group);
        if (start >= 0 && GroupEnd(group) <= AText.size())
            out += AText.mid(start, GroupLength(group));
    };
    const qsizetype n = ATemplate.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = ATemplate[i];
        const QChar next = i + 1 < n ? ATemplate[i + 1] : QChar();
        if (c == u'$' && next.isDigit() && next.unicode() < 128) {
            ++i;
            appendGroup(next.unicode() - u'0');
        } else if (c == u'$' && next == u'{') {
            const qsizetype close = ATemplate.indexOf(u'}', i + 2);
            bool ok = false;
            const int group = close < 0 ? -1 : ATemplate.mid(i + 2, close - i - 2).toInt(&ok);
            if (!ok) {
                out += c;
                continue;
            }
            appendGroup(group);
            i = close;
        } else if (c == u'$' && next == u'&') {
            ++i;
            appendGroup(0);
        } else if (c == u'$' && next == u'$') {
            ++i;
            out += u'$';
        } else if (c == u'\\' && i + 1 < n) {
            ++i;
            if (next.isDigit() && next.unicode() < 128)
                appendGroup(next.unicode() - u'0');
            else if (next == u'n')
                out += u'\n';
            else if (next == u't')
                out += u'\t';
            else if (next == u'r')
                out += u'\r';
            else
                out += next;
        } else {
            out += c;
        }
    }
    return out;
}

// --- Process-wide

bool TQZVRegExp::JitAvailable()
{
    uint32_t available = 0;
    pcre2_config_16(PCRE2_CONFIG_JIT, &available);
    return available != 0;
}

void TQZVRegExp::SetJitEnabled(bool AEnabled)
{
    jitEnabled.store(AEnabled, std::memory_order_relaxed);
}

} // namespace qzv
