#include <gtest/gtest.h>

#include "platform/scene/object_path.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

struct PathCase {
    const char* path;
    const char* from;   // object "./" starts at, or nullptr
    const char* found;  // the expected object's full path, or nullptr for none
};

class ObjectPathRule : public ::testing::TestWithParam<PathCase> {
protected:
    // Two roots named "A": only the second has "C" under it.
    void SetUp() override {
        tw.load(R"({"objects": [
            {"name": "A", "children": [{"name": "B", "children": [{"name": "D"}]}]},
            {"name": "A", "tag": "second", "children": [{"name": "C"}]}]})");
    }
    TestWorld tw;
};

TEST_P(ObjectPathRule, FindsTheSameObjectEverywhere) {
    const PathCase& c = GetParam();
    const ObjectList& roots = tw->scene().roots();
    SceneObject* from = c.from ? find_object_path(roots, c.from) : nullptr;
    SceneObject* o = find_object_path(roots, c.path, from);
    if (c.found) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->path(), c.found);
    } else {
        EXPECT_EQ(o, nullptr) << o->path();
    }
    // References in scene data follow the same rule.
    FieldReader reader(from, tw->assets(), "x");
    reader.set_scope(&roots);
    EXPECT_EQ(reader.resolve_object(c.path), o);
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectPathRule,
                         ::testing::Values(PathCase{"A/B/D", nullptr, "A/B/D"},
                                           PathCase{"/A/B/D", nullptr, "A/B/D"},  // a leading "/" changes nothing
                                           PathCase{"A//B/", nullptr, "A/B"},
                                           PathCase{"A/C", nullptr, "A/C"},       // the second "A" has it
                                           PathCase{"A", nullptr, "A"},
                                           PathCase{"B", nullptr, nullptr},       // not a root
                                           PathCase{"", nullptr, nullptr},
                                           PathCase{"/", nullptr, nullptr},
                                           PathCase{"./D", "A/B", "A/B/D"},
                                           PathCase{".", "A/B", "A/B"},
                                           PathCase{"./D", nullptr, nullptr},     // no object to start from
                                           PathCase{"./Nope", "A/B", nullptr}));

TEST_F(ObjectPathRule, WorldLookupsTakeActiveObjectsOnly) {
    tw.step();
    tw.object("A/B").set_active(false);
    EXPECT_FALSE(tw->find("A/B/D"));
    EXPECT_FALSE(tw->find("/A/B"));
    EXPECT_EQ(tw->find("/A/C").get(), &tw.object("A/C"));
}

}  // namespace
}  // namespace dh::test
