/*
 * Plays a route, a JSON list of steps, against a running world by feeding it keys, axes and
 * pointer clicks. Route::parse() checks the whole text before anything runs, so the bot works only
 * on complete, bounded steps. The bot registers an input feed; each call first deals with a
 * full-screen ad, then runs the current step, moves on while steps report that they are done, and
 * writes the resulting steering to the input. The step index, start time and phase describe the
 * current step and change together in next_step(). The run ends with the last step or the first
 * failure, and the feed then lets go of the held key and the axes.
 */
#include "platform/app/bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "platform/ads/house_ads.h"
#include "platform/app/runner.h"
#include "platform/base/data_file.h"
#include "platform/physics/mouse_look.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/application.h"
#include "platform/scene/world.h"

namespace dh {

using nlohmann::json;

namespace {

// Route values: a scene index as the scene list allows, and the largest time or distance and
// coordinate a step may name.
constexpr std::int64_t kMaxSceneIndex = 1'000'000;
constexpr double kMaxStepValue = 1e6;
constexpr double kMaxCoordinate = 1e6;

// How a person steers: at most this many degrees a second, closing half the remaining angle a frame.
constexpr float kTurnRate = 270;
// Used when the player has no mouse look, or one with a sensitivity of 0, because write() divides
// by this value.
constexpr float kDefaultSensitivity = 8;
// Within this angle a look step is done.
constexpr float kLookTolerance = 1.5f;
// A walk that has not moved this far in this many seconds is stuck.
constexpr float kHeadway = 0.25f;
// Counted in real seconds, and well below the 30 s default timeout of a go step, so a blocked walk
// normally fails here first.
constexpr double kStuckSeconds = 4;

// These names double as JSON keys: parse() puts the result in a step's list of allowed keys, so
// each must match its entry in the kinds table there, or the step's own key would be refused.
const char* kind_name(Route::Kind k) {
    switch (k) {
        case Route::Kind::Go: return "go";
        case Route::Kind::Look: return "look";
        case Route::Kind::Wait: return "wait";
        case Route::Kind::Hold: return "hold";
        case Route::Kind::Press: return "press";
        case Route::Kind::Control: return "control";
        case Route::Kind::ExpectScene: return "expect_scene";
    }
    return "?";
}

// Maps an angle into -180 up to but not including 180, so that a turn goes the short way round.
// 190 becomes 370, then 10, then -170. std::fmod keeps the sign of its input, hence the extra 360:
// -190 becomes -10, then 350, then 170.
float wrap180(float degrees) {
    degrees = std::fmod(degrees + 180.0f, 360.0f);
    if (degrees < 0) degrees += 360.0f;
    return degrees - 180.0f;
}

// Anything that would round to zero is set to plain zero first: with two decimals the limit is
// 0.005, so -0.004 prints as "0.00". snprintf cuts a result too long for the buffer instead of
// running past it.
std::string fixed(double v, int decimals = 2) {
    if (std::abs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0.00"
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

/// The live on-screen control at a path, or nullptr.
ScreenControl* live_control(World& world, const std::string& path) {
    // Looked up again on each call instead of being kept between frames, since a scene change or
    // the game itself can remove or switch off the control.
    if (SceneObject* o = world.find(path).get())
        if (ScreenControl* c = o->get<ScreenControl>().get(); c && c->active_and_enabled()) return c;
    return nullptr;
}

std::string describe(Vec3 p) { return "(" + fixed(p.x) + ", " + fixed(p.y) + ", " + fixed(p.z) + ")"; }

// Rounds to three decimals in double, so that the trace shows 1.235 and not the long tail a
// widened float would print.
json to_json(Vec3 p) {
    auto r = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; };
    return json::array({r(p.x), r(p.y), r(p.z)});
}

}  // namespace

// ---- Command line ----

void add_bot_options(CLI::App& cli, CLI::App& run_cmd, RunOptions& play, RunOptions& headless) {
    // The two ways in fill different option sets: --bot sets the route of the headless run, the
    // bot subcommand that of the windowed one. CLI11 keeps references to these variables and fills
    // them while parsing, so both must outlive the parse.
    run_cmd.add_option("--bot", headless.bot, "play the scene with the bot along this route (JSON)")
        ->check(CLI::ExistingFile);
    CLI::App* bot = cli.add_subcommand("bot", "play a route with the bot in a window");
    bot->add_option("route", play.bot, "route file (JSON)")->required()->check(CLI::ExistingFile);
    bot->fallthrough();  // the game's own options (--scene, --data, ...) may follow the route
}

// Opens a window only if a window runner is registered and DISPLAY or WAYLAND_DISPLAY is set and
// not empty. Otherwise the same route goes through run() with a step of 1/60 s, set on this
// function's own copy of the options.
int run_bot_window(RunOptions options, int (*run)(const RunOptions&)) {
    if (WindowRunner w = window_runner()) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((display && *display) || (wayland && *wayland)) return run_in_window(w, options, run);
    }
    std::cerr << "dreadhouse: no display; running the route headless\n";
    options.dt = 1.0 / 60.0;
    return run(options);
}

// ---- Route ----

Route Route::load(const std::filesystem::path& file) {
    std::string text;
    try {
        text = read_data_file(file);
    } catch (const DataError& e) {
        // Turned into a RouteError so that callers catch one type for a file that cannot be read,
        // is not JSON or is not a valid route.
        throw RouteError(e.what());
    }
    return parse(text, file.string());
}

// Stops at the first fault with an exception, so no half-read route gets out. Keys that start with
// an underscore are skipped at the top level and in steps, which leaves room for notes; other
// unknown keys are errors, so a misspelt option is not silently ignored.
Route Route::parse(const std::string& text, const std::string& label) {
    Route route;
    route.label = label;
    json doc;
    try {
        doc = parse_json(text, label);
    } catch (const DataError& e) {
        throw RouteError(e.what());
    }
    // A scene index as the scene list takes it; a number past it would wrap round.
    auto scene_index = [&](const json& v, const std::string& where) {
        // The JSON library stores non-negative integers as unsigned and negative ones as signed,
        // so each is compared in its own type. Read as signed, 2^63 would come out negative; -1
        // takes the second branch and fails the test against 0.
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() > kMaxSceneIndex
                                   : v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > kMaxSceneIndex)
            throw RouteError(label + ": " + where + ": scene index " + v.dump() + " is outside 0 to " +
                             std::to_string(kMaxSceneIndex));
        return std::to_string(v.get<std::int64_t>());
    };
    if (!doc.is_object()) throw RouteError(label + ": expected an object {\"steps\": [...]}");
    for (const auto& [k, v] : doc.items()) {
        if (k == "scene") {
            if (!v.is_string() && !v.is_number_integer())
                throw RouteError(label + ": \"scene\" must be a scene name, index or file");
            route.scene = v.is_string() ? v.get<std::string>() : scene_index(v, "\"scene\"");
        } else if (k != "steps" && !k.starts_with("_")) {
            throw RouteError(label + ": unknown key \"" + k + "\" (expected one of: scene, steps)");
        }
    }
    if (!doc.contains("steps") || !doc["steps"].is_array()) throw RouteError(label + ": \"steps\" must be a list");
    const json& list = doc["steps"];
    if (list.empty()) throw RouteError(label + ": \"steps\" is empty");

    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& j = list[i];
        // Never returns. Code after a failed check relies on that, such as the dereference of the
        // key found by name.
        auto bad = [&](const std::string& what) {
            throw RouteError(label + ": step " + std::to_string(i) + ": " + what);
        };
        if (!j.is_object()) bad("expected an object");
        // Times and distances up to kMaxStepValue: a longer wait would outlast any run.
        auto number = [&](const char* key, double min, bool allow_min) {
            // Indexing a const JSON object with a missing key is undefined in this library, so
            // callers make sure the key is present before they use these helpers.
            const json& v = j[key];
            // With allow_min the lower bound itself is accepted: a wait may be 0, while a radius,
            // a hold time and a timeout must be above 0.
            const bool ok = v.is_number() && std::isfinite(v.get<double>()) &&
                            (allow_min ? v.get<double>() >= min : v.get<double>() > min) &&
                            v.get<double>() <= kMaxStepValue;
            if (!ok)
                bad(std::string("\"") + key + "\" must be a number " + (allow_min ? "from " : "above ") + fixed(min, 0) +
                    " up to " + format_number(kMaxStepValue) + (v.is_number() ? ", not " + v.dump() : ""));
            return v.get<double>();
        };
        // Two numbers are x and z: [3, 7] becomes (3, 0, 7) without has_y, and the walk then
        // ignores height. Three numbers set has_y, which makes the height count on arrival.
        auto point = [&](const char* key, bool xz_ok, Step& s) {
            const json& v = j[key];
            const bool ok = v.is_array() && (v.size() == 3 || (xz_ok && v.size() == 2)) &&
                            std::all_of(v.begin(), v.end(), [](const json& e) {
                                return e.is_number() && std::abs(e.get<double>()) <= kMaxCoordinate;
                            });
            if (!ok)
                bad(std::string("\"") + key + "\" must be " + (xz_ok ? "[x, z] or [x, y, z]" : "[x, y, z]") +
                    ", each within ±" + format_number(kMaxCoordinate));
            if (v.size() == 2) {
                s.point = Vec3(v[0].get<float>(), 0, v[1].get<float>());
            } else {
                s.point = Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
                s.has_y = true;
            }
        };
        auto key = [&](const char* k) {
            if (!j[k].is_string()) bad(std::string("\"") + k + "\" must be a key name");
            auto key = key_from_name(j[k].get<std::string>());
            if (!key) bad("unknown key \"" + j[k].get<std::string>() + "\" (keys: " + key_names() + ")");
            return *key;
        };
        auto text = [&](const char* k) {
            if (!j[k].is_string() || j[k].get<std::string>().empty())
                bad(std::string("\"") + k + "\" must be a non-empty string");
            return j[k].get<std::string>();
        };

