// The variant cell: size, copy and move, string and array sharing, references, variant arrays.
#include <platform/ole/VarArray.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/Variant.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qzv;
using namespace Qt::StringLiterals;

TEST(Variant, CellIs24BytesAndStartsEmpty)
{
    EXPECT_EQ(sizeof(Variant), 24u);
    Variant v;
    EXPECT_EQ(v.vt(), VT_EMPTY);
    EXPECT_EQ(Variant::null().vt(), VT_NULL);
}

TEST(Variant, ConstructorsPickTheExpectedKind)
{
    const struct {
        const char* name;
        Variant value;
        VARTYPE vt;
    } cases[] = {
        {"int", Variant(42), VT_I4},
        {"double", Variant(1.5), VT_R8},
        {"bool", Variant(true), VT_BOOL},
        {"QString", Variant(u"x"_s), VT_BSTR},
        {"char16_t literal", Variant(u"abc"), VT_BSTR},
        {"Smallint", Variant::fromI2(-3), VT_I2},
        {"Byte", Variant::fromUI1(200), VT_UI1},
        {"Int64", Variant::fromI8(1LL << 40), VT_I8},
        {"Currency", Variant::fromCurrency(15000), VT_CY},
        {"Date", Variant::fromDate(45000.5), VT_DATE},
        {"Error", Variant::fromError(-1), VT_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.vt(), c.vt);
    }
    EXPECT_EQ(Variant(true).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(Variant(u"abc").bstr(), u"abc"_s);
}

TEST(Variant, CopySharesTheStringAndMoveLeavesEmpty)
{
    Variant a(u"hello"_s);
    Variant b = a;
    EXPECT_FALSE(a.isBstrUnshared());
    EXPECT_EQ(a.bstr().constData(), b.bstr().constData()); // same characters, not copied

    b.mutableBstr() += u" world"_s; // copy on write: a keeps its text
    EXPECT_EQ(a.bstr(), u"hello"_s);
    EXPECT_EQ(b.bstr(), u"hello world"_s);
    EXPECT_TRUE(b.isBstrUnshared());

    Variant c = std::move(b);
    EXPECT_EQ(b.vt(), VT_EMPTY);
    EXPECT_EQ(c.bstr(), u"hello world"_s);

    c = 5;
    EXPECT_EQ(c.vt(), VT_I4);
    c.clear();
    EXPECT_TRUE(c.isEmpty());
}

TEST(Variant, EmptyStringNeedsNoStorage)
{
    Variant s(QString{});
    EXPECT_EQ(s.vt(), VT_BSTR);
    EXPECT_TRUE(s.bstr().isEmpty());
    s.mutableBstr() += u"a"_s;
    EXPECT_EQ(s.bstr(), u"a"_s);
}

// Dropped string storage is kept per thread for the next new string. Strings made on one
// thread and dropped on another, copies counted and dropped on two threads at once, and a
// string dropped for the last time by a thread that then ends must all keep their own text
// (and, under AddressSanitizer, leak nothing and touch no freed storage).
TEST(Variant, StringsAcrossThreads)
{
    constexpr int kCount = 500;
    std::vector<Variant> made;
    std::thread maker([&] {
        for (int i = 0; i < kCount; ++i)
            made.emplace_back(QString::number(i));
    });
    maker.join();

    const Variant shared(u"shared text"_s);
    auto work = [&](int AFirst) {
        for (int i = AFirst; i < kCount; i += 2) {
            Variant copy(shared);
            EXPECT_EQ(made[i].bstr(), QString::number(i));
            made[i] = Variant(u"new %1"_s.arg(i)); // the old box is dropped on this thread
            Variant own(u"own %1"_s.arg(i));        // and most likely holds this text now
            EXPECT_EQ(own.bstr(), u"own %1"_s.arg(i));
            EXPECT_EQ(copy.bstr(), u"shared text"_s);
        }
    };
    std::thread even(work, 0);
    std::thread odd(work, 1);
    even.join();
    odd.join();
    EXPECT_EQ(shared.bstr(), u"shared text"_s);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(made[i].bstr(), u"new %1"_s.arg(i));

    Variant last(u"last"_s);
    std::thread dropper([held = std::move(last)]() mutable { held.clear(); });
    dropper.join();
}

TEST(Variant, ReferencesChainToTheFirstPlainCell)
{
    Variant target(7);
    Variant first = Variant::byRef(&target);
    Variant second = Variant::byRef(&first);
    EXPECT_EQ(second.vt(), VT_BYREF | VT_VARIANT);
    EXPECT_EQ(&second.deref(), &target);
    second.deref() = Variant(u"changed"_s);
    EXPECT_EQ(target.bstr(), u"changed"_s);
    EXPECT_EQ(second.valueCopy().bstr(), u"changed"_s);

    // Copying a reference copies the reference, not the value.
    Variant copy = second;
    EXPECT_EQ(&copy.deref(), &target);
}

TEST(Variant, TypedReferencesAreReadThroughValueCopy)
{
    int32_t i = 12;
    QString s = u"text"_s;
    double d = 2.5;
    EXPECT_EQ(Variant::byRefTyped(VT_I4, &i).valueCopy().i4(), 12);
    EXPECT_EQ(Variant::byRefTyped(VT_BSTR, &s).valueCopy().bstr(), u"text"_s);
    EXPECT_EQ(Variant::byRefTyped(VT_DATE, &d).valueCopy().date(), 2.5);
}

// Variant arrays keep per-dimension low bounds and counts and check every index.
TEST(VariantArray, BoundsAndElementAccess)
{
    const ArrayBound bounds[] = {{1, 3}, {-2, 2}};
    Variant a = Variant::createArray(VT_I4, bounds);
    EXPECT_EQ(a.vt(), VT_ARRAY | VT_I4);
    EXPECT_EQ(a.arrayDimCount(), 2);
    EXPECT_EQ(a.arrayBound(1).lowBound, -2);
    EXPECT_EQ(a.arrayElementCount(), 6);

    const int32_t at[] = {3, -1};
    EXPECT_EQ(a.arrayGet(at).i4(), 0); // fresh elements are zero of their kind
    a.arrayPut(at, Variant(u"41"_s));  // stored converted to the element type
    EXPECT_EQ(a.arrayGet(at).vt(), VT_I4);
    EXPECT_EQ(a.arrayGet(at).i4(), 41);

    const struct {
        const char* name;
        std::vector<int32_t> index;
    } bad[] = {{"below first", {0, -1}},
               {"above first", {4, -1}},
               {"above second", {1, 0}},
               {"too few", {1}},
               {"too many", {1, -1, 0}}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        try {
            a.arrayGet(c.index);
            ADD_FAILURE() << "no error";
        } catch (const EVariantBadIndexError& e) {
            EXPECT_EQ(e.Message(), u"Variant or safe array index out of bounds"_s);
        }
    }
}

TEST(VariantArray, FreshElementsAreTheZeroOfTheirKind)
{
    const ArrayBound one[] = {{0, 1}};
    const int32_t first[] = {0};
    const struct {
        VARTYPE type;
        VARTYPE elementVt;
    } cases[] = {{VT_VARIANT, VT_EMPTY}, {VT_BSTR, VT_BSTR},         {VT_BOOL, VT_BOOL},
                 {VT_R8, VT_R8},         {VT_DISPATCH, VT_DISPATCH}, {VT_DECIMAL, VT_DECIMAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Variant::createArray(c.type, one).arrayGet(first).vt(), c.elementVt);
    }
}

TEST(VariantArray, CopiesShareUntilOneIsWritten)
{
    const ArrayBound bounds[] = {{0, 2}};
    const int32_t first[] = {0};
    Variant a = Variant::createArray(VT_VARIANT, bounds);
    a.arrayPut(first, Variant(u"one"_s));
    Variant b = a;
    EXPECT_EQ(a.array(), b.array());
    b.arrayPut(first, Variant(2));
    EXPECT_NE(a.array(), b.array());
    EXPECT_EQ(a.arrayGet(first).bstr(), u"one"_s);
    EXPECT_EQ(b.arrayGet(first).i4(), 2);
}

TEST(VariantArray, AnElementReferenceIsNeverSeenThroughACopy)
{
    const ArrayBound bounds[] = {{0, 2}};
    const int32_t first[] = {0};
    Variant a = Variant::createArray(VT_VARIANT, bounds);
    Variant* element = a.arrayElementRef(first);
    Variant snapshot = a; // taken while the reference is out
    *element = Variant(99);
    EXPECT_EQ(a.arrayGet(first).i4(), 99);
    EXPECT_TRUE(snapshot.arrayGet(first).isEmpty());
}

TEST(VariantArray, MovingAnElementOverItsOwnArrayIsSafe)
{
    const ArrayBound bounds[] = {{0, 1}};
    const int32_t first[] = {0};
    Variant a = Variant::createArray(VT_VARIANT, bounds);
    a.arrayPut(first, Variant(u"inner"_s));
    a = std::move(*a.arrayElementRef(first)); // the source lives in the array being replaced
    EXPECT_EQ(a.bstr(), u"inner"_s);
}

// Arrays nest as deep as their holder makes them; freeing and copying must not recurse on the
// native stack (a recursive destructor overflowed it at about 20,000 levels).
constexpr int kDeepNesting = 300000;

// A chain of kDeepNesting one-element arrays, the innermost holding ALeaf. With APinned, every
// array has handed out its element by reference (so copies of it copy it).
Variant deepChain(const Variant& ALeaf, bool APinned)
{
    const ArrayBound one[] = {{0, 1}};
    const int32_t first[] = {0};
    if (!APinned) {
        Variant chain = Variant::createArray(VT_VARIANT, one);
        chain.arrayPut(first, ALeaf);
        for (int level = 1; level < kDeepNesting; ++level) {
            Variant outer = Variant::createArray(VT_VARIANT, one);
            outer.arrayPut(first, chain);
            chain = std::move(outer);
        }
        return chain;
    }
    // Each level is written through the element reference of the level above.
    Variant chain = Variant::createArray(VT_VARIANT, one);
    Variant* cell = chain.arrayElementRef(first);
    for (int level = 1; level < kDeepNesting; ++level) {
        *cell = Variant::createArray(VT_VARIANT, one);
        cell = cell->arrayElementRef(first);
    }
    *cell = ALeaf;
    return chain;
}

// The depth of a chain and the value at its bottom, walked without copying.
std::pair<int, Variant> bottomOf(const Variant& AChain)
{
    const int32_t first[] = {0};
    int depth = 0;
    const Variant* cell = &AChain;
    while (cell->isArray()) {
        ++depth;
        cell = &cell->array()->at(cell->array()->position(first));
    }
    return {depth, *cell};
}

TEST(VariantArray, DeepNestingIsFreedAndCopiedWithoutRecursion)
{
    {
        Variant chain = deepChain(Variant(u"leaf"_s), false);
        EXPECT_EQ(bottomOf(chain).first, kDeepNesting);
        Variant shared = chain;
        chain.clear();
    } // the last holder lets go here
    Variant pinned = deepChain(Variant(u"leaf"_s), true);
    EXPECT_TRUE(pinned.array()->isPinned());
    const Variant copy = pinned; // a pinned array copies every pinned array inside it
    EXPECT_NE(copy.array(), pinned.array());
    EXPECT_FALSE(copy.array()->isPinned());
    const int32_t first[] = {0};
    *pinned.arrayElementRef(first) = Variant(1); // frees all levels of the original but the root
    const auto [depth, leaf] = bottomOf(copy);
    EXPECT_EQ(depth, kDeepNesting);
    EXPECT_EQ(leaf.bstr(), u"leaf"_s);
}

TEST(VariantArray, ACopyOfAPinnedArrayOwnsCopiesOfThePinnedArraysInside)
{
    const ArrayBound two[] = {{0, 2}};
    const int32_t first[] = {0};
    const int32_t second[] = {1};
    Variant plain = Variant::createArray(VT_VARIANT, two);
    Variant outer = Variant::createArray(VT_VARIANT, two);
    outer.arrayPut(second, plain);                // shared with `plain`
    Variant* inner = outer.arrayElementRef(first); // pins outer
    *inner = Variant::createArray(VT_VARIANT, two);
    Variant* deep = inner->arrayElementRef(first); // pins the inner array
    const Variant copy = outer;
    *deep = Variant(u"after"_s); // written through the reference: never seen in the copy
    const Variant copiedInner = copy.arrayGet(first);
    EXPECT_TRUE(copiedInner.arrayGet(first).isEmpty());
    EXPECT_EQ(copy.arrayGet(second).array(), plain.array()); // unpinned arrays stay shared
}

// Values past maxValueBytes are refused before anything is allocated.
TEST(VariantArray, ValuesPastTheSizeLimitAreOutOfMemory)
{
    const int64_t saved = maxValueBytes();
    setMaxValueBytes(24 * 1000);
    const ArrayBound fits[] = {{0, 1000}};
    const ArrayBound tooMany[] = {{0, 1001}};
    EXPECT_EQ(Variant::createArray(VT_VARIANT, fits).arrayElementCount(), 1000);
    EXPECT_THROW(Variant::createArray(VT_VARIANT, tooMany), EOutOfMemory);
    EXPECT_NO_THROW(checkTextLength(12000));
    EXPECT_THROW(checkTextLength(12001), EOutOfMemory);
    setMaxValueBytes(saved);
    // The default refuses an array of two billion elements instead of attempting 48 GB.
    const ArrayBound huge[] = {{0, 2000000000}};
    try {
        Variant::createArray(VT_VARIANT, huge);
        ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message(), u"Out of memory"_s);
    }
}

