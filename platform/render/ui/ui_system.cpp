/*
 * Draws the on-screen elements and turns touches, pointer, keys and pad buttons into presses,
 * releases and focus moves. Elements attach themselves to one list, sorted again before it is used
 * in order: it is drawn from the start and searched for hits from the end. Each frame
 * dispatch_controls settles the focus against the controls now showing and then handles input;
 * end_frame settles it again and publishes the hit regions. The focus state is kept as references,
 * because a binding may destroy controls.
 */
#include "platform/render/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/input/bindings.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/render/ui/caption_view.h"
#include "platform/render/ui/font.h"
#include "platform/render/ui/image.h"
#include "platform/render/ui/painter.h"
#include "platform/render/ui/pointer_claims.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/text_element.h"
#include "platform/scene/scene.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

// The kind stored with an element decides which type its Component pointer is cast to, so it must
// match the attach overload that added it.
enum ElementKind { kText = 0, kImage = 1, kControl = 2 };

int order_of(const Component* c, int kind) {
    switch (kind) {
        case kText: return static_cast<const TextElement*>(c)->order;
        case kImage: return static_cast<const ScreenImage*>(c)->order;
        default: return static_cast<const ScreenControl*>(c)->order;
    }
}

/// Sibling indices from the scene root down to the component: sorts in scene order.
std::vector<int> scene_path(const Component& c) {
    // Built from the component upwards and reversed at the end: component 2 of the second child of
    // the first root gives {0, 1, 2}.
    std::vector<int> path;
    const SceneObject& o = c.object();
    const auto& comps = o.components();
    for (std::size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == &c) path.push_back(static_cast<int>(i));
    for (const SceneObject* at = &o; at; at = at->parent()) {
        // An object without a parent is looked up among the scene's roots instead.
        const auto& siblings = at->parent() ? at->parent()->children() : at->scene().roots();
        int index = 0;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == at) index = static_cast<int>(i);
        path.push_back(index);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

// Starting from the present count keeps failures from before the UI was installed from raising the
// notice.
UiSystem::UiSystem(World& world) : world_(world), load_failures_seen_(world.scenes().failures()) {}

// The overlay pass is not removed here: the world destroys its subsystems in order, and the
// renderer (installed first) is gone by then.
UiSystem::~UiSystem() { PointerClaims::withdraw(this); }

UiSystem* UiSystem::find(World& world) { return world.subsystem<UiSystem>(); }

UiSystem& UiSystem::of(World& world) {
    if (UiSystem* ui = find(world)) return *ui;
    throw std::logic_error("the screen UI is not installed in this world (install_ui)");
}

Vec2 UiSystem::screen_size() const {
    return {static_cast<float>(world_.app().screen_width()), static_cast<float>(world_.app().screen_height())};
}

void UiSystem::add(Component& c, int kind) {
    // Attaching twice leaves one entry, so an element is not drawn or hit twice.
    for (const Element& e : elements_)
        if (e.component == &c) return;
    elements_.push_back({&c, kind});
}

void UiSystem::remove(Component& c) {
    std::erase_if(elements_, [&](const Element& e) { return e.component == &c; });
}

namespace {

/// The face an element at `size` reference pixels is drawn with, asked for ahead of its draw; a
/// font that cannot be had is left for the draw to report.
void make_face_ahead(FaceMaker& maker, const std::shared_ptr<Font>& font, float size, const ScreenLayout& layout) {
    // Only AssetError is swallowed; other exceptions pass through to the caller that attaches the
    // element.
    try {
        maker.request(font ? font : Font::default_font(), static_cast<int>(std::lround(size * layout.scale())));
    } catch (const AssetError&) {
    }
}

}  // namespace

void UiSystem::attach(TextElement& t) {
    add(t, kText);
    make_face_ahead(faces_ahead_, t.font, t.size, layout());
}
void UiSystem::detach(TextElement& t) { remove(t); }
void UiSystem::attach(ScreenImage& i) { add(i, kImage); }
void UiSystem::detach(ScreenImage& i) { remove(i); }
void UiSystem::attach(ScreenControl& c) {
    add(c, kControl);
    // A control without a label draws no text and needs no face.
    if (!c.label.empty()) make_face_ahead(faces_ahead_, c.font, c.label_size, layout());
}
void UiSystem::detach(ScreenControl& c) { remove(c); }

void UiSystem::sort_elements() {
    // Orders and places in the scene may change at any time; there are few elements.
    std::vector<std::pair<std::pair<int, std::vector<int>>, Element>> keyed;
    keyed.reserve(elements_.size());
    // The key is the order first and the scene path second, so order 1 beats any place in the
    // scene, and paths settle ties between equal orders. The keys are worked out once per element
    // rather than in every comparison.
    for (const Element& e : elements_) keyed.push_back({{order_of(e.component, e.kind), scene_path(*e.component)}, e});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) elements_[i] = keyed[i].second;
}

