/*
 * Tests the owning list's order, its typed Add and its Release, and the keyed list's lookup by
 * Key(). A concept checks at compile time that only the plain list offers Release().
 */
#include "uTK_OwningList.h"

#include <gtest/gtest.h>

namespace {
struct tkItem
{
    explicit tkItem(QString aKey) : fKey(std::move(aKey)) {}
    virtual ~tkItem() = default;
    const QString& Key() const { return fKey; }
    QString fKey;
};

// Adds a member of its own so Add can be seen returning the derived type rather than the base.
struct tkDerivedItem : tkItem
{
    using tkItem::tkItem;
    int fExtra = 7;
};

// A keyed list hands out pointers into its index; giving items away one by one would leave the
// index pointing at items it no longer owns.
template <class TList>
concept Releasable = requires(TList aList)
{
    aList.Release();
};
static_assert(Releasable<kOwningList<tkItem>>);
static_assert(!Releasable<kKeyedList<tkItem>>);
}

TEST(OwningList, KeepsOrderAndHandsItsItemsOver)
{
    kOwningList<tkItem> list;
    tkDerivedItem* derived = list.Add(std::make_unique<tkDerivedItem>("b"));
    EXPECT_EQ(derived->fExtra, 7);
    list.Add(std::make_unique<tkItem>("a"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], derived);
    EXPECT_EQ(list.Items(1)->Key(), "a");

    // Release hands every item over in the order added and leaves the list empty.
    std::vector<std::unique_ptr<tkItem>> released = list.Release();
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].get(), derived);
}

TEST(OwningList, KeyedListFindsTheFirstItemOfAKeyUntilCleared)
{
    kKeyedList<tkItem> list;
    tkItem* first = list.Add(std::make_unique<tkItem>("K"));
    list.Add(std::make_unique<tkItem>("K"));
    list.Add(std::make_unique<tkItem>("k"));
    EXPECT_EQ(list.Count(), 3);
    // Lookup is case-sensitive and, when a key is duplicated, returns the item added first.
    EXPECT_EQ(list.GetByCode("K"), first);
    EXPECT_EQ(list.GetByCode("k"), list[2]);
    EXPECT_EQ(list.GetByCode("x"), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetByCode("K"), nullptr);
}
