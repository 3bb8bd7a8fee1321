/*
 * Runs the stairs section by switching objects and writing one shared breathing level,
 * "breather_sound", where the latest write wins. In the jump scare, the entry queues delayed
 * calls; two of them only flip fade flags, and the frame callback turns those flags into the
 * fader's alpha.
 */
#include "events/stairs_triggers.h"

#include <charconv>

#include "platform/render/mesh_renderer.h"

namespace dh::events {

using core::keys::breather_sound;

void Start_Stairs::on_enter() {
    show(Sounds);
    show(ScareJumpStairs);
    write(breather_sound, 0.5f);
}

void ScareJump_Stairs::on_first_frame() { audio_ = object().get<AudioSource>(); }

void ScareJump_Stairs::on_enter() {
    if (once_) return;
    once_ = true;
    show(LightScareJump);
    show(ScareJump);
    play(audio_, shockaudio, 0.9f);
    show(FaderObject);
    // The fade-in takes 3 s, so the screen is at full alpha by about 3.5 s, before the figure goes
    // and `Character` moves. The fade-out runs from 4.5 s to about 7.5 s, just ahead of the final
    // switch-off.
    invoke<&ScareJump_Stairs::FadeIn>(0.5);
    invoke<&ScareJump_Stairs::deactivatejumpscare>(3.6);
    invoke<&ScareJump_Stairs::Teleport>(3.8);
    invoke<&ScareJump_Stairs::FadeOut>(4.5);
    invoke<&ScareJump_Stairs::sounds>(7);
    invoke<&ScareJump_Stairs::eliminate>(7.6);
}

void ScareJump_Stairs::FadeIn() {
    // The two flags are set as a pair so that only one fade drives the alpha.
    lerping_ = true;
    deslerping_ = false;
}

void ScareJump_Stairs::deactivatejumpscare() {
    hide(LightScareJump);
    hide(ScareJump);
    write(breather_sound, 0.4f);
}

void ScareJump_Stairs::Teleport() {
    Character->placement().set_position(X->placement().position());
    write(breather_sound, 0.3f);
}

void ScareJump_Stairs::FadeOut() {
    lerping_ = false;
    deslerping_ = true;
    write(breather_sound, 0.2f);
}

void ScareJump_Stairs::sounds() { write(breather_sound, 0.1f); }

void ScareJump_Stairs::eliminate() {
    hide(ScareJump);
    hide(FaderObject);
    hide(LightScareJump);
}

void ScareJump_Stairs::paint_fader() { FaderObject->get<MeshRenderer>()->material()->set_color("_Color", colourPicker); }

void ScareJump_Stairs::on_frame() {
    if (input().key_down(Key::L)) {
        currentLerpTime_ = 0;
        lerping_ = true;
        deslerping_ = false;
    }
    if (lerping_) {
        // Capped at 3 s so alpha stops at 1; 1.5 s in, it is 1.5 / 3 = 0.5.
        currentLerpTime_ = std::min(currentLerpTime_ + time().delta(), lerpTime_);
        colourPicker.a = currentLerpTime_ / lerpTime_;
        paint_fader();
    }
    if (input().key_down(Key::O)) {
        lerping_ = false;
        deslerping_ = true;
    }
    if (deslerping_) {
        // Counts down from 3, so after 1 s alpha is 2 / 3, and it stays at 0 once the time is used
        // up.
        deslerptime_ -= time().delta();
        if (deslerptime_ <= 0) deslerptime_ = 0;
        colourPicker.a = deslerptime_ / lerpTime_;
        paint_fader();
    }
}

void eliminate_stairs_1::on_first_frame() { played_ = false; }

void eliminate_stairs_1::on_enter() {
    if (played_) return;
    played_ = true;
    hide(stairs);
    hide(sounds);
    hide(main);
    hide(him);
    play(source, sound, 0.6f);
}

void eliminate_stairs_2::on_enter() {
    hide(stairs);
    hide(sounds);
    hide(main);
    hide(me);
    hide(him);
}

// An entry within the first second has its 0.6 overwritten by this call.
void enter_LF_Breather::on_first_frame() { invoke<&enter_LF_Breather::Restaure>(1); }

void enter_LF_Breather::on_enter() { write(breather_sound, 0.6f); }

void enter_LF_Breather::Restaure() {
    write(breather_sound, 0.3f);
    const float level = core::get(prefs(), breather_sound);
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, level).ptr;
    // to_chars writes no terminating null, so the string is built from the range it returned.
    log().info("sound level: " + std::string(text, end));
}

void exit_LF_Breather::on_enter() { write(breather_sound, 0.3f); }

}  // namespace dh::events
