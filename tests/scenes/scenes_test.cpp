#include <gtest/gtest.h>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> scene_files() {
    std::vector<fs::path> out;
    const fs::path routes = source_dir() / "scenes" / "routes";  // bot routes, not scenes
    for (const auto& e : fs::recursive_directory_iterator(source_dir() / "scenes"))
        if (e.path().extension() == ".json" && e.path().filename() != "project.json" &&
            e.path().parent_path() != routes)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class ShippedScenes : public ::testing::TestWithParam<fs::path> {};

TEST_P(ShippedScenes, EveryKindFieldReferenceAndAssetResolves) {
    register_all();
    TestWorld tw;
    tw->scenes().load_project();
    install_modules(tw.world(), RunOptions{});
    EXPECT_NO_THROW(build_scene(tw.world(), GetParam(), GetParam().stem().string(), -1));
}

INSTANTIATE_TEST_SUITE_P(All, ShippedScenes, ::testing::ValuesIn(scene_files()),
                         [](const auto& info) {
                             std::string n = fs::relative(info.param, source_dir() / "scenes").replace_extension().string();
                             for (auto& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(SceneList, EveryListedSceneExists) {
    TestWorld tw;
    tw->scenes().load_project();
    ASSERT_TRUE(tw->scenes().entry(0));
    for (const auto& e : tw->scenes().list()) EXPECT_TRUE(fs::exists(e.file)) << e.name << ": " << e.file;
}

}  // namespace
}  // namespace dh::test