std::vector<ScreenControl*> UiSystem::controls_top_first() {
    sort_elements();
    std::vector<ScreenControl*> out;
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
        if (it->kind == kControl) out.push_back(static_cast<ScreenControl*>(it->component));
    return out;
}

std::vector<UiSystem::Hit> UiSystem::hit_order() {
    // Sorting puts what is drawn last at the end, so walking backwards gives the topmost element
    // first.
    sort_elements();
    const ScreenLayout l = layout();
    std::vector<Hit> out;
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        switch (it->kind) {
            case kText: {
                const auto* t = static_cast<const TextElement*>(it->component);
                // An empty control reference marks UI that only blocks; hidden text is left out so
                // it cannot swallow presses.
                if (t->block_input && t->visible()) out.push_back({{}, t->rect(l)});
                break;
            }
            case kImage: {
                const auto* i = static_cast<const ScreenImage*>(it->component);
                if (i->block_input && i->visible()) out.push_back({{}, i->rect(l)});
                break;
            }
            default: {
                auto* c = static_cast<ScreenControl*>(it->component);
                out.push_back({Ref<ScreenControl>(c), c->rect(l)});
            }
        }
    }
    return out;
}

ScreenControl* UiSystem::control_at(Vec2 p) {
    // The first hit ends the search, so null comes back both for an empty spot and for one covered
    // by blocking text or an image.
    for (const Hit& h : hit_order())
        if (h.rect.contains(p)) return h.control.get();
    return nullptr;
}

namespace {

ScreenControl* focusable(const Ref<ScreenControl>& r) {
    ScreenControl* c = r.get();
    // A reference whose control is gone, switched off or given a negative focus order does not
    // count, and callers get null for all three.
    return c && c->active_and_enabled() && c->focus_order >= 0 ? c : nullptr;
}

bool holds(const std::vector<Ref<ScreenControl>>& list, const ScreenControl* c) {
    return std::any_of(list.begin(), list.end(), [c](const Ref<ScreenControl>& r) { return r.get() == c; });
}

/// Most panels open over each other that the focus remembers.
constexpr std::size_t kMaxScopes = 16;

}  // namespace

std::vector<ScreenControl*> UiSystem::focus_ring() {
    std::vector<ScreenControl*> order;
    for (ScreenControl* c : controls_top_first())
        if (focusable(Ref<ScreenControl>(c))) order.push_back(c);
    // The newest open panel keeps the focus to itself while any of its controls shows.
    if (!scopes_.empty()) {
        // Members that no longer show are not in order and drop out here. If none is left the
        // whole ring is kept, so the focus is not trapped in a panel that has vanished.
        const auto& members = scopes_.back().members;
        std::vector<ScreenControl*> inner;
        for (ScreenControl* c : order)
            if (holds(members, c)) inner.push_back(c);
        if (!inner.empty()) order = std::move(inner);
    }
    // Equal focus orders go top to bottom of the screen's drawing order (drawn first first).
    std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const ScreenControl* a, const ScreenControl* b) { return a->focus_order < b->focus_order; });
    return order;
}

