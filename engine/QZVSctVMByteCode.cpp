// The emitter, label threading, stack-depth analysis and disassembler of code units.
#include "QZVSctVMByteCode.h"

#include "QZVSctVMErrors.h"
#include "QZVSctVMSiteCache.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Builds code units instruction by instruction, makes them ready to run and can print them as
// text. EmitRaw appends fixed-size instructions to one growing array and stamps each with the
// current source position, protected block and breakable mark, while the Add and Create methods
// make operand objects that instructions point to and the unit owns. EndEmit closes the unit: it
// threads labels through chains of jumps, sets their target pointers and walks the code to find
// the stack size. The analysis and the disassembler both take an instruction's shape from the
// table built here out of the opcode list.
constexpr std::array<TQZVInstrInfo, kInstrCodeCount> kInstrInfos = {{
#define QZV_OPCODE_INFO(name, operand, pops, pushes, branchPops, flow, effect)                     \
    {#name, TQZVOperandKind::operand, pops, pushes, branchPops, TQZVInstrFlow::flow, effect},
    QZV_OPCODES(QZV_OPCODE_INFO)
#undef QZV_OPCODE_INFO
}};

// Lets instrInfo return a reference for any int. The entry has no operand and ends control flow,
// so a reader of it has no cause to interpret Data.
const TQZVInstrInfo kInvalidInstr{"<invalid>", TQZVOperandKind::None, 0, 0, 0,
                                  TQZVInstrFlow::End, "not an instruction"};

// Cells an instruction takes from and puts on the stack, operand objects included.
struct StackEffect {
    int pops;
    int pushes;
};

// Starts from the table row and replaces the counts that the row marks as variable. A new opcode
// declared with VarPops or VarPushes needs a case here, or its -1 reaches the assertion at the
// end.
StackEffect stackEffect(const TQZVInstr& AInstr)
{
    const TQZVInstrInfo& info = instrInfo(AInstr.Code);
    StackEffect e{info.Pops, info.Pushes};
    switch (AInstr.Code) {
    case icPush:
        e.pushes = int(AInstr.Data);
        break;
    case icGlobCall:
    case icMemberCall:
    case icUnnamedCall:
    case icGlobCallRef:
    case icMemberCallRef:
    case icUnnamedCallRef:
    case icNewUnnamedCall:
        // FResOffset is the distance from the top to the result cell, so popping that many cells
        // removes the arguments and the object and leaves the result on top. With 2 arguments and
        // an object it is 3; with 2 arguments alone it is 2.
        e.pops = AInstr.as<TQZVCall>()->FResOffset;
        break;
    case icAssignGlobCall:
        // An assignment leaves no result cell. With a value on top of the arguments FArgsOffset
        // equals the argument count, and the added 1 counts the value: one argument gives 1 + 1 =
        // 2 cells.
        e.pops = AInstr.as<TQZVCall>()->FArgsOffset + 1;
        break;
    case icAssignMemberCall:
    case icAssignUnnamedCall:
        e.pops = AInstr.as<TQZVCall>()->FObjectOffset + 1;
        break;
    case icArrayCreate:
    case icArrayRedimLValue:
    case icArrayRedimLocal:
        // Two bounds for each dimension. For icArrayRedimLValue the cell at FArrayOffset, just
        // below the bounds, is not counted and stays on the stack.
        e.pops = 2 * AInstr.as<TQZVArray>()->FDimCount;
        break;
    default:
        break;
    }
    Q_ASSERT(e.pops >= 0 && e.pushes >= 0);
    return e;
}

// The label a jumping instruction names, or null.
const TQZVLabel* branchLabel(const TQZVInstr& AInstr)
{
    switch (instrInfo(AInstr.Code).Operand) {
    case TQZVOperandKind::Label:
        return AInstr.as<TQZVLabel>();
    case TQZVOperandKind::For:
        return AInstr.as<TQZVFor>()->FJmpLabel;
    case TQZVOperandKind::ExcJump:
        return AInstr.as<TQZVExcJump>()->FLabel;
    default:
        return nullptr;
    }
}

QString paramKindName(TQZVParamKind AKind)
{
    switch (AKind) {
    case pkSimple:
        return u"simple"_s;
    case pkConst:
        return u"const"_s;
    case pkByRef:
        return u"byref"_s;
    }
    return u"kind%1"_s.arg(int(AKind));
}

QString bracketName(TQZVBracketType ABracket)
{
    static const char16_t* const names[] = {u"bkNon", u"bkVbRound", u"bkRound", u"bkBlock"};
    return ABracket <= bkBlock ? QString::fromUtf16(names[ABracket]) : u"bk?"_s;
}

} // namespace

