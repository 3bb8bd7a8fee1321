#pragma once
// A temporary data folder with a scene list, small behaviours that record what they see, and
// helpers that run the headless runner on them and read back its trace and messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/runner.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// What an InputProbe saw in one frame.
struct InputSample {
    std::string key;
    std::uint64_t frame;
    bool held, down, up;
    float horizontal, mouse_x;
    bool jump, jump_down;
    Vec2 pointer;
    bool pointer0, pad3;
    bool flashlight_down = false;
};

inline std::vector<InputSample>& input_samples() {
    static std::vector<InputSample> samples;
    return samples;
}

/// Records the input state in every frame: its own key, and the shared axes and buttons.
struct InputProbe : Behaviour {
    std::string key = "f";

    void on_frame() override {
        const Input& in = input();
        Key k = key_from_name(key).value_or(Key::None);
        input_samples().push_back({key, time().frame(), in.key(k), in.key_down(k), in.key_up(k),
                                   in.axis(Axis::Horizontal), in.axis(Axis::MouseX), in.button(Button::Jump),
                                   in.button_down(Button::Jump), in.pointer_position(), in.pointer_button(0),
                                   in.pad_button(3), in.button_down(Button::Flashlight)});
    }

    static constexpr auto fields = std::tuple{field("key", &InputProbe::key)};
};

/// Counts every `every` frames; `bump` adds 100, `quit` ends the run (as an on-screen control).
struct Counter : Behaviour {
    int count = 0;
    int every = 0;

    void on_frame() override {
        if (every > 0 && time().frame() % static_cast<std::uint64_t>(every) == 0) ++count;
    }
    void bump() { count += 100; }
    void quit() { app().quit(); }

    static constexpr auto fields = std::tuple{field("count", &Counter::count), field("every", &Counter::every)};
    static constexpr auto operations = std::tuple{operation("bump", &Counter::bump), operation("quit", &Counter::quit)};
};

/// Switches `target` off and on again at given frames, then quits.
struct Switcher : Behaviour {
    Ref<SceneObject> target;
    int off_at = -1;
    int on_at = -1;
    int quit_at = -1;

    void on_frame() override {
        const auto f = static_cast<int>(time().frame());
        if (f == off_at) {
            log().info("switching off");
            target->set_active(false);
        }
        if (f == on_at) target->set_active(true);
        if (f == quit_at) app().quit();
    }

    static constexpr auto fields = std::tuple{field("target", &Switcher::target), field("off_at", &Switcher::off_at),
                                              field("on_at", &Switcher::on_at), field("quit_at", &Switcher::quit_at)};
};

inline std::vector<double>& rolls() {
    static std::vector<double> r;
    return r;
}

/// Draws a few random numbers in its first frame.
struct Dice : Behaviour {
    void on_first_frame() override {
        for (int i = 0; i < 4; ++i) rolls().push_back(random().range(0, 1000000));
        rolls().push_back(random().value());
    }
};

/// Counts runs in the preference store.
struct RunCounter : Behaviour {
    void on_first_frame() override {
        prefs().set_int("runs", prefs().get_int("runs") + 1);
        prefs().set_float("volume", 0.25f);
    }
};

/// Sets the time scale when created.
struct Slowmo : Behaviour {
    float scale = 1;
    void on_create() override { time().set_scale(scale); }
    static constexpr auto fields = std::tuple{field("scale", &Slowmo::scale)};
};

inline void register_runner_test_kinds() {
    auto& r = ComponentRegistry::instance();
    r.add<InputProbe>("InputProbe");
    r.add<Counter>("Counter");
    r.add<Switcher>("Switcher");
    r.add<Dice>("Dice");
    r.add<RunCounter>("RunCounter");
    r.add<Slowmo>("Slowmo");
}

/// A data folder whose scene list holds "main" (index 0, main.json) and "second" (index 1,
/// second.json), and run options that keep every file inside it.
class RunnerTest : public ::testing::Test {
protected:
    struct Outcome {
        int status;
        std::string err;
        std::string out;
    };

    void SetUp() override {
        register_runner_test_kinds();
        input_samples().clear();
        rolls().clear();
        write("scenes/project.json", R"({"scenes": [{"index": 0, "name": "main", "file": "main.json"},
                                                   {"index": 1, "name": "second", "file": "second.json"}],
                                        "layers": {}})");
        write("scenes/main.json", R"({"objects": [{"name": "A"}]})");
        write("scenes/second.json", R"({"objects": [{"name": "B"}]})");
        opts.scene = "main";
        opts.data = dir.path();
        opts.prefs = dir / "prefs.json";
        opts.trace = dir / "trace.jsonl";
        opts.dt = 0.1;
        opts.frames = 5;
    }

    /// Writes a file under the data folder.
    std::filesystem::path write(const std::string& name, const std::string& text) {
        std::filesystem::path p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    /// Writes a timeline and points the options at it.
    void timeline(const std::string& text) { opts.input = write("timeline.json", text); }

    Outcome run_captured() {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int status = dh::run(opts);
        std::string out = ::testing::internal::GetCapturedStdout();
        return {status, ::testing::internal::GetCapturedStderr(), out};
    }

    /// Every line of the trace file, parsed.
    std::vector<nlohmann::json> trace_lines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(opts.trace);
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    /// The trace from the scene load on (modules may log while they start, before it).
    std::vector<nlohmann::json> trace() const {
        std::vector<nlohmann::json> lines = trace_lines();
        auto scene = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.at("event") == "scene"; });
        lines.erase(lines.begin(), scene);
        return lines;
    }
    /// The runner's own error line on stderr (log lines and library chatter may surround it).
    static std::string error_line(const std::string& err) {
        std::istringstream in(err);
        std::string found;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("dreadhouse: ") || line.starts_with("dreadhouse run: ")) found = line;
        return found;
    }
    static std::vector<nlohmann::json> events(const std::vector<nlohmann::json>& lines, const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (const auto& l : lines)
            if (l.at("event") == kind) out.push_back(l);
        return out;
    }
    /// (frame, value) of each trace line of one watch.
    static std::vector<std::pair<int, nlohmann::json>> watched(const std::vector<nlohmann::json>& lines,
                                                                const std::string& spec) {
        std::vector<std::pair<int, nlohmann::json>> out;
        for (const auto& l : events(lines, "watch"))
            if (l.at("watch") == spec) out.emplace_back(l.at("frame").get<int>(), l.at("value"));
        return out;
    }
    std::vector<InputSample> samples_of(const std::string& key) const {
        std::vector<InputSample> out;
        for (const auto& s : input_samples())
            if (s.key == key) out.push_back(s);
        return out;
    }

    TempDir dir;
    RunOptions opts;
};

}  // namespace dh::test
