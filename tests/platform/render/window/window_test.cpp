// The window mode on a real X server: a virtual one (Xvfb) that the test starts for itself, so
// the X11 path of SDL, the GL context of a visible window and the keys of the window are what
// is tested. Without Xvfb on the machine these tests skip. The no-display fallback needs none.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/preferences.h"
#include "platform/input/module.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/render/window_loop.h"
#include "tests/support/test_world.h"

extern char** environ;

namespace dh::test {
namespace {

namespace fs = std::filesystem;

/// Sets an environment variable for the life of the object (unset: nullptr), then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

/// An Xvfb server of 1280 x 720 on a free display number, stopped with the object.
class VirtualDisplay {
public:
    /// Starts one; nullopt (with the reason) when Xvfb is missing or does not come up.
    static std::unique_ptr<VirtualDisplay> start(std::string& why) {
        std::string xvfb;
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
            if (access((std::string(dir) + "/Xvfb").c_str(), X_OK) == 0) xvfb = std::string(dir) + "/Xvfb";
        if (xvfb.empty()) {
            why = "Xvfb is not installed (package xvfb)";
            return nullptr;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why = "no pipe";
            return nullptr;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {xvfb, "-displayfd", fd, "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // its chatter
        auto d = std::unique_ptr<VirtualDisplay>(new VirtualDisplay);
        const int rc = posix_spawn(&d->pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            d->pid_ = 0;
            why = "Xvfb does not start";
            return nullptr;
        }
        // Xvfb writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            why = "Xvfb gave no display number within 10 seconds";
            return nullptr;
        }
        d->name_ = ":" + number.substr(0, number.find('\n'));
        return d;
    }

    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    const std::string& name() const { return name_; }

private:
    VirtualDisplay() = default;
    pid_t pid_ = 0;
    std::string name_;
};

/// A world as a window run makes it: the input devices own SDL's events, the renderer takes
/// the window the loop opened.
struct WindowWorld {
    TestWorld tw;
    Renderer* renderer = nullptr;
    WindowWorld(int width, int height, std::filesystem::path prefs = {}) : tw(0.02, std::move(prefs)) {
        register_render_module();
        install_input_module(tw.world(), InputSettings{.window = true});
        RenderConfig config;
        config.draw = true;
        config.window = true;
        config.width = width;
        config.height = height;
        install_render_module(tw.world(), config);
        renderer = Renderer::of(tw.world());
        tw.load(R"({"objects": [
          {"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera", "clear": "color",
             "background": [0.2, 0.4, 0.8, 1]}]},
          {"name": "Box", "position": [0, 0, 4], "components": [{"type": "MeshFilter", "mesh": "box"},
             {"type": "MeshRenderer", "material": {"kind": "unlit", "colors": {"_Color": [1, 0, 0, 1]}}}]}]})");
    }
    SDL_Window* window() const { return SDL_GL_GetCurrentWindow(); }
    Vec2 screen() { return {static_cast<float>(tw->app().screen_width()), static_cast<float>(tw->app().screen_height())}; }
    /// Steps frames until `done` holds (the X server answers asynchronously); false after 3 s.
    bool step_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            tw.step();
            if (done()) return true;
            SDL_Delay(5);
        }
        return false;
    }
    /// A key event as the keyboard sends it, with the modifiers held at the time.
    static void key(SDL_Keycode k, bool down, Uint16 modifiers = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        e.key.keysym.mod = modifiers;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        SDL_PushEvent(&e);
    }
};

class WindowMode : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        display_ = VirtualDisplay::start(why);
        if (!display_) GTEST_SKIP() << why;
        env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", display_->name().c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", nullptr));
        // The test programs run with the offscreen driver by default.
        env_.push_back(std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", "x11"));
    }
    void TearDown() override {
        env_.clear();
        display_.reset();
    }

    /// Runs the window loop for a window of w x h with `body` as the scene run; the run is a
    /// window run (no reason for a missing window).
    int run(int w, int h, const std::function<void()>& body) {
        calls_ = 0;
        return run_window(w, h, [&](const char* no_window) {
            ++calls_;
            EXPECT_EQ(no_window, nullptr) << no_window;
            if (!no_window) body();
            return 0;
        });
    }

    int calls_ = 0;

    std::unique_ptr<VirtualDisplay> display_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(WindowMode, WindowOpensAtTheAskedSizeAndResizesAreReportedAsTheScreenSize) {
    const int status = run(640, 400, [] {
        WindowWorld w(640, 400);
        ASSERT_TRUE(w.renderer->drawing());
        ASSERT_NE(w.window(), nullptr);
        EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        w.tw.step(2);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w.window(), &ww, &wh);
        EXPECT_EQ(ww, 640);
        EXPECT_EQ(wh, 400);
        EXPECT_EQ(w.screen(), Vec2(640, 400));
        EXPECT_TRUE(SDL_GetWindowFlags(w.window()) & SDL_WINDOW_RESIZABLE);

        SDL_SetWindowSize(w.window(), 800, 500);
        EXPECT_TRUE(w.step_until([&] { return w.screen() == Vec2(800, 500); })) << w.screen().x << "x" << w.screen().y;
        EXPECT_EQ(w.renderer->frame_width(), 800);
        w.tw.step();
        const Image frame = w.renderer->read_frame();
        EXPECT_EQ(frame.width, 800);
        EXPECT_EQ(frame.height, 500);
        EXPECT_EQ(frame.at(400, 250)[0], 255);  // the box, in the middle of the new frame
        EXPECT_EQ(frame.at(5, 5)[2], 204);      // the background
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls_, 1);
}

