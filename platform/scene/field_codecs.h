/*
 * Converts each kind of scene-set field between JSON and C++, choosing the codec from the field's
 * type at compile time. Compound codecs (lists, structs, enumerations) hand their parts to the
 * codecs of the inner types, so nested data needs no code of its own. A shared FieldReader travels
 * along: it carries the pointer to the place in the document, the asset library and the queue of
 * deferred work. References are only queued while reading and get filled in later, so the fields
 * holding them must not move in between. Every problem is thrown as a FieldError.
 */
#pragma once
// Codecs for every type a scene-set field may have.

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/base/data_file.h"
#include "platform/scene/assets.h"
#include "platform/scene/layers.h"

namespace dh {

std::string json_kind(const Json& j);

template <>
struct FieldCodec<bool> {
    static void read(const Json& j, bool& v, FieldReader&) {
        // Numbers are not converted: 0 and 1 are refused here.
        if (!j.is_boolean()) throw FieldError{"expected true or false, got " + json_kind(j)};
        v = j.get<bool>();
    }
    static Json write(bool v) { return v; }
    static std::string type_name() { return "bool"; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void read(const Json& j, T& v, FieldReader&) {
        // 64-bit unsigned fields are read up to the largest signed value; nothing needs more.
        constexpr long long lo = static_cast<long long>(std::numeric_limits<T>::min());
        // The maxima are compared as unsigned so that the largest 64-bit unsigned value does not
        // turn negative. An 8-bit unsigned field gets 255, a 64-bit unsigned one the largest long
        // long.
        constexpr long long hi = static_cast<unsigned long long>(std::numeric_limits<T>::max()) >
                                         static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                                     ? std::numeric_limits<long long>::max()
                                     : static_cast<long long>(std::numeric_limits<T>::max());
        // The range is checked before the narrowing cast, which would otherwise wrap: 300 in an
        // 8-bit unsigned field would become 44.
        if (std::string p = integer_problem(j, lo, hi); !p.empty()) throw FieldError{p};
        v = static_cast<T>(j.is_number_float() ? static_cast<long long>(j.get<double>()) : j.get<long long>());
    }
    static Json write(T v) { return v; }
    static std::string type_name() { return "integer"; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void read(const Json& j, T& v, FieldReader&) {
        // The limit follows the field's type, so 1e39 is refused for a float but accepted for a
        // double.
        constexpr double most = static_cast<double>(std::numeric_limits<T>::max());
        if (std::string p = finite_problem(j, -most, most); !p.empty()) throw FieldError{p};
        v = static_cast<T>(j.get<double>());
    }
    static Json write(T v) { return v; }
    static std::string type_name() { return "number"; }
};

/// A whole number that scene data must give within [Lo, Hi]: a count or size the engine
/// would otherwise overflow on or spend unbounded work for.
template <long long Lo, long long Hi>
struct BoundedInt {
    // The default is Lo rather than 0, so that a field left out of the scene data is still within
    // its range. The constructor does not check: a value set from code can be outside it.
    int value = static_cast<int>(Lo);
    constexpr BoundedInt(int v = static_cast<int>(Lo)) : value(v) {}
    constexpr operator int() const { return value; }
};

template <long long Lo, long long Hi>
struct FieldCodec<BoundedInt<Lo, Hi>> {
    // Bounds within int make the casts of Lo and of the checked value lossless.
    static_assert(Lo <= Hi && Lo >= std::numeric_limits<int>::min() && Hi <= std::numeric_limits<int>::max());
    static void read(const Json& j, BoundedInt<Lo, Hi>& v, FieldReader&) {
        if (std::string p = integer_problem(j, Lo, Hi); !p.empty()) throw FieldError{p};
        v.value = static_cast<int>(j.is_number_float() ? static_cast<long long>(j.get<double>()) : j.get<long long>());
    }
    static Json write(BoundedInt<Lo, Hi> v) { return v.value; }
    static std::string type_name() { return "whole number from " + std::to_string(Lo) + " to " + std::to_string(Hi); }
};

template <>
struct FieldCodec<std::string> {
    static void read(const Json& j, std::string& v, FieldReader&) {
        if (!j.is_string()) throw FieldError{"expected a string, got " + json_kind(j)};
        v = j.get<std::string>();
    }
    static Json write(const std::string& v) { return v; }
    static std::string type_name() { return "string"; }
};

/// Reads an array of exactly n numbers.
void read_floats(const Json& j, float* out, int n, const char* what);

template <>
struct FieldCodec<Vec2> {
    // read_floats writes consecutive floats starting at x, so the members of the vector must stay
    // plain floats in the order of the list. The larger vectors below depend on the same layout.
    static void read(const Json& j, Vec2& v, FieldReader&) { read_floats(j, &v.x, 2, "[x, y]"); }
    static Json write(Vec2 v) { return Json::array({v.x, v.y}); }
    static std::string type_name() { return "vector2"; }
};
template <>
struct FieldCodec<Vec3> {
    static void read(const Json& j, Vec3& v, FieldReader&) { read_floats(j, &v.x, 3, "[x, y, z]"); }
    static Json write(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
    static std::string type_name() { return "vector3"; }
};
template <>
struct FieldCodec<Vec4> {
    static void read(const Json& j, Vec4& v, FieldReader&) { read_floats(j, &v.x, 4, "[x, y, z, w]"); }
    static Json write(Vec4 v) { return Json::array({v.x, v.y, v.z, v.w}); }
    static std::string type_name() { return "vector4"; }
};
/// Orientations are written as Euler angles in degrees.
template <>
struct FieldCodec<Quat> {
    // The angles go into a temporary, so a bad list leaves the old orientation as it was. Only the
    // quaternion is kept, so writing works the angles out anew and they may differ from those in
    // the file.
    static void read(const Json& j, Quat& q, FieldReader&) {
        Vec3 e;
        read_floats(j, &e.x, 3, "Euler angles [x, y, z] in degrees");
        q = from_euler(e);
    }
    static Json write(Quat q) {
        Vec3 e = to_euler(q);
        return Json::array({e.x, e.y, e.z});
    }
    static std::string type_name() { return "rotation"; }
};
/// Colours are [r, g, b] or [r, g, b, a], or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
    static void read(const Json& j, Color& c, FieldReader&);
    // Four numbers are written whatever form was read, so a "#rrggbb" colour comes back as a list
    // with alpha 1.
    static Json write(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }
    static std::string type_name() { return "colour"; }
};

template <>
struct FieldCodec<LayerMask> {
    static void read(const Json& j, LayerMask& m, FieldReader&);
    static Json write(LayerMask m) { return m.bits; }
    static std::string type_name() { return "layer mask"; }
};

/// Enumerations name their values with `EnumNames<E>::names` (a list of {value, "name"}); scene
/// data may give either the name or the number.
template <class E>
struct EnumNames;

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    using U = std::underlying_type_t<E>;
    static void read(const Json& j, E& v, FieldReader& r) {
        // EnumNames is only declared above, so for an enumeration without a specialisation this
        // test is false. A string then falls through to the integer codec, which refuses it.
        if constexpr (requires { EnumNames<E>::names; }) {
            if (j.is_string()) {
                std::string valid;
                for (const auto& [value, name] : EnumNames<E>::names) {
                    if (j.get<std::string>() == name) { v = value; return; }
                    valid += (valid.empty() ? "" : ", ") + std::string(name);
                }
                throw FieldError{"unknown value \"" + j.get<std::string>() + "\" (valid: " + valid + ")"};
            }
        }
        U x{};
        // Reading through the underlying type first applies its range, so a number too large for
        // it is refused before it is compared with the names.
        FieldCodec<U>::read(j, x, r);
        if constexpr (requires { EnumNames<E>::names; }) {
            // A number must be one of the named values.
            bool known = false;
            std::string valid;
            for (const auto& [value, name] : EnumNames<E>::names) {
                // With the values 0, 1 and 4 named, 4 passes and 3 is refused with the list of
                // valid numbers. An enumeration without names takes any number its type can hold.
                known = known || static_cast<U>(value) == x;
                valid += (valid.empty() ? "" : ", ") + std::to_string(static_cast<long long>(value)) + " (" + name + ")";
            }
            if (!known) throw FieldError{"no value numbered " + std::to_string(static_cast<long long>(x)) + " (valid: " + valid + ")"};
        }
        v = static_cast<E>(x);
    }
    // The name is preferred, as it stays right when the values are renumbered; a value without a
    // name is written as its number.
    static Json write(E v) {
        if constexpr (requires { EnumNames<E>::names; })
            for (const auto& [value, name] : EnumNames<E>::names)
                if (value == v) return std::string(name);
        return static_cast<U>(v);
    }
    static std::string type_name() { return "enumeration"; }
};

namespace detail {
/// Resolves a reference value to the object or to the index-th component satisfying `is`.
Object* resolve_reference(const Json& j, FieldReader& r, bool (*is)(Object*), const char* kind,
                          bool want_object);
Json write_reference(const Object* target);
/// The registered name of a component type, for messages.
const char* kind_name(const std::type_info& type);
// A dynamic cast also accepts types derived from T, so a reference to a base kind can be filled by
// any of its subclasses. Passing this as a function pointer lets resolve_reference stay outside
// the template.
template <class T>
bool is_kind(Object* o) {
    return dynamic_cast<T*>(o) != nullptr;
}
}  // namespace detail

/// References: null (empty), an object path, or {"path": "...", "index": n} for the n-th
/// component of the field's kind on that object. Resolved after every object exists.
template <class T>
struct FieldCodec<Ref<T>> {
    static void read(const Json& j, Ref<T>& v, FieldReader& r) {
        // The label belongs to the field and not to its target, so it is carried over each time
        // the reference is replaced.
        const char* label = v.label();
        v = Ref<T>{};
        v.set_label(label);
        if (j.is_null()) return;
        if (!j.is_string() && !j.is_object())
            throw FieldError{"expected an object path, null or {\"path\": ..., \"index\": n}, got " +
                             json_kind(j)};
        // The closure writes through this pointer after read() has returned, so the Ref must stay
        // at its address until then. The JSON is copied, so the document itself need not last that
        // long.
        Ref<T>* slot = &v;
        Json value = j;
        r.defer([slot, value](FieldReader& rr) {
            // A scene object or placement is named by its object's path alone, so the component
            // search is skipped and RefAccess turns the object into the wanted type.
            if constexpr (std::is_same_v<T, SceneObject> || std::is_same_v<T, Placement>) {
                Object* o = detail::resolve_reference(value, rr, nullptr, kind(), true);
                *slot = Ref<T>(RefAccess<T>::resolve(o), slot->label());
            } else {
                // The cast needs no check of its own: resolve_reference returns only components
                // that passed is_kind<T>, and throws when there is none.
                Object* o = detail::resolve_reference(value, rr, &detail::is_kind<T>, kind(), false);
                *slot = Ref<T>(static_cast<T*>(o), slot->label());
            }
        });
    }
    static Json write(const Ref<T>& v) {
        const T* p = v.get();
        return detail::write_reference(p ? RefAccess<T>::owner(const_cast<T*>(p)) : nullptr);
    }
    static void remap(Ref<T>& v, const RemapTable& table) {
        T* p = v.get();
        if (!p) return;
        auto it = table.find(RefAccess<T>::owner(p));
        // Targets that are not in the table keep their reference; only those with an entry are
        // swapped for their counterpart.
        if (it != table.end()) v = Ref<T>(RefAccess<T>::resolve(it->second), v.label());
    }
    static const char* kind() {
        if constexpr (std::is_same_v<T, SceneObject>) return "scene object";
        else if constexpr (std::is_same_v<T, Placement>) return "placement";
        else return detail::kind_name(typeid(T));
    }
    static std::string type_name() { return std::string("reference to ") + kind(); }
};

/// A plain struct (not a component) that declares `fields` as a behaviour does: read from an object
/// of those keys, any of which may be left out, each through its own codec.
template <class T>
concept FieldStruct = std::is_class_v<T> && !std::is_base_of_v<Object, T> && requires { T::fields; };

template <class T>
struct FieldCodec<T, std::enable_if_t<FieldStruct<T>>> {
    // Only the keys present are written, so members left out keep the value they had, normally the
    // default from the struct's declaration.
    static void read(const Json& j, T& v, FieldReader& r) {
        if (!j.is_object()) throw FieldError{"expected an object of " + keys() + ", got " + json_kind(j)};
        const std::string base = r.pointer();
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            std::apply(
                [&](const auto&... d) {
                    auto one = [&](const auto& decl) {
                        // Every declaration is tried against the key, and the first match wins;
                        // the fold cannot stop early, so known turns the remaining steps into
                        // no-ops.
                        if (known || decl.name != it.key()) return;
                        known = true;
                        using M = std::remove_reference_t<decltype(v.*(decl.member))>;
                        // The pointer grows with the nesting: key "speed" under "/door" is read as
                        // "/door/speed". A nested struct takes that as its own base, and deferred
                        // work is queued under it.
                        r.set_pointer(base + "/" + it.key());
                        try {
                            FieldCodec<M>::read(it.value(), v.*(decl.member), r);
                        } catch (const FieldError& e) {
                            // Each level adds its key in front, so an error two levels down reads
                            // "outer": "inner": and then the problem. The pointer is not set back
                            // on this path and still names the failing place.
                            throw FieldError{"\"" + it.key() + "\": " + e.message};
                        }
                    };
                    (one(d), ...);
                },
                T::fields);
            if (!known) throw FieldError{"unknown key \"" + it.key() + "\" (valid: " + keys() + ")"};
        }
        r.set_pointer(base);
    }
    // Every declared member is written, including those that still hold their default.
    static Json write(const T& v) {
        Json out = Json::object();
        std::apply(
            [&](const auto&... d) {
                ((out[std::string(d.name)] =
                      FieldCodec<std::remove_cvref_t<decltype(v.*(d.member))>>::write(v.*(d.member))),
                 ...);
            },
            T::fields);
        return out;
    }
    static std::string type_name() { return "object of " + keys(); }
    static std::string keys() {
        std::string s;
        // The names come in the order of declaration, which is also the order in which messages
        // list them.
        std::apply([&](const auto&... d) { ((s += (s.empty() ? "" : ", ") + std::string(d.name)), ...); }, T::fields);
        return s;
    }
};

template <class T>
struct FieldCodec<std::vector<T>, std::enable_if_t<SceneFieldType<T>>> {
    static void read(const Json& j, std::vector<T>& v, FieldReader& r) {
        if (!j.is_array()) throw FieldError{"expected a list, got " + json_kind(j)};
        // Clearing before the resize gives fresh elements. Otherwise a struct element that leaves
        // out a key would keep the value of the old element at that index.
        v.clear();
        v.resize(j.size());  // no reallocation after this: deferred references point into v
        std::string base = r.pointer();
        for (std::size_t i = 0; i < j.size(); ++i) {
            // Elements are addressed by index from 0, so the third entry of "/points" is reported
            // as "/points/2".
            r.set_pointer(base + "/" + std::to_string(i));
            FieldCodec<T>::read(j[i], v[i], r);
        }
        // Set back so that the caller goes on with its own place and not that of the last element.
        r.set_pointer(base);
    }
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(FieldCodec<T>::write(e));
        return out;
    }
    static void remap(std::vector<T>& v, const RemapTable& table) {
        for (auto& e : v) remap_field(e, table);
    }
    static std::string type_name() { return "list of " + FieldCodec<T>::type_name(); }
};

// The codec above matches std::vector itself and not a type built on it, so a RefList needs this
// forwarding; the data format is that of a plain list of references.
template <class T>
struct FieldCodec<RefList<T>> {
    using Base = FieldCodec<std::vector<Ref<T>>>;
    static void read(const Json& j, RefList<T>& v, FieldReader& r) { Base::read(j, v, r); }
    static Json write(const RefList<T>& v) { return Base::write(v); }
    static void remap(RefList<T>& v, const RemapTable& table) { Base::remap(v, table); }
    static std::string type_name() { return Base::type_name(); }
};

/// Assets by path, loaded through the asset library's loader for T.
template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static void read(const Json& j, std::shared_ptr<T>& v, FieldReader& r) {
        if (j.is_null()) { v.reset(); return; }
        // Loaded at once and not deferred, since an asset does not depend on scene objects. The
        // library caches by kind and JSON value, so fields with the same value share one asset
        // while it stays cached, and a change to it shows in all of them.
        v = r.assets().template load<T>(j);
    }
    static Json write(const std::shared_ptr<T>& v) { return v ? Json(v->path()) : Json(nullptr); }
    static std::string type_name() { return std::string("asset ") + AssetKind<T>::name; }
};

}  // namespace dh
