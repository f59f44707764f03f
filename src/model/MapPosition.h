#pragma once
// Iteration by position over a map keyed by string, as the layers hand it out: the
// position is the key of the next entry, none after the last. Keys are removed only by
// the thread that iterates, so a position's key exists; lower_bound keeps a walk sound
// even if it did not.

#include <map>
#include <optional>
#include <string>

namespace fh {

template <class Value>
std::optional<std::string> StartPosition(const std::map<std::string, Value>& map) {
    if (map.empty()) return std::nullopt;
    return map.begin()->first;
}

template <class Value>
void NextPosition(const std::map<std::string, Value>& map, std::optional<std::string>& position,
                  std::string& key, Value& value) {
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

}  // namespace fh
