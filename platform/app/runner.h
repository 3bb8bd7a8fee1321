#pragma once
// The headless runner: `dreadhouse run ...`, the automation interface of tests, scene authors
// and replays (docs/automation.md), and the loop that the window mode shares.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/application.h"

namespace dh {

class World;

struct RunOptions {
    std::string scene = "0";
    std::optional<double> seconds;
    std::optional<std::uint64_t> frames;
    std::optional<double> dt;
    std::uint64_t seed = 1;
    std::filesystem::path input;       // timeline
    std::filesystem::path prefs;       // empty: the user's store
    std::filesystem::path trace;
    std::vector<std::string> watch;    // OBJECT_PATH:Behaviour.field
    std::filesystem::path data;        // holds scenes/ and assets/
    std::filesystem::path log_file;
    std::optional<bool> development;
    bool stats = false;
    bool headless = true;
    // What the services take (platform/app/services.h turns these into their settings).
    std::filesystem::path audio_out;
    bool render = false;
    int width = 1280;
    int height = 720;
    std::filesystem::path screenshot;
    // The bot (platform/app/bot.h): its route, and whether --scene was given (else the route's scene runs).
    std::filesystem::path bot;
    bool scene_given = false;
    float render_scale = 1;
    float frame_target_ms = 0;  // 0: no dynamic resolution
    int load_steps = 0;         // with a forced frame time: objects or pieces a load does a frame (0: all)
};

/// Adds the engine's services and the game's to a world as the options say (the game defines it:
/// game/register_all.cpp).
void install_modules(World& world, const RunOptions& options);

/// Parses the command line and runs; returns the process exit status.
int run_main(int argc, char** argv);

/// Runs a scene as the options say; returns the exit status (0 normal end, 1 bad input, 3 the
/// bot's route failed, 4 no usable graphics: kExitNoGraphics).
int run(const RunOptions& options);

/// Runs a scene as the options say and returns the exit status (run(), or a test's stand-in).
using SceneRunner = int (*)(const RunOptions& options);
/// Runs the scene through the window loop: in a window of the options' size, or, when the loop
/// finds no usable display, headless for 10 seconds after saying why. Returns the exit status.
int run_in_window(WindowRunner window, const RunOptions& options, SceneRunner run);

/// The default data folder: $DREADHOUSE_DATA, else the one the build was configured with.
std::filesystem::path default_data_root();

}  // namespace dh
