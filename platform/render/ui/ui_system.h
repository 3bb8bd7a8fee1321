#pragma once
// The screen-space UI of a world: the live text elements, images and on-screen controls, the
// pointer, touch and game-controller handling of the controls, the immediate GUI, the debug
// overlay and the debug lines.
//
// Controls react at the input dispatch step, after every input feed and before any behaviour's
// hook: the frame's input goes to all of them, topmost first, so scripted input, the bot and
// device input behave alike and every behaviour sees a click in the frame it happened. The
// screen UI is drawn in the renderer's overlay pass; the GUI pass is collected between begin_gui
// and end_gui and drawn at end_gui over the finished frame (the frame target is still bound
// then), so it covers the screen UI. Everything but the drawing works without GL.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/render/ui/debug_overlay.h"
#include "platform/render/ui/draw_list.h"
#include "platform/render/ui/font.h"
#include "platform/render/ui/gui.h"
#include "platform/scene/ref.h"
#include "platform/scene/subsystem.h"

namespace dh {

class Component;
class Font;
class Renderer;
class Texture;
class ScreenControl;
class ScreenImage;
class TextElement;
struct RenderView;
class UiPainter;

class UiSystem : public Subsystem {
public:
    explicit UiSystem(World& world);
    ~UiSystem() override;

    /// The world's UI, or nullptr when the module is not installed.
    static UiSystem* find(World& world);
    /// The world's UI; throws std::logic_error when the module is not installed.
    static UiSystem& of(World& world);

    /// The screen's size in pixels, as the application reports it.
    Vec2 screen_size() const;
    /// The resolution that sizes and positions in scene data are given for (1280 x 720).
    Vec2 reference_resolution() const { return reference_; }
    void set_reference_resolution(Vec2 r) { reference_ = r; }
    /// The screen and the reference resolution, for laying elements out.
    ScreenLayout layout() const { return {screen_size(), reference_}; }

    /// The components join and leave as they become live and stop being live.
    void attach(TextElement& t);
    void detach(TextElement& t);
    void attach(ScreenImage& i);
    void detach(ScreenImage& i);
    void attach(ScreenControl& c);
    void detach(ScreenControl& c);

    /// Runs this frame's pointer, touch and game-controller input through the controls; does
    /// nothing when it already ran this frame.
    void dispatch_controls();
    /// Menus: the arrow keys move the focus as the d-pad does (off in play, where they walk).
    void set_arrow_keys_move_focus(bool on) { arrow_keys_focus_ = on; }
    bool arrow_keys_move_focus() const { return arrow_keys_focus_; }
    /// The control the game controller points at (the first in focus order until it moves).
    ScreenControl* focused();
    /// True when this frame's input worked the screen UI: a press or release on a control, a
    /// focus move, a confirm, a back control worked by Escape or the east button, or a press on
    /// showing UI that blocks input. A behaviour reading keys of its own can leave such input be.
    bool took_input() const;
    /// A control was clicked: controls it brought up take the focus, and when the controls it
    /// opened go, the focus returns to it.
    void control_clicked(ScreenControl* clicked);
    /// The live controls, topmost first.
    std::vector<ScreenControl*> controls_top_first();
    /// The control that a press at a screen point reaches: the topmost live control there, unless
    /// a showing text or image that blocks input lies over it; nullptr when none.
    ScreenControl* control_at(Vec2 screen_point);

    /// The screen UI in drawing order: text elements, images and controls by order, then by
    /// their place in the scene.
    DrawList build_screen();
    /// What the last GUI pass drew (its elements, then the debug panel).
    const DrawList& gui_draw_list() const { return gui_list_; }

    /// What the player sees over the running scene when a scene load fails during play.
    static constexpr const char* kLoadFailedText = "The scene could not be loaded.";
    /// How long a notice stays up, in seconds of real time (it times out in a pause too).
    static constexpr double kNoticeSeconds = 4;
    /// The notice showing now, empty when none. It is drawn over the screen UI and never
    /// blocks input.
    std::string notice() const;

