// Name table, name hash table, identifier hash table and the global objects.
#include <engine/QZVSctClass.h>

#include <engine/QZVSctVMByteCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// A named item that reports its own destruction, to see which table operations free items.
class CountedItem : public TQZVNamedItem {
public:
    CountedItem(int AName, int& ADestroyed) : TQZVNamedItem(AName), m_destroyed(ADestroyed) {}
    ~CountedItem() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

class TestProc : public TQZVProcObject {
public:
    TestProc(int AName, bool AIsFunction) : TQZVProcObject(AName, u"Proc"_s)
    {
        if (AIsFunction)
            FResMask = ResMaskValue;
        ++FParamCount;
    }
    void EmitByteCode(TQZVAbstractNamespace&) override {}
};

class TestIntrinsic : public TIntrinsic {
public:
    TestIntrinsic(int AName, QString AStrName) : TIntrinsic(AName, std::move(AStrName)) {}
    void Execute(TQZVVirtMachine&, const TQZVCall&, Variant*, Variant&) override {}
};

class TestDispatch : public DispatchObject {
public:
    HRESULT GetIDsOfNames(const QString*, unsigned, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, unsigned*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

std::vector<int> namesOf(const TQZVNameHashTable& ATable)
{
    std::vector<TQZVNamedItem*> items;
    ATable.GetAll(items);
    std::vector<int> names;
    for (TQZVNamedItem* item : items)
        names.push_back(item->Name());
    return names;
}

std::vector<QString> namesOf(const TQZVIdentifierHashTable& ATable)
{
    std::vector<TQZVIdentifierItem*> items;
    ATable.GetAll(items);
    std::vector<QString> names;
    for (TQZVIdentifierItem* item : items)
        names.push_back(item->Name);
    return names;
}

} // namespace

// ---- name table -----------------------------------------------------------------------------

TEST(NameTable, LookupIgnoresCaseAndDoesNotCreateUnlessAsked)
{
    TQZVNameTable table;
    const int abc = table.GetNameIndex(u"abc", true);
    EXPECT_EQ(abc, 0);
    EXPECT_EQ(table.GetNameIndex(u"ABC", false), abc);
    EXPECT_EQ(table.GetNameIndex(u"aBc", true), abc);

    EXPECT_EQ(table.GetNameIndex(u"never", false), -1);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.GetNameIndex(u"never", false), -1);
    EXPECT_EQ(table.GetNameIndex(u"Other", true), 1);

    EXPECT_EQ(table.GetName(abc), u"ABC"_s);
    const TQZVIdentifierItem* item = table.GetNameIndexes(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name, u"OTHER"_s);
    EXPECT_EQ(item->Data, 1);
}

TEST(NameTable, UnknownIdsGiveNothing)
{
    TQZVNameTable table;
    table.GetNameIndex(u"x", true);
    for (int id : {-1, 1, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(table.GetName(id), QString());
        EXPECT_EQ(table.GetNameIndexes(id), nullptr);
    }
}

// Short ASCII names are upper-cased on a fast path, others through Unicode case mapping; both
// spellings of each row must meet at one id whichever path each takes.
TEST(NameTable, EveryPathUpperCasesAlike)
{
    // 64 code units is the longest name upper-cased on the stack.
    const QString inlineLower(64, u'q');
    const QString inlineMixed = QString(63, u'q') + u"Q"_s;
    const QString longLower(65, u'q');
    const QString longMixed = u"Q"_s + QString(64, u'q');
    const struct {
        QString first, second, upper;
    } cases[] = {
        {u"abc_1"_s, u"ABC_1"_s, u"ABC_1"_s},
        {u"\u00e4rger"_s, u"\u00c4RGER"_s, u"\u00c4RGER"_s},                         // a-umlaut
        {u"\u00ff"_s, u"\u0178"_s, u"\u0178"_s},                                     // y-diaeresis
        {u"\u0438\u043c\u044f"_s, u"\u0418\u041c\u042f"_s, u"\u0418\u041c\u042f"_s}, // Cyrillic
        {u"\u0131d"_s, u"id"_s, u"ID"_s}, // dotless i maps to plain I, as in the ASCII name
        {inlineLower, inlineMixed, QString(64, u'Q')},
        {longLower, longMixed, QString(65, u'Q')},
    };
    TQZVNameTable table;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.first.toStdString());
        const int id = table.GetNameIndex(row.first, true);
        EXPECT_EQ(table.GetNameIndex(row.second, false), id);
        EXPECT_EQ(table.GetName(id), row.upper);
        EXPECT_EQ(upperCaseName(row.first), row.upper);
    }
    EXPECT_NE(table.GetNameIndex(u"abc_1", false), table.GetNameIndex(u"abc_2", true));
}