        static const std::vector<std::pair<std::string, Kind>> kinds = {
            {"go", Kind::Go},       {"look", Kind::Look},       {"wait", Kind::Wait},
            {"hold", Kind::Hold},   {"press", Kind::Press},     {"control", Kind::Control},
            {"expect_scene", Kind::ExpectScene}};
        Step s;
        int things = 0;
        // Goes through the whole table and counts matches, so a step that names two actions is
        // refused below instead of quietly taking the last one found.
        for (const auto& [name, kind] : kinds)
            if (j.contains(name)) {
                s.kind = kind;
                ++things;
            }
        if (things == 0) bad("needs one of: go, look, wait, hold, press, control, expect_scene");
        if (things > 1) bad("a step does one thing: go, look, wait, hold, press, control or expect_scene");

        std::vector<std::string> allowed = {kind_name(s.kind), "name"};
        switch (s.kind) {
            case Kind::Go:
                point("go", true, s);
                if (j.contains("radius")) s.radius = static_cast<float>(number("radius", 0, false));
                s.timeout = 30;
                if (j.contains("until_control")) s.until_control = text("until_control");
                allowed.insert(allowed.end(), {"radius", "timeout", "until_control"});
                break;
            case Kind::Look:
                point("look", false, s);
                s.timeout = 5;
                allowed.push_back("timeout");
                break;
            case Kind::Wait: s.seconds = number("wait", 0, true); break;
            case Kind::Hold:
                s.key = key("hold");
                if (!j.contains("seconds")) bad("\"hold\" needs \"seconds\"");
                s.seconds = number("seconds", 0, false);
                allowed.push_back("seconds");
                break;
            case Kind::Press: s.key = key("press"); break;
            case Kind::Control:
                s.target = text("control");
                s.timeout = 10;
                allowed.push_back("timeout");
                break;
            case Kind::ExpectScene:
                // An index is kept as decimal text, so play() can compare one string with both the
                // name and the index of the running scene.
                if (j["expect_scene"].is_number_integer())
                    s.target = scene_index(j["expect_scene"], "step " + std::to_string(i) + ": \"expect_scene\"");
                else
                    s.target = text("expect_scene");
                s.timeout = 60;
                allowed.push_back("timeout");
                break;
        }
        // Read after the switch so that it replaces the default set for the kind. Wait, hold and
        // press do not list "timeout" as allowed, so the check below still refuses it there.
        if (j.contains("timeout")) s.timeout = number("timeout", 0, false);
        if (j.contains("name")) s.name = text("name");
        // Has to come after the switch, which completes the allowed list for this kind; a press
        // step with "seconds", for instance, is refused here.
        for (const auto& [k, v] : j.items())
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end() && !k.starts_with("_"))
                bad("unexpected \"" + k + "\" in a " + kind_name(s.kind) + " step");
        route.steps.push_back(std::move(s));
    }
    return route;
}

