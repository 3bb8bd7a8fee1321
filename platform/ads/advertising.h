#pragma once
// The two advertising services the game talks to, as small interfaces a phone build can hand
// to a real advertising SDK: the mobile advertising service (banners and interstitials loaded
// with an ad request) and the rewarded-video service (placement readiness, show with a result
// callback). The desktop build serves the game's own house ads (house_ads.h).

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dh {

class World;

/// What an ad request asks for; built with the calls below, in the order they were made.
class AdRequest {
public:
    enum class Gender { Unknown, Male, Female };
    struct Date {
        int year = 0, month = 0, day = 0;
        friend bool operator==(const Date&, const Date&) = default;
    };

    AdRequest& add_keyword(std::string keyword);
    AdRequest& set_gender(Gender g);
    AdRequest& set_birthday(Date d);
    AdRequest& tag_for_child_directed_treatment(bool on);
    AdRequest& add_extra(std::string key, std::string value);

    const std::vector<std::string>& keywords() const { return keywords_; }
    Gender gender() const { return gender_; }
    const Date& birthday() const { return birthday_; }
    bool child_directed_tagged() const { return child_tagged_; }
    bool child_directed() const { return child_directed_; }
    const std::vector<std::pair<std::string, std::string>>& extras() const { return extras_; }
    /// The settings in the order they were added, e.g. {"keyword", "game"}, for the trace.
    const std::vector<std::pair<std::string, std::string>>& steps() const { return steps_; }

private:
    std::vector<std::string> keywords_;
    Gender gender_ = Gender::Unknown;
    Date birthday_;
    bool child_tagged_ = false;
    bool child_directed_ = false;
    std::vector<std::pair<std::string, std::string>> extras_;
    std::vector<std::pair<std::string, std::string>> steps_;
};

enum class AdSize { SmartBanner, Banner };
enum class AdPosition { Bottom, Top };

/// A banner: created hidden, loaded with a request, then shown and hidden at will.
class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool loaded() const = 0;
    virtual bool shown() const = 0;
};

/// A full-screen ad: loaded with a request, shown once it reports loaded.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual bool is_loaded() const = 0;
    virtual void show() = 0;
    /// On screen now.
    virtual bool showing() const = 0;
};

class MobileAds {
public:
    virtual ~MobileAds() = default;
    /// The world's mobile advertising service, or nullptr when none is installed.
    static MobileAds* find(World& world);
    virtual std::shared_ptr<BannerView> create_banner(std::string_view unit_id, AdSize size, AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> create_interstitial(std::string_view unit_id) = 0;
    /// The ad unit identifiers this build was given (settings).
    virtual const std::string& banner_unit() const = 0;
    virtual const std::string& interstitial_unit() const = 0;
};

/// How a shown rewarded video ended.
enum class ShowResult { Failed, Skipped, Finished };

struct ShowOptions {
    /// Called once, on the frame loop, when the video has ended (or failed to show).
    std::function<void(ShowResult)> result_callback;
};

class RewardedVideo {
public:
    virtual ~RewardedVideo() = default;
    /// The world's rewarded-video service, or nullptr when none is installed.
    static RewardedVideo* find(World& world);
    virtual bool is_ready(std::string_view placement) = 0;
    virtual void show(std::string_view placement, ShowOptions options) = 0;
};

}  // namespace dh
