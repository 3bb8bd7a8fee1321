/*
 * Runs a play scene's advertising from delayed calls queued on the first frame. Normal mode
 * creates the banner and the interstitial, then polls the papercloud preference and answers a
 * raised key with the interstitial; with `correctvr` set, the poll only lowers the key. The ad
 * objects stay empty until their request has run, so the show and hide operations test them first.
 */
#include "frontend/admob.h"

#include "core/preference_keys.h"

namespace dh::frontend {

namespace keys = core::keys;

void admob::on_first_frame() {
    // Lowers a request left in the preferences, so the polls answer only a key raised after this
    // point.
    core::set(prefs(), keys::papercloud, 0);
    if (correctvr) {
        log().info("se mando a llamar el vrad");
        invoke_repeating<&admob::checkvrpapers>(5, 2);
        return;
    }
    log().info("se mando a llamar el ad");
    invoke<&admob::RequestBanner>(1);
    // ShowBanner does nothing without a banner, so its delay must stay longer than
    // RequestBanner's: 3 s against 1 s.
    invoke<&admob::ShowBanner>(3);
    invoke<&admob::RequestInterstitial>(1.5);
    invoke_repeating<&admob::checkpapers>(5, 2);
}

void admob::RequestBanner() {
    MobileAds* ads = MobileAds::find(world());
    if (!ads) return;
    bannerView = ads->create_banner(ads->banner_unit(), AdSize::SmartBanner, AdPosition::Bottom);
    bannerView->load(createAdRequest());
    log().info("se creo el ad");
}

void admob::RequestInterstitial() {
    MobileAds* ads = MobileAds::find(world());
    if (!ads) return;
    interstitial = ads->create_interstitial(ads->interstitial_unit());
    interstitial->load(createAdRequest());
}

AdRequest admob::createAdRequest() const {
    AdRequest request;
    request.add_keyword("game")
        .set_gender(AdRequest::Gender::Male)
        .set_birthday({2000, 6, 10})
        .tag_for_child_directed_treatment(false)
        .add_extra("color_bg", "9B30FF");
    return request;
}

void admob::ShowBanner() {
    if (!bannerView) return;
    bannerView->show();
    log().info("se mostro el ad");
}

void admob::HideBanner() {
    if (bannerView) bannerView->hide();
}

void admob::PauseBanner() {
    // Only a banner that is showing gets marked, so ResumeBanner does not bring back one that
    // HideBanner had already hidden.
    if (!bannerView || !bannerView->shown()) return;
    HideBanner();
    hidden_for_pause_ = true;
}

void admob::ResumeBanner() {
    if (!hidden_for_pause_) return;
    hidden_for_pause_ = false;
    ShowBanner();
}

void admob::ShowInterstitial() {
    if (!interstitial) return;
    if (interstitial->is_loaded()) interstitial->show();
    else log().info("Interstitial is not ready yet.");
}

void admob::checkpapers() {
    if (core::get(prefs(), keys::papercloud) != 1) return;
    // Cleared before the attempt, so one raised key gives one attempt; if the interstitial is not
    // loaded, the request is dropped rather than retried.
    core::set(prefs(), keys::papercloud, 0);
    ShowInterstitial();
    log().info("se pidio inter");
}

void admob::checkvrpapers() {
    if (core::get(prefs(), keys::papercloud) != 1) return;
    core::set(prefs(), keys::papercloud, 0);
    log().info("se mostro vr");
}

}  // namespace dh::frontend
