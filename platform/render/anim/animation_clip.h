#pragma once
// A transform animation clip: keyframed position, rotation and scale of an object or of named
// descendants, read from scene data (a JSON file under the data root, or inline):
//
//   {"name": "walk", "length": 1.0, "loop": true,
//    "tracks": [{"target": "Legs/Left", "property": "rotation",
//                "keys": [[0, 0, 0, 0], [0.5, 30, 0, 0], [1, 0, 0, 0]]}]}
//
// Each key is [time, x, y, z]; rotations are Euler angles in degrees. Positions and scales are
// interpolated linearly, rotations spherically; before the first key and after the last the
// end keys hold. "target" is a child path from the animated object ("" or absent: the object).

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/math.h"
#include "platform/scene/assets.h"

namespace dh {

class AnimationClip : public Asset {
public:
    static constexpr const char* kAssetKind = "animation clip";

    enum class Property { Position, Rotation, Scale };
    struct Key {
        float time;
        Vec3 value;  // rotations: Euler degrees as given
        Quat rotation{1, 0, 0, 0};
    };
    struct Track {
        std::string target;
        Property property = Property::Position;
        std::vector<Key> keys;  // ascending times
    };

    std::string name;
    /// Seconds; by default the time of the last key.
    float length = 0;
    bool loop = true;
    std::vector<Track> tracks;

    /// A track's value at clip time t (clamped to its keys): a position or scale.
    static Vec3 sample_vector(const Track& track, float t);
    /// A rotation track's orientation at clip time t.
    static Quat sample_rotation(const Track& track, float t);

    /// Reads a clip description; throws AssetError naming `label` and the place of the problem.
    static std::shared_ptr<AnimationClip> parse(const nlohmann::json& j, const std::string& label);
};

/// The asset loader: a path to a JSON clip file under the data root, or an inline description.
std::shared_ptr<AnimationClip> load_animation_clip(const nlohmann::json& value, AssetLibrary& assets);

}  // namespace dh
