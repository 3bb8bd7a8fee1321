/*
 * Checks numbers from scene JSON against their limits and stores them as floats. A value that
 * fails throws FieldError before the destination is written, so the member keeps its old value.
 */
#include "platform/scene/field_types.h"

#include <limits>
#include <string>

#include "platform/scene/field_codecs.h"

namespace dh {

void FieldCodec<PositiveFloat>::read(const Json& j, PositiveFloat& v, FieldReader&) {
    if (!j.is_number()) throw FieldError{"expected a number above 0, got " + json_kind(j)};
    const double x = j.get<double>();
    // The negated test also rejects NaN, for which x > 0 is false.
    if (!(x > 0)) throw FieldError{"expected a number above 0, got " + j.dump()};
    if (std::string why = finite_problem(j, 0, std::numeric_limits<float>::max()); !why.empty()) throw FieldError{why};
    v.value = static_cast<float>(x);
}

void FieldCodec<PositiveVec3>::read(const Json& j, PositiveVec3& v, FieldReader&) {
    Vec3 out;
    read_floats(j, &out.x, 3, "[x, y, z]");  // finite floats
    if (!(out.x > 0 && out.y > 0 && out.z > 0))
        throw FieldError{"every component must be above 0, got " + j.dump()};
    v = out;
}

void read_bounded(const Json& j, float& out, float upper) {
    if (!j.is_number()) throw FieldError{"expected a number, got " + json_kind(j)};
    const double x = j.get<double>();
    if (!(x >= 0 && x <= upper))
        throw FieldError{"expected a number from 0 to " + std::to_string(static_cast<int>(upper)) + ", got " + j.dump()};
    out = static_cast<float>(x);
}

}  // namespace dh
