#pragma once
// Scene-set fields and operations callable by name, declared once beside the members:
//
//   static constexpr auto fields = std::tuple{field("delay", &BellDoor::delay), ...};
//   static constexpr auto operations = std::tuple{operation("ring", &BellDoor::ring)};
//
// A field's type must have a FieldCodec (reading from scene data, writing for traces and the
// inspector, and re-pointing references when a template object is copied).

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace dh {

using Json = nlohmann::json;

class SceneObject;
class Placement;
class Scene;
class AssetLibrary;

/// A problem with one value of scene data; the loader adds the file and the place.
struct FieldError {
    std::string message;
};

/// Maps objects of a copied template to their copies.
using RemapTable = std::unordered_map<const Object*, Object*>;

/// What a codec may use while reading a value: the object it belongs to, assets, and a queue
/// of work that must wait until every object of the scene exists (references).
class FieldReader {
public:
    using Resolve = std::function<void(FieldReader&)>;

    FieldReader(SceneObject* owner, AssetLibrary& assets, std::string file)
        : owner_(owner), assets_(&assets), file_(std::move(file)) {}

    /// The object whose component is being read; null outside an object.
    SceneObject* owner() const { return owner_; }
    AssetLibrary& assets() const { return *assets_; }
    const std::string& file() const { return file_; }
    /// The JSON pointer of the value being read, for messages.
    const std::string& pointer() const { return pointer_; }
    void set_pointer(std::string p) { pointer_ = std::move(p); }
    void set_owner(SceneObject& o) { owner_ = &o; }

    /// Runs `fn` after every object exists, with the pointer of this value restored.
    void defer(Resolve fn) { deferred_.push_back({pointer_, owner_, std::move(fn)}); }
    void run_deferred();

    /// The roots that paths such as "A/B" start from (platform/scene/object_path.h); by default
    /// the owner's scene roots. A prefab instance's reader starts from the instance's objects.
    void set_scope(const std::vector<std::unique_ptr<SceneObject>>* roots) { scope_ = roots; }
    /// Resolves an object path by the one path rule ("./child" and "." from the owner).
    SceneObject* resolve_object(std::string_view path) const;

private:
    struct Pending {
        std::string pointer;
        SceneObject* owner;
        Resolve fn;
    };
    SceneObject* owner_;
    AssetLibrary* assets_;
    std::string file_;
    std::string pointer_;
    const std::vector<std::unique_ptr<SceneObject>>* scope_ = nullptr;
    std::vector<Pending> deferred_;
};

template <class T, class = void>
struct FieldCodec;  // no codec: the member type cannot be a scene field

template <class T>
concept SceneFieldType = requires(const Json& j, T& v, const T& cv, FieldReader& r) {
    FieldCodec<T>::read(j, v, r);
    { FieldCodec<T>::write(cv) } -> std::convertible_to<Json>;
    { FieldCodec<T>::type_name() } -> std::convertible_to<std::string>;
};

template <class T>
void remap_field(T& value, const RemapTable& table) {
    if constexpr (requires { FieldCodec<T>::remap(value, table); }) FieldCodec<T>::remap(value, table);
}

// ---- declarations ----

template <class C, class M>
struct FieldDecl {
    std::string_view name;
    M C::*member;
};

template <class C, class M>
    requires SceneFieldType<M>
constexpr FieldDecl<C, M> field(std::string_view name, M C::*member) {
    return {name, member};
}

template <class C>
struct OperationDecl {
    std::string_view name;
    void (C::*fn)();
};

template <class C>
constexpr OperationDecl<C> operation(std::string_view name, void (C::*fn)()) {
    return {name, fn};
}

/// Type-erased view of one declared field.
struct FieldInfo {
    std::string_view name;
    std::string (*type_name)();
    void (*read)(Component&, const Json&, FieldReader&);
    Json (*write)(const Component&);
    void (*copy)(Component& dst, const Component& src, const RemapTable&);
    /// Reads a new value at run time: the member changes only once the whole value (references
    /// included) has been read, then the component's change hook runs. Use `set_field`.
    void (*assign)(Component&, const Json&, FieldReader&);
    /// Names a reference field after itself, so a missing one is reported by name.
    void (*label)(Component&);
};

/// Type-erased view of one declared operation.
struct OperationInfo {
    std::string_view name;
    void (*call)(Component&);
};

namespace detail {

template <class T>
constexpr auto fields_of() {
    if constexpr (requires { T::fields; }) return T::fields;
    else return std::tuple<>{};
}
template <class T>
constexpr auto operations_of() {
    if constexpr (requires { T::operations; }) return T::operations;
    else return std::tuple<>{};
}

template <class Tuple>
constexpr bool names_unique(const Tuple& t) {
    return std::apply(
        [](const auto&... d) {
            std::string_view names[] = {std::string_view{}, d.name...};
            constexpr std::size_t n = sizeof...(d) + 1;
            for (std::size_t i = 1; i < n; ++i)
                for (std::size_t j = i + 1; j < n; ++j)
                    if (names[i] == names[j]) return false;
            return true;
        },
        t);
}

template <class T, std::size_t I>
void read_field(Component& c, const Json& j, FieldReader& r) {
    constexpr auto d = std::get<I>(fields_of<T>());
    using M = std::remove_reference_t<decltype(static_cast<T&>(c).*(d.member))>;
    FieldCodec<M>::read(j, static_cast<T&>(c).*(d.member), r);
}
template <class T, std::size_t I>
Json write_field(const Component& c) {
    constexpr auto d = std::get<I>(fields_of<T>());
    using M = std::remove_cvref_t<decltype(static_cast<const T&>(c).*(d.member))>;
    return FieldCodec<M>::write(static_cast<const T&>(c).*(d.member));
}
template <class T, std::size_t I>
void copy_field(Component& dst, const Component& src, const RemapTable& table) {
    constexpr auto d = std::get<I>(fields_of<T>());
    auto& to = static_cast<T&>(dst).*(d.member);
    to = static_cast<const T&>(src).*(d.member);
    remap_field(to, table);
}
template <class T, std::size_t I>
void assign_field(Component& c, const Json& j, FieldReader& r) {
    constexpr auto d = std::get<I>(fields_of<T>());
    auto& member = static_cast<T&>(c).*(d.member);
    auto value = member;
    FieldCodec<std::remove_cvref_t<decltype(member)>>::read(j, value, r);
    r.run_deferred();
    member = std::move(value);
    c.fields_changed();
}
template <class T, std::size_t I>
void label_field(Component& c) {
    constexpr auto d = std::get<I>(fields_of<T>());
    auto& m = static_cast<T&>(c).*(d.member);
    if constexpr (requires { m.set_label(""); }) m.set_label(intern(d.name));
}
template <class T, std::size_t I>
std::string field_type_name() {
    constexpr auto d = std::get<I>(fields_of<T>());
    using M = std::remove_reference_t<decltype(std::declval<T&>().*(d.member))>;
    return FieldCodec<M>::type_name();
}
template <class T, std::size_t I>
void call_operation(Component& c) {
    constexpr auto d = std::get<I>(operations_of<T>());
    (static_cast<T&>(c).*(d.fn))();
}

template <class T, std::size_t... I>
const std::vector<FieldInfo>& field_table(std::index_sequence<I...>) {
    static const std::vector<FieldInfo> table{
        FieldInfo{std::get<I>(fields_of<T>()).name, &field_type_name<T, I>, &read_field<T, I>,
                  &write_field<T, I>, &copy_field<T, I>, &assign_field<T, I>, &label_field<T, I>}...};
    return table;
}
template <class T, std::size_t... I>
const std::vector<OperationInfo>& operation_table(std::index_sequence<I...>) {
    static const std::vector<OperationInfo> table{
        OperationInfo{std::get<I>(operations_of<T>()).name, &call_operation<T, I>}...};
    return table;
}

template <class T, auto Fn, std::size_t... I>
constexpr std::size_t operation_index(std::index_sequence<I...>) {
    constexpr auto ops = operations_of<T>();
    std::size_t found = sizeof...(I);
    (
        [&] {
            if constexpr (std::is_same_v<decltype(std::get<I>(ops).fn), decltype(Fn)>)
                if (found == sizeof...(I) && std::get<I>(ops).fn == Fn) found = I;
        }(),
        ...);
    return found;
}

}  // namespace detail

/// The declared fields of T, in declaration order.
template <class T>
const std::vector<FieldInfo>& field_table() {
    constexpr auto n = std::tuple_size_v<decltype(detail::fields_of<T>())>;
    static_assert(detail::names_unique(detail::fields_of<T>()), "duplicate field name");
    return detail::field_table<T>(std::make_index_sequence<n>{});
}

/// The declared operations of T, in declaration order.
template <class T>
const std::vector<OperationInfo>& operation_table() {
    constexpr auto n = std::tuple_size_v<decltype(detail::operations_of<T>())>;
    static_assert(detail::names_unique(detail::operations_of<T>()), "duplicate operation name");
    return detail::operation_table<T>(std::make_index_sequence<n>{});
}

/// The operation record of member function Fn of T; does not compile unless T declares it.
template <class T, auto Fn>
const OperationInfo& operation_of() {
    constexpr auto n = std::tuple_size_v<decltype(detail::operations_of<T>())>;
    constexpr std::size_t i = detail::operation_index<T, Fn>(std::make_index_sequence<n>{});
    static_assert(i < n, "this member function is not in the class's operations table");
    return operation_table<T>()[i];
}

}  // namespace dh

#include "platform/scene/field_codecs.h"
