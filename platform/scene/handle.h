#pragma once
// Generation-checked handles: a handle to a destroyed object reads as empty, never dangles.

#include <cstdint>
#include <vector>

namespace dh {

class Object;

/// Index into the object table plus the generation it was issued at; index 0 is the empty handle.
struct Handle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    friend bool operator==(Handle, Handle) = default;
};

/// The process-wide table of live scene objects and components.
class ObjectTable {
public:
    static Handle add(Object* object);
    static void remove(Handle h);
    static Object* get(Handle h) {
        auto& s = slots();
        if (h.index == 0 || h.index >= s.size()) return nullptr;
        const Slot& slot = s[h.index];
        return slot.generation == h.generation ? slot.object : nullptr;
    }
    static std::size_t live_count();

private:
    struct Slot {
        Object* object = nullptr;
        std::uint32_t generation = 1;
    };
    static std::vector<Slot>& slots();
    static std::vector<std::uint32_t>& free_list();
};

/// Common base of scene objects and components: a stable handle for references.
class Object {
public:
    Object() : handle_(ObjectTable::add(this)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { ObjectTable::remove(handle_); }
    Handle handle() const { return handle_; }

private:
    Handle handle_;
};

}  // namespace dh