ScreenControl* UiSystem::focused() {
    // Falls back to the first of the ring without storing it in focus_, which lets
    // dispatch_controls tell a chosen focus from a default one.
    if (ScreenControl* f = focusable(focus_)) return f;
    const std::vector<ScreenControl*> ring = focus_ring();
    return ring.empty() ? nullptr : ring.front();
}

// Compares frame numbers, so the answer turns false by itself when the next frame begins.
bool UiSystem::took_input() const { return took_frame_ == world_.time().frame(); }

void UiSystem::control_clicked(ScreenControl* clicked) { settle_focus(clicked); }

void UiSystem::settle_focus(ScreenControl* clicked) {
    // Compares the focusable controls showing now with those of the last call. New ones either
    // bring back a remembered panel or open a new scope; with none new, scopes whose members have
    // all gone are popped. The clicked control may be null, when the change did not come from a
    // click.
    std::vector<Ref<ScreenControl>> now;
    std::vector<ScreenControl*> opened;
    for (ScreenControl* c : controls_top_first()) {
        if (!focusable(Ref<ScreenControl>(c))) continue;
        now.emplace_back(c);
        if (!holds(known_, c)) opened.push_back(c);
    }
    // A scope counts as gone only when none of its members can take the focus; one that still
    // shows keeps it open.
    auto gone = [](const FocusScope& scope) {
        return std::none_of(scope.members.begin(), scope.members.end(), [](const Ref<ScreenControl>& r) { return focusable(r) != nullptr; });
    };
    ScreenControl* to = nullptr;
    if (!opened.empty()) {
        // Controls of an earlier panel came back: the panels opened from it have closed, and
        // the focus goes back to the control that opened the first of them.
        std::size_t back = scopes_.size();
        // Searched from the newest scope down, and a scope matches only if it holds every control
        // that appeared. With scopes menu, options and confirm, menu controls coming back give
        // back = 0: the focus goes to the control that opened options, and only the menu scope
        // stays.
        for (std::size_t k = scopes_.size(); k-- > 0;)
            if (std::all_of(opened.begin(), opened.end(), [&](ScreenControl* c) { return holds(scopes_[k].members, c); })) {
                back = k;
                break;
            }
        if (back < scopes_.size()) {
            if (back + 1 < scopes_.size()) to = focusable(scopes_[back + 1].opener);
            scopes_.resize(back + 1);
        } else {
            // The clicked control is taken as the opener. Without one, the focused control serves
            // if it was already showing at the last call, so that a control that has just appeared
            // is not recorded as its own panel's opener.
            ScreenControl* opener = clicked;
            if (!opener && holds(known_, focus_.get())) opener = focusable(focus_);
            FocusScope scope{Ref<ScreenControl>(opener), {}};
            for (ScreenControl* c : opened) scope.members.emplace_back(c);
            scopes_.push_back(std::move(scope));
            // Past the limit the oldest scope is forgotten, and the newest ones keep their way
            // back.
            if (scopes_.size() > kMaxScopes) scopes_.erase(scopes_.begin());
        }
        // For a new panel, or when the opener can no longer take the focus, the ring's first
        // control gets it. The scopes are already updated, so the ring is the one of the current
        // panel.
        if (!to) {
            const std::vector<ScreenControl*> ring = focus_ring();
            to = ring.empty() ? nullptr : ring.front();
        }
    } else {
        // A panel closed over one that still shows: back to the control that opened it.
        while (!scopes_.empty() && gone(scopes_.back())) {
            // Several panels may close at once; the newest one whose opener can still take the
            // focus decides, and the rest are only popped.
            if (!to) to = focusable(scopes_.back().opener);
            scopes_.pop_back();
        }
    }
    if (to) {
        // When nothing was found the old focus stays as it is. The outline is switched on only
        // while keys are in use, so a player using touch or mouse does not see it appear with each
        // panel.
        focus_ = Ref<ScreenControl>(to);
        if (keys_in_use_) focus_visible_ = true;
    }
    // Replaced only at the end, since the steps above need the controls of the previous call.
    known_ = std::move(now);
}

