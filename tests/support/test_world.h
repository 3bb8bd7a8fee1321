#pragma once
// The test world: a World with a manual clock (fixed frame time), preferences in memory or in a
// temporary file, scenes from strings, and the log kept for assertions.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scene/behaviour.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh::test {

/// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// The copies of `dir`/`name` that the store set aside as unreadable (`name.corrupt-YYYYMMDD-HHMMSS`,
/// with `-N` after a second one in the same second), oldest first; a file of another form fails the test.
std::vector<std::filesystem::path> corrupt_copies(const std::filesystem::path& dir, const std::string& name);

/// Kinds and subsystems come from the test: call a module's register_*_module() and
/// install_*_module() (or register_all() / install_modules() in game tests) before load().
class TestWorld {
public:
    /// dt: the forced frame time; prefs_file empty keeps preferences in memory.
    explicit TestWorld(double dt = 0.02, std::filesystem::path prefs_file = {});

    World& world() { return world_; }
    World* operator->() { return &world_; }

    /// Replaces the running scene with one built from JSON text (the scene file format).
    /// Throws SceneError like a file would.
    void load(const std::string& scene_json, const std::string& name = "test");
    void load(const char* scene_json, const std::string& name = "test") { load(std::string(scene_json), name); }
    /// The same from a JSON value (tests/support/scene_json.h builds them).
    void load(const nlohmann::json& scene, const std::string& name = "test");
    /// The message of the SceneError that loading `scene_json` throws; "" when it loads.
    std::string load_error(const std::string& scene_json);
    /// Runs n frames.
    void step(int frames = 1);
    /// Runs frames until `seconds` more of unscaled time have passed.
    void run_for(double seconds);

    /// Object by path from a root (active or not); fails the test when missing.
    SceneObject& object(const std::string& path);
    template <class T>
    T& get(const std::string& path) {
        T* c = object(path).get<T>().get();
        if (!c) throw std::runtime_error("no such component on " + path);
        return *c;
    }
    /// The texts of every log line so far.
    std::vector<std::string> log_texts() const;
    bool logged(const std::string& text) const;

private:
    World world_;
};

/// Expects the kind registered under `name` to declare exactly these fields and operations, in
/// this order (a failure names the kind).
void expect_kind(const std::string& name, const std::vector<std::string>& fields,
                 const std::vector<std::string>& operations);

/// A row of a kinds table for expect_kind.
struct KindCase {
    const char* name;
    std::vector<std::string> fields;      // scene-set, in declaration order
    std::vector<std::string> operations;  // callable by name
};

/// The source folder (scenes/, assets/).
std::filesystem::path source_dir();

}  // namespace dh::test