// The index counts from 0 and must be within the route. A go step named "door" at index 2 gives:
// waypoint "door" (step 2). An unnamed press at index 3 gives: step 3 (press).
std::string step_label(const Route& route, std::size_t index) {
    const Route::Step& s = route.steps[index];
    if (s.kind == Route::Kind::Go) {
        if (!s.name.empty()) return "waypoint \"" + s.name + "\" (step " + std::to_string(index) + ")";
        return "waypoint " + std::to_string(index);
    }
    std::string l = "step " + std::to_string(index) + " (" + kind_name(s.kind);
    if (!s.name.empty()) l += " \"" + s.name + "\"";
    return l + ")";
}

// ---- Bot ----

Bot::Bot(World& world, Route route)
    : world_(world), route_(std::move(route)), binder_(KeyBinder::load_bindings(world)) {
    // The callback holds this, so the bot must stay at the same address while registered. The
    // destructor removes the feed, which also means the world has to outlive the bot.
    feed_id_ = world_.add_input_feed(InputFeedOrder::Bot, [this](World& w) { feed(w); });
    world_.log().info("bot: " + route_.label + ": " + std::to_string(route_.steps.size()) + " steps");
}

Bot::~Bot() { world_.remove_input_feed(feed_id_); }

// Reads step_ for the step's fields, so it must be called before step_ advances for the event to
// name the step it reports. The position is left out when there is no active player.
void Bot::emit(World& world, const char* status, const std::string& text) {
    json fields = {{"status", status}, {"text", text}};
    if (step_ < route_.steps.size()) {
        fields["step"] = step_;
        if (!route_.steps[step_].name.empty()) fields["name"] = route_.steps[step_].name;
    }
    if (player(world)) fields["position"] = to_json(player_position(world));
    world.trace().emit("bot", std::move(fields));
}

