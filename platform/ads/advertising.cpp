/*
 * Records the settings of an ad request and looks up the ad services among the world's subsystems.
 * Each setter stores its value for the getters and also appends a text step, so a setting made
 * twice keeps its last value but leaves two steps.
 */
#include "platform/ads/advertising.h"

#include "platform/scene/world.h"

namespace dh {

AdRequest& AdRequest::add_keyword(std::string keyword) {
    // The step takes a copy first, because the next line moves the string away.
    steps_.push_back({"keyword", keyword});
    keywords_.push_back(std::move(keyword));
    return *this;
}

AdRequest& AdRequest::set_gender(Gender g) {
    gender_ = g;
    steps_.push_back({"gender", g == Gender::Male ? "male" : g == Gender::Female ? "female" : "unknown"});
    return *this;
}

AdRequest& AdRequest::set_birthday(Date d) {
    birthday_ = d;
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    steps_.push_back({"birthday", text});
    return *this;
}

AdRequest& AdRequest::tag_for_child_directed_treatment(bool on) {
    // Separate from the value, so a tag of false differs from no tag.
    child_tagged_ = true;
    child_directed_ = on;
    steps_.push_back({"child_directed", on ? "true" : "false"});
    return *this;
}

AdRequest& AdRequest::add_extra(std::string key, std::string value) {
    steps_.push_back({"extra", key + "=" + value});
    extras_.emplace_back(std::move(key), std::move(value));
    return *this;
}

MobileAds* MobileAds::find(World& world) {
    // The first subsystem that implements the interface wins.
    for (const auto& s : world.subsystems())
        if (auto* p = dynamic_cast<MobileAds*>(s.get())) return p;
    return nullptr;
}

RewardedVideo* RewardedVideo::find(World& world) {
    for (const auto& s : world.subsystems())
        if (auto* p = dynamic_cast<RewardedVideo*>(s.get())) return p;
    return nullptr;
}

}  // namespace dh