const TQZVInstrInfo& instrInfo(int ACode)
{
    // Code is stored in a byte, which can hold 0 to 255, while the table has rows 0 to 90; the
    // rest get the invalid entry instead of an index past the array.
    if (ACode < 0 || ACode >= kInstrCodeCount)
        return kInvalidInstr;
    return kInstrInfos[std::size_t(ACode)];
}

TQZVByteCode::TQZVByteCode() = default;
TQZVByteCode::~TQZVByteCode() = default;

// Takes ownership and hands back a plain pointer. It stays valid when FItems grows, since only the
// unique_ptr moves and not the object, so instructions can keep it in Data.
template <class T> T* TQZVByteCode::own(std::unique_ptr<T> AItem)
{
    T* raw = AItem.get();
    FItems.push_back(std::move(AItem));
    return raw;
}

void TQZVByteCode::BeginEmit(const QString& ADescription, TQZVAbstractNamespace* AInitialNamespace,
                             int ASourcePos)
{
    FDescription = ADescription;
    FInitialNamespace = AInitialNamespace;
    FCurSourcePos = ASourcePos;
}

void TQZVByteCode::BeginSourcePos(int ASourcePos, int& AOldSourcePos)
{
    AOldSourcePos = FCurSourcePos;
    FCurSourcePos = ASourcePos;
}

void TQZVByteCode::EndSourcePos(int AOldSourcePos)
{
    FCurSourcePos = AOldSourcePos;
}

TQZVLabel* TQZVByteCode::CreateLabel()
{
    TQZVLabel* label = own(std::make_unique<TQZVLabel>());
    FLabels.push_back(label);
    return label;
}

void TQZVByteCode::BindLabel(TQZVLabel* ALabel)
{
    Q_ASSERT(ALabel->FIndex == -1);
    ALabel->FIndex = FCount;
}

void TQZVByteCode::EmitRaw(TQZVInstrCode ACode, std::intptr_t AData)
{
    Q_ASSERT_X(FCurSourcePos != -1, "TQZVByteCode::Emit", "emitting outside a source position");
    Q_ASSERT(!FEmitted);
    if (FCount == FCodeLength) {
        // Capacity goes 0, 4, 8, 16 and so on. Each growth copies the instructions to a new array,
        // so pointers into FCode do not last during emission; labels therefore work with indices
        // until EndEmit.
        const int length = std::max(4, 2 * FCount);
        auto grown = std::make_unique<TQZVInstr[]>(std::size_t(length));
        std::copy(FCode.get(), FCode.get() + FCount, grown.get());
        FCode = std::move(grown);
        FCodeLength = length;
    }
    FMinSourcePos = std::min(FMinSourcePos, FCurSourcePos);
    FMaxSourcePos = std::max(FMaxSourcePos, FCurSourcePos);
    TQZVInstr& instr = FCode[std::size_t(FCount++)];
    instr.Code = ACode;
    instr.Data = AData;
    instr.TryIndex = FCurrentProtBlock ? std::int8_t(FCurrentProtBlock->FIndex) : std::int8_t(-1);
    instr.SourceInfo = std::uint32_t(FCurSourcePos) & TQZVInstr::kSourcePosMask;
    if (FNextInstrBreakable) {
        instr.SourceInfo |= TQZVInstr::kBreakableBit;
        // The mark is for one instruction only; left set, it would make every following
        // instruction breakable.
        FNextInstrBreakable = false;
    }
}

TQZVCall::~TQZVCall()
{
    TQZVSiteCaches::Free(*this);
}

// Puts a copy of the entry at the head of the site's list without a lock. The entry is complete
// before the exchange publishes it with release order, so a thread that loads the head with
// acquire order sees its contents.
void TQZVSiteCaches::Remember(const TQZVCall& ACall, const TQZVSiteCache& AEntry)
{
    auto entry = std::make_unique<TQZVSiteCache>(AEntry);
    const TQZVSiteCache* head = ACall.FSites.load(std::memory_order_acquire);
    do {
        // Depth at the head is the length of the list, so the limit is tested without a walk. A
        // full list drops the new entry, which its unique_ptr frees. A failed exchange reloads
        // head and the test runs again, since another thread may have taken the last place.
        if (head && head->Depth >= kMaxSiteCaches)
            return;
        entry->Older = head;
        entry->Depth = head ? head->Depth + 1 : 1;
    } while (!ACall.FSites.compare_exchange_weak(head, entry.get(), std::memory_order_release,
                                                 std::memory_order_acquire));
    (void)entry.release();
}

