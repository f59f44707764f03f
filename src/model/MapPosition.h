#pragma once
// Iteration by position over an ordered map, as the layers hand it out: the position is
// the key of the next entry, none after the last. Keys are removed only by the thread
// that iterates, so a position's key exists; lower_bound keeps a walk sound even if it
// did not.

#include <iterator>
#include <optional>

namespace fh {

template <class Map>
std::optional<typename Map::key_type> StartPosition(const Map& map) {
    if (map.empty()) return std::nullopt;
    return map.begin()->first;
}

template <class Map>
void NextPosition(const Map& map, std::optional<typename Map::key_type>& position,
                  typename Map::key_type& key, typename Map::mapped_type& value) {
    if (!position) return;
    auto it = map.lower_bound(*position);
    if (it == map.end()) {
        position.reset();
        return;
    }
    key = it->first;
    value = it->second;
    if (++it == map.end())
        position.reset();
    else
        position = it->first;
}

// The entry of key in an ordered map, for walks that ask for keys in ascending order:
// the entry after the one found last (near) is tried before the map is searched, so a walk
// over neighbouring keys makes one comparison a key. near is where the walk stands, the
// map's end() before anything was found; end() when key is not in the map.
template <class Map, class Iterator>
Iterator FindNear(Map& map, Iterator& near, const typename Map::key_type& key) {
    if (near != map.end()) {
        if (Iterator next = std::next(near); next != map.end() && next->first == key)
            return near = next;
    }
    Iterator it = map.find(key);
    if (it != map.end()) near = it;
    return it;
}

}  // namespace fh
