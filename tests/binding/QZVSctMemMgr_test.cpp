// Object identity under destruction from other threads and filter rebuilds.
#include "BindingTestClasses.h"

#include <binding/QZVSctMemMgr.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

TEST(MemMgrTest, AddressHashFollowsTheFilterFormula)
{
    // h += ~(h << 9); h ^= h >> 14; h += h << 4; h ^= h >> 10 on 32 bits, 20 bits kept.
    const struct {
        uintptr_t address;
    } cases[] = {{0}, {0x1000}, {0x7f12345678}, {0xFFFFFFFF}};
    for (const auto& c : cases) {
        uint32_t h = uint32_t(c.address);
        h += ~(h << 9);
        h ^= h >> 14;
        h += h << 4;
        h ^= h >> 10;
        EXPECT_EQ(TQZVLiveWrappers::AddressHash(reinterpret_cast<void*>(c.address)),
                  h & 0xFFFFF);
    }
}

TEST(MemMgrTest, RebuildsKeepEveryLiveObject)
{
    RegisterTestUnit();
    // Enough wrappers for several rebuilds, half of them dropped along the way.
    std::vector<std::unique_ptr<TTestThing>> objects;
    std::vector<Variant> held;
    for (int i = 0; i < 350; ++i) {
        objects.push_back(std::make_unique<TTestThing>());
        const Variant v = ObjectToVar(objects.back().get());
        if (i % 2 == 0)
            held.push_back(v);
    }
    for (size_t i = 0; i < objects.size(); i += 2)
        EXPECT_TRUE(TQZVLiveWrappers::Instance().FilterTest(objects[i].get())) << i;
    // Destroying them all detaches exactly the held wrappers.
    objects.clear();
    for (const Variant& v : held)
        EXPECT_EQ(ObjectFromVar(v, nullptr), nullptr);
}

TEST(MemMgrTest, ObjectsDestroyedOnAnotherThreadDetachTheirWrappers)
{
    RegisterTestUnit();
    std::vector<std::unique_ptr<TTestThing>> objects;
    std::vector<Variant> held;
    for (int i = 0; i < 200; ++i) {
        objects.push_back(std::make_unique<TTestThing>());
        held.push_back(ObjectToVar(objects.back().get()));
    }
    std::thread destroyer([&] { objects.clear(); });
    // Meanwhile this thread keeps converting and dropping wrappers of other objects.
    TTestThing local;
    for (int i = 0; i < 1000; ++i)
        Variant v = ObjectToVar(&local);
    destroyer.join();
    for (const Variant& v : held) {
        const TInvokeResult r = RawInvoke(v, IdOf(v, u"Count"_s), DISPATCH_PROPERTYGET, {});
        EXPECT_EQ(r.Info.bstrDescription, u"Object has been destroyed."_s);
    }
}

} // namespace
} // namespace qzv::test
