#pragma once
// The stamp each object's mesh had when it last went to Blender or came from it, by the object's key. A push of a
// hundred thousand objects files and finds every key: one flat table of the keys' hashes and the stamps by key
// number, no node per key, and a key filed once stays filed (updates of the same objects allocate nothing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/key_numbers.h"

namespace zelt {

class SentStamps {
public:
    // The key's stamp, or null when none was kept for it.
    const std::uint64_t* find(const std::string& key) const
    {
        const long number = keys_.find(key);
        return number < 0 ? nullptr : &stamps_[std::size_t(number)];
    }
    // Keys set again come mostly in the order they were first filed (the same objects in the same order): the
    // key after the last one set is tried first, which spares the table a lookup and a cache miss.
    void set(const std::string& key, std::uint64_t stamp)
    {
        if (next_ < stamps_.size() && keys_.keys()[next_] == key) {
            stamps_[next_++] = stamp;
            return;
        }
        const auto [number, fresh] = keys_.numberOf(key);
        if (fresh) stamps_.push_back(stamp);
        else stamps_[number] = stamp;
        next_ = std::size_t(number) + 1;
    }
    void clear()
    {
        keys_ = KeyNumbers<std::string>();
        stamps_.clear();
        stamps_.shrink_to_fit();
        next_ = 0;
    }
    std::size_t size() const { return stamps_.size(); }

private:
    KeyNumbers<std::string> keys_;
    std::vector<std::uint64_t> stamps_;  // by key number
    std::size_t next_ = 0;               // the number after the key last set
};

}  // namespace zelt
