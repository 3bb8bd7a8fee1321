/*
 * Plays the game's own banners, interstitials and rewarded videos in place of an ad network. Calls
 * from the game mostly set flags or queue work; end_frame then advances loads, runs the
 * full-screen ad and lays out the banners, using real time because game time is held during a
 * full-screen ad. A single full_ pointer marks the ad on screen: while it is set, no second one
 * opens and banners stay hidden. Every ending of such an ad in play passes through
 * end_full_screen, which releases the time hold and reports the result.
 */
#include "platform/ads/house_ads.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/render/texture.h"
#include "platform/render/ui/image.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/text_element.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/behaviour.h"
#include "platform/scene/registry.h"

namespace dh {

namespace {

/// The close or skip control of a full-screen house ad runs this component's operation.
class HouseAdPanel : public Component {
public:
    // The panel keeps no link to the ad: a press goes through the world's service, and
    // close_full_screen does nothing if the ad has already ended.
    void close() {
        if (auto* ads = world().subsystem<HouseAds>()) ads->close_full_screen();
    }
    static constexpr auto operations = std::tuple{operation("close", &HouseAdPanel::close)};
};

const char* result_name(ShowResult r) {
    switch (r) {
    case ShowResult::Failed: return "failed";
    case ShowResult::Skipped: return "skipped";
    case ShowResult::Finished: return "finished";
    }
    return "?";
}

// Text sizes of the banner and of the full-screen ads (reference pixels).
constexpr float kBannerTitleSize = 26, kBannerLineSize = 18;
constexpr float kFullTitleSize = 64, kFullLineSize = 28, kTagSize = 20, kCountdownSize = 22, kControlLabelSize = 24;

nlohmann::json request_json(const AdRequest& r) {
    // Starting from an explicit array makes a request without settings read [] and not null. Each
    // step is a two-item array, so repeated keys and their order survive.
    nlohmann::json steps = nlohmann::json::array();
    for (const auto& [k, v] : r.steps()) steps.push_back({k, v});
    return steps;
}

TextElement& add_text(World& w, SceneObject& parent, const char* name, std::string text, float size, Color c, int order) {
    TextElement& t = w.create_object(name, &parent).add<TextElement>();
    t.set_text(std::move(text));
    t.set_color(c);
    t.size = size;
    t.order = order;
    t.block_input = false;
    return t;
}

ScreenImage& add_image(World& w, SceneObject& parent, const char* name, std::shared_ptr<Texture> tex, Color c, int order) {
    ScreenImage& i = w.create_object(name, &parent).add<ScreenImage>();
    i.texture = std::move(tex);
    i.color = c;
    i.order = order;
    return i;
}

// Draw orders keep the layers apart: a banner uses 900 to 902 and a full-screen ad 2000 to 2003.
// layout_banners also treats any control at 900 or above as an ad's own, so game controls that the
// banner must avoid have to stay below that.
constexpr int kBannerOrder = 900;
constexpr int kFullOrder = 2000;
constexpr float kBannerHeight = 64;   // reference pixels
constexpr float kBannerMinWidth = 320;
constexpr float kBannerMaxWidth = 728;

}  // namespace


// Reads settings strictly: a key that is absent keeps its default, while an unknown key, a wrong
// type or a negative time throws with the key in the message. The result is returned only when the
// whole document passes, so the caller never sees half-read settings.
HouseAdsSettings HouseAdsSettings::from_json(const nlohmann::json& doc) {
    HouseAdsSettings s;
    if (!doc.is_object()) throw std::runtime_error("expected an object of settings");
    auto number = [](const nlohmann::json& v, const std::string& key) {
        if (!v.is_number() || v.get<double>() < 0) throw std::runtime_error(key + ": expected a number of seconds, 0 or more");
        return v.get<double>();
    };
    auto text = [](const nlohmann::json& v, const std::string& key) {
        if (!v.is_string()) throw std::runtime_error(key + ": expected a string");
        return v.get<std::string>();
    };
    auto flag = [](const nlohmann::json& v, const std::string& key) {
        if (!v.is_boolean()) throw std::runtime_error(key + ": expected true or false");
        return v.get<bool>();
    };
    for (const auto& [key, v] : doc.items()) {
        if (key == "banner_unit") s.banner_unit = text(v, key);
        else if (key == "interstitial_unit") s.interstitial_unit = text(v, key);
        else if (key == "creative") s.creative = text(v, key);
        else if (key == "video_placement") s.video_placement = text(v, key);
        else if (key == "load_seconds") s.load_seconds = number(v, key);
        else if (key == "fail_loads") s.fail_loads = flag(v, key);
        else if (key == "close_after") s.close_after = number(v, key);
        else if (key == "video_ready") s.video_ready = flag(v, key);
        else if (key == "video_seconds") s.video_seconds = number(v, key);
        else if (key == "skip_after") s.skip_after = number(v, key);
        else if (key == "video_outcome") {
            std::string o = text(v, key);
            if (o == "finished") s.video_outcome = ShowResult::Finished;
            else if (o == "skipped") s.video_outcome = ShowResult::Skipped;
            else if (o == "failed") s.video_outcome = ShowResult::Failed;
            else throw std::runtime_error(key + ": \"" + o + "\" is not one of finished, skipped, failed");
        } else
            throw std::runtime_error("unknown setting \"" + key +
                                     "\" (settings: banner_unit, interstitial_unit, creative, load_seconds, fail_loads, "
                                     "close_after, video_ready, video_placement, video_outcome, video_seconds, skip_after)");
    }
    return s;
}


/// A load that completes after a set time of real seconds, or fails.
struct PendingLoad {
    bool requested = false;
    double remaining = 0;
    bool loaded = false;
    bool failed = false;
    /// Advances by `dt`; true in the step in which the load ends.
    bool advance(double dt) {
        // A load that was not requested or has already ended reports nothing, so the caller sees
        // the end once, provided it sets loaded or failed when this returns true.
        if (!requested || loaded || failed) return false;
        remaining -= dt;
        // With a load time of 0 the load still ends in the next end_frame and not inside load().
        return remaining <= 0;
    }
};

// Holds the state of one banner; layout_banners creates and moves its screen objects. It keeps a
// plain reference to the service, which its calls and destructor use, so it must not outlive the
// service.
class HouseAds::Banner : public BannerView {
public:
    Banner(HouseAds& ads, std::string unit) : ads_(ads), unit_(std::move(unit)) {}
    ~Banner() override {
        if (ui) ads_.world_.destroy(*ui);
    }
    void load(const AdRequest& request) override {
        ads_.trace("banner.load", {{"unit", unit_}, {"request", request_json(request)}});
        // Loading again clears loaded, so a banner on screen disappears until the new load
        // succeeds.
        pending = {true, ads_.settings_.load_seconds, false, false};
    }
    void show() override {
        ads_.trace("banner.show", {{"unit", unit_}});
        // Only the wish is stored. The banner appears once it is also loaded, has room and no
        // full-screen ad is up.
        shown_ = true;
    }
    void hide() override {
        ads_.trace("banner.hide", {{"unit", unit_}});
        shown_ = false;
    }
    bool loaded() const override { return pending.loaded; }
    bool shown() const override { return shown_; }