void UiSystem::dispatch_controls() {
    const std::uint64_t frame = world_.time().frame();
    // The first call in a frame does the work and later ones return, so one button press cannot
    // act twice.
    if (frame == dispatched_frame_) return;
    dispatched_frame_ = frame;

    const Input& in = world_.input();
    const ScreenLayout screen = layout();
    bool pointed = !in.touches().empty();
    for (int i = 0; i < Input::kPointerButtons; ++i) pointed = pointed || in.pointer_down(i);
    // Touch or pointer wins over a key in the same frame, and a frame with neither keeps the
    // earlier setting.
    if (pointed) keys_in_use_ = false;
    else if (in.any_key_down()) keys_in_use_ = true;
    // What hooks brought up or took away since the last frame.
    settle_focus(nullptr);
    // Work on references: an operation may switch controls off or destroy them.
    const std::vector<Hit> hits = hit_order();
    std::vector<Ref<ScreenControl>> controls;
    for (const Hit& h : hits)
        if (h.control) controls.push_back(h.control);
    auto live = [](const Ref<ScreenControl>& r) {
        ScreenControl* c = r.get();
        return c && c->active_and_enabled() ? c : nullptr;
    };
    auto took = [&] { took_frame_ = frame; };
    // The topmost live control under a point, unless blocking UI lies over it (which takes
    // the press itself).
    auto hit = [&](Vec2 p) -> ScreenControl* {
        for (const Hit& h : hits) {
            if (!h.control) {
                if (h.rect.contains(p)) {
                    // A press on blocking UI counts as taken although no control reacts, so
                    // took_input reports it.
                    took();
                    return nullptr;
                }
                continue;
            }
            // The rectangle is worked out again instead of using the stored one, so a control that
            // an earlier binding moved is tested where it is now.
            if (ScreenControl* c = live(h.control); c && c->rect(screen).contains(p)) return c;
        }
        return nullptr;
    };
    auto press = [&](ScreenControl* c, ScreenControl::Source source, std::int64_t id = 0) {
        // Marked before the bindings run, so that they already see the input as taken.
        took();
        c->press(source, id);
    };
    auto release = [&](ScreenControl* c, bool over) {
        took();
        c->release(over);
    };

    if (!in.touches().empty()) {
        // Each finger presses and releases on its own; the pointer button that mirrors the
        // first finger is not read meanwhile.
        for (const Touch& t : in.touches()) {
            // Input counts y upwards from the bottom: on a 720 high screen a touch at y = 700 lies
            // 20 pixels below the top.
            const Vec2 p = pointer_to_screen(t.position, screen.screen.y);
            if (t.phase == TouchPhase::Began) {
                // A control already held ignores a second finger, and the first finger alone can
                // release it.
                if (ScreenControl* c = hit(p); c && !c->pressed()) press(c, ScreenControl::Source::Touch, t.id);
            } else if (t.phase == TouchPhase::Ended) {
                // All controls are searched, not just those under the finger, because it may lift
                // somewhere else; then the release runs without a click.
                for (const auto& r : controls)
                    if (ScreenControl* c = live(r); c && c->pressed_by(ScreenControl::Source::Touch, t.id))
                        release(c, c->rect(screen).contains(p));
            }
        }
    } else {
        const Vec2 p = pointer_to_screen(in.pointer_position(), screen.screen.y);
        if (in.pointer_down(0))
            if (ScreenControl* c = hit(p); c && !c->pressed()) press(c, ScreenControl::Source::Pointer);
        // Tested separately from the press, so a button that goes down and up within one frame
        // still makes a whole click.
        if (in.pointer_up(0))
            for (const auto& r : controls)
                if (ScreenControl* c = live(r); c && c->pressed_by(ScreenControl::Source::Pointer))
                    release(c, c->rect(screen).contains(p));
    }

    auto pad = [](PadButton b) { return static_cast<int>(b); };
    const bool arrows = arrow_keys_focus_;
    // Tab moves forward only without Shift; with Shift it counts as a step back below. Arrow keys
    // join in only when arrow_keys_focus_ is set.
    const bool next = in.pad_down(pad(PadButton::DpadDown)) || in.pad_down(pad(PadButton::DpadRight)) ||
                      (in.key_down(Key::Tab) && !in.key(Key::LeftShift) && !in.key(Key::RightShift)) ||
                      (arrows && (in.key_down(Key::Down) || in.key_down(Key::Right)));
    const bool prev = in.pad_down(pad(PadButton::DpadUp)) || in.pad_down(pad(PadButton::DpadLeft)) ||
                      (in.key_down(Key::Tab) && (in.key(Key::LeftShift) || in.key(Key::RightShift))) ||
                      (arrows && (in.key_down(Key::Up) || in.key_down(Key::Left)));
    if (next || prev) {
        const std::vector<ScreenControl*> order = focus_ring();
        // With no focusable control the key is left untaken for others to use.
        if (!order.empty()) {
            took();
            ScreenControl* f = focused();
            auto at = std::find(order.begin(), order.end(), f);
            std::size_t i = 0;
            // With the outline hidden, the first key only shows the focus: where it was put, or at
            // the ring's start or end when none was stored. After that it moves by one and wraps:
            // in a ring of 4, back from 0 gives (0 + 3) % 4 = 3. If both directions come at once,
            // forward wins.
            if (at == order.end()) i = next ? 0 : order.size() - 1;
            else if (!focus_visible_ && focus_) i = static_cast<std::size_t>(at - order.begin());  // shown where it was put
            else if (!focus_visible_) i = next ? 0 : order.size() - 1;
            else i = (static_cast<std::size_t>(at - order.begin()) + (next ? 1 : order.size() - 1)) % order.size();
            focus_ = Ref<ScreenControl>(order[i]);
            focus_visible_ = true;
        }
    }
    if (in.pad_down(pad(PadButton::South)) || in.key_down(Key::Return)) {
        if (ScreenControl* f = focused(); f && !f->pressed()) {
            // The focus may have been the ring's default; storing it keeps it on this control
            // after the press.
            focus_ = Ref<ScreenControl>(f);
            focus_visible_ = true;
            press(f, ScreenControl::Source::Pad);
        }
    }
    // A pad or key has no position, so letting go counts as over the control and ends in a click.
    if (in.pad_up(pad(PadButton::South)) || in.key_up(Key::Return))
        for (const auto& r : controls)
            if (ScreenControl* c = live(r); c && c->pressed_by(ScreenControl::Source::Pad)) release(c, true);
    if (in.key_down(Key::Escape) || in.pad_down(pad(PadButton::East))) {
        // The back control of the newest open panel, else the topmost that shows.
        ScreenControl* back = nullptr;
        // Two passes over the topmost-first list: the first accepts only members of the newest
        // scope, the second any control. The first match is kept, and a back control that is
        // already held is passed over.
        for (const bool inner : {true, false})
            for (const auto& r : controls)
                if (ScreenControl* c = live(r);
                    !back && c && c->cancel && !c->pressed() && (!inner || (!scopes_.empty() && holds(scopes_.back().members, c))))
                    back = c;
        if (back) {
            // Pressed and released in the same step, so a back control acts when the key goes down
            // and does not wait for it to come up.
            press(back, ScreenControl::Source::Pad);
            release(back, true);
        }
    }
}

