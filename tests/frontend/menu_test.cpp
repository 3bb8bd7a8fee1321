#include <map>

#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

const std::vector<std::string> kPanels = {"logo", "start_first", "tovik", "creditos", "controles", "jugar",
                                          "return_controls", "play_nomal", "play_vr", "return_play", "cast",
                                          "daydream", "Controls_tactil", "credits"};

/// One object per field of the menu behaviour, all switched `on` or off, and the behaviour on
/// "Canvas" pointing at them.
json menu_scene(const std::map<std::string, bool>& start, const std::string& left_empty = "") {
    json menu = {{"type", "main_menu_controlle"}};
    json objects = json::array();
    for (const auto& name : kPanels) {
        objects.push_back({{"name", name}, {"active", start.at(name)}});
        menu[name] = name == left_empty ? json(nullptr) : json(name);
    }
    objects.push_back({{"name", "Canvas"}, {"components", json::array({menu})}});
    return {{"objects", objects}};
}

struct Step {
    std::string object;
    bool on;
};

/// The table of the menu: every operation's switches, in order.
const std::map<std::string, std::vector<Step>> kTable = {
    {"second_screen",
     {{"start_first", false}, {"tovik", false}, {"creditos", true}, {"controles", true}, {"jugar", true},
      {"logo", false}, {"Controls_tactil", false}, {"play_nomal", false}, {"play_vr", false}, {"cast", false},
      {"daydream", false}, {"credits", false}}},
    {"controls",
     {{"Controls_tactil", true}, {"creditos", false}, {"controles", false}, {"jugar", false},
      {"return_controls", true}, {"play_nomal", false}, {"play_vr", false}, {"cast", false}, {"daydream", false},
      {"return_play", false}, {"credits", false}}},
    {"play",
     {{"play_nomal", true}, {"play_vr", true}, {"cast", true}, {"daydream", true}, {"return_controls", false},
      {"return_play", true}, {"Controls_tactil", false}, {"creditos", false}, {"controles", false}, {"jugar", false}}},
    {"creidts", {{"credits", true}, {"return_controls", true}}},
    {"normal", {}},
    {"vr", {}},
};

class Menu : public FrontendTest {
protected:
    void run(const std::string& op) {
        events.clear();
        call("Canvas", "main_menu_controlle", op);
    }
    /// The objects switched, in order, as the trace saw them.
    std::vector<std::string> switched() const {
        std::vector<std::string> out;
        for (const auto& e : of("active")) out.push_back(e["object"].get<std::string>() + (e["active"] ? "+" : "-"));
        return out;
    }
};

TEST_F(Menu, EveryOperationSwitchesItsObjectsInOrderAndLeavesTheRestFromAnyStart) {
    for (const auto& [op, steps] : kTable) {
        // From the opposite of every target state, each step shows in the trace, in order.
        std::map<std::string, bool> opposite;
        for (const auto& name : kPanels) opposite[name] = false;
        for (const auto& s : steps) opposite[s.object] = !s.on;
        load(menu_scene(opposite));
        run(op);
        std::vector<std::string> expected;
        for (const auto& s : steps) expected.push_back(s.object + (s.on ? "+" : "-"));
        EXPECT_EQ(switched(), expected) << op;

        // From all on and from all off, the named objects end as the table says and the others
        // keep their state.
        for (bool start : {true, false}) {
            std::map<std::string, bool> all;
            for (const auto& name : kPanels) all[name] = start;
            load(menu_scene(all));
            run(op);
            for (const auto& name : kPanels) {
                bool want = start;
                for (const auto& s : steps)
                    if (s.object == name) want = s.on;
                EXPECT_EQ(active(name), want) << op << " from all " << (start ? "on" : "off") << ": " << name;
            }
        }
    }
}

TEST_F(Menu, CreditsKeepTheMainRowAndTheBackControlsNeverShowTogether) {
    std::map<std::string, bool> first;
    for (const auto& name : kPanels) first[name] = false;
    first["logo"] = first["start_first"] = first["tovik"] = true;
    load(menu_scene(first));
    run("second_screen");
    run("creidts");
    for (const char* name : {"creditos", "controles", "jugar", "credits", "return_controls"}) EXPECT_TRUE(active(name)) << name;
    run("second_screen");
    EXPECT_FALSE(active("credits"));
    EXPECT_TRUE(active("return_controls"));  // left as it is
    run("play");
    EXPECT_FALSE(active("return_controls"));
    EXPECT_TRUE(active("return_play"));
    run("controls");
    EXPECT_TRUE(active("return_controls"));
    EXPECT_FALSE(active("return_play"));
}

TEST_F(Menu, ModeOperationsOnlyLogAndAnEmptyReferenceEndsTheOperationThere) {
    std::map<std::string, bool> off;
    for (const auto& name : kPanels) off[name] = false;
    load(menu_scene(off));
    run("normal");
    run("vr");
    EXPECT_TRUE(tw.logged("carge escena normal"));
    EXPECT_TRUE(tw.logged("cargue escena vr"));
    EXPECT_TRUE(switched().empty());

    load(menu_scene(off, "jugar"));
    run("controls");  // on Controls_tactil, off creditos, off controles, then the empty jugar
    EXPECT_TRUE(active("Controls_tactil"));
    EXPECT_FALSE(active("return_controls"));
}

}  // namespace
}  // namespace dh::test
