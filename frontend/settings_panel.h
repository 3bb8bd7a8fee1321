#pragma once
// The menu's settings panel: its controls move each setting a step up or down or switch it, the
// value texts follow the settings every frame, and `open` / `close` show and hide the panel.

#include <vector>

#include "frontend/GameSettings.h"
#include "platform/render/ui/image.h"
#include "platform/render/ui/text_element.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class settings_panel : public Behaviour {
public:
    /// The panel shown by `open`.
    Ref<SceneObject> panel;
    /// The value texts, one per setting in this order: master, music and effects volume, look
    /// sensitivity, invert look, field of view, head bob, brightness, eye separation, lens
    /// strength, subtitles.
    RefList<TextElement> values;
    /// The brightness calibration picture: its squares' colours scale with the brightness.
    RefList<ScreenImage> calibration;

    void on_first_frame() override;
    void on_frame() override;
    void open();
    void close();
    template <int Index, int By>
    void nudge();

    static constexpr auto fields = std::tuple{field("panel", &settings_panel::panel), field("values", &settings_panel::values),
                                              field("calibration", &settings_panel::calibration)};
    static constexpr auto operations = std::tuple{
        operation("open", &settings_panel::open),
        operation("close", &settings_panel::close),
        operation("volume_down", &settings_panel::nudge<0, -1>),
        operation("volume_up", &settings_panel::nudge<0, 1>),
        operation("music_down", &settings_panel::nudge<1, -1>),
        operation("music_up", &settings_panel::nudge<1, 1>),
        operation("effects_down", &settings_panel::nudge<2, -1>),
        operation("effects_up", &settings_panel::nudge<2, 1>),
        operation("sensitivity_down", &settings_panel::nudge<3, -1>),
        operation("sensitivity_up", &settings_panel::nudge<3, 1>),
        operation("invert_toggle", &settings_panel::nudge<4, 0>),
        operation("fov_down", &settings_panel::nudge<5, -1>),
        operation("fov_up", &settings_panel::nudge<5, 1>),
        operation("bob_toggle", &settings_panel::nudge<6, 0>),
        operation("brightness_down", &settings_panel::nudge<7, -1>),
        operation("brightness_up", &settings_panel::nudge<7, 1>),
        operation("eye_down", &settings_panel::nudge<8, -1>),
        operation("eye_up", &settings_panel::nudge<8, 1>),
        operation("lens_down", &settings_panel::nudge<9, -1>),
        operation("lens_up", &settings_panel::nudge<9, 1>),
        operation("subtitles_toggle", &settings_panel::nudge<10, 0>)};

private:
    void step(int index, int by);
    std::vector<Color> swatches_;
};

template <int Index, int By>
void settings_panel::nudge() {
    step(Index, By);
}

/// How a setting reads on the panel: "80%", "On", "70°", "64 mm".
std::string setting_text(const Setting& s, float value);

}  // namespace dh::frontend