void TQZVSiteCaches::Free(TQZVCall& ACall) noexcept
{
    // Detaches the whole list in one step, then deletes it. No thread may still be reading the
    // entries, which is why this belongs to the end of the call's life.
    const TQZVSiteCache* e = ACall.FSites.exchange(nullptr, std::memory_order_acquire);
    while (e) {
        const TQZVSiteCache* older = e->Older;
        delete e;
        e = older;
    }
}

TQZVCall* TQZVByteCode::AddCall(int AName, const QString& AStrName, TQZVBracketType ABracketType,
                                int AArgCount, bool AHasObject, bool AHasValue, bool AIsResUsed)
{
    TQZVCall* call = own(std::make_unique<TQZVCall>());
    call->FName = AName;
    call->FStrName = AStrName;
    call->FBracketType = ABracketType;
    call->FArgCount = AArgCount;
    // Offsets are distances from the top cell, which is 0. An assigned value lies on top and puts
    // the rest one cell deeper: with 2 arguments the deepest is at offset 1 without a value and at
    // 2 with one.
    call->FArgsOffset = AHasValue ? AArgCount : AArgCount - 1;
    call->FObjectOffset = call->FArgsOffset + 1;
    // Without an object the result cell takes the object's place: for 2 arguments and no value the
    // result is at 3 with an object and at 2 without.
    call->FResOffset = AHasObject ? call->FObjectOffset + 1 : call->FObjectOffset;
    call->FResMask = AIsResUsed ? ~0u : 0u;
    return call;
}

TQZVFor* TQZVByteCode::AddFor(TQZVLabel* AJmpLabel, bool AIsStepUsed)
{
    TQZVFor* loop = own(std::make_unique<TQZVFor>());
    loop->FJmpLabel = AJmpLabel;
    // Locals are taken in the order step, final value, reference. With 5 locals already present
    // they become L5, L6 and L7; without a step the final value is L5 and the reference L6.
    loop->FStepVar = AIsStepUsed ? AddLocalVar() : -1;
    loop->FToVar = AddLocalVar();
    loop->FLoopVarRef = AddLocalVar();
    return loop;
}

TQZVFor* TQZVByteCode::AddFor(TQZVLabel* AJmpLabel, int ALoopLocalVar, bool AIsStepUsed)
{
    TQZVFor* loop = AddFor(AJmpLabel, AIsStepUsed);
    loop->FLoopLocalVar = ALoopLocalVar;
    return loop;
}

TQZVArray* TQZVByteCode::AddArray(int ADimCount, std::uint16_t AElemVarType)
{
    TQZVArray* array = own(std::make_unique<TQZVArray>());
    array->FDimCount = ADimCount;
    array->FElemVarType = AElemVarType;
    array->FArgsOffset = 2 * ADimCount - 1;
    return array;
}

TQZVArrayRedim* TQZVByteCode::AddArrayRedim(int ADimCount, std::uint16_t AElemVarType,
                                            bool APreserve)
{
    return AddArrayRedim(ADimCount, AElemVarType, APreserve, -1);
}

TQZVArrayRedim* TQZVByteCode::AddArrayRedim(int ADimCount, std::uint16_t AElemVarType,
                                            bool APreserve, int AArrayLocalVar)
{
    TQZVArrayRedim* redim = own(std::make_unique<TQZVArrayRedim>());
    redim->FDimCount = ADimCount;
    redim->FElemVarType = AElemVarType;
    redim->FArgsOffset = 2 * ADimCount - 1;
    redim->FPreserve = APreserve;
    // One cell below the first bound: for 2 dimensions the bounds fill offsets 3 to 0 and this is
    // 4.
    redim->FArrayOffset = 2 * ADimCount;
    redim->FArrayLocalVar = AArrayLocalVar;
    return redim;
}

int TQZVByteCode::AddLocalVarArray(int ALength)
{
    const int first = FLocalVarCount;
    FLocalVarCount += ALength;
    return first;
}

TQZVTry* TQZVByteCode::BeginProtectedBlock()
{
    // TryIndex is a signed byte. The compilers check the limit with a message of their own
    // before they get here; an assertion guards the emitter.
    Q_ASSERT(FTryCount < kMaxProtectedBlocks);
    TQZVTry* block = own(std::make_unique<TQZVTry>());
    block->FIndex = FTryCount++;
    block->FParent = FCurrentProtBlock;
    FCurrentProtBlock = block;
    FTryArray.push_back(block);
    return block;
}

