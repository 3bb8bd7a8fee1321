#pragma once
// Advertising in a play scene. In normal mode it loads a banner at the bottom of the screen and
// shows it, loads one interstitial and then checks the preference key "papercloud" every two
// seconds: a raised key (a `callerads` volume) is cleared and the interstitial shown. In VR mode
// (`correctvr`) it only clears a raised key. The ad unit identifiers come from the service's
// settings.

#include <memory>

#include "platform/ads/advertising.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class admob : public Behaviour {
public:
    /// The banner created by RequestBanner; empty before.
    std::shared_ptr<BannerView> bannerView;
    /// The interstitial created by RequestInterstitial; empty before.
    std::shared_ptr<InterstitialAd> interstitial;
    /// True in the VR play scenes: no banner, no interstitial.
    bool correctvr = false;

    void on_first_frame() override;
    void RequestBanner();
    void RequestInterstitial();
    /// A new request: keyword, gender, birthday, child-directed tag and the extra, in that order.
    AdRequest createAdRequest() const;
    void ShowBanner();
    void HideBanner();
    /// Hides a banner that shows, for the length of a pause (the pause prompt's `on_pause`).
    void PauseBanner();
    /// Shows the banner again if PauseBanner hid it (the pause prompt's `on_resume`).
    void ResumeBanner();
    /// Shows the interstitial if it reports loaded.
    void ShowInterstitial();
    void checkpapers();
    void checkvrpapers();

    static constexpr auto fields = std::tuple{field("correctvr", &admob::correctvr)};
    static constexpr auto operations = std::tuple{
        operation("RequestBanner", &admob::RequestBanner),     operation("RequestInterstitial", &admob::RequestInterstitial),
        operation("ShowBanner", &admob::ShowBanner),           operation("HideBanner", &admob::HideBanner),
        operation("ShowInterstitial", &admob::ShowInterstitial), operation("checkpapers", &admob::checkpapers),
        operation("checkvrpapers", &admob::checkvrpapers), operation("PauseBanner", &admob::PauseBanner),
        operation("ResumeBanner", &admob::ResumeBanner)};

private:
    bool hidden_for_pause_ = false;
};

}  // namespace dh::frontend
