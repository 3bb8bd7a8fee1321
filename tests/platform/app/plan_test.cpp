// The plan view: what is drawn where, the route file, and the command.

#include <gtest/gtest.h>

#include <stb_image_write.h>

#include "platform/app/plan.h"
#include "platform/app/register_all.h"
#include "tests/platform/app/run_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

bool is_grey(std::array<std::uint8_t, 4> p) { return p[0] > 150 && std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8; }
bool is_green(std::array<std::uint8_t, 4> p) { return p[1] > 180 && p[0] < 100 && p[2] < 120; }
bool is_orange(std::array<std::uint8_t, 4> p) { return p[0] > 200 && p[1] > 90 && p[1] < 160 && p[2] < 60; }
bool is_yellow(std::array<std::uint8_t, 4> p) { return p[0] > 200 && p[1] > 205 && p[2] < 120; }
bool is_cyan(std::array<std::uint8_t, 4> p) { return p[0] < 120 && p[1] > 180 && p[2] > 200; }

/// Pixels of a kind in each quarter of the image: left, right, top, bottom.
struct Sides {
    int left = 0, right = 0, top = 0, bottom = 0;
};
Sides where(const Image& img, bool (*is)(std::array<std::uint8_t, 4>)) {
    Sides s;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (is(img.at(x, y))) {
                (x < img.width / 2 ? s.left : s.right)++;
                (y < img.height / 2 ? s.top : s.bottom)++;
            }
    return s;
}

class Plan : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        register_all();
        // A wall east (+x), a trigger west, a light north (+z), the player at the middle facing north.
        json scene = {{"objects",
                       {{{"name", "Wall"}, {"position", {4, 1, 0}}, {"components", {{{"type", "BoxCollider"}, {"size", {0.5, 2, 6}}}}}},
                        {{"name", "Floor"}, {"position", {0, -0.05, 0}}, {"components", {{{"type", "BoxCollider"}, {"size", {8, 0.1, 8}}}}}},
                        {{"name", "Scare"}, {"position", {-3, 1, 0}},
                         {"components", {{{"type", "BoxCollider"}, {"is_trigger", true}, {"size", {1.5, 2, 1.5}}}, {{"type", "Counter"}}}}},
                        {{"name", "Lamp"}, {"position", {0, 2.5, 3.5}}, {"components", {{{"type", "Light"}, {"range", 1}}}}},
                        {{"name", "Player"}, {"components", {{{"type", "CharacterBody"}}}}}}}};
        write("scenes/main.json", scene.dump());
        opt.scene = "main";
        opt.data = dir.path();
        opt.out = dir / "plan.png";
        opt.width = opt.height = 400;
    }
    Image draw(const std::vector<Vec3>& route = {}) {
        World world;
        world.scenes().set_data_root(dir.path());
        world.scenes().load_project();
        install_modules(world, RunOptions{});
        world.scenes().load_now(*world.scenes().resolve("main"));
        return draw_plan(world.scene(), 400, 300, route);
    }
    PlanOptions opt;
};

TEST_F(Plan, DrawsEachKindOfThingWhereItIsSeenFromAbove) {
    Image img = draw({{-3, 0, -3}, {3, 0, -3}});
    if (const char* keep = std::getenv("DH_PLAN_PNG")) stbi_write_png(keep, img.width, img.height, 4, img.rgba.data(), img.width * 4);
    ASSERT_EQ(img.width, 400);
    ASSERT_EQ(img.height, 300);
    Sides walls = where(img, is_grey), triggers = where(img, is_orange), start = where(img, is_green),
          lights = where(img, is_yellow), route = where(img, is_cyan);
    EXPECT_GT(walls.right, 100);  // +x is to the right
    EXPECT_EQ(walls.left, 0);     // the floor is not drawn as a wall
    EXPECT_GT(triggers.left, 100);
    EXPECT_EQ(triggers.right, 0);
    EXPECT_GT(lights.top, 20);  // +z is up
    EXPECT_EQ(lights.bottom, 0);
    EXPECT_GT(route.bottom, 100);
    EXPECT_EQ(route.top, 0);
    // The player's start sits at the middle, its facing arrow pointing up (north, +z).
    EXPECT_TRUE(is_green(img.at(200, 150)));
    EXPECT_GT(start.top, start.bottom);
    // The trigger carries its behaviour's name: light text inside the outline.
    int label = 0;
    for (int y = 130; y < 170; ++y)
        for (int x = 40; x < 160; ++x) label += img.at(x, y)[0] > 200 && img.at(x, y)[2] > 80 ? 1 : 0;
    EXPECT_GT(label, 20);
}

TEST_F(Plan, TheCommandWritesThePngAndABadInputEndsWithStatusOne) {
    const std::string out = opt.out.string(), data = dir.path().string();
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"dreadhouse", "plan", "--data", data});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int status = run_main(static_cast<int>(args.size()), argv.data());
        ::testing::internal::GetCapturedStdout();
        return std::pair{status, ::testing::internal::GetCapturedStderr()};
    };
    auto [ok, ok_err] = run({"--scene", "main", "--out", out, "--size", "320x200"});
    EXPECT_EQ(ok, 0) << ok_err;
    EXPECT_GT(std::filesystem::file_size(opt.out), 1000u);

    write("route.json", R"({"points": [[0, 0, 0], [1, 2]]})");
    auto [bad_route, route_err] = run({"--scene", "main", "--out", out, "--route", (dir / "route.json").string()});
    EXPECT_EQ(bad_route, 1);
    EXPECT_NE(route_err.find("route.json: /points/1: expected [x, y, z]"), std::string::npos) << route_err;

    auto [bad_scene, scene_err] = run({"--scene", "nowhere", "--out", out});
    EXPECT_EQ(bad_scene, 1);
    EXPECT_NE(scene_err.find("unknown scene \"nowhere\""), std::string::npos) << scene_err;

    // Sizes as the run's --size takes them, up to what a plan image may be.
    for (const char* size : {"10x10junk", "0x10", "9000x10", "-5x10"}) {
        auto [bad_size, size_err] = run({"--scene", "main", "--out", out, "--size", size});
        EXPECT_EQ(bad_size, 2) << size;
        EXPECT_NE(size_err.find("--size"), std::string::npos) << size_err;
    }
}

TEST(PlanRoute, ReadsAListOrAnObjectWithPoints) {
    TempDir dir;
    std::ofstream(dir / "a.json") << "[[1, 2, 3], [4, 5, 6]]";
    std::ofstream(dir / "b.json") << R"({"points": [[1, 2, 3]]})";
    EXPECT_EQ(read_route(dir / "a.json"), (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(read_route(dir / "b.json"), (std::vector<Vec3>{{1, 2, 3}}));
    // A bot route: the points of its "go" steps, in order; its other steps draw nothing.
    std::ofstream(dir / "bot.json") << R"({"steps": [{"go": [1, 2]}, {"wait": 1}, {"press": "f"}, {"go": [3, 1, 4]}]})";
    EXPECT_EQ(read_route(dir / "bot.json"), (std::vector<Vec3>{{1, 0, 2}, {3, 1, 4}}));
}

}  // namespace
}  // namespace dh::test
