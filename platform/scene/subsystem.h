#pragma once
// An engine service that takes part in the frame (physics, audio, rendering, input devices).

#include <functional>

namespace dh {

class World;
class Scene;

class Subsystem {
public:
    virtual ~Subsystem() = default;
    /// Input step: read devices.
    virtual void poll_input(World&) {}
    /// After the input feeds, before any behaviour's hook: act on the frame's input (on-screen controls).
    virtual void dispatch_input(World&) {}
    /// One fixed physics step of `dt` seconds, trigger events included.
    virtual void fixed_step(World&, float /*dt*/) {}
    /// After the late hooks: draw the frame.
    virtual void render(World&) {}
    /// Around the GUI pass.
    virtual void begin_gui(World&) {}
    virtual void end_gui(World&) {}
    /// After destroys and scene loads; last step of the frame.
    virtual void end_frame(World&) {}
    /// The running scene is about to be torn down.
    virtual void scene_unloading(World&, Scene&) {}
    /// A load has built `staged` and will let it in once every service has prepared it: do what
    /// letting it in would otherwise do at once (compiling, uploading), asking `pause` before each
    /// piece of work and returning false when it says to stop; true once nothing is left. Called
    /// again in later frames until it returns true.
    virtual bool prepare_scene(World&, Scene& /*staged*/, const std::function<bool()>& /*pause*/) { return true; }
    /// The scene given to prepare_scene will not be let in (the load failed or was replaced).
    virtual void scene_dropped(World&, Scene&) {}
    /// A new scene has become the running one (its creation hooks have run).
    virtual void scene_loaded(World&, Scene&) {}
    /// The run is over (the runner calls it once after the last frame: screenshots, files).
    virtual void shutdown(World&) {}
};

}  // namespace dh
