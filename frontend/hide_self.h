#pragma once
// A menu helper for controls that close their own panel: the operation `hide` switches the
// behaviour's object off (a back control that also hides itself).

#include "platform/scene/behaviour.h"

namespace dh::frontend {

class hide_self : public Behaviour {
public:
    void hide() { object().set_active(false); }

    static constexpr auto operations = std::tuple{operation("hide", &hide_self::hide)};
};

}  // namespace dh::frontend
