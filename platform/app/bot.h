#pragma once
// The bot: plays a scene through the same input state a player uses. It walks a route of
// waypoints and actions (docs/automation.md): it turns towards its next waypoint with the look
// axes and walks there with the move axes, presses keys and on-screen controls, and waits for
// scenes; the player body, its motor and the physics do the rest. It reports each waypoint
// reached, each scene loaded and the end in the log and the trace.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/input.h"
#include "platform/base/math.h"
#include "platform/input/key_binder.h"
#include "platform/scene/subsystem.h"

namespace CLI {
class App;
}

namespace dh {

class World;
class SceneObject;
struct RunOptions;

struct RouteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A route file: the steps the bot takes, in order.
struct Route {
    enum class Kind { Go, Look, Wait, Hold, Press, Control, ExpectScene };
    struct Step {
        Kind kind = Kind::Go;
        std::string name;       // optional; reports use it
        Vec3 point{0};          // go (y ignored unless given), look
        bool has_y = false;
        float radius = 0.5f;    // go: reached within this horizontal distance
        double seconds = 0;     // wait, hold
        double timeout = 0;     // go, look, control, expect_scene: give up after this
        Key key = Key::None;    // hold, press
        std::string target;     // control: object path; expect_scene: scene name
        std::string until_control;  // go: also over once a live on-screen control is at this path
    };
    std::string label;                 // the file, for messages
    std::optional<std::string> scene;  // the scene to run when the command line names none
    std::vector<Step> steps;

    /// Reads a route file; throws RouteError naming the file, the step and the problem.
    static Route load(const std::filesystem::path& file);
    static Route parse(const std::string& text, const std::string& label);
};

/// The frame time of a headless bot run without --dt: repeatable, and faster than real time.
constexpr double kBotFrameTime = 0.02;

/// `--bot ROUTE` for `dreadhouse run`, and the `dreadhouse bot ROUTE` command (a window).
void add_bot_options(CLI::App& cli, CLI::App& run_cmd, RunOptions& play, RunOptions& headless);
/// `dreadhouse bot`: the route in a window, or headless at 1/60 s frames when there is no display.
int run_bot_window(RunOptions options, int (*run)(const RunOptions&));

/// What a step is called in reports: `waypoint "hall"`, `waypoint 2`, `step 3 (look)`.
std::string step_label(const Route& route, std::size_t index);

class Bot : public Subsystem {
public:
    enum class Status { Running, Done, Failed };

    /// Adds itself to the world's input feeds (after the timeline's).
    Bot(World& world, Route route);
    ~Bot() override;
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    Status status() const { return status_; }
    bool finished() const { return status_ != Status::Running; }

    /// Ends a route that has not finished: the run ran out of frames or time.
    void stop(const std::string& why);

    void scene_loaded(World& world, Scene& scene) override;

private:
    struct Steer {
        float move = 0;     // "Vertical"
        float turn = 0;     // degrees of yaw this frame
        float tilt = 0;     // degrees of pitch this frame
    };
    void feed(World& world);
    /// Plays the current step for this frame; true when it is over and the next one may start.
    bool play(World& world, const Route::Step& s, Steer& steer);
    void next_step(World& world);
    void fail(World& world, const std::string& what);
    void emit(World& world, const char* status, const std::string& text);
    SceneObject* player(World& world) const;
    Vec3 player_position(World& world) const;
    /// Turn and tilt towards a world point (tilt only with `level` false: walking keeps the view level).
    void aim(World& world, SceneObject& body, Vec3 point, bool level, Steer& steer, float& yaw_error,
             float& pitch_error) const;
    void write(World& world, const Steer& steer);
    void set_key(World& world, Key k, bool down);
    /// At the end: lets go of a held key and stops steering.
    void release(World& world);
    /// A full-screen ad in the way: stands still until its close or skip control shows and clicks
    /// it. True while the ad holds the route; the current step's clocks skip the time it took.
    bool close_ad(World& world);

    World& world_;
    Route route_;
    int feed_id_ = 0;
    KeyBinder binder_;
    Status status_ = Status::Running;
    std::size_t step_ = 0;
    double step_start_ = -1;  // unscaled seconds when the current step began (-1: not yet)
    int phase_ = 0;           // hold, press and control: 0 not begun, 1 down
    Vec3 progress_at_{0};     // go: where the player last made headway, and when
    double progress_t_ = 0;
    Key held_ = Key::None;
    bool axes_written_ = false;
    double ad_since_ = -1;  // unscaled seconds when a full-screen ad came up (-1: none)
    int ad_phase_ = 0;      // 0 waiting for its control, 1 button down over it
    bool cut_short_ = false;  // the current go step ended at its until_control
};

}  // namespace dh
