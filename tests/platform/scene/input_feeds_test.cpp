/*
 * Checks the order in which input feeds write to the world's input within a frame, and how the set
 * of feeds changes. Feeds and a probe subsystem append to one journal, so its sequence shows who
 * ran when. Both feeds and probe use the same axis, which makes the last write visible at
 * dispatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_world.h"

namespace dh::test {
namespace {

/// A subsystem that notes when the input dispatch step runs and what the input said then.
struct DispatchProbe : Subsystem {
    std::vector<std::string>* journal;
    explicit DispatchProbe(std::vector<std::string>* j) : journal(j) {}
    void dispatch_input(World& w) override {
        // An axis of 0.7 prints as "0.700000"; three characters keep "0.7".
        journal->push_back("dispatch " + std::to_string(w.input().axis(Axis::Vertical)).substr(0, 3));
    }
};

TEST(InputFeeds, RunByOrderThenAddedAndTheLastWriterWins) {
    TestWorld tw;
    std::vector<std::string> journal;
    auto feed = [&](std::string name, float value) {
        // Name and value are captured by copy because the feed runs long after this call has
        // returned.
        return [&journal, name, value](World& w) {
            journal.push_back(name);
            w.input().set_axis(Axis::Vertical, value);
        };
    };
    tw->add_subsystem(std::make_unique<DispatchProbe>(&journal));
    tw->add_input_feed(InputFeedOrder::Bot, feed("bot1", 0.5f));
    const int gone = tw->add_input_feed(InputFeedOrder::Timeline, feed("timeline1", 0.1f));
    tw->add_input_feed(InputFeedOrder::Bot, feed("bot2", 0.7f));
    tw->add_input_feed(InputFeedOrder::Timeline, feed("timeline2", 0.2f));
    tw.load(R"({"objects": []})");
    tw.step();
    // bot1 was added first but runs after the timeline feeds; bot2 writes last, so dispatch sees
    // 0.7.
    EXPECT_EQ(journal, (std::vector<std::string>{"timeline1", "timeline2", "bot1", "bot2", "dispatch 0.7"}));
    EXPECT_FLOAT_EQ(tw->input().axis(Axis::Vertical), 0.7f);

    // Removing one feed and replacing the timeline feeds leave the bot's feeds in place.
    journal.clear();
    tw->remove_input_feed(gone);
    tw.step();
    EXPECT_EQ(journal, (std::vector<std::string>{"timeline2", "bot1", "bot2", "dispatch 0.7"}));
    journal.clear();
    // Takes the place of the remaining timeline feed and keeps its position ahead of the bots.
    tw->set_input_feed(feed("scripted", 0.3f));
    tw.step();
    EXPECT_EQ(journal, (std::vector<std::string>{"scripted", "bot1", "bot2", "dispatch 0.7"}));
    journal.clear();
    tw->set_input_feed(nullptr);
    tw.step();
    EXPECT_EQ(journal, (std::vector<std::string>{"bot1", "bot2", "dispatch 0.7"}));
}

TEST(InputFeeds, FeedThatRemovesItselfAndAddsAnotherTakesEffectNextFrame) {
    TestWorld tw;
    std::vector<std::string> journal;
    int self = 0;
    // Captures self by reference: the id is assigned only once add_input_feed has returned, before
    // the first step.
    self = tw->add_input_feed(InputFeedOrder::Timeline, [&](World& w) {
        journal.push_back("once");
        w.remove_input_feed(self);
        w.add_input_feed(InputFeedOrder::Timeline, [&](World&) { journal.push_back("next"); });
    });
    tw.load(R"({"objects": []})");
    tw.step(3);
    // Frame 1 runs only the old feed, frames 2 and 3 the one it added.
    EXPECT_EQ(journal, (std::vector<std::string>{"once", "next", "next"}));
}

}  // namespace
}  // namespace dh::test
