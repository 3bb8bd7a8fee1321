#pragma once
// Ref<T>: a non-owning reference to a scene object, placement or component.
// Dereferencing an empty or dead reference throws MissingReference, which the engine's dispatcher
// catches around every hook, trigger callback, delayed call and routine step: the hook ends
// there and the steps before it stand. Test a truly optional reference with `if (ref)`.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/scene/handle.h"

namespace dh {

/// Thrown on use of an empty reference. Deliberately not a std::exception.
struct MissingReference {
    const char* label;  ///< what was missing: a field name or a lookup such as child "x"
};

/// A scene-set asset used as a reference (a mesh to change): the asset, or MissingReference naming
/// the field when the scene left it empty. The audio calls apply this rule to clips themselves.
template <class T>
const std::shared_ptr<T>& required(const std::shared_ptr<T>& asset, const char* field) {
    if (!asset) throw MissingReference{field};
    return asset;
}

/// Interns a string for the lifetime of the process (labels of references, names by id).
const char* intern(std::string_view text);

/// How a handle's object becomes a T*; specialised for placements, which live inside objects.
template <class T>
struct RefAccess {
    static T* resolve(Object* o) { return static_cast<T*>(o); }
    static Object* owner(T* p) { return p; }
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    /// An empty reference that names what it stands for in diagnostics.
    Ref(std::nullptr_t, const char* label) : label_(label) {}
    Ref(T* p, const char* label = nullptr)
        : handle_(p ? RefAccess<T>::owner(p)->handle() : Handle{}), label_(label) {}
    Ref(T& p) : Ref(&p) {}
    template <class U>
        requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>)
    Ref(const Ref<U>& other) : Ref(other.get(), other.label()) {}

    /// The target, or nullptr when the reference is empty or its target was destroyed.
    T* get() const noexcept {
        Object* o = ObjectTable::get(handle_);
        return o ? RefAccess<T>::resolve(o) : nullptr;
    }
    T& operator*() const { return *checked(); }
    T* operator->() const { return checked(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    Handle handle() const { return handle_; }
    const char* label() const { return label_; }
    void set_label(const char* label) { label_ = label; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

private:
    T* checked() const {
        T* p = get();
        if (!p) throw MissingReference{label_ ? label_ : "reference"};
        return p;
    }

    Handle handle_;
    const char* label_ = nullptr;
};

/// A list of references whose out-of-range element reads as a missing reference: a hook that
/// takes element 1 of a one-element list ends there, like one that uses an empty reference.
template <class T>
class RefList : public std::vector<Ref<T>> {
public:
    using std::vector<Ref<T>>::vector;
    Ref<T>& operator[](std::size_t i) { return this->at_checked(i); }
    const Ref<T>& operator[](std::size_t i) const { return const_cast<RefList*>(this)->at_checked(i); }
    const char* label() const { return label_; }
    void set_label(const char* label) { label_ = label; }

private:
    Ref<T>& at_checked(std::size_t i) {
        if (i >= this->size())
            throw MissingReference{intern("element " + std::to_string(i) + " of " + (label_ ? label_ : "a list") +
                                          " (" + std::to_string(this->size()) + " elements)")};
        return std::vector<Ref<T>>::operator[](i);
    }
    const char* label_ = nullptr;
};

}  // namespace dh
