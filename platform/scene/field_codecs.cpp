/*
 * Reads colours, layer masks and fixed-length number lists from JSON, and resolves references
 * between objects. A bad value is thrown as a FieldError that says what was expected and what was
 * found. References cannot be settled while objects are still being built, so codecs queue that
 * work on the FieldReader; run_deferred() later goes through the queue, and the entries find their
 * targets through resolve_object() and resolve_reference(). If it ran before all objects exist,
 * valid paths would be reported as missing.
 */
#include "platform/scene/fields.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/scene/object.h"
#include "platform/scene/object_path.h"
#include "platform/scene/scene.h"
#include "platform/scene/world.h"

namespace dh {

std::string json_kind(const Json& j) { return json_kind_name(j); }

// Elements are stored as they are checked, so after a throw the first ones may already be
// overwritten. A caller that must keep its old value reads into a temporary, as the colour codec
// does.
void read_floats(const Json& j, float* out, int n, const char* what) {
    if (!j.is_array()) throw FieldError{std::string("expected ") + what + ", got " + json_kind(j)};
    if (j.size() != static_cast<std::size_t>(n))
        throw FieldError{std::string("expected ") + what + ", got a list of " + std::to_string(j.size())};
    for (int i = 0; i < n; ++i) {
        const Json& e = j[static_cast<std::size_t>(i)];
        if (!e.is_number())
            throw FieldError{std::string("expected ") + what + ": element " + std::to_string(i) + " is " + json_kind(e)};
        // Limits are those of float although the number is read as double: 1e39 is a valid double
        // but would not fit the cast below.
        constexpr double most = std::numeric_limits<float>::max();
        if (std::string p = finite_problem(e, -most, most); !p.empty())
            throw FieldError{std::string("expected ") + what + ": element " + std::to_string(i) + ": " + p};
        out[i] = static_cast<float>(e.get<double>());
    }
}

void FieldCodec<Color>::read(const Json& j, Color& c, FieldReader&) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            char* end = nullptr;
            // Each digit is checked because strtoul alone also takes signs, spaces and a "0x"
            // prefix, so "#0x12ab" would otherwise pass.
            bool hex = std::all_of(s.begin() + 1, s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
            unsigned long v = hex ? std::strtoul(s.c_str() + 1, &end, 16) : 0;
            if (hex && end && *end == '\0') {
                // Six digits get an opaque alpha appended, so both lengths unpack alike: "#ff8000"
                // becomes 0xff8000ff, giving red 1, green 128/255, blue 0 and alpha 1.
                if (s.size() == 7) v = (v << 8) | 0xFF;
                c = {((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
                     (v & 0xFF) / 255.0f};
                return;
            }
        }
        throw FieldError{"expected a colour \"#rrggbb\" or \"#rrggbbaa\", got \"" + s + "\""};
    }
    if (j.is_array() && j.size() == 3) {
        float v[3];
        read_floats(j, v, 3, "[r, g, b]");
        c = {v[0], v[1], v[2], 1};
        return;
    }
    // Values that are not lists, and lists of other lengths, also come here, and read_floats
    // throws the error for them.
    float v[4];
    read_floats(j, v, 4, "a colour [r, g, b] or [r, g, b, a]");
    c = {v[0], v[1], v[2], v[3]};
}

void FieldCodec<LayerMask>::read(const Json& j, LayerMask& m, FieldReader& r) {
    if (j.is_number()) {
        // A number is taken as the raw bits, so 5 selects layers 0 and 2; names are not checked in
        // this form.
        if (std::string p = integer_problem(j, 0, 0xFFFFFFFFll); !p.empty()) throw FieldError{"a layer mask number: " + p};
        m.bits = static_cast<std::uint32_t>(j.get<std::int64_t>());
        return;
    }
    if (!j.is_array()) throw FieldError{"expected a list of layer names or a number, got " + json_kind(j)};
    m.bits = 0;
    for (const auto& e : j) {
        if (!e.is_string()) throw FieldError{"layer names must be strings"};
        static const Layers built_in;  // a reader without an object (materials) knows these
        auto index = (r.owner() ? r.owner()->world().layers() : built_in).index_of(e.get<std::string>());
        if (!index) throw FieldError{"unknown layer \"" + e.get<std::string>() + "\""};
        // Names combine by OR, so repeats do no harm: layers 0 and 3 give 1 | 8 = 9. The index
        // must be below 32 for the shift to be defined.
        m.bits |= 1u << *index;
    }
}

SceneObject* FieldReader::resolve_object(std::string_view path) const {
    // An explicit scope wins over the roots of the owner's scene. With neither, nothing can be
    // found and the caller reports a missing object.
    const ObjectList* scope = scope_ ? scope_ : owner_ ? &owner_->scene().roots() : nullptr;
    if (!scope) return nullptr;
    return find_object_path(*scope, path, owner_);
}

void FieldReader::run_deferred() {
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        // Pointer and owner are put back to those of the field that queued the entry, so that
        // errors name that field and paths are resolved from its object.
        pointer_ = deferred_[i].pointer;
        owner_ = deferred_[i].owner;
        deferred_[i].fn(*this);
    }
    deferred_.clear();
}

namespace detail {

// Expects a string or an object; the reference codec checks this before it defers. A plain string
// means index 0. With want_object the index is not used and the predicate is not called, so it may
// be null.
Object* resolve_reference(const Json& j, FieldReader& r, bool (*is)(Object*), const char* kind, bool want_object) {
    std::string path;
    std::size_t index = 0;
    if (j.is_string()) {
        path = j.get<std::string>();
    } else {
        if (!j.contains("path") || !j["path"].is_string())
            throw FieldError{"a reference object needs \"path\": \"...\""};
        path = j["path"].get<std::string>();
        if (j.contains("index")) {
            if (!j["index"].is_number_unsigned()) throw FieldError{"\"index\" must be a whole number from 0"};
            index = j["index"].get<std::size_t>();
        }
        for (auto& [k, v] : j.items())
            if (k != "path" && k != "index") throw FieldError{"unknown key \"" + k + "\" in a reference"};
    }
    SceneObject* o = r.resolve_object(path);
    if (!o) throw FieldError{"no object at path \"" + path + "\""};
    if (want_object) return o;
    std::size_t seen = 0;
    for (const auto& c : o->components())
        if (is(c.get()) && seen++ == index) return c.get();
    throw FieldError{"object \"" + path + "\" has " + (seen ? std::to_string(seen) : std::string("no")) + " " +
                     kind + (seen ? " component(s); index " + std::to_string(index) + " is out of range" : "")};
}

Json write_reference(const Object* target) {
    if (!target) return nullptr;
    if (auto* o = dynamic_cast<const SceneObject*>(target)) return o->path();
    if (auto* c = dynamic_cast<const Component*>(target)) return c->object().path() + "#" + c->type().name;
    return nullptr;
}

}  // namespace detail

}  // namespace dh