TEST(NameTable, ItemsStayPutWhileTheTableGrows)
{
    TQZVNameTable table;
    const int first = table.GetNameIndex(u"first", true);
    const TQZVIdentifierItem* item = table.GetNameIndexes(first);
    for (int i = 0; i < 1000; ++i)
        table.GetNameIndex(u"n%1"_s.arg(i), true);
    EXPECT_EQ(table.GetNameIndexes(first), item);
    EXPECT_EQ(item->Name, u"FIRST"_s);
    EXPECT_EQ(table.GetNameIndex(u"FIRST", false), first);
    EXPECT_EQ(table.GetNameIndex(u"N999", false), 1000);
}

TEST(NameTable, InstanceIsShared)
{
    EXPECT_EQ(&TQZVNameTable::Instance(), &TQZVNameTable::Instance());
    const int id = TQZVNameTable::Instance().GetNameIndex(u"SharedNameOfTheTest", true);
    EXPECT_EQ(TQZVNameTable::Instance().GetName(id), u"SHAREDNAMEOFTHETEST"_s);
}

// Threads register overlapping names in different orders and spellings; every thread must see
// one id per name, and the ids must be exactly 0 .. n-1.
TEST(NameTable, ThreadsAgreeOnDenseIds)
{
    constexpr int NameCount = 2000;
    constexpr int ThreadCount = 4;
    TQZVNameTable table;
    std::vector<std::vector<int>> seen(ThreadCount, std::vector<int>(NameCount, -2));
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&table, &seen, t] {
            std::vector<int> order(NameCount);
            for (int i = 0; i < NameCount; ++i)
                order[size_t(i)] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(t)));
            for (int i : order) {
                QString name = u"name%1"_s.arg(i);
                if (t % 2)
                    name = name.toUpper();
                seen[size_t(t)][size_t(i)] = table.GetNameIndex(name, true);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_EQ(table.Count(), NameCount);
    std::vector<bool> used(NameCount, false);
    for (int i = 0; i < NameCount; ++i) {
        const int id = seen[0][size_t(i)];
        for (int t = 1; t < ThreadCount; ++t)
            ASSERT_EQ(seen[size_t(t)][size_t(i)], id) << "name" << i << " thread " << t;
        ASSERT_TRUE(id >= 0 && id < NameCount);
        EXPECT_FALSE(used[size_t(id)]);
        used[size_t(id)] = true;
        EXPECT_EQ(table.GetName(id), u"NAME%1"_s.arg(i));
    }
}

// ---- name hash table ------------------------------------------------------------------------

TEST(NameHashTable, HashIsTheDocumentedMix)
{
    // Expected values worked out apart from the code, with 32-bit unsigned logical shifts.
    const struct {
        int key;
        quint32 hash;
    } cases[] = {
        {0, 0xff83ef00u},   {1, 0xff83cee7u},  {4, 0xff83689du},
        {100, 0xfff6b3dfu}, {-1, 0x000021d6u}, {0x7fffffff, 0x80022956u},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(TQZVNameHashTable::Hash(row.key), row.hash);
    }
}