TEST(VariantArray, CreationErrors)
{
    const ArrayBound good[] = {{0, 1}};
    const ArrayBound negative[] = {{0, -1}};
    const ArrayBound huge[] = {{0, 1 << 20}, {0, 1 << 20}};
    EXPECT_THROW(Variant::createArray(VT_EMPTY, good), EVariantBadVarTypeError);
    EXPECT_THROW(Variant::createArray(VT_I4, negative), EVariantInvalidArgError);
    EXPECT_THROW(Variant::createArray(VT_I4, std::span<const ArrayBound>()),
                 EVariantInvalidArgError);
    EXPECT_THROW(Variant::createArray(VT_I4, huge), EOutOfMemory);
    const ArrayBound empty[] = {{0, 0}};
    EXPECT_EQ(Variant::createArray(VT_I4, empty).arrayElementCount(), 0);
}

// ReDim Preserve keeps the elements inside both shapes only.
TEST(VariantArray, ResizeKeepsTheOverlap)
{
    const ArrayBound before[] = {{1, 3}, {0, 2}};
    Variant a = Variant::createArray(VT_I4, before);
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 0; j <= 1; ++j) {
            const int32_t at[] = {i, j};
            a.arrayPut(at, Variant(i * 10 + j));
        }
    const ArrayBound after[] = {{2, 3}, {0, 1}};
    const Variant b = a.arrayResized(after);
    const struct {
        int32_t i, j, expected;
    } cases[] = {{2, 0, 20}, {3, 0, 30}, {4, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.i);
        const int32_t at[] = {c.i, c.j};
        EXPECT_EQ(b.arrayGet(at).i4(), c.expected);
    }
    const int32_t gone[] = {3, 1};
    EXPECT_THROW(b.arrayGet(gone), EVariantBadIndexError);
    const ArrayBound oneDim[] = {{0, 1}};
    EXPECT_THROW(a.arrayResized(oneDim), EVariantInvalidArgError);
    const ArrayBound disjoint[] = {{10, 2}, {0, 2}};
    EXPECT_EQ(a.arrayResized(disjoint).arrayElementCount(), 4);
}
