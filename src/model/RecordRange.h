#pragma once
// A layer's records as a range: for (const auto& [key, record] : model.Files()). Each step
// is one call of the layer's GetNextX, so every record is copied out as the walk reaches
// it (under the layer's lock where it has one) and a walk that changes the layer as it goes
// stays sound, as a walk by position does.

#include <cstddef>
#include <iterator>
#include <utility>

namespace fh {

// Owner is the layer (const for the layers whose walks are const); Start and Next are its
// GetXStartPosition and GetNextX. The walk starts when it begins, not when the range is made.
template <class Owner, class Key, class Value, auto Start, auto Next>
class CRecordRange {
public:
    using value_type = std::pair<Key, Value>;
    using Position = decltype((std::declval<Owner*>()->*Start)());

    class iterator {
    public:
        using value_type = CRecordRange::value_type;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;

        iterator() = default;
        iterator(Owner* layer, Position start) : owner(layer), position(std::move(start)) {
            Advance();
        }
        const value_type& operator*() const { return current; }
        const value_type* operator->() const { return &current; }
        iterator& operator++() {
            Advance();
            return *this;
        }
        void operator++(int) { Advance(); }
        bool operator==(std::default_sentinel_t) const { return done; }

    private:
        void Advance() {
            if (!position) {
                done = true;
                return;
            }
            // A fresh record each step, as a loop that declares its record inside does.
            current = value_type();
            (owner->*Next)(position, current.first, current.second);
        }

        Owner* owner = nullptr;
        Position position;
        value_type current;
        bool done = false;
    };

    explicit CRecordRange(Owner* layer) : owner(layer) {}
    iterator begin() const { return iterator(owner, (owner->*Start)()); }
    std::default_sentinel_t end() const { return {}; }

private:
    Owner* owner;
};

}  // namespace fh