// Only reports. An expect_scene step notices the change by itself, by comparing the running scene
// in play().
void Bot::scene_loaded(World& world, Scene& scene) {
    const std::string text = "bot: scene loaded: " + scene.name();
    world.log().info(text);
    json fields = {{"status", "scene"}, {"scene", scene.name()}, {"text", text}};
    if (player(world)) fields["position"] = to_json(player_position(world));
    world.trace().emit("bot", std::move(fields));
}

// An inactive player counts as none. The lookup is repeated on every call, so a player from a
// newly loaded scene is picked up without any reset.
SceneObject* Bot::player(World& world) const {
    SceneObject* p = world.find_with_tag("Player").get();
    return p && p->active_in_scene() ? p : nullptr;
}

// Gives the origin when there is no player, which looks like a real position; callers that must
// tell the two apart ask player() first.
Vec3 Bot::player_position(World& world) const {
    SceneObject* p = player(world);
    return p ? p->placement().position() : Vec3(0);
}

// Marks the run as failed and reports it, but does not release any input: feed() and stop() do
// that afterwards. step_ must still point at a step, as the label is built from it.
void Bot::fail(World& world, const std::string& what) {
    status_ = Status::Failed;
    const double t = world.time().real_time();
    SceneObject* p = player(world);
    const std::string text = "bot: " + route_.label + ": " + step_label(route_, step_) + ": " + what + "; player " +
                             (p ? "at " + describe(p->placement().position()) : std::string("not in the scene")) +
                             " at t=" + fixed(t) + " s";
    world.log().error(text);
    emit(world, "failed", text);
}