DrawList UiSystem::build_screen() {
    sort_elements();
    DrawList out;
    const ScreenLayout screen = layout();
    // The focus is looked up only when its outline shows; otherwise f stays null and no control is
    // drawn as focused.
    ScreenControl* f = focus_visible_ ? focused() : nullptr;
    for (const Element& e : elements_) {
        switch (e.kind) {
            case kText: static_cast<const TextElement*>(e.component)->draw(out, screen); break;
            case kImage: static_cast<const ScreenImage*>(e.component)->draw(out, screen); break;
            default: {
                auto* c = static_cast<const ScreenControl*>(e.component);
                c->draw(out, screen, c == f);
            }
        }
    }
    // Added after the elements, so captions lie over them and the notice over both.
    if (const Captions* captions = world_.subsystem<Captions>()) draw_captions(out, screen, captions->lines(world_.time().time()));
    draw_notice(out, screen, notice());
    return out;
}

std::string UiSystem::notice() const {
    return world_.time().real_time() < notice_until_ ? kLoadFailedText : "";
}

void UiSystem::report(const std::string& problem) {
    // The set remembers each message, so a fault that returns every frame is logged once.
    if (reported_.insert(problem).second) world_.log().error(problem);
}

UiPainter* UiSystem::painter() {
    // Made on first use, so a world that never draws its UI has no painter.
    if (!painter_) painter_ = std::make_unique<UiPainter>();
    return painter_.get();
}