void TQZVByteCode::EndProtectedBlock()
{
    Q_ASSERT(FCurrentProtBlock);
    // The closed block stays in FTryArray. Instructions emitted from now on get the enclosing
    // block's index, or -1 outside all blocks, so blocks must close in the reverse order of
    // opening.
    FCurrentProtBlock = FCurrentProtBlock->FParent;
}

TQZVExcJump* TQZVByteCode::AddExcJmp(TQZVTry* ATry, TQZVLabel* ALabel)
{
    TQZVExcJump* jump = own(std::make_unique<TQZVExcJump>());
    jump->FTry = ATry;
    jump->FLabel = ALabel;
    return jump;
}

void TQZVByteCode::EndEmit()
{
    Q_ASSERT(!FEmitted);
    // Threading comes first so that the analysis follows the final targets. By now FCode no longer
    // grows, which the target pointers depend on. ComputeStackSize can throw, and then FEmitted
    // stays false.
    ThreadLabels();
    ComputeStackSize();
    // FTryArray was filled in creation order, which is FIndex order.
    Q_ASSERT(int(FTryArray.size()) == FTryCount);
    FCurSourcePos = -1;
    FEmitted = true;
}

void TQZVByteCode::ThreadLabels()
{
    for (TQZVLabel* label : FLabels) {
        if (label->FIndex < 0 || label->FIndex >= FCount)
            continue; // unbound, or bound past the last instruction: never jumped to
        int target = label->FIndex;
        // A jump cycle would loop forever; stop at the first target seen twice.
        std::vector<int> visited{target};
        // A label bound to an icJump takes over that jump's target. If A is at 4, where a jump to
        // 9 stands, and 9 jumps to 12, A ends at 12. In a cycle from 4 to 9 and back, with A
        // threaded first, the search stops at 9.
        while (FCode[std::size_t(target)].Code == icJump) {
            const int next = FCode[std::size_t(target)].as<TQZVLabel>()->FIndex;
            Q_ASSERT(next >= 0 && next < FCount);
            if (std::find(visited.begin(), visited.end(), next) != visited.end())
                break;
            visited.push_back(next);
            target = next;
        }
        label->FIndex = target;
    }
    for (TQZVLabel* label : FLabels) {
        if (label->FIndex >= 0 && label->FIndex < FCount)
            label->FTarget = &FCode[std::size_t(label->FIndex)];
    }
}

