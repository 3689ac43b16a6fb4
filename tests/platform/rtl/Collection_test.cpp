// TCollection and TCollectionItem: items, ids, order, names and update notification.
#include "TestComponents.h"

#include <platform/rtl/TypeInfo.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Takes a collection of TTestItem through adding, inserting, moving and removing, then counts its
// update notifications. Ids follow the order of creation and Index follows position, so the two
// part once an item is inserted or moved. A change to one item reports that item, and a structural
// change reports null.
TEST(CollectionTest, ItemsIdsAndOrder)
{
    TTestControl control(nullptr);
    control.SetName(u"Grid1"_s);
    TCollection& items = *control.Items();
    EXPECT_EQ(items.ItemClass(), ClassOf<TTestItem>());
    auto* first = static_cast<TTestItem*>(items.Add());
    auto* second = static_cast<TTestItem*>(items.Add());
    // The third item made gets id 2 but stands first, so the ids now run 2, 0, 1.
    auto* inserted = static_cast<TTestItem*>(items.Insert(0));
    EXPECT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Items(0), inserted);
    EXPECT_EQ(first->Index(), 1);
    EXPECT_EQ(first->ID(), 0);
    EXPECT_EQ(second->ID(), 1);
    EXPECT_EQ(inserted->ID(), 2);
    EXPECT_EQ(items.FindItemID(1), second);
    EXPECT_EQ(second->DisplayName(), u"TTestItem"_s);
    second->SetCaption(u"Price"_s);
    EXPECT_EQ(second->DisplayName(), u"Price"_s);
    EXPECT_EQ(second->GetNamePath(), u"Grid1.Items[2]"_s);
    second->SetIndex(0);
    EXPECT_EQ(items.Items(0), second);

    // After the move the ids run 1, 2, 0, so index 1 is the item with id 2.
    items.Delete(1);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.FindItemID(2), nullptr);
    // Ids are never reused.
    EXPECT_EQ(items.Add()->ID(), 3);
    // Add had brought the count to three; the item's destructor brings it back to two.
    std::unique_ptr<TCollectionItem>(items.Items(0)).reset();  // an item freed directly leaves
    EXPECT_EQ(items.Count(), 2);
    EXPECT_THROW(items.Items(5), EListError);
}

TEST(CollectionTest, UpdatesAreReportedOncePerBracket)
{
    TCollection items(ClassOf<TTestItem>());
    std::vector<TCollectionItem*> heard;
    items.OnUpdate = [&](TCollection*, TCollectionItem* AItem) { heard.push_back(AItem); };
    auto* item = static_cast<TTestItem*>(items.Add());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.back(), nullptr);
    item->SetWidth(10);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), item);
    // Three changes inside the bracket raise the count by one, from 2 to 3, and not before
    // EndUpdate.
    items.BeginUpdate();
    items.Add();
    item->SetWidth(20);
    items.Delete(1);
    EXPECT_EQ(heard.size(), 2u);
    items.EndUpdate();
    EXPECT_EQ(heard.size(), 3u);

    TCollection copy(ClassOf<TTestItem>());
    copy.Add();
    // The copy had an item of its own; a count of one shows that Assign replaces instead of
    // appending.
    copy.Assign(&items);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

} // namespace
} // namespace qzv::test