void UiSystem::overlay_pass(int width, int height) {
    // A failing font or image is reported here and does not break out into the renderer's frame.
    // The debug lines are drawn first and lie under the screen UI.
    try {
        if (!views_draw_lines_ && !lines_.empty() && world_.app().is_development())
            if (Camera* cam = renderer_->main_camera()) painter()->draw_lines(lines_, renderer_->camera_view(*cam), width, height);
        const DrawList list = build_screen();
        if (!list.empty()) painter()->draw(list, width, height);
    } catch (const std::exception& e) {
        report(std::string("screen UI: ") + e.what());
    }
}

UiPainter* UiSystem::drawing_painter() {
    Renderer* r = Renderer::of(world_);
    // Null when there is no renderer or it does not draw, so preparing then does not create a
    // painter.
    return r && r->drawing() ? painter() : nullptr;
}

void UiSystem::prepare_text(const std::shared_ptr<Font>& font, float size, const Scene& scene) {
    try {
        const std::shared_ptr<Font> f = font ? font : Font::default_font();
        // Uses the same rounding of size times scale as the elements' drawing, so the face
        // prepared is the one drawn later.
        const FontFace& face = f->face(static_cast<int>(std::lround(size * layout().scale())));
        if (UiPainter* p = drawing_painter()) p->prepare(face, &scene);
    } catch (const std::exception& e) {
        report(std::string("screen UI: ") + e.what());
    }
}

void UiSystem::prepare_image(const std::shared_ptr<Texture>& texture, const Scene& scene) {
    if (UiPainter* p = texture ? drawing_painter() : nullptr) p->prepare(texture, &scene);
}

namespace {

void prepare_tree(UiSystem& ui, const Scene& scene, const std::vector<std::unique_ptr<SceneObject>>& objects) {
    // Goes through the whole tree without asking whether objects are active, so elements that are
    // switched on later are prepared too.
    for (const auto& o : objects) {
        for (const auto& c : o->components()) {
            if (auto* t = dynamic_cast<TextElement*>(c.get())) ui.prepare_text(t->font, t->size, scene);
            else if (auto* i = dynamic_cast<ScreenImage*>(c.get())) ui.prepare_image(i->texture, scene);
            else if (auto* b = dynamic_cast<ScreenControl*>(c.get())) {
                ui.prepare_image(b->image, scene);
                if (!b->label.empty()) ui.prepare_text(b->font, b->label_size, scene);
            }
        }
        prepare_tree(ui, scene, o->children());
    }
}

}  // namespace