void TQZVByteCode::ComputeStackSize()
{
    if (FCount == 0) {
        FStackSize = 0;
        FStackLocalsOffset = 0;
        return;
    }
    // Every instruction has one depth, whatever path reaches it: paths that join with
    // different depths are a code-generation fault, reported here instead of being papered
    // over with the larger depth (the smaller path would then run on the other's cells).
    std::vector<int> depthAt(std::size_t(FCount), -1);
    std::vector<int> pending;
    // The first arrival at an instruction sets its depth and queues it; later arrivals only
    // compare. AFrom serves the message alone.
    auto addEntry = [&](int AInstr, int ADepth, int AFrom) {
        Q_ASSERT(AInstr >= 0 && AInstr < FCount);
        int& known = depthAt[std::size_t(AInstr)];
        if (known < 0) {
            known = ADepth;
            pending.push_back(AInstr);
        } else if (known != ADepth) {
            throw EQZVByteCode(QString::fromUtf16(vm_msg::StackDepthsDiffer)
                                   .arg(FDescription)
                                   .arg(AInstr)
                                   .arg(known)
                                   .arg(ADepth)
                                   .arg(AFrom));
        }
    };
    auto addLabel = [&](const TQZVLabel* ALabel, int ADepth, int AFrom) {
        if (ALabel) {
            Q_ASSERT_X(ALabel->FIndex >= 0 && ALabel->FIndex < FCount, "EndEmit",
                       "jump to an unbound label");
            addEntry(ALabel->FIndex, ADepth, AFrom);
        }
    };

    // The unit starts with no operands on the stack. Handlers are seeded below as further entries
    // because the walk follows no edge from a protected instruction to its handler.
    addEntry(0, 0, 0);
    for (const TQZVTry* block : FTryArray)
        addLabel(block->FHandlerLabel, 0, 0);

    int maxDepth = 0;
    while (!pending.empty()) {
        int pc = pending.back();
        pending.pop_back();
        int depth = depthAt[std::size_t(pc)];
        maxDepth = std::max(maxDepth, depth);
        // A walk stops where code already has its depth (after comparing), so each
        // instruction is walked once and long chains of jumps cost linear time.
        for (bool walking = true; walking && pc < FCount; ++pc) {
            const TQZVInstr& instr = FCode[std::size_t(pc)];
            Q_ASSERT_X(instr.Code != icBreak && instr.Code != icBreakpointJmp
                           && instr.Code < kInstrCodeCount,
                       "EndEmit", "instruction code not valid in a code unit");
            const TQZVInstrInfo& info = instrInfo(instr.Code);
            const StackEffect effect = stackEffect(instr);
            if (depth < effect.pops)
                throw EQZVByteCode(QString::fromUtf16(vm_msg::StackUnderflow)
                                       .arg(FDescription)
                                       .arg(pc)
                                       .arg(depth)
                                       .arg(effect.pops));
            depth = depth - effect.pops + effect.pushes;
            maxDepth = std::max(maxDepth, depth);
            switch (info.Flow) {
            case TQZVInstrFlow::Next:
                break;
            case TQZVInstrFlow::Jump:
                // Code behind a jump is examined only if another path reaches it; otherwise its
                // depth stays -1.
                addLabel(branchLabel(instr), depth, pc);
                walking = false;
                break;
            case TQZVInstrFlow::Branch:
                // BranchPops counts on the taken path alone. For icCaseJmpIfEqual entered at depth
                // 2, one pop leaves 1 for the fall-through, and the jump arrives at 0.
                addLabel(branchLabel(instr), depth - info.BranchPops, pc);
                break;
            case TQZVInstrFlow::End:
                walking = false;
                break;
            case TQZVInstrFlow::Special:
                Q_ASSERT(instr.Code == icCallFinally);
                // The finally code is entered at the current depth, and the walk also goes on
                // behind the call. Two calls of the same finally code must therefore happen at
                // equal depth, or addEntry throws.
                addLabel(instr.as<TQZVTry>()->FFinallyLabel, depth, pc);
                break;
            }
            if (instr.Code == icGlobCall) {
                // Exit, Break and Continue found at run time reset the stack to the locals.
                const TQZVCall* call = instr.as<TQZVCall>();
                addLabel(call->FExitLabel, 0, pc);
                addLabel(call->FBreakLabel, 0, pc);
                addLabel(call->FContinueLabel, 0, pc);
            }
            // If the next instruction already has a depth, addEntry compares the two and this walk
            // ends, since that code is walked or queued already. Otherwise the depth is noted
            // without queueing, because this walk continues into it.
            if (walking && pc + 1 < FCount && depthAt[std::size_t(pc) + 1] >= 0) {
                addEntry(pc + 1, depth, pc);
                walking = false;
            } else if (walking && pc + 1 < FCount) {
                depthAt[std::size_t(pc) + 1] = depth;
            }
        }
    }
    // Locals and operands share one stack area: 3 locals and a greatest depth of 4 need 7 cells
    // and give an offset of 2. Without locals the offset is -1.
    FStackSize = maxDepth + FLocalVarCount;
    FStackLocalsOffset = FLocalVarCount - 1;
}

const TQZVInstr* TQZVByteCode::GetFirstBreakInstr(int AStartPos, int ALength) const
{
    // The range is closed: start 10 and length 5 cover 10 to 14. Among matches the first in code
    // order wins, which need not have the smallest source position.
    const int last = AStartPos + ALength - 1;
    if (FCount == 0 || last < FMinSourcePos || AStartPos > FMaxSourcePos)
        return nullptr;
    for (int i = 0; i < FCount; ++i) {
        const TQZVInstr& instr = FCode[std::size_t(i)];
        const int pos = instr.SourcePos();
        if (instr.IsBreakable() && pos >= AStartPos && pos <= last)
            return &instr;
    }
    return nullptr;
}

