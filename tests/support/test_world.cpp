/*
 * Runs scenes on a clock the test controls, and provides temporary folders, log access and
 * registry checks. The TestWorld constructor forces the frame time before a scene is loaded, so
 * stepping does not depend on the wall clock. Scene text is parsed first and then takes the same
 * build-and-replace path as a JSON value.
 */
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <random>
#include <regex>

#include "platform/scene/object_path.h"


namespace dh::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("dh-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error code, a failed removal cannot throw out of the destructor; the folder just
    // stays behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<fs::path> corrupt_copies(const fs::path& dir, const std::string& name) {
    // The suffix is absent or a number from 2 up: -2 and -10 match, -1 and -02 do not.
    static const std::regex dated(R"(\.corrupt-\d{8}-\d{6}(-([2-9]|[1-9]\d+))?)");
    std::vector<std::pair<long, fs::path>> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string file = entry.path().filename().string();
        if (file.rfind(name + ".corrupt", 0) != 0) continue;
        std::smatch m;
        std::string rest = file.substr(name.size());
        EXPECT_TRUE(std::regex_match(rest, m, dated)) << file << " is not a dated name";
        // An unnumbered copy is the first of its second, so it counts as 1 and sorts before -2.
        found.emplace_back(m[2].matched ? std::stol(m[2].str()) : 1, entry.path());
    }
    // Names of one second sort by their number; of different seconds, by the date.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // 24 is the 9 characters of ".corrupt-" plus 15 for date, dash and time. The stem thus
        // drops any -N, and the number puts -2 before -10, which text order would reverse.
        auto stem = [](const fs::path& p) { return p.filename().string().substr(0, p.filename().string().rfind(".corrupt-") + 24); };
        return std::pair(stem(a.second), a.first) < std::pair(stem(b.second), b.first);
    });
    std::vector<fs::path> out;
    for (auto& [n, p] : found) out.push_back(p);
    return out;
}

fs::path source_dir() { return DH_SOURCE_DIR; }

TestWorld::TestWorld(double dt, fs::path prefs_file) : world_(std::move(prefs_file)) {
    world_.time().force_frame_time(dt);
    world_.log().set_stderr(std::getenv("DH_TEST_LOG") != nullptr);
    world_.app().set_development(true);
    world_.scenes().set_data_root(source_dir());
}

void TestWorld::load(const std::string& scene_json, const std::string& name) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(scene_json);
    } catch (const nlohmann::json::parse_error& e) {
        // Rethrown as SceneError so that load_error catches malformed text too.
        throw SceneError(std::string("<test scene>: malformed JSON: ") + e.what());
    }
    load(doc, name);
}

void TestWorld::load(const nlohmann::json& scene, const std::string& name) {
    // The new scene is built first; if that throws, replace is never called.
    world_.scenes().replace(build_scene(world_, scene, "<test scene>", name));
}

std::string TestWorld::load_error(const std::string& scene_json) {
    try {
        load(scene_json);
    } catch (const SceneError& e) {
        return e.what();
    }
    return "";
}

void TestWorld::step(int frames) {
    for (int i = 0; i < frames; ++i) world_.step(0);
}

void TestWorld::run_for(double seconds) {
    // The small allowance absorbs rounding: 0.1 s at 0.02 s a frame stays five frames even if the
    // summed time lands just under 0.1.
    double end = world_.time().real_time() + seconds - 1e-9;
    while (world_.time().real_time() < end) world_.step(0);
}

SceneObject& TestWorld::object(const std::string& path) {
    if (SceneObject* o = find_object_path(world_.scene().roots(), path)) return *o;
    throw std::runtime_error("no object at " + path);
}

std::vector<std::string> TestWorld::log_texts() const {
    std::vector<std::string> out;
    for (const auto& l : const_cast<World&>(world_).log().lines()) out.push_back(l.text);
    return out;
}

bool TestWorld::logged(const std::string& text) const {
    for (const auto& t : log_texts())
        if (t == text) return true;
    return false;
}

void expect_kind(const std::string& name, const std::vector<std::string>& fields,
                 const std::vector<std::string>& operations) {
    SCOPED_TRACE(name);
    const ComponentType* type = ComponentRegistry::instance().find(name);
    // A failed ASSERT leaves only this function, before type is dereferenced; the calling test
    // goes on.
    ASSERT_NE(type, nullptr);
    std::vector<std::string> declared, callable;
    for (const auto& f : *type->fields) declared.emplace_back(f.name);
    for (const auto& o : *type->operations) callable.emplace_back(o.name);
    EXPECT_EQ(declared, fields);
    EXPECT_EQ(callable, operations);
}

}  // namespace dh::test