// Does nothing once the route is done or has failed, so the first result stands.
void Bot::stop(const std::string& why) {
    if (finished()) return;
    fail(world_, why);
    release(world_);
}

// held_ is set only while a hold step is under way, so this covers a hold broken off by stop().
// The empty Steer brings the axes back to rest through write().
void Bot::release(World& world) {
    if (held_ != Key::None) set_key(world, held_, false);
    held_ = Key::None;
    write(world, Steer{});
}

void Bot::next_step(World& world) {
    const Route::Step& s = route_.steps[step_];
    // Tested before the kind, since a walk that was cut short is also a go step and would
    // otherwise be reported as reached.
    if (cut_short_) {
        const std::string text = "bot: " + step_label(route_, step_) + " cut short: a live control at \"" + s.until_control + "\"";
        world.log().info(text);
        emit(world, "step", text);
    } else if (s.kind == Route::Kind::Go) {
        const std::string text = "bot: reached " + step_label(route_, step_) + " at " +
                                 describe(player_position(world)) + " at t=" + fixed(world.time().real_time()) + " s";
        world.log().info(text);
        emit(world, "reached", text);
    } else {
        emit(world, "step", "bot: " + step_label(route_, step_) + " done");
    }
    // Comes after the reports above, which take their label and fields from step_. The start time,
    // phase and cut-short flag are reset with it so that the next step begins fresh.
    ++step_;
    step_start_ = world.time().real_time();
    phase_ = 0;
    cut_short_ = false;
    if (step_ == route_.steps.size()) {
        status_ = Status::Done;
        const std::string text = "bot: " + route_.label + ": route done, " + std::to_string(route_.steps.size()) +
                                 " steps in " + fixed(world.time().real_time()) + " s";
        world.log().info(text);
        world.trace().emit("bot", {{"status", "done"}, {"text", text}});
    }
}

// The input and the binder are each told of the change; write() later runs the binder's update
// against the same input.
void Bot::set_key(World& world, Key k, bool down) {
    world.input().set_key(k, down);
    binder_.set_key(k, down);
}