QString TQZVByteCode::DisassembleInstr(const TQZVInstr& AInstr, OperandFormatter AFormatter) const
{
    const TQZVInstrInfo& info = instrInfo(AInstr.Code);
    // Works before and after EndEmit: the pointer is used once it is set and the index until then,
    // so an unbound label prints as -1.
    auto labelText = [this](const TQZVLabel* ALabel) {
        if (!ALabel)
            return u"-> none"_s;
        const int index = ALabel->FTarget ? IndexOf(ALabel->FTarget) : ALabel->FIndex;
        return u"-> %1"_s.arg(index);
    };
    QString operand;
    switch (info.Operand) {
    case TQZVOperandKind::None:
        break;
    case TQZVOperandKind::Label:
        operand = labelText(AInstr.as<TQZVLabel>());
        break;
    case TQZVOperandKind::Count:
        operand = QString::number(AInstr.Data);
        break;
    case TQZVOperandKind::Value:
    case TQZVOperandKind::VarObject:
    case TQZVOperandKind::ConstObject:
    case TQZVOperandKind::Namespace:
        operand = AFormatter ? AFormatter(info.Operand, AInstr.as<const void>())
                             : QString::fromLatin1(info.Operand == TQZVOperandKind::Value
                                                       ? "value" : "object");
        break;
    case TQZVOperandKind::Local:
        operand = u"L%1"_s.arg(AInstr.Data);
        break;
    case TQZVOperandKind::ParamInfo: {
        const TQZVParamInfo param = TQZVParamInfo::unpack(AInstr.Data);
        operand = u"arg%1 %2"_s.arg(param.Index).arg(paramKindName(param.Kind));
        break;
    }
    case TQZVOperandKind::Call: {
        const TQZVCall* call = AInstr.as<TQZVCall>();
        operand = u"'%1' %2 args=%3 res@%4"_s.arg(call->FStrName, bracketName(call->FBracketType))
                      .arg(call->FArgCount)
                      .arg(call->FResOffset);
        if (call->FResMask)
            operand += u" used"_s;
        if (call->FExitLabel)
            operand += u" exit"_s + labelText(call->FExitLabel);
        if (call->FBreakLabel)
            operand += u" break"_s + labelText(call->FBreakLabel);
        if (call->FContinueLabel)
            operand += u" continue"_s + labelText(call->FContinueLabel);
        break;
    }
    case TQZVOperandKind::For: {
        const TQZVFor* loop = AInstr.as<TQZVFor>();
        operand = labelText(loop->FJmpLabel) + u" to=L%1"_s.arg(loop->FToVar);
        if (loop->FStepVar >= 0)
            operand += u" step=L%1"_s.arg(loop->FStepVar);
        operand += u" ref=L%1"_s.arg(loop->FLoopVarRef);
        if (loop->FLoopLocalVar >= 0)
            operand += u" var=L%1"_s.arg(loop->FLoopLocalVar);
        break;
    }
    case TQZVOperandKind::Try:
        operand = u"try%1"_s.arg(AInstr.as<TQZVTry>()->FIndex);
        break;
    case TQZVOperandKind::ExcJump: {
        const TQZVExcJump* jump = AInstr.as<TQZVExcJump>();
        operand = u"try%1 "_s.arg(jump->FTry->FIndex) + labelText(jump->FLabel);
        break;
    }
    case TQZVOperandKind::Array:
    case TQZVOperandKind::ArrayRedim: {
        const TQZVArray* array = AInstr.as<TQZVArray>();
        operand = u"dims=%1 vt=%2"_s.arg(array->FDimCount).arg(array->FElemVarType);
        if (info.Operand == TQZVOperandKind::ArrayRedim) {
            const auto* redim = static_cast<const TQZVArrayRedim*>(array);
            if (redim->FPreserve)
                operand += u" preserve"_s;
            if (redim->FArrayLocalVar >= 0)
                operand += u" L%1"_s.arg(redim->FArrayLocalVar);
        }
        break;
    }
    case TQZVOperandKind::ProcName:
        operand = u"'%1'"_s.arg(*AInstr.as<const QString>());
        break;
    case TQZVOperandKind::InstrRef:
        operand = u"-> instr"_s;
        break;
    }
    QString line = QString::fromLatin1(info.Name);
    if (!operand.isEmpty())
        line = line.leftJustified(20) + u' ' + operand;
    if (AInstr.TryIndex >= 0)
        line += u"  {try%1}"_s.arg(AInstr.TryIndex);
    return line;
}

QString TQZVByteCode::Disassemble(OperandFormatter AFormatter) const
{
    QString text;
    for (int i = 0; i < FCount; ++i) {
        const TQZVInstr& instr = FCode[std::size_t(i)];
        // The index is the number that labels print after their arrow; an asterisk marks a
        // breakable instruction.
        text += u"%1%2 "_s.arg(i, 4).arg(QChar(instr.IsBreakable() ? u'*' : u' '))
                + DisassembleInstr(instr, AFormatter) + u'\n';
    }
    return text;
}

} // namespace qzv