TEST(NameHashTable, DuplicateIsRefusedAndFirstKept)
{
    int destroyed = 0;
    TQZVNameHashTable table(true);
    auto first = std::make_unique<CountedItem>(7, destroyed);
    CountedItem* firstItem = first.get();
    ASSERT_TRUE(table.Add(std::move(first)));

    auto second = std::make_unique<CountedItem>(7, destroyed);
    EXPECT_FALSE(table.Add(std::move(second)));
    ASSERT_NE(second, nullptr) << "a refused item stays with the caller";
    EXPECT_EQ(table.Find(7), firstItem);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(destroyed, 0);
}

TEST(NameHashTable, GrowsOnTheFifthAddAndKeepsEveryItem)
{
    std::vector<std::unique_ptr<TQZVNamedItem>> items;
    TQZVNameHashTable table(false);
    EXPECT_EQ(table.BucketCount(), 0);
    EXPECT_EQ(table.Find(0), nullptr);
    const int expectedBuckets[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        // Ids 0, 3 and 6 share bucket 0 of four: growth must re-link chains, not just heads.
        items.push_back(std::make_unique<TQZVNamedItem>(i));
        ASSERT_TRUE(table.Add(items.back().get()));
        EXPECT_EQ(table.BucketCount(), expectedBuckets[i]) << "after add " << i + 1;
        for (int j = 0; j <= i; ++j)
            EXPECT_EQ(table.Find(j), items[size_t(j)].get())
                << "id " << j << " after add " << i + 1;
    }
    EXPECT_EQ(table.Find(9), nullptr);
    EXPECT_EQ(table.Count(), 9);
}

TEST(NameHashTable, GetAllGoesBucketByBucketNewestFirst)
{
    std::vector<std::unique_ptr<TQZVNamedItem>> items;
    TQZVNameHashTable table(false);
    // Four buckets: 0 -> bucket 0, 1 -> 3, 3 -> 0, 4 -> 1.
    for (int id : {0, 1, 3, 4}) {
        items.push_back(std::make_unique<TQZVNamedItem>(id));
        table.Add(items.back().get());
    }
    EXPECT_EQ(namesOf(table), (std::vector<int>{3, 0, 4, 1}));
}

TEST(NameHashTable, RemoveUnlinksAndFreesOnlyWhenOwning)
{
    int destroyed = 0;
    {
        TQZVNameHashTable table(true);
        for (int id : {0, 3, 6, 1}) // 0, 3 and 6 chain in one bucket
            ASSERT_TRUE(table.Add(std::make_unique<CountedItem>(id, destroyed)));
        EXPECT_TRUE(table.Remove(3)); // middle of the chain
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(table.Remove(3));
        EXPECT_FALSE(table.Remove(42));
        EXPECT_EQ(table.Find(3), nullptr);
        EXPECT_EQ(table.Count(), 3);
        EXPECT_EQ(namesOf(table), (std::vector<int>{6, 0, 1}));
        EXPECT_TRUE(table.Remove(6)); // head of the chain
        EXPECT_NE(table.Find(0), nullptr);
        EXPECT_EQ(destroyed, 2);
    }
    EXPECT_EQ(destroyed, 4) << "the owning table frees the rest when it goes";

    destroyed = 0;
    CountedItem kept(5, destroyed);
    {
        TQZVNameHashTable table(false);
        ASSERT_TRUE(table.Add(&kept));
        EXPECT_TRUE(table.Remove(5));
        ASSERT_TRUE(table.Add(&kept));
        table.Clear();
        EXPECT_EQ(table.Find(5), nullptr);
        EXPECT_EQ(table.Count(), 0);
        ASSERT_TRUE(table.Add(&kept)) << "a cleared table starts over";
        EXPECT_EQ(table.BucketCount(), 4);
    }
    EXPECT_EQ(destroyed, 0);
}

// ---- identifier hash table ------------------------------------------------------------------

