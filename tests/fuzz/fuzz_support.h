#pragma once
// Shared by the fuzz targets: a scratch folder per process, and writing an input to a file there.
// Each target defines LLVMFuzzerTestOneInput; an input the game refuses with its own error is a
// pass, anything else (a crash, a sanitizer report, another exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dh {
class World;
}

namespace dh::fuzz {

/// A folder of this process's own, removed at exit.
const std::filesystem::path& scratch();

/// Writes `data` to `name` under the scratch folder and returns its path.
std::filesystem::path write_input(const std::string& name, const std::uint8_t* data, std::size_t size);

/// The world of the targets that build scenes, made once: every kind and module installed, the
/// log kept quiet, the data root a scratch folder holding scenes/ and a copy of the shipped
/// assets/ (when `with_assets`).
World& scene_world(bool with_assets);

/// Scene objects and components alive now (in every world).
std::size_t live_objects();
/// A finding (the run aborts) when an input left objects alive: each input starts from the object
/// table the one before it found. `before` is live_objects() taken before the input.
void expect_objects_gone(std::size_t before, const char* target);

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace dh::fuzz
