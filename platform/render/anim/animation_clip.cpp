/*
 * Reads keyframed clips from JSON and samples their tracks at a given time. Parsing is strict and
 * guarantees what the samplers rely on: tracks with at least one key, strictly ascending times and
 * rotations already turned into quaternions. The samplers clamp to the end keys and know nothing
 * of looping, so the caller has to wrap the time first.
 */
#include "platform/render/anim/animation_clip.h"

#include <algorithm>
#include <filesystem>


namespace dh {

namespace {

// Builds messages such as "walk.json: /tracks/0/keys/2: expected [time, x, y, z]". It never
// returns, so the code after a failed check can count on valid input.
[[noreturn]] void bad(const std::string& label, const std::string& where, const std::string& problem) {
    throw AssetError(label + ": " + where + ": " + problem);
}

}  // namespace

Vec3 AnimationClip::sample_vector(const Track& track, float t) {
    const auto& k = track.keys;
    // A track without keys yields the neutral value: 1 for scale, as 0 would collapse the object,
    // and 0 for position.
    if (k.empty()) return Vec3(track.property == Property::Scale ? 1.0f : 0.0f);
    if (t <= k.front().time) return k.front().value;
    if (t >= k.back().time) return k.back().value;
    // The two returns above leave t strictly between the first and last key, so hi, the first key
    // later than t, has a key before it and is not the end.
    auto hi = std::upper_bound(k.begin(), k.end(), t, [](float x, const Key& key) { return x < key.time; });
    auto lo = hi - 1;
    const float span = hi->time - lo->time;
    // With keys at 0 and 0.5 and t = 0.125, f is 0.25, so values 0 and 30 give 7.5. The test on
    // span avoids a division by zero in tracks that were not built by parse.
    const float f = span > 0 ? (t - lo->time) / span : 1.0f;
    return lo->value + (hi->value - lo->value) * f;
}

// Finds the two keys as sample_vector does, but blends the stored quaternions along the arc
// instead of mixing Euler angles.
Quat AnimationClip::sample_rotation(const Track& track, float t) {
    const auto& k = track.keys;
    if (k.empty()) return Quat(1, 0, 0, 0);
    if (t <= k.front().time) return k.front().rotation;
    if (t >= k.back().time) return k.back().rotation;
    auto hi = std::upper_bound(k.begin(), k.end(), t, [](float x, const Key& key) { return x < key.time; });
    auto lo = hi - 1;
    const float span = hi->time - lo->time;
    return slerp(lo->rotation, hi->rotation, span > 0 ? (t - lo->time) / span : 1.0f);
}

// Stops at the first problem by throwing, so no half-read clip gets out. A missing name stays
// empty and is filled in by load_animation_clip.
std::shared_ptr<AnimationClip> AnimationClip::parse(const nlohmann::json& j, const std::string& label) {
    if (!j.is_object()) bad(label, "/", "a clip must be an object with \"tracks\"");
    // Unknown keys are refused, so a misspelled "lenght" is reported and not silently ignored.
    for (auto& [k, v] : j.items())
        if (k != "name" && k != "length" && k != "loop" && k != "tracks")
            bad(label, "/" + k, "unknown key (expected name, length, loop, tracks)");
    auto clip = std::make_shared<AnimationClip>();
    if (j.contains("name")) {
        if (!j["name"].is_string()) bad(label, "/name", "expected a string");
        clip->name = j["name"].get<std::string>();
    }
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) bad(label, "/loop", "expected true or false");
        clip->loop = j["loop"].get<bool>();
    }
    if (!j.contains("tracks") || !j["tracks"].is_array()) bad(label, "/tracks", "expected a list of tracks");
    const auto& tracks = j["tracks"];
    // Collects the latest key time over all tracks, which becomes the default length.
    float last = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string at = "/tracks/" + std::to_string(i);
        const auto& tj = tracks[i];
        if (!tj.is_object()) bad(label, at, "a track must be an object");
        for (auto& [k, v] : tj.items())
            if (k != "target" && k != "property" && k != "keys")
                bad(label, at + "/" + k, "unknown key (expected target, property, keys)");
        Track track;
        if (tj.contains("target")) {
            if (!tj["target"].is_string()) bad(label, at + "/target", "expected a child path");
            track.target = tj["target"].get<std::string>();
        }
        // A missing property becomes an empty string, which matches none of the names below and is
        // reported.
        const std::string prop = tj.value("property", std::string());
        if (prop == "position") track.property = Property::Position;
        else if (prop == "rotation") track.property = Property::Rotation;
        else if (prop == "scale") track.property = Property::Scale;
        else bad(label, at + "/property", "expected \"position\", \"rotation\" or \"scale\", got \"" + prop + "\"");
        // An empty key list is refused because the code after the loop reads the last key.
        if (!tj.contains("keys") || !tj["keys"].is_array() || tj["keys"].empty())
            bad(label, at + "/keys", "expected a list of [time, x, y, z] keys");
        for (std::size_t n = 0; n < tj["keys"].size(); ++n) {
            const auto& kj = tj["keys"][n];
            const std::string kat = at + "/keys/" + std::to_string(n);
            if (!kj.is_array() || kj.size() != 4 ||
                !std::all_of(kj.begin(), kj.end(),
                             [](const nlohmann::json& x) { return finite_problem(x, -1e9, 1e9).empty(); }))
                bad(label, kat, "expected [time, x, y, z]");
            Key key{kj[0].get<float>(), {kj[1].get<float>(), kj[2].get<float>(), kj[3].get<float>()}};
            if (key.time < 0) bad(label, kat, "key times start at 0");
            // Equal times are refused too: the samplers need ascending keys for their binary
            // search and a span above zero to divide by.
            if (!track.keys.empty() && key.time <= track.keys.back().time)
                bad(label, kat, "key times must increase (" + std::to_string(key.time) + " after " +
                                    std::to_string(track.keys.back().time) + ")");
            // Converted once here, so sampling needs no trigonometry for Euler angles; value keeps
            // the degrees as given.
            if (track.property == Property::Rotation) key.rotation = from_euler(key.value);
            track.keys.push_back(key);
        }
        last = std::max(last, track.keys.back().time);
        clip->tracks.push_back(std::move(track));
    }
    // A given length replaces the default and may differ from it. With keys up to 1, a length of 2
    // holds the end pose for a second, and a length of 0.5 leaves the later keys out of normal
    // playback.
    clip->length = last;
    if (j.contains("length")) {
        if (!finite_problem(j["length"], 0, 1e6).empty()) bad(label, "/length", "expected a number from 0 to 1e6");
        clip->length = j["length"].get<float>();
    }
    return clip;
}

// A string is taken as a path and anything else as the clip itself. The name is filled in because
// messages about clips quote it; "anims/walk.json" gives "walk".
std::shared_ptr<AnimationClip> load_animation_clip(const nlohmann::json& value, AssetLibrary& assets) {
    if (value.is_string()) {
        const std::string path = value.get<std::string>();
        const nlohmann::json doc = assets.read_json(path);
        auto clip = AnimationClip::parse(doc, path);
        if (clip->name.empty()) clip->name = std::filesystem::path(path).stem().string();
        return clip;
    }
    auto clip = AnimationClip::parse(value, "inline clip");
    if (clip->name.empty()) clip->name = "inline";
    return clip;
}

}  // namespace dh