TEST(IdentifierHashTable, KeysAreCaseSensitive)
{
    TQZVIdentifierHashTable table(true);
    ASSERT_TRUE(table.Add(std::make_unique<TQZVIdentifierItem>(u"abc"_s, qintptr(1))));
    ASSERT_TRUE(table.Add(std::make_unique<TQZVIdentifierItem>(u"ABC"_s, qintptr(2))));
    auto duplicate = std::make_unique<TQZVIdentifierItem>(u"abc"_s, qintptr(3));
    EXPECT_FALSE(table.Add(std::move(duplicate)));
    EXPECT_NE(duplicate, nullptr);

    ASSERT_NE(table.Find(u"abc"), nullptr);
    EXPECT_EQ(table.Find(u"abc")->Data, 1);
    EXPECT_EQ(table.Find(u"ABC")->Data, 2);
    EXPECT_EQ(table.Find(u"Abc"), nullptr);
    EXPECT_EQ(table.Count(), 2);
}

TEST(IdentifierHashTable, HashIsTimesFourPlusCode)
{
    EXPECT_EQ(TQZVIdentifierHashTable::Hash(u""), 0u);
    EXPECT_EQ(TQZVIdentifierHashTable::Hash(u"ab"), 97u * 4 + 98);
    // Seventeen code units: the first one has been shifted out of the 32 bits.
    EXPECT_EQ(TQZVIdentifierHashTable::Hash(u"zbbbbbbbbbbbbbbbb"),
              TQZVIdentifierHashTable::Hash(u"abbbbbbbbbbbbbbbb"));
}

TEST(IdentifierHashTable, CollisionsChainNewestFirstAndSurviveGrowthAndRemoval)
{
    // With four buckets the bucket is the low two bits of the last code unit: a, e, i and m meet.
    TQZVIdentifierHashTable table(false);
    std::vector<std::unique_ptr<TQZVIdentifierItem>> items;
    for (const char16_t* key : {u"a", u"e", u"i", u"b"}) {
        items.push_back(std::make_unique<TQZVIdentifierItem>(QString::fromUtf16(key), qintptr(0)));
        ASSERT_TRUE(table.Add(items.back().get()));
    }
    EXPECT_EQ(table.BucketCount(), 4);
    EXPECT_EQ(namesOf(table), (std::vector<QString>{u"i"_s, u"e"_s, u"a"_s, u"b"_s}));

    items.push_back(std::make_unique<TQZVIdentifierItem>(u"m"_s, qintptr(0)));
    ASSERT_TRUE(table.Add(items.back().get()));
    EXPECT_EQ(table.BucketCount(), 8);
    for (const auto& item : items)
        EXPECT_EQ(table.Find(item->Name), item.get()) << item->Name.toStdString();

    // a and i share bucket 1 of eight, e and m bucket 5.
    EXPECT_TRUE(table.Remove(u"a"));
    EXPECT_FALSE(table.Remove(u"a"));
    EXPECT_TRUE(table.Remove(u"m"));
    EXPECT_TRUE(table.Remove(u"b")); // an item alone in its bucket
    EXPECT_FALSE(table.Remove(u"q"));
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Find(u"a"), nullptr);
    EXPECT_EQ(table.Find(u"i"), items[2].get());
    EXPECT_EQ(table.Find(u"e"), items[1].get());
    EXPECT_EQ(namesOf(table), (std::vector<QString>{u"i"_s, u"e"_s}));
}

TEST(IdentifierHashTable, OwningTableFreesOnRemoveAndClear)
{
    // ASan reports a leak or a double free if ownership goes wrong; the counts check the rest.
    TQZVIdentifierHashTable table(true);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(table.Add(std::make_unique<TQZVIdentifierItem>(u"k%1"_s.arg(i), qintptr(i))));
    EXPECT_EQ(table.BucketCount(), 64);
    for (int i = 0; i < 40; i += 2)
        EXPECT_TRUE(table.Remove(u"k%1"_s.arg(i)));
    EXPECT_EQ(table.Count(), 20);
    for (int i = 1; i < 40; i += 2)
        EXPECT_EQ(table.Find(u"k%1"_s.arg(i))->Data, i);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find(u"k1"), nullptr);
}

