// Graphics the game cannot use: too old a driver ends the start with status 4 before anything is
// written, and a context lost during play ends the run after that frame with status 4, keeping
// what the frames before wrote.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/render/renderer.h"
#include "tests/platform/app/run_fixture.h"

namespace dh::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// Writes a key each frame; at frame `lose_at` the renderer hears that its context is gone.
struct ContextLoser : Behaviour {
    int lose_at = 3;
    void on_frame() override {
        prefs().set_int("frames_seen", static_cast<std::int32_t>(time().frame()));
        if (static_cast<int>(time().frame()) == lose_at) Renderer::of(world())->context_lost("a reset for the test");
    }
    static constexpr auto fields = std::tuple{field("lose_at", &ContextLoser::lose_at)};
};

class Graphics : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        ComponentRegistry::instance().add<ContextLoser>("ContextLoser");
        opts.render = true;
        opts.width = 64;
        opts.height = 48;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(Graphics, ADriverOfferingOnlyOlderVersionsEndsTheStartWithStatus4AndWritesNothing) {
    // Mesa's own switches make its driver offer OpenGL 3.1 and OpenGL ES 2.0 only. Mesa reads
    // them once per process, so the run is made in a process of its own (a death-test child,
    // which runs this test again from the start in a fresh process).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MESA_GL_VERSION_OVERRIDE", "3.1", 1);
            setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
            const std::string prefs = R"({"ints": {"llave": 1, "doorone": 1}})";
            const std::string settings = R"({"floats": {"brightness": 1.5}})";
            write("prefs.json", prefs);
            write("prefs.settings.json", settings);
            int status = dh::run(opts);
            // The files are as they were: nothing was written, nothing set aside.
            if (read(dir / "prefs.json") != prefs || read(dir / "prefs.settings.json") != settings ||
                !corrupt_copies(dir.path(), "prefs.json").empty())
                status = 99;
            std::fflush(nullptr);
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(kExitNoGraphics),
        "dreadhouse: no usable graphics: the game needs OpenGL 3\\.3 core or OpenGL ES 3\\.0 \\(.*OpenGL 3\\.3 core.*OpenGL "
        "ES 3\\.0");
}

TEST_F(Graphics, AContextLostDuringPlayEndsTheRunAfterThatFrameWithStatus4) {
    write("scenes/main.json", R"({"objects": [{"name": "A", "components": [{"type": "ContextLoser"}]}]})");
    opts.frames = 20;
    Outcome r = run_captured();
    EXPECT_EQ(r.status, kExitNoGraphics) << r.err;
    EXPECT_TRUE(contains(r.err, "error: render: the GPU context was lost (a reset for the test); the game ends")) << r.err;
    // The frame of the loss is the last one, and what it wrote reached the store.
    auto quits = events(trace(), "quit");
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_EQ(quits[0]["frame"], 3);
    EXPECT_EQ(Preferences(opts.prefs).get_int("frames_seen"), 3);
}

}  // namespace
}  // namespace dh::test
