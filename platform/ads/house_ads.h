#pragma once
// The game's own advertising services for builds without an advertising SDK: house ads for the
// game itself (a title, a line of text and a picture from assets/ads/), drawn with the screen UI.
// Nothing leaves the process.
//
// - Banners: a strip at the bottom of the screen, in the widest stretch of it that no on-screen
//   control occupies (hidden while no stretch is wide enough).
// - Interstitials and rewarded videos: full screen over everything, the game held while they show
//   (the game clock stands, the time scale is left alone, audio pauses) and resumed after; the
//   interstitial's close control and the video's skip control appear after a few seconds.
// - Loads take `load_seconds` of real time; `fail_loads` makes them fail. The rewarded video is
//   ready or not, and ends as `video_outcome` says, by the settings.
// Every service call is traced as an "ads" event ({"call": ..., and its arguments}).

#include <memory>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ads/advertising.h"
#include "platform/scene/ref.h"
#include "platform/scene/subsystem.h"

namespace dh {

class SceneObject;
class ScreenControl;
class TextElement;
class Texture;

struct HouseAdsSettings {
    /// Ad unit identifiers; a phone build passes the SDK's.
    std::string banner_unit = "house-banner";
    std::string interstitial_unit = "house-interstitial";
    /// The creative: {"title": ..., "line": ..., "banner_line": a shorter line, "picture": a
    /// texture asset} under the data folder.
    std::string creative = "ads/house.json";
    /// Real seconds a load takes; loads fail instead when fail_loads is set.
    double load_seconds = 0.5;
    bool fail_loads = false;
    /// Real seconds before the interstitial's close control shows.
    double close_after = 3;
    /// Rewarded video: ready or not, how it ends (Finished: plays to its end unless skipped;
    /// Skipped: skipped as soon as the skip control shows; Failed: fails to show), its length
    /// and when the skip control shows, in real seconds.
    bool video_ready = true;
    /// The one placement the house video serves; others are never ready.
    std::string video_placement = "rewardedVideo";
    ShowResult video_outcome = ShowResult::Finished;
    double video_seconds = 5;
    double skip_after = 2;

    /// Reads `assets/ads/settings.json` style values over the defaults; throws std::runtime_error
    /// naming the key for a bad value or an unknown key.
    static HouseAdsSettings from_json(const nlohmann::json& doc);
};

class HouseAds : public Subsystem, public MobileAds, public RewardedVideo {
public:
    HouseAds(World& world, HouseAdsSettings settings);
    ~HouseAds() override;

    /// The settings in force; changes apply to the next load, show or frame.
    HouseAdsSettings& settings() { return settings_; }

    std::shared_ptr<BannerView> create_banner(std::string_view unit_id, AdSize size, AdPosition position) override;
    std::shared_ptr<InterstitialAd> create_interstitial(std::string_view unit_id) override;
    const std::string& banner_unit() const override { return settings_.banner_unit; }
    const std::string& interstitial_unit() const override { return settings_.interstitial_unit; }

    bool is_ready(std::string_view placement) override;
    void show(std::string_view placement, ShowOptions options) override;

    /// A full-screen ad is up (the game is held).
    bool full_screen_showing() const;
    /// Closes the full-screen ad (its close or skip control).
    void close_full_screen();
    /// The full-screen ad's close or skip control once it shows; nullptr before and without one.
    SceneObject* full_screen_control() const;

    bool prepare_scene(World& world, Scene& staged, const std::function<bool()>& pause) override;
    void end_frame(World& world) override;
    void scene_unloading(World& world, Scene& scene) override;
    void shutdown(World& world) override;

    class Banner;
    class Interstitial;

private:
    struct FullScreen;
    void trace(const char* call, nlohmann::json args = nlohmann::json::object()) const;
    void open_full_screen(std::unique_ptr<FullScreen> f);
    void end_full_screen(ShowResult result);
    void layout_banners();
    void build_full_screen(FullScreen& f, const char* control_label);
    void load_creative();

    World& world_;
    HouseAdsSettings settings_;
    std::vector<std::weak_ptr<Banner>> banners_;
    std::vector<std::weak_ptr<Interstitial>> interstitials_;
    std::vector<ShowOptions> failed_;
    std::unique_ptr<FullScreen> full_;
    bool creative_loaded_ = false;
    std::string title_, line_, banner_line_;
    std::shared_ptr<Texture> picture_;
};

/// Adds the house ads to a world, with settings from the data folder's assets/ads/settings.json
/// when it exists (a bad file is one warning and the defaults).
void install_ads_module(World& world);
void register_ads_module();

}  // namespace dh
