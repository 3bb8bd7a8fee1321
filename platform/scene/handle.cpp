/*
 * Gives each object a slot in a shared table and reuses freed slots, raising the generation so
 * that old handles stop matching.
 */
#include "platform/scene/handle.h"

namespace dh {

std::vector<ObjectTable::Slot>& ObjectTable::slots() {
    static std::vector<Slot> s(1);  // slot 0 stays empty
    return s;
}

std::vector<std::uint32_t>& ObjectTable::free_list() {
    static std::vector<std::uint32_t> f;
    return f;
}

Handle ObjectTable::add(Object* object) {
    auto& s = slots();
    auto& f = free_list();
    std::uint32_t index;
    if (!f.empty()) {
        index = f.back();
        f.pop_back();
    } else {
        index = static_cast<std::uint32_t>(s.size());
        s.emplace_back();
    }
    s[index].object = object;
    return {index, s[index].generation};
}

void ObjectTable::remove(Handle h) {
    auto& s = slots();
    // A second removal with the same handle stops here, so a slot is not queued for reuse twice.
    if (h.index == 0 || h.index >= s.size() || s[h.index].generation != h.generation) return;
    s[h.index].object = nullptr;
    // The first object gets {1, 1}; after its removal, the slot's next object gets {1, 2}.
    ++s[h.index].generation;
    free_list().push_back(h.index);
}

std::size_t ObjectTable::live_count() { return slots().size() - 1 - free_list().size(); }

}  // namespace dh
