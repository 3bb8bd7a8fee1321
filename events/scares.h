#pragma once
// The jump scares along the way: the figure in the little forest (0.6 s, with its sound), the
// apparition that screams once and takes its own trigger away 0.8 s later, the two-minute sound
// sequence, and the burst of heartbeat and jump-scare sounds.

#include "events/ScriptedTrigger.h"

namespace dh::events {

/// Once: shows `scare` for 0.6 s with its sound; `me` goes off 10 s after the entry.
struct Scare_littleforest : ScriptedTrigger {
    Ref<SceneObject> scare;
    /// Fired. Not scene-set.
    bool played = false;
    std::shared_ptr<AudioClip> audix;
    Ref<AudioSource> aud;
    Ref<SceneObject> me;

    void on_first_frame() override;
    void on_enter() override;
    /// Hides the apparition.
    void removeovertime();
    /// Switches `me` off.
    void launch();

    static constexpr auto fields = std::tuple{field("scare", &Scare_littleforest::scare),
                                              field("audix", &Scare_littleforest::audix),
                                              field("aud", &Scare_littleforest::aud), field("me", &Scare_littleforest::me)};
    static constexpr auto operations = std::tuple{operation("removeovertime", &Scare_littleforest::removeovertime),
                                                  operation("launch", &Scare_littleforest::launch)};
};

/// From the frame after a body enters: the apparition's renderer shows and the scream plays once
/// on this object's audio source; 0.8 s later the apparition hides and this object is destroyed.
struct Trig : ScriptedTrigger {
    /// Only its renderer is switched; the object stays on.
    Ref<SceneObject> scare;
    /// The scream has been played. Not scene-set.
    bool played = false;
    /// A body has entered; never cleared. Not scene-set.
    bool trig = false;
    std::shared_ptr<AudioClip> scareSound;

    void on_first_frame() override;
    void on_enter() override;
    void on_frame() override;
    /// Waits 0.8 s, hides the apparition and destroys this object.
    Routine removeovertime();
    /// Plays the scream, once.
    void makehimscream();

    static constexpr auto fields = std::tuple{field("scare", &Trig::scare), field("scareSound", &Trig::scareSound)};

private:
    bool routine_started_ = false;
};

/// Once: `start_sound` now, `final_sound` at 60 s, the `gameover` clip at 90 s, `me` off at 120 s.
struct truesound : ScriptedTrigger {
    std::shared_ptr<AudioClip> start_sound;
    std::shared_ptr<AudioClip> final_sound;
    Ref<AudioSource> source_one;
    Ref<AudioSource> source_two;
    std::shared_ptr<AudioClip> gameover;
    Ref<AudioSource> gamesource;
    Ref<SceneObject> me;
    /// Fired. Not scene-set.
    bool played = false;

    void on_first_frame() override;
    void on_enter() override;
    /// `final_sound` at volume scale 5.
    void scarehim();
    /// The `gameover` clip; the game state does not change.
    void gameoverp();
    /// Switches `me` off.
    void Destroyme();

    static constexpr auto fields = std::tuple{
        field("start_sound", &truesound::start_sound), field("final_sound", &truesound::final_sound),
        field("source_one", &truesound::source_one),   field("source_two", &truesound::source_two),
        field("gameover", &truesound::gameover),       field("gamesource", &truesound::gamesource),
        field("me", &truesound::me)};
    static constexpr auto operations =
        std::tuple{operation("scarehim", &truesound::scarehim), operation("gameoverp", &truesound::gameoverp),
                   operation("Destroyme", &truesound::Destroyme)};
};

/// Once: the heartbeat and both jump-scare sounds on; the sounds off after 5 s, `me` after 60 s.
struct destroymebabyone : ScriptedTrigger {
    Ref<SceneObject> me;
    /// Fired. Not scene-set.
    bool played = false;
    Ref<SceneObject> beat;
    Ref<SceneObject> scarejumpsoundone;
    Ref<SceneObject> scarejumpsoundtwo;

    void on_first_frame() override;
    void on_enter() override;
    /// Switches both jump-scare sounds off.
    void desroythem();
    /// Switches `me` off.
    void desroyme();

    static constexpr auto fields = std::tuple{field("me", &destroymebabyone::me), field("beat", &destroymebabyone::beat),
                                              field("scarejumpsoundone", &destroymebabyone::scarejumpsoundone),
                                              field("scarejumpsoundtwo", &destroymebabyone::scarejumpsoundtwo)};
    static constexpr auto operations = std::tuple{operation("desroythem", &destroymebabyone::desroythem),
                                                  operation("desroyme", &destroymebabyone::desroyme)};
};

}  // namespace dh::events
