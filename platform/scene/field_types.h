#pragma once
// Scene field types for values that scene data must give within limits: a bad value stops the
// load with the file, the field and the problem, so the code that uses them clamps nothing.

#include "platform/base/math.h"
#include "platform/scene/fields.h"

namespace dh {

/// A length, radius or mass that must be above zero.
struct PositiveFloat {
    float value = 1;
    constexpr PositiveFloat(float v = 1) : value(v) {}
    constexpr operator float() const { return value; }
};

/// A size whose three components must be above zero.
struct PositiveVec3 : Vec3 {
    constexpr PositiveVec3() : Vec3(1) {}
    constexpr PositiveVec3(float x, float y, float z) : Vec3(x, y, z) {}
    constexpr PositiveVec3(const Vec3& v) : Vec3(v) {}
};

/// A float that must lie in [0, upper].
template <int Upper>
struct BoundedFloat {
    float value = 0;
    constexpr BoundedFloat(float v = 0) : value(v) {}
    constexpr operator float() const { return value; }
};

template <>
struct FieldCodec<PositiveFloat> {
    static void read(const Json& j, PositiveFloat& v, FieldReader&);
    static Json write(PositiveFloat v) { return v.value; }
    static std::string type_name() { return "number above 0"; }
};

template <>
struct FieldCodec<PositiveVec3> {
    static void read(const Json& j, PositiveVec3& v, FieldReader&);
    static Json write(const PositiveVec3& v) { return Json::array({v.x, v.y, v.z}); }
    static std::string type_name() { return "vector3 above 0"; }
};

/// Reads a number and checks it lies in [0, upper]; the FieldError names the range.
void read_bounded(const Json& j, float& out, float upper);

template <int Upper>
struct FieldCodec<BoundedFloat<Upper>> {
    static void read(const Json& j, BoundedFloat<Upper>& v, FieldReader&) {
        read_bounded(j, v.value, static_cast<float>(Upper));
    }
    static Json write(BoundedFloat<Upper> v) { return v.value; }
    static std::string type_name() { return "number from 0 to " + std::to_string(Upper); }
};

}  // namespace dh
