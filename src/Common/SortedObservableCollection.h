#pragma once

#include <functional>
#include <stdexcept>
#include <vector>

#include "Platform/ObservableCollection.h"

namespace KelmControl::Common {

// An observable list kept sorted by its elements' CompareTo. T is a pointer
// type (shared_ptr) to an element with `int CompareTo(const U&) const`.
template <typename T>
class SortedObservableCollection : public Platform::ObservableCollection<T> {
public:
    // Inserts at the sorted position: in front of the equal element the binary
    // search meets first, otherwise in front of the first greater one.
    void Add(T item) {
        // Compares only, so the elements are searched in place: a copy would
        // cost a reference count per element on every insertion.
        const std::vector<T>& items = this->Items();
        int low = 0;
        int high = static_cast<int>(items.size()) - 1;
        int result = -1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            const int order = items[static_cast<std::size_t>(middle)]->CompareTo(*item);
            if (order == 0) {
                result = middle;
                break;
            }
            if (order < 0) {
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        this->Insert(result >= 0 ? result : low, std::move(item));
    }

    // Removes the item (by identity) if present, then adds it at its sorted place.
    void Move(T item) {
        this->Remove(item);
        Add(std::move(item));
    }

    // The first element for which the predicate holds, or a null pointer.
    T Find(const std::function<bool(const T&)>& predicate) const {
        if (!predicate) throw std::invalid_argument("SortedObservableCollection::Find: no predicate");
        for (const T& element : this->Items()) {
            if (predicate(element)) return element;
        }
        return T{};
    }
};

}  // namespace KelmControl::Common
