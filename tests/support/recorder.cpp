/*
 * Journals lifecycle hooks as text lines so tests can assert their order. Each Recorder hook goes
 * through note, which appends to the shared journal and may then switch other objects.
 */
#include "tests/support/recorder.h"

#include "platform/scene/registry.h"

namespace dh::test {

std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

void Recorder::note(const char* hook) {
    journal().push_back((tag_name.empty() ? object().name() : tag_name) + "." + hook);
    // The line is already written, so hooks set off by this switch are journaled after it; target
    // must be set here, second may be empty.
    if (switch_in == hook) {
        target->set_active(switch_to);
        if (second) second->set_active(switch_to);
    }
}

void Recorder::on_create() { note("create"); }
void Recorder::on_first_frame() { note("first"); }
void Recorder::on_frame() {
    ++frames;
    note("frame");
}
void Recorder::on_late_frame() { note("late"); }
void Recorder::on_enable() { note("enable"); }
void Recorder::on_disable() { note("disable"); }
void Recorder::on_destroy() { note("destroy"); }
void Recorder::ping() { note("ping"); }
void Recorder::boom() {
    note("boom");
    target->set_name("unreachable");
}

void register_test_kinds() {
    ComponentRegistry::instance().add<Recorder>("Recorder");
    ComponentRegistry::instance().add<Ticker>("Ticker");
}

}  // namespace dh::test
