/*
 * Wraps a vector so that each change to it raises CollectionChanged. Append goes through Insert
 * and Remove through RemoveAt, so bounds checks and event arguments are made in one place each.
 * The event is raised after the vector has changed: an insertion reports the index in the new
 * list, a removal the index in the old one.
 */
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Platform/Event.h"

namespace KelmControl::Platform {

enum class CollectionChangedAction { Add, Remove, Replace, Move, Reset };

// Add fills the New members and Remove the Old ones; the defaults describe a Reset.
template <typename T>
struct CollectionChangedEventArgs {
    CollectionChangedAction Action = CollectionChangedAction::Reset;
    std::vector<T> NewItems;
    int NewStartingIndex = -1;
    std::vector<T> OldItems;
    int OldStartingIndex = -1;
};

// A list that tells its subscribers of every insertion and removal, with the
// index. Elements compare by ==, which for shared pointers is object identity.
template <typename T>
class ObservableCollection {
public:
    using ChangedArgs = CollectionChangedEventArgs<T>;

    virtual ~ObservableCollection() = default;

    int Count() const { return static_cast<int>(m_items.size()); }
    // A negative index turns into a huge size_t, so at() throws std::out_of_range for it as well.
    const T& At(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    const T& operator[](int index) const { return At(index); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    bool IsReadOnly() const { return false; }

    int IndexOf(const T& item) const {
        const auto it = std::find(m_items.begin(), m_items.end(), item);
        return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
    }
    bool Contains(const T& item) const { return IndexOf(item) >= 0; }

    void Append(T item) { Insert(Count(), std::move(item)); }

    void Insert(int index, T item) {
        // The index may equal Count: with three items, 3 appends and 4 throws.
        if (index < 0 || index > Count()) throw std::out_of_range("ObservableCollection::Insert");
        m_items.insert(m_items.begin() + index, item);
        ChangedArgs args;
        args.Action = CollectionChangedAction::Add;
        args.NewItems.push_back(std::move(item));
        args.NewStartingIndex = index;
        CollectionChanged.Raise(this, args);
    }

    void RemoveAt(int index) {
        if (index < 0 || index >= Count()) throw std::out_of_range("ObservableCollection::RemoveAt");
        // Copied before the erase, since the event still has to carry the item.
        T item = m_items[static_cast<std::size_t>(index)];
        m_items.erase(m_items.begin() + index);
        ChangedArgs args;
        args.Action = CollectionChangedAction::Remove;
        args.OldItems.push_back(std::move(item));
        args.OldStartingIndex = index;
        CollectionChanged.Raise(this, args);
    }

    // Removes the first match only; further equal items stay.
    bool Remove(const T& item) {
        const int index = IndexOf(item);
        if (index < 0) return false;
        RemoveAt(index);
        return true;
    }

    // The Reset does not carry the removed items, and it is raised for an empty list too.
    void Clear() {
        m_items.clear();
        CollectionChanged.Raise(this, ChangedArgs{});
    }

    Event<ChangedArgs> CollectionChanged;

protected:
    // Read-only, so that derived classes also change the list through the methods that raise the
    // event.
    const std::vector<T>& Items() const { return m_items; }

private:
    std::vector<T> m_items;
};

}  // namespace KelmControl::Platform
