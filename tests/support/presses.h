#pragma once
// Scripted presses for fixtures: each key, pointer or controller button pressed goes down in the
// next frame and up in the frame after it.

#include <functional>
#include <utility>
#include <vector>

#include "platform/scene/world.h"

namespace dh::test {

class Presses {
public:
    /// The world's input feed that applies the presses; the Presses must outlive the world's use.
    std::function<void(World&)> feed() {
        return [this](World& w) { apply(w.input()); };
    }

    void key(Key k) {
        pending_.emplace_back([k](Input& in) { in.set_key(k, true); }, [k](Input& in) { in.set_key(k, false); });
    }
    void pointer(int i) {
        pending_.emplace_back([i](Input& in) { in.set_pointer_button(i, true); },
                              [i](Input& in) { in.set_pointer_button(i, false); });
    }
    void pad(int i) {
        pending_.emplace_back([i](Input& in) { in.set_pad_button(i, true); },
                              [i](Input& in) { in.set_pad_button(i, false); });
    }

private:
    using InputFn = std::function<void(Input&)>;

    void apply(Input& in) {
        for (auto& release : releases_) release(in);
        releases_.clear();
        for (auto& p : pending_) {
            p.first(in);
            releases_.push_back(std::move(p.second));
        }
        pending_.clear();
    }

    std::vector<std::pair<InputFn, InputFn>> pending_;
    std::vector<InputFn> releases_;
};

}  // namespace dh::test