// Sets turn and tilt to half the remaining error, limited to kTurnRate for the frame. At 1/60 s
// the limit is 4.5 degrees: an error of 90 gives 4.5, an error of 6 gives 3. The errors are handed
// back as they were before this turn, so the caller decides when the aim is good enough.
void Bot::aim(World& world, SceneObject& body, Vec3 point, bool level, Steer& steer, float& yaw_error,
              float& pitch_error) const {
    const float dt = std::max(world.time().unscaled_delta(), 1e-4f);
    const float max_step = kTurnRate * dt;
    // Yaw of the body's forward: a yaw of θ faces (sin θ, 0, cos θ).
    const Vec3 from = body.placement().position();
    const Vec3 f = body.placement().forward();
    const float yaw = glm::degrees(std::atan2(f.x, f.z));
    const Vec3 d = point - from;
    // Straight above or below the point there is no heading to aim for, so the error is 0.
    // Otherwise the difference is wrapped: from -170 to 170 degrees is -20, not 340.
    yaw_error = (std::abs(d.x) + std::abs(d.z) < 1e-4f) ? 0.0f : wrap180(glm::degrees(std::atan2(d.x, d.z)) - yaw);
    steer.turn = std::clamp(yaw_error * 0.5f, -max_step, max_step);

    // Pitch of the view: the head's forward, from the head's position.
    SceneObject* head = nullptr;
    // Without a mouse look or a head, the pitch is measured from the body's own position and
    // forward direction.
    if (MouseLook* look = body.get<MouseLook>().get()) head = look->head.get();
    const Vec3 eye = head ? head->placement().position() : from;
    const Vec3 hf = head ? head->placement().forward() : f;
    // Rounding can push the y of a unit vector just past 1, where asin would give NaN; the clamp
    // prevents that.
    const float pitch = glm::degrees(std::asin(std::clamp(hf.y, -1.0f, 1.0f)));
    const Vec3 e = point - eye;
    // A walk asks for a level view. Otherwise this is the angle up to the point from the eye: 1 up
    // and 1 away gives 45 degrees.
    const float want = level ? 0.0f : glm::degrees(std::atan2(e.y, std::sqrt(e.x * e.x + e.z * e.z)));
    pitch_error = want - pitch;
    steer.tilt = std::clamp(pitch_error * 0.5f, -max_step, max_step);
}

// Runs once for each feed call of an unfinished route. The binder is updated first, even when the
// bot is idle, so any steering written below has the last word on these axes.
void Bot::write(World& world, const Steer& steer) {
    Input& in = world.input();
    binder_.update(in, world.time().unscaled_delta());
    float sx = kDefaultSensitivity, sy = kDefaultSensitivity;
    bool invert = false;
    if (SceneObject* p = player(world))
        if (MouseLook* look = p->get<MouseLook>().get()) {
            // Dividing by the sensitivity turns degrees into axis units: a turn of 4.5 at 8 is
            // written as 0.5625.
            sx = look->sensitivity_x != 0 ? look->sensitivity_x : kDefaultSensitivity;
            sy = look->sensitivity_y != 0 ? look->sensitivity_y : kDefaultSensitivity;
            invert = look->invert_y;
        }
    const bool still = steer.move == 0 && steer.turn == 0 && steer.tilt == 0;
    // The first still frame after a moving one gets past this test, because axes_written_ is still
    // set, and writes zeros once; later still frames return here.
    if (still && !axes_written_) return;  // leave the axes to the other feeds while idle
    in.set_axis(Axis::Vertical, steer.move);
    in.set_axis(Axis::Horizontal, 0);
    in.set_axis(Axis::MouseX, steer.turn / sx);
    in.set_axis(Axis::MouseY, (invert ? -1.0f : 1.0f) * steer.tilt / sy);
    axes_written_ = !still;
}

