// Texts that come live have their faces made on a worker before the frame that first draws them.

#include <nlohmann/json.hpp>

#include "tests/platform/render/ui/ui_fixture.h"
#include "tests/support/scene_json.h"

namespace dh::test {
namespace {

using nlohmann::json;

using FacesAhead = UiTest;

TEST_F(FacesAhead, LiveTextsAndLabelsAreMadeBeforeTheirFirstFrame) {
    // Sizes no other case here uses: the default font keeps its faces for the process.
    const json menu = scene({object("Title", {component("TextElement", {{"text", "Dreadhouse"}, {"size", 83}})}),
                             object("Play", {component("ScreenControl", {{"label", "Play"}, {"label_size", 61}})}),
                             object("Unlabelled", {component("ScreenControl", {{"label_size", 59}})}),
                             object("Panel", {component("TextElement", {{"text", "Hidden"}, {"size", 47}})},
                                    {{"active", false}})});
    const std::shared_ptr<Font> font = Font::default_font();
    ASSERT_FALSE(font->has_face(83) || font->has_face(61) || font->has_face(47) || font->has_face(59));
    tw.step();  // the GUI pass's own face, made on the first frame of any scene
    tw.load(menu);
    ui().wait_for_faces();
    EXPECT_TRUE(font->has_face(83));
    EXPECT_TRUE(font->has_face(61));
    EXPECT_FALSE(font->has_face(59)) << "a control without a label draws no text";
    EXPECT_FALSE(font->has_face(47)) << "a switched-off text waits until it is shown";

    // The first frames lay the texts out with those faces and make none.
    const std::uint64_t made = Font::faces_made();
    tw.step(2);
    EXPECT_EQ(Font::faces_made(), made);
    EXPECT_EQ(&tw.get<TextElement>("Title").face(), &font->face(83));

    // A text shown later is made then, ahead of the frame that draws it.
    tw.object("Panel").set_active(true);
    ui().wait_for_faces();
    EXPECT_TRUE(font->has_face(47));
    tw.step();
    EXPECT_EQ(Font::faces_made(), made + 1);
}

}  // namespace
}  // namespace dh::test