TEST_F(WindowMode, FullscreenKeysToggleTheWindowAndF12WritesTheFrame) {
    TempDir dir;
    const fs::path was = fs::current_path();
    fs::current_path(dir.path());  // screenshots go to the working folder
    run(640, 400, [&] {
        WindowWorld w(640, 400);
        w.tw.step(2);
        auto fullscreen = [&] { return (SDL_GetWindowFlags(w.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
        struct Toggle {
            const char* keys;
            SDL_Keycode modifier, key;
            Uint16 held;
        };
        // Tapped within one frame: the modifier's state travels with the key's event.
        const Toggle toggles[] = {{"F11", SDLK_UNKNOWN, SDLK_F11, KMOD_NONE},
                                  {"Alt+Enter", SDLK_LALT, SDLK_RETURN, KMOD_LALT}};
        for (const Toggle& t : toggles) {
            SCOPED_TRACE(t.keys);
            const bool before = fullscreen();
            if (t.modifier != SDLK_UNKNOWN) WindowWorld::key(t.modifier, true, t.held);
            WindowWorld::key(t.key, true, t.held);
            WindowWorld::key(t.key, false, t.held);
            if (t.modifier != SDLK_UNKNOWN) WindowWorld::key(t.modifier, false);
            EXPECT_TRUE(w.step_until([&] { return fullscreen() != before; }));
            // Fullscreen fills the 1280 x 720 display; back in a window the old size returns.
            const Vec2 expected = before ? Vec2(640, 400) : Vec2(1280, 720);
            EXPECT_TRUE(w.step_until([&] { return w.screen() == expected; })) << w.screen().x << "x" << w.screen().y;
        }
        EXPECT_FALSE(fullscreen());

        WindowWorld::key(SDLK_F12, true);
        WindowWorld::key(SDLK_F12, false);
        w.tw.step(2);
        std::vector<fs::path> shots;
        for (const auto& e : fs::directory_iterator(dir.path())) shots.push_back(e.path());
        ASSERT_EQ(shots.size(), 1u);
        const std::string name = shots[0].filename().string();
        EXPECT_TRUE(name.starts_with("dreadhouse-") && name.ends_with("-1.png")) << name;
        w.tw->assets().set_root(dir.path());
        const auto png = w.tw->assets().load<Texture>(name);
        EXPECT_EQ(png->width(), 640);
        EXPECT_EQ(png->height(), 400);
        EXPECT_EQ(png->pixel(320, 200)[0], 255);

        // Closing the window ends the run.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        w.tw.step();
        EXPECT_TRUE(w.tw->app().quit_requested());
    });
    fs::current_path(was);
    EXPECT_EQ(calls_, 1);
}

TEST_F(WindowMode, ClosingTheWindowWhileASceneLoadsEndsTheRunAfterThatFrameWithTheStoreWhole) {
    TempDir dir;
    run(320, 200, [&] {
        WindowWorld w(320, 200, dir / "prefs.json");
        w.tw->prefs().set_int("llave", 1);
        w.tw.step();
        // The window is closed while the next scene loads: the close waits in the event queue.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        w.tw->prefs().set_int("doorone", 1);
        w.tw.load(R"({"objects": [{"name": "Next"}]})");
        w.tw.step();
        EXPECT_TRUE(w.tw->app().quit_requested());
        EXPECT_EQ(w.tw->app().exit_status(), 0);
    });
    // Both writes reached the file, whole: nothing set aside, no temporary file left.
    Preferences after(dir / "prefs.json");
    EXPECT_EQ(after.get_int("llave"), 1);
    EXPECT_EQ(after.get_int("doorone"), 1);
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "prefs.json" || name == "prefs.json.lock") << name;
    }
}

// A display whose driver offers only older versions (Mesa's own switches: OpenGL 3.1, ES 2.0):
// the start ends with status 4 and names what is missing; the scene never runs. Mesa reads the
// switches once per process, so the window is opened in a forked child before this program has
// made any context (death tests run first).
using WindowGraphicsDeathTest = WindowMode;

TEST_F(WindowGraphicsDeathTest, TooOldADriverEndsTheStartWithStatus4AndSaysWhatIsMissing) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            setenv("MESA_GL_VERSION_OVERRIDE", "3.1", 1);
            setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
            const int status = run(640, 400, [] { std::_Exit(98); });
            std::fflush(nullptr);
            std::_Exit(calls_ == 0 ? status : 97);
        },
        ::testing::ExitedWithCode(kExitNoGraphics),
        "dreadhouse: no usable graphics: the game needs OpenGL 3\\.3 core or OpenGL ES 3\\.0 \\(");
}

TEST(WindowFallback, WithoutAUsableDisplayTheRunIsToldWhy) {
    struct Case {
        const char* what;
        const char* display;
        const char* driver;
    };
    // A display number no server has, and the drivers SDL falls back to that show nothing.
    const Case cases[] = {
        {"a display that is not there", ":987", nullptr},
        {"the offscreen driver", ":987", "offscreen"},
        {"the dummy driver", ":987", "dummy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", c.driver);
        std::optional<std::string> said;
        EXPECT_EQ(run_window(1280, 720, [&](const char* no_window) {
                      said = no_window ? no_window : "(a window)";
                      return 7;
                  }),
                  7);
        ASSERT_TRUE(said);
        EXPECT_NE(said, "(a window)");
        if (c.driver) {
            EXPECT_NE(said->find(std::string("no display: SDL reached none and chose its \"") + c.driver), std::string::npos)
                << *said;
        }
        EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "the failed attempt leaves SDL's video running";
    }
}

}  // namespace
}  // namespace dh::test