// Returns true when the step is done. False means either still running or failed; a failure shows
// in the status, which feed() checks. All times are real time, so the game's time scale does not
// change them.
bool Bot::play(World& world, const Route::Step& s, Steer& steer) {
    const double now = world.time().real_time();
    const double elapsed = now - step_start_;
    // A timeout of 0 or less means no limit. The small margin, here and in the waits below,
    // absorbs rounding in the clock.
    auto timed_out = [&] { return s.timeout > 0 && elapsed > s.timeout + 1e-9; };
    switch (s.kind) {
        case Route::Kind::Go: {
            // A walk the game may end early (a game-over screen and its control).
            if (!s.until_control.empty() && live_control(world, s.until_control)) {
                cut_short_ = true;
                return true;
            }
            SceneObject* body = player(world);
            // A missing player is waited for until the timeout, since it may be away for a while,
            // as during a scene change.
            if (!body) {
                if (timed_out())
                    fail(world, "no active object tagged \"Player\" in scene \"" + world.scene().name() + "\" for " +
                                    fixed(s.timeout, 1) + " s");
                return false;
            }
            const Vec3 p = body->placement().position();
            const Vec3 d(s.point.x - p.x, 0, s.point.z - p.z);
            const float dist = glm::length(d);
            // Arrival is measured on the ground plane, with height checked to within 1 unit only
            // if the route gave one. It comes before the timeout test, so arriving in the last
            // frame still counts.
            if (dist <= s.radius && (!s.has_y || std::abs(s.point.y - p.y) <= 1.0f)) return true;
            if (timed_out()) {
                fail(world, "not reached in " + fixed(s.timeout, 1) + " s (target " + describe(s.point) + ", " +
                                fixed(dist) + " away)");
                return false;
            }
            // Walking into something: no headway for a while ends the route early.
            if (phase_ == 0 || glm::length(p - progress_at_) > kHeadway) {
                // The mark moves only once the body is more than 0.25 away from it, so jitter on
                // the spot is not progress. Phase 0 sets the first mark, whatever an earlier walk
                // left behind.
                phase_ = 1;
                progress_at_ = p;
                progress_t_ = now;
            } else if (now - progress_t_ > kStuckSeconds) {
                fail(world, "stuck for " + fixed(kStuckSeconds, 1) + " s (target " + describe(s.point) + ", " +
                                fixed(dist) + " away)");
                return false;
            }
            float yaw_error = 0, pitch_error = 0;
            // The target is taken at the body's own height and the view kept level, so the
            // waypoint's height does not tilt the camera.
            aim(world, *body, Vec3(s.point.x, p.y, s.point.z), true, steer, yaw_error, pitch_error);
            // Walk while roughly facing the waypoint, slowing down to turn and to arrive.
            const float facing = std::abs(yaw_error) < 70 ? std::cos(glm::radians(yaw_error)) : 0.0f;
            // With a yaw error of 60 degrees and 0.6 to go, this is 0.5 * 0.5 = 0.25. From 70
            // degrees on, the body turns on the spot. The floor of 0.35 keeps the approach from
            // slowing to a crawl near the waypoint.
            steer.move = facing * std::clamp(dist / 1.2f, 0.35f, 1.0f);
            return false;
        }
        case Route::Kind::Look: {
            SceneObject* body = player(world);
            if (body) {
                float yaw_error = 0, pitch_error = 0;
                aim(world, *body, s.point, false, steer, yaw_error, pitch_error);
                if (std::abs(yaw_error) <= kLookTolerance && std::abs(pitch_error) <= kLookTolerance) {
                    steer = Steer{};
                    return true;
                }
            }
            if (timed_out())
                fail(world, body ? "could not face " + describe(s.point) + " in " + fixed(s.timeout, 1) + " s"
                                 : "no active object tagged \"Player\" in scene \"" + world.scene().name() + "\"");
            return false;
        }
        case Route::Kind::Wait: return elapsed >= s.seconds - 1e-9;
        case Route::Kind::Hold:
            // The key goes down once, in the step's first frame, and held_ remembers it so that
            // release() can let go if the route ends early.
            if (phase_ == 0) {
                set_key(world, s.key, true);
                held_ = s.key;
                phase_ = 1;
            }
            if (elapsed >= s.seconds - 1e-9) {
                set_key(world, s.key, false);
                held_ = Key::None;
                return true;
            }
            return false;
        case Route::Kind::Press:
            // Down in one frame and up in the next, so the game gets a frame in which the key is
            // down.
            if (phase_ == 0) {
                set_key(world, s.key, true);
                phase_ = 1;
                return false;
            }
            set_key(world, s.key, false);
            return true;
        case Route::Kind::Control: {
            Input& in = world.input();
            // Handled before the control is looked up, so the button comes up even if the press
            // made the control disappear.
            if (phase_ == 1) {
                in.set_pointer_button(0, false);
                return true;
            }
            ScreenControl* control = live_control(world, s.target);
            UiSystem* ui = UiSystem::find(world);
            if (!control || !ui) {
                if (timed_out())
                    fail(world, !ui ? std::string("no screen UI in this run")
                                    : "no live on-screen control at \"" + s.target + "\" for " + fixed(s.timeout, 1) +
                                          " s");
                return false;
            }
            // The pointer goes to the centre of the control and the primary button goes down; it
            // comes up in the next frame, over the control: a click.
            const Vec2 centre = control->rect().centre();
            // The control's rectangle and the pointer measure y from opposite edges of the screen:
            // with a height of 720, a centre at 100 becomes 620.
            in.set_pointer_position({centre.x, ui->screen_size().y - centre.y});
            in.set_pointer_button(0, true);
            phase_ = 1;
            return false;
        }
        case Route::Kind::ExpectScene: {
            const Scene& scene = world.scene();
            // The target may be a name or an index, both compared as text, so "3" matches the
            // scene with index 3 as well as one named "3".
            if (scene.name() == s.target || std::to_string(scene.index()) == s.target) return true;
            if (timed_out())
                fail(world, "scene \"" + s.target + "\" not loaded in " + fixed(s.timeout, 1) + " s (running: \"" +
                                scene.name() + "\")");
            return false;
        }
    }
    return false;
}