bool UiSystem::prepare_scene(World&, Scene& staged, const std::function<bool()>&) {
    // Does everything in one call and reports itself finished.
    prepare_tree(*this, staged, staged.roots());
    return true;
}

void UiSystem::scene_dropped(World&, Scene& staged) {
    // What was prepared under this scene's address is given back; scene_unloading does the same
    // for a scene that was in use.
    if (painter_) painter_->release(&staged);
}

void UiSystem::draw_debug_lines(const RenderView& view, int width, int height) {
    if (lines_.empty() || !world_.app().is_development()) return;
    try {
        painter()->draw_lines(lines_, view, width, height);
    } catch (const std::exception& e) {
        report(std::string("debug lines: ") + e.what());
    }
}

void UiSystem::dispatch_input(World&) { dispatch_controls(); }

void UiSystem::poll_input(World& world) {
    // The pass is added once. Until a renderer is found the id stays unset and the next poll tries
    // again.
    if (overlay_id_) return;
    if (Renderer* r = Renderer::of(world)) {
        renderer_ = r;
        overlay_id_ = r->add_overlay_pass([this](int w, int h) { overlay_pass(w, h); });
    }
}

void UiSystem::begin_gui(World& world) {
    if (world.input().key_down(Key::F3)) overlay_.set_visible(!overlay_.visible());
    gui_.begin_pass(screen_size());
}

void UiSystem::end_gui(World& world) {
    for (const std::string& p : gui_.end_pass()) report("GUI pass: " + p);
    // The list is reused from frame to frame and must be emptied before the new pass is drawn into
    // it.
    gui_list_.clear();
    try {
        gui_.draw(gui_list_);
        if (world.app().is_development()) overlay_.draw(gui_list_, screen_size());
        if (renderer_ && renderer_->drawing() && !gui_list_.empty())
            painter()->draw(gui_list_, renderer_->frame_width(), renderer_->frame_height());
    } catch (const std::exception& e) {
        report(std::string("GUI pass: ") + e.what());
    }
}

void UiSystem::end_frame(World& world) {
    first_uses_ = painter_ ? painter_->take_first_uses() : 0;
    // Panels the frame's hooks opened or closed.
    settle_focus(nullptr);
    const double now = world.time().real_time();
    // The frame's scene loads are over by now; a failed one keeps the scene and shows the notice.
    if (const int failures = world.scenes().failures(); failures != load_failures_seen_) {
        load_failures_seen_ = failures;
        notice_until_ = now + kNoticeSeconds;
    }
    // A line whose end time is exactly now is already removed.
    std::erase_if(lines_, [now](const DebugLine& l) { return l.until <= now; });
    // What the next frame's presses meet, for the claims that keep them from turning the view.
    std::vector<PointerClaims::Region> regions;
    // Keeps the topmost-first order that publish expects. Blocking UI goes in with control false,
    // and controls that are switched off are left out.
    for (const Hit& h : hit_order())
        if (!h.control || h.control->active_and_enabled()) regions.push_back({h.rect, static_cast<bool>(h.control)});
    PointerClaims::publish(this, screen_size(), std::move(regions));
}

ScreenLayout screen_layout(World& world) {
    if (UiSystem* ui = UiSystem::find(world)) return ui->layout();
    // Without a UI system the reference resolution keeps its default of 1280 by 720.
    return {{static_cast<float>(world.app().screen_width()), static_cast<float>(world.app().screen_height())}};
}

void UiSystem::scene_unloading(World&, Scene& scene) {
    if (painter_) painter_->release(&scene);
    overlay_.clear();
    lines_.clear();
    // Focus, scopes and known controls are forgotten together, so the next scene's controls all
    // count as newly opened and form its first scope.
    focus_ = {};
    focus_visible_ = false;
    scopes_.clear();
    known_.clear();
}

void UiSystem::shutdown(World&) { painter_.reset(); }

}  // namespace dh
