// The headless runner's scripted input through the whole run path: every kind of scripted press
// counts as "any key", so a timeline can resume a paused game with whatever it presses.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app/runner.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

struct AnyKeySample {
    std::uint64_t frame;
    bool down, held;
    float time_scale;
};

std::vector<AnyKeySample>& any_key_samples() {
    static std::vector<AnyKeySample> s;
    return s;
}

/// Pauses the game when created and resumes it on any key, as the game's pause prompt does;
/// records what it saw in every frame.
struct ResumeOnAnyKey : Behaviour {
    void on_create() override { time().set_scale(0); }
    void on_frame() override {
        const Input& in = input();
        if (in.any_key_down()) time().set_scale(1);
        any_key_samples().push_back({time().frame(), in.any_key_down(), in.any_key(), time().scale()});
    }
};

class ScriptedAnyKey : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentRegistry::instance().add<ResumeOnAnyKey>("ResumeOnAnyKey");
        any_key_samples().clear();
        write("scenes/project.json", R"({"scenes": [{"index": 0, "name": "main", "file": "main.json"}], "layers": {}})");
        write("scenes/main.json", R"({"objects": [{"name": "Pause", "components": [{"type": "ResumeOnAnyKey"}]}]})");
        opts.scene = "main";
        opts.data = dir.path();
        opts.prefs = dir / "prefs.json";
        opts.dt = 0.1;
        opts.frames = 8;
    }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        std::filesystem::path p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    TempDir dir;
    RunOptions opts;
};

TEST_F(ScriptedAnyKey, WhateverTheTimelinePressesResumesThePausedGame) {
    struct Case {
        const char* name;
        const char* thing;  // the timeline's way of pressing it, as "key": value
    } cases[] = {
        {"the named button Jump", R"("button": "Jump")"},
        {"pointer button 1", R"("pointer_button": 1)"},
        {"pad button 1", R"("pad_button": 1)"},
        {"a key", R"("key": "f")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        any_key_samples().clear();
        opts.input = write("timeline.json", std::string(R"([{"frame": 4, )") + c.thing + R"(}, {"frame": 6, )" +
                                                c.thing + R"(, "down": false}])");
        ::testing::internal::CaptureStderr();
        const int status = dh::run(opts);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0) << err;
        ASSERT_EQ(any_key_samples().size(), 8u);
        for (const AnyKeySample& s : any_key_samples()) {
            SCOPED_TRACE("frame " + std::to_string(s.frame));
            EXPECT_EQ(s.down, s.frame == 4);
            EXPECT_EQ(s.held, s.frame == 4 || s.frame == 5);
            EXPECT_EQ(s.time_scale, s.frame >= 4 ? 1.0f : 0.0f);
        }
    }
}

}  // namespace
}  // namespace dh::test