// Returns true when the ad has used up this frame; feed() then stands still and leaves the step
// alone. ad_since_ below 0 means no ad is being tracked, and ad_phase_ 1 means the button is down
// and must come up in the next call.
bool Bot::close_ad(World& world) {
    HouseAds* ads = world.subsystem<HouseAds>();
    Input& in = world.input();
    const double now = world.time().real_time();
    // Comes before the check for a showing ad, because the press may already have closed it and
    // the button still has to come up.
    if (ad_phase_ == 1) {
        in.set_pointer_button(0, false);
        ad_phase_ = 0;
        return true;
    }
    if (!ads || !ads->full_screen_showing()) {
        if (ad_since_ < 0) return false;
        const double took = now - ad_since_;
        // Shifts the clocks by the time the ad took, so it counts neither towards timeouts and
        // waits nor as being stuck. For a step begun at 10 and an ad from 12 to 17, the start
        // moves to 15 and the elapsed time at 17 is still 2.
        step_start_ += took;
        progress_t_ += took;
        ad_since_ = -1;
        const std::string text = "bot: closed a full-screen ad after " + fixed(took) + " s";
        world.log().info(text);
        emit(world, "ad", text);
        return false;
    }
    if (ad_since_ < 0) {
        ad_since_ = now;
        const std::string text = "bot: a full-screen ad is up; waiting for its close control";
        world.log().info(text);
        emit(world, "ad", text);
    }
    SceneObject* o = ads->full_screen_control();
    ScreenControl* control = o ? o->get<ScreenControl>().get() : nullptr;
    UiSystem* ui = UiSystem::find(world);
    if (control && ui && control->active_and_enabled()) {
        // A click, as in a control step: down over its centre now, up in the next frame.
        const Vec2 centre = control->rect().centre();
        in.set_pointer_position({centre.x, ui->screen_size().y - centre.y});
        in.set_pointer_button(0, true);
        ad_phase_ = 1;
    }
    // Also reached while the close control has not appeared yet, which keeps the step on hold
    // until it does.
    return true;
}

void Bot::feed(World& world) {
    if (finished()) return;
    // The first step's clock starts with the first feed, not when the bot is created, so loading
    // time before that does not count.
    if (step_start_ < 0) step_start_ = world.time().real_time();
    if (close_ad(world)) {
        write(world, Steer{});
        return;
    }
    Steer steer;
    // Steps that end at once (a reached waypoint, a wait of 0) hand over in the same frame.
    for (std::size_t guard = 0; guard <= route_.steps.size() && !finished(); ++guard) {
        steer = Steer{};
        if (!play(world, route_.steps[step_], steer)) break;
        next_step(world);
    }
    // Also covers a failure inside play(), which leaves the loop by the break with the status
    // already set.
    if (finished()) release(world);
    else write(world, steer);
}

}  // namespace dh
