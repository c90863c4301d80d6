#pragma once

// The lists of the data models. A list owns its items through unique_ptr and keeps them in the order
// they were added; a pointer it hands out stays valid until the item is removed from the list.

#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// An ordered list that owns its items. Items(i) and list[i] are the same item.
template <class T>
class kOwningList
{
public:
    // Takes aItem (of class T or one derived from it) and returns it with its own type.
    template <class U>
    U* Add(std::unique_ptr<U> aItem)
    {
        U* item = aItem.get();
        fItems.push_back(std::move(aItem));
        return item;
    }
    int Count() const { return int(fItems.size()); }
    T* Items(int aIndex) const { return fItems.at(size_t(aIndex)).get(); }
    T* operator[](int aIndex) const { return Items(aIndex); }
    void Clear() { fItems.clear(); }
    // Hands the items over: the list is empty afterwards.
    std::vector<std::unique_ptr<T>> Release() { return std::exchange(fItems, {}); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::vector<std::unique_ptr<T>> fItems;
};

// An owning list that finds items by their Key(), case-sensitive; the first item added under a key
// wins, as a scan in list order would find it. Keys are taken when an item is added. Items leave
// only all together through Clear, so the index never points at an item the list no longer holds.
template <class T>
class kKeyedList
{
public:
    T* Add(std::unique_ptr<T> aItem)
    {
        T* item = fItems.Add(std::move(aItem));
        if (!fIndex.contains(item->Key()))
            fIndex.insert(item->Key(), item);
        return item;
    }
    T* GetByCode(const QString& aCode) const { return fIndex.value(aCode, nullptr); }
    int Count() const { return fItems.Count(); }
    T* Items(int aIndex) const { return fItems.Items(aIndex); }
    T* operator[](int aIndex) const { return fItems[aIndex]; }
    void Clear()
    {
        fIndex.clear();
        fItems.Clear();
    }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    kOwningList<T> fItems;
    QHash<QString, T*> fIndex;
};