// ---- global objects -------------------------------------------------------------------------

// Each class fixes its kind (cached and virtual alike), the dispatch flags it accepts and whether
// it yields a value; the machine dispatches on these.
TEST(GlobalObjects, KindsFlagsAndResultMasks)
{
    const struct {
        std::shared_ptr<TQZVGlobalObject> object;
        TQZVGlobalObjType type;
        int invokeFlags; // -1: not a dispatch-id object
        int resMask;
    } cases[] = {
        {std::make_shared<TQZVVarObject>(1, u"v"_s), gtVar, 14, -1},
        {std::make_shared<TQZVConstObject>(1, u"c"_s), gtConst, 2, -1},
        {std::make_shared<TestProc>(1, false), gtProcedure, 1, 0},
        {std::make_shared<TestProc>(1, true), gtProcedure, 1, -1},
        {std::make_shared<TQZVExitObject>(1, u"Exit"_s), gtExit, -1, 0},
        {std::make_shared<TQZVBreakObject>(1, u"Break"_s), gtBreak, -1, 0},
        {std::make_shared<TQZVContinueObject>(1, u"Continue"_s), gtContinue, -1, 0},
        {std::make_shared<TestIntrinsic>(1, u"Abs"_s), gtIntrinsic, -1, 0},
        {std::make_shared<TQZVExternObject>(1, u"Host"_s, makeCom<TestDispatch>(), false), gtExtern,
         -1, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(int(row.type));
        EXPECT_EQ(row.object->GetGlobalObjType(), row.type);
        EXPECT_EQ(row.object->GlobalObjType(), row.type);
        if (row.invokeFlags < 0)
            continue;
        auto* dispIdObject = dynamic_cast<TQZVDispIdObject*>(row.object.get());
        ASSERT_NE(dispIdObject, nullptr);
        EXPECT_EQ(dispIdObject->InvokeFlags(), row.invokeFlags);
        EXPECT_EQ(dispIdObject->ResMask(), row.resMask);
        EXPECT_EQ(dispIdObject->DispId(), 0);
    }
}

TEST(GlobalObjects, ProcedureOwnsItsCodeUnit)
{
    TestProc proc(3, true);
    EXPECT_EQ(proc.ParamCount(), 1);
    EXPECT_EQ(proc.ByteCode().Count(), 0);
    // The code unit goes with the object; ASan reports it if it does not.
}

// An owning table of global objects is what the machine keeps its published host objects in:
// removing one must drop the reference it holds on the host object, and only that one.
TEST(GlobalObjects, ExternObjectHoldsOneReferenceUntilRemoved)
{
    ComPtr<TestDispatch> host = makeCom<TestDispatch>();
    TQZVNameHashTable table(true);
    const int name = TQZVNameTable::Instance().GetNameIndex(u"HostObject", true);
    auto object = std::make_unique<TQZVExternObject>(name, u"HostObject"_s, host, true);
    EXPECT_EQ(object->Obj(), host.get());
    EXPECT_TRUE(object->PublishMembers());
    EXPECT_EQ(object->CodeObject(), nullptr);
    EXPECT_EQ(host->refCount(), 2u);

    ASSERT_TRUE(table.Add(std::move(object)));
    auto again = std::make_unique<TQZVExternObject>(name, u"hostobject"_s, host, false);
    EXPECT_FALSE(table.Add(std::move(again)));
    again.reset();
    EXPECT_EQ(host->refCount(), 2u);

    auto* found = static_cast<TQZVExternObject*>(table.Find(name));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->StrName(), u"HostObject"_s);
    EXPECT_TRUE(table.Remove(name));
    EXPECT_EQ(host->refCount(), 1u);
}