    HouseAds& ads_;
    std::string unit_;
    PendingLoad pending;
    bool shown_ = false;
    Ref<SceneObject> ui;
    Ref<ScreenImage> back, picture;
    Ref<TextElement> title, line;
};

class HouseAds::Interstitial : public InterstitialAd {
public:
    Interstitial(HouseAds& ads, std::string unit) : ads_(ads), unit_(std::move(unit)) {}
    void load(const AdRequest& request) override {
        ads_.trace("interstitial.load", {{"unit", unit_}, {"request", request_json(request)}});
        pending = {true, ads_.settings_.load_seconds, false, false};
    }
    bool is_loaded() const override {
        // Each query writes a trace entry when tracing is on, so polling this every frame fills
        // the trace.
        ads_.trace("interstitial.is_loaded", {{"unit", unit_}, {"loaded", pending.loaded}});
        return pending.loaded;
    }
    void show() override;
    bool showing() const override { return showing_; }

    HouseAds& ads_;
    std::string unit_;
    PendingLoad pending;
    bool showing_ = false;
};

// State of the one ad that covers the screen, video or interstitial. It is created when the ad
// opens and destroyed when it ends.
struct HouseAds::FullScreen {
    bool video = false;
    // Weak, so the game may drop its interstitial while it is showing; the ad then runs on and
    // only the showing flag has nowhere to go.
    std::weak_ptr<Interstitial> interstitial;
    ShowOptions options;
    double elapsed = 0;
    bool control_shown = false;
    Ref<SceneObject> ui;
    Ref<SceneObject> control;
    Ref<ScreenImage> bar;
    Ref<TextElement> countdown;
};

void HouseAds::Interstitial::show() {
    ads_.trace("interstitial.show", {{"unit", unit_}, {"loaded", pending.loaded}});
    // Ignored when nothing is loaded or another ad covers the screen. In the second case the load
    // is kept, so a later call can still show it.
    if (!pending.loaded || ads_.full_) return;
    pending = {};  // one load serves one showing
    showing_ = true;
    auto f = std::make_unique<FullScreen>();
    // The object has no shared pointer to itself, so it finds its own entry in the service's list
    // by address.
    for (const auto& w : ads_.interstitials_)
        if (auto p = w.lock(); p.get() == this) f->interstitial = p;
    ads_.open_full_screen(std::move(f));
}


HouseAds::HouseAds(World& world, HouseAdsSettings settings) : world_(world), settings_(std::move(settings)) {}

HouseAds::~HouseAds() {
    // The hold on game time belongs to the open ad, so it is released here if the service goes
    // first. The result callback is not run.
    if (full_) world_.time().set_held(false);
}

void HouseAds::trace(const char* call, nlohmann::json args) const {
    if (!world_.trace().enabled()) return;
    // The arguments come in by value so that the call name can be added to them; they must be an
    // object or null for this to work.
    args["call"] = call;
    world_.trace().emit("ads", std::move(args));
}

std::shared_ptr<BannerView> HouseAds::create_banner(std::string_view unit_id, AdSize size, AdPosition position) {
    trace("banner.create", {{"unit", unit_id},
                            {"size", size == AdSize::SmartBanner ? "smart" : "banner"},
                            {"position", position == AdPosition::Bottom ? "bottom" : "top"}});
    auto b = std::make_shared<Banner>(*this, std::string(unit_id));
    // The service keeps a weak pointer and the caller owns the banner. Dropping the last shared
    // pointer destroys its screen objects, and end_frame later removes the dead entry.
    banners_.push_back(b);
    return b;
}

std::shared_ptr<InterstitialAd> HouseAds::create_interstitial(std::string_view unit_id) {
    trace("interstitial.create", {{"unit", unit_id}});
    auto i = std::make_shared<Interstitial>(*this, std::string(unit_id));
    interstitials_.push_back(i);
    return i;
}

bool HouseAds::is_ready(std::string_view placement) {
    // A matching placement is still not ready while any full-screen ad is up, the same conditions
    // that show() checks again below.
    const bool ready = settings_.video_ready && placement == settings_.video_placement && !full_;
    trace("video.is_ready", {{"placement", placement}, {"ready", ready}});
    return ready;
}

void HouseAds::show(std::string_view placement, ShowOptions options) {
    trace("video.show", {{"placement", placement}});
    // A refused video and one set to fail share this path. Queueing the failure means the callback
    // does not run inside show(), before the caller has finished its own work.
    if (full_ || !settings_.video_ready || placement != settings_.video_placement ||
        settings_.video_outcome == ShowResult::Failed) {
        failed_.push_back(std::move(options));  // reported on the frame loop, at the frame's end
        return;
    }
    auto f = std::make_unique<FullScreen>();
    f->video = true;
    f->options = std::move(options);
    open_full_screen(std::move(f));
}

bool HouseAds::full_screen_showing() const { return full_ != nullptr; }

SceneObject* HouseAds::full_screen_control() const {
    // Gives nothing until end_frame has revealed the control, although the object exists from the
    // start.
    return full_ && full_->control_shown ? full_->control.get() : nullptr;
}

void HouseAds::load_creative() {
    if (creative_loaded_) return;
    // Set before reading, so a missing or broken creative is warned about once and not again on
    // each showing.
    creative_loaded_ = true;
    // Defaults come first and each field found replaces its own. If a later step throws, such as
    // loading the picture, the texts already read stay.
    title_ = "DREADHOUSE";
    line_ = banner_line_ = "The house is waiting. Play it now.";
    try {
        nlohmann::json c = world_.assets().read_json(settings_.creative);
        if (c.contains("title") && c["title"].is_string()) title_ = c["title"].get<std::string>();
        if (c.contains("line") && c["line"].is_string()) line_ = c["line"].get<std::string>();
        // The banner follows the main line unless the file gives it a line of its own.
        banner_line_ = line_;
        if (c.contains("banner_line") && c["banner_line"].is_string()) banner_line_ = c["banner_line"].get<std::string>();
        if (c.contains("picture")) picture_ = world_.assets().load<Texture>(c["picture"]);
    } catch (const std::exception& e) {
        world_.log().warning(std::string("house ads: ") + e.what());
    }
}

bool HouseAds::prepare_scene(World&, Scene& staged, const std::function<bool()>&) {
    // What the banner and the full-screen ads show, made at the load rather than at their first
    // showing in play.
    UiSystem* ui = UiSystem::find(world_);
    if (!ui) return true;
    load_creative();
    ui->prepare_image(picture_, staged);
    // Covers each text size used by the banner and the full-screen ads. A new size constant
    // belongs in this list too, or its text is first prepared during play.
    for (float size : {kBannerTitleSize, kBannerLineSize, kFullTitleSize, kFullLineSize, kTagSize, kCountdownSize,
                       kControlLabelSize})
        ui->prepare_text(nullptr, size, staged);
    return true;
}

void HouseAds::open_full_screen(std::unique_ptr<FullScreen> f) {
    // Callers must have checked that full_ is empty, since an ad already there would be replaced
    // without its result being reported.
    full_ = std::move(f);
    world_.time().set_held(true);
    build_full_screen(*full_, full_->video ? "Skip" : "Close");
}

void HouseAds::build_full_screen(FullScreen& f, const char* control_label) {
    load_creative();
    SceneObject& root = world_.create_object(f.video ? "House video" : "House interstitial");
    f.ui = root;
    ScreenImage& back = add_image(world_, root, "back", nullptr, {0.015f, 0.012f, 0.015f, 1}, kFullOrder);
    back.anchor = Anchor::Stretch;
    ScreenImage& pic = add_image(world_, root, "picture", picture_, {1, 1, 1, 1}, kFullOrder + 1);
    pic.size = {640, 360};
    pic.offset = {0, -10};
    TextElement& t = add_text(world_, root, "title", title_, kFullTitleSize, {0.78f, 0.06f, 0.05f, 1}, kFullOrder + 2);
    t.offset = {0, -250};
    TextElement& l = add_text(world_, root, "line", line_, kFullLineSize, {0.85f, 0.82f, 0.78f, 1}, kFullOrder + 2);
    l.offset = {0, 215};
    l.width = 900;
    l.align = TextAlignment::Centre;
    TextElement& tag = add_text(world_, root, "tag", f.video ? "Video ad" : "Ad", kTagSize, {0.6f, 0.6f, 0.6f, 1}, kFullOrder + 2);
    tag.anchor = Anchor::TopLeft;
    tag.offset = {24, 20};
    if (f.video) {
        ScreenImage& bar = add_image(world_, root, "progress", nullptr, {0.78f, 0.06f, 0.05f, 1}, kFullOrder + 2);
        bar.anchor = Anchor::BottomLeft;
        // Starts with no width; end_frame widens it as the video plays.
        bar.size = {0, 8};
        f.bar = bar;
        TextElement& cd = add_text(world_, root, "countdown", "", kCountdownSize, {0.75f, 0.75f, 0.75f, 1}, kFullOrder + 2);
        cd.anchor = Anchor::TopRight;
        cd.offset = {-24, 20};
        f.countdown = cd;
    }
    SceneObject& c = world_.create_object("close", &root);
    ScreenControl& control = c.add<ScreenControl>();
    control.label = control_label;
    control.label_size = kControlLabelSize;
    control.anchor = Anchor::TopRight;
    control.offset = {-24, 64};
    control.size = {180, 56};
    control.order = kFullOrder + 3;
    control.focus_order = -1;
    HouseAdPanel& panel = root.add<HouseAdPanel>();
    // Binds the press to the panel's close operation on the same root, so the control and its
    // target are destroyed together.
    control.on_click.calls.push_back({Ref<Component>(panel), &operation_of<HouseAdPanel, &HouseAdPanel::close>()});
    // Built inactive. end_frame activates it after the close or skip delay, which is what stops
    // the ad being dismissed at once.
    c.set_active(false);
    f.control = c;
}

void HouseAds::close_full_screen() {
    if (!full_) return;
    trace(full_->video ? "video.skip" : "interstitial.close");
    // Closing by hand counts as skipped, so a rewarded video closed early does not report
    // Finished. For an interstitial the value goes unused.
    end_full_screen(ShowResult::Skipped);
}

void HouseAds::end_full_screen(ShowResult result) {
    // Taking the ad out of full_ first makes the service idle before the callback runs. A callback
    // that calls show() again can therefore open the next video straight away, and the local
    // pointer keeps the options alive until the callback returns.
    std::unique_ptr<FullScreen> f = std::move(full_);
    world_.time().set_held(false);
    if (f->ui) world_.destroy(*f->ui);
    if (auto i = f->interstitial.lock()) i->showing_ = false;
    if (f->video) {
        trace("video.result", {{"result", result_name(result)}});
        if (f->options.result_callback) f->options.result_callback(result);
    }
}

// Finds the widest free stretch along the bottom of the screen and puts the visible banners there.
// It runs again at each frame's end, so banners follow controls that move or appear. Controls are
// measured in screen pixels, banners placed in reference pixels, and the scale converts between
// them.
void HouseAds::layout_banners() {
    UiSystem* ui = UiSystem::find(world_);
    const ScreenLayout layout = screen_layout(world_);
    const float s = layout.scale();
    const Vec2 screen = layout.screen;
    // The stretches of the bottom strip that no control (other than the ads' own) occupies.
    const float strip_top = screen.y - kBannerHeight * s;
    std::vector<std::pair<float, float>> taken;
    if (ui)
        for (ScreenControl* c : ui->controls_top_first()) {
            if (c->order >= kBannerOrder) continue;
            ScreenRect r = c->rect(layout);
            // Counts a control that overlaps the strip vertically, even by a part of its height.
            if (r.bottom() > strip_top && r.y < screen.y) taken.push_back({r.x, r.right()});
        }
    std::sort(taken.begin(), taken.end());
    float best_x = 0, best_w = 0, x = 0;
    // The sweep keeps x at the furthest right edge so far. On a screen 1280 wide with controls at
    // 100 to 300 and 900 to 1100, the gaps are 100, 600 and 180, so the banner gets the 600
    // starting at 300. Taking the maximum keeps a control nested inside a wider one from moving x
    // back.
    for (const auto& [a, b] : taken) {
        if (a - x > best_w) best_x = x, best_w = a - x;
        x = std::max(x, b);
    }
    if (screen.x - x > best_w) best_x = x, best_w = screen.x - x;

    for (const auto& weak : banners_) {
        auto b = weak.lock();
        if (!b) continue;
        const bool visible = b->shown_ && b->pending.loaded && best_w >= kBannerMinWidth * s && !full_;
        if (!visible) {
            // Hidden banners keep their objects, so showing them again costs no rebuild.
            if (b->ui) b->ui->set_active(false);
            continue;
        }
        // Built at the first showing, and again after a scene unload has cleared the reference.
        if (!b->ui) {
            load_creative();
            b->ui = world_.create_object("House banner");
            SceneObject& root = *b->ui;
            b->back = add_image(world_, root, "back", nullptr, {0.07f, 0.02f, 0.02f, 0.92f}, kBannerOrder);
            b->picture = add_image(world_, root, "picture", picture_, {1, 1, 1, 1}, kBannerOrder + 1);
            b->title = add_text(world_, root, "title", title_, kBannerTitleSize, {0.85f, 0.1f, 0.08f, 1}, kBannerOrder + 2);
            b->line = add_text(world_, root, "line", banner_line_, kBannerLineSize, {0.85f, 0.82f, 0.78f, 1}, kBannerOrder + 2);
        }
        b->ui->set_active(true);
        const float w = std::min(best_w / s, kBannerMaxWidth);
        // Centres the banner in the stretch. At scale 1.5, a stretch of 1500 pixels from 150
        // allows 1000 reference pixels, capped to 728; the left edge is (150 + (1500 - 1092) / 2)
        // / 1.5 = 236.
        const float left = (best_x + (best_w - w * s) * 0.5f) / s;
        b->back->anchor = Anchor::BottomLeft;
        b->back->offset = {left, 0};
        b->back->size = {w, kBannerHeight};
        b->picture->anchor = Anchor::BottomLeft;
        b->picture->offset = {left + 4, -4};
        // Four pixels of margin above and below leave a height of 56, and 16:9 makes the width
        // about 99.6.
        b->picture->size = {(kBannerHeight - 8) * 16 / 9, kBannerHeight - 8};
        const float text_left = left + 12 + (kBannerHeight - 8) * 16 / 9;
        b->title->anchor = Anchor::BottomLeft;
        b->title->offset = {text_left, -32};
        b->line->anchor = Anchor::BottomLeft;
        b->line->offset = {text_left, -8};
    }
}

void HouseAds::end_frame(World& world) {
    // Real time, because the ad itself holds game time; scaled time would leave its countdown
    // standing.
    const double dt = world.time().unscaled_delta();
    for (auto it = failed_.begin(); it != failed_.end();) {
        ShowOptions o = std::move(*it);
        it = failed_.erase(it);
        trace("video.result", {{"result", "failed"}});
        if (o.result_callback) o.result_callback(ShowResult::Failed);
    }
    std::erase_if(banners_, [](const auto& w) { return w.expired(); });
    std::erase_if(interstitials_, [](const auto& w) { return w.expired(); });
    // Ends a due load as loaded or failed, as the settings say. Either mark stops further counting
    // until load() is called again.
    auto finish = [&](PendingLoad& p, const char* what, const std::string& unit) {
        if (!p.advance(dt)) return;
        if (settings_.fail_loads) {
            p.failed = true;
            trace((std::string(what) + ".load_failed").c_str(), {{"unit", unit}});
        } else {
            p.loaded = true;
            trace((std::string(what) + ".loaded").c_str(), {{"unit", unit}});
        }
    };
    for (const auto& w : banners_)
        if (auto b = w.lock()) finish(b->pending, "banner", b->unit_);
    for (const auto& w : interstitials_)
        if (auto i = w.lock()) finish(i->pending, "interstitial", i->unit_);

    if (full_) {
        FullScreen& f = *full_;
        f.elapsed += dt;
        const double reveal = f.video ? settings_.skip_after : settings_.close_after;
        if (!f.control_shown && f.elapsed >= reveal) {
            f.control_shown = true;
            if (f.control) f.control->set_active(true);
            // A video set to be skipped ends itself the moment the control appears, without a
            // press.
            if (f.video && settings_.video_outcome == ShowResult::Skipped) {
                trace("video.skip");
                end_full_screen(ShowResult::Skipped);
                layout_banners();
                // end_full_screen has destroyed the ad that f refers to, so nothing below may run.
                return;
            }
        }
        if (f.video) {
            // The tiny floor avoids dividing by zero for a video of 0 seconds, which ends in this
            // same step.
            const double length = std::max(settings_.video_seconds, 1e-6);
            const float done = static_cast<float>(std::min(1.0, f.elapsed / length));
            // The bar's width is in reference pixels. On a screen 1920 wide at scale 1.5, a video
            // 6 seconds into 15 fills 1280 * 0.4 = 512.
            if (f.bar) f.bar->size = {screen_layout(world).screen.x / screen_layout(world).scale() * done, 8};
            if (f.countdown) {
                // Rounded up, so 8.8 seconds left reads 9 and the text stays until the time is
                // really up.
                const int left = static_cast<int>(std::ceil(std::max(0.0, length - f.elapsed)));
                f.countdown->set_text(left > 0 ? "Ends in " + std::to_string(left) + " s" : "");
            }
            if (f.elapsed >= settings_.video_seconds) {
                end_full_screen(ShowResult::Finished);
                layout_banners();
                return;
            }
        }
        // Return, or the controller's south or east button, works the close control once it shows.
        if (f.control_shown && (world.input().key_down(Key::Return) || world.input().pad_down(0) || world.input().pad_down(1)))
            close_full_screen();
    }
    layout_banners();
}

void HouseAds::scene_unloading(World&, Scene&) {
    // The ads' screen objects go with the scene; a full-screen ad ends with it.
    if (full_) {
        trace(full_->video ? "video.skip" : "interstitial.close");
        // Cleared so that end_full_screen does not destroy objects the scene is already taking
        // down. The callback still receives Skipped.
        full_->ui = nullptr;
        end_full_screen(ShowResult::Skipped);
    }
    // Loaded and shown flags survive the scene, so layout_banners rebuilds the banner afterwards
    // without a new load.
    for (const auto& w : banners_)
        if (auto b = w.lock()) b->ui = nullptr;
}

void HouseAds::shutdown(World&) {
    // Releases the hold on time without ending the ad, so no callback reaches the game during
    // shutdown.
    if (full_) world_.time().set_held(false);
}

void register_ads_module() { ComponentRegistry::instance().add<HouseAdPanel>("HouseAdPanel"); }

void install_ads_module(World& world) {
    HouseAdsSettings settings;
    const std::string file = "ads/settings.json";
    std::error_code ec;
    // The error code form keeps a failed file check from throwing; the defaults then apply, as
    // they do when there is no file.
    if (std::filesystem::exists(world.assets().resolve(file), ec)) {
        try {
            // Assigned only if the whole file parses, so one bad key puts every setting back to
            // its default.
            settings = HouseAdsSettings::from_json(world.assets().read_json(file));
        } catch (const std::exception& e) {
            world.log().warning("assets/" + file + ": " + e.what() + "; the house ads use their defaults");
        }
    }
    world.add_subsystem(std::make_unique<HouseAds>(world, std::move(settings)));
}

}  // namespace dh
