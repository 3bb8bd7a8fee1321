#pragma once
// Keeps a touch or a mouse press that lands on an on-screen control from also turning the view.
// The input devices add finger and mouse movement into "Mouse X" and "Mouse Y" as they read SDL's
// events, before any hook runs, so the claim is made where SDL queues its events: an event
// filter notes the fingers (and the primary mouse button) that went down on a control, by the
// hit regions each UI publishes at the end of its frame, and clears the movement of their later
// motion events until they lift. Positions still move, so a held control sees where the finger
// is. The filter may run on another thread (phones): its state is behind a lock.

#include <vector>

#include "platform/render/ui/screen_rect.h"

namespace dh {

class PointerClaims {
public:
    /// One place of the screen that takes a press: a control, or UI that blocks the ones under it.
    struct Region {
        ScreenRect rect;
        bool control = false;
    };

    /// Replaces the regions of one UI (top first, in pixels of a `screen`-sized screen) and
    /// installs the event filter where it is not installed (SDL drops it when it quits).
    static void publish(const void* owner, Vec2 screen, std::vector<Region> regions);
    /// Forgets a UI; with the last one gone the filter is removed and claims are dropped.
    static void withdraw(const void* owner);
};

}  // namespace dh