    /// The immediate GUI of the GUI pass.
    Gui& gui() { return gui_; }
    /// The development panel of named values.
    DebugOverlay& debug_overlay() { return overlay_; }
    /// World-space lines drawn until their time is up.
    void add_debug_line(const DebugLine& line) { lines_.push_back(line); }
    const std::vector<DebugLine>& debug_lines() const { return lines_; }
    /// Draws the debug lines for one view (the context must be current); stereo views call it
    /// per eye and switch off the single-view drawing meanwhile.
    void draw_debug_lines(const RenderView& view, int frame_width, int frame_height);
    /// True while a replaced view pass draws the lines itself.
    void set_views_draw_debug_lines(bool on) { views_draw_lines_ = on; }

    /// Makes now the glyphs of `font` at `size` (reference pixels, scaled as elements are) and
    /// uploads them and `texture`, so that showing them later makes nothing; kept while `scene`
    /// is loaded. Without a drawing renderer only the glyphs are made.
    void prepare_text(const std::shared_ptr<Font>& font, float size, const Scene& scene);
    void prepare_image(const std::shared_ptr<Texture>& texture, const Scene& scene);
    /// Waits for the faces of the live texts, which a worker makes as the texts come live.
    void wait_for_faces() { faces_ahead_.wait(); }
    /// Images and glyph atlases uploaded by the last frame's drawing on their first sight (0 when
    /// the load prepared what it showed).
    int first_uses() const { return first_uses_; }

    /// The text, images and controls of a staged scene, switched on or not, prepared.
    bool prepare_scene(World& world, Scene& staged, const std::function<bool()>& pause) override;
    void poll_input(World& world) override;
    void dispatch_input(World& world) override;
    void begin_gui(World& world) override;
    void end_gui(World& world) override;
    void end_frame(World& world) override;
    void scene_unloading(World& world, Scene& scene) override;
    void scene_dropped(World& world, Scene& staged) override;
    void shutdown(World& world) override;

private:
    struct Element {
        Component* component;
        int kind;  // 0 text, 1 image, 2 control
    };
    /// What a press meets, topmost first: live controls, and showing elements that block input.
    struct Hit {
        Ref<ScreenControl> control;  // empty for a blocking element
        ScreenRect rect;
    };
    std::vector<Hit> hit_order();
    /// The controls the focus moves through, in focus order: the live focusable controls of the
    /// newest open panel (all of them when none is open).
    std::vector<ScreenControl*> focus_ring();
    /// Follows the controls that came and went since the last call: a panel that came up takes
    /// the focus (its first control); one that went gives it back to the control that opened it.
    void settle_focus(ScreenControl* clicked);
    void add(Component& c, int kind);
    void remove(Component& c);
    void sort_elements();
    void overlay_pass(int width, int height);
    /// The painter, when a renderer draws (its context is current then).
    UiPainter* drawing_painter();
    int first_uses_ = 0;
    UiPainter* painter();
    void report(const std::string& problem);

    World& world_;
    Vec2 reference_{1280, 720};
    std::vector<Element> elements_;
    std::uint64_t dispatched_frame_ = UINT64_MAX;
    Ref<ScreenControl> focus_;
    bool focus_visible_ = false;
    bool arrow_keys_focus_ = false;
    /// Controls that came up together (a panel) and the control that brought them, newest last.
    struct FocusScope {
        Ref<ScreenControl> opener;
        std::vector<Ref<ScreenControl>> members;
    };
    std::vector<FocusScope> scopes_;
    std::vector<Ref<ScreenControl>> known_;  // the live focusable controls at the last settle
    std::uint64_t took_frame_ = UINT64_MAX;
    bool keys_in_use_ = false;  // the last press was a key or a controller button: show the focus
    Gui gui_;
    DrawList gui_list_;
    DebugOverlay overlay_;
    std::vector<DebugLine> lines_;
    bool views_draw_lines_ = false;
    Renderer* renderer_ = nullptr;
    int overlay_id_ = 0;
    std::unique_ptr<UiPainter> painter_;
    std::set<std::string> reported_;
    int load_failures_seen_ = 0;
    double notice_until_ = -1;
    /// The faces of texts that came live, made off the frame loop until they are first drawn.
    FaceMaker faces_ahead_;
};

/// The layout of the world's screen: the UI's, or the default reference without the UI.
ScreenLayout screen_layout(World& world);

}  // namespace dh
