/*
 * Each call made during a pass is recorded in call order: containers and laid-out elements become
 * nodes in a flat vector linked by index, and drawable elements also become entries in items_. The
 * bottom of stack_ is the screen-wide root and its top is the container that receives the next
 * element. end_pass() then works area by area: natural() measures from the leaves up, and place()
 * hands out space from the top down and writes the final rectangles into items_. draw() reads only
 * those items, so it can run until the next begin_pass() clears them. Outside a pass the recording
 * calls do nothing.
 */
#include "platform/render/ui/gui.h"

#include <algorithm>
#include <cmath>

#include "platform/render/ui/draw_list.h"
#include "platform/render/ui/ui_system.h"

namespace dh {

Gui::Gui() = default;

// Both natural() and draw() measure with this face, so changing the font or font size between
// end_pass() and draw() leaves the text measured differently from the rectangles laid out for it.
const FontFace& Gui::face() const { return (font_ ? font_ : Font::default_font())->face(style_.font_size); }

void Gui::begin_pass(Vec2 screen) {
    in_pass_ = true;
    screen_ = screen;
    nodes_.clear();
    items_.clear();
    problems_.clear();
    stack_.clear();
    // Node 0 covers the screen and is never popped during a pass, so add() can rely on
    // stack_.back() and current_area() finds an area.
    Node root;
    root.kind = Kind::Area;
    root.rect = {0, 0, screen.x, screen.y};
    nodes_.push_back(root);
    stack_.push_back(0);
}

int Gui::add(Kind kind) {
    const int parent = stack_.back();
    Node node;
    node.kind = kind;
    // This may reallocate nodes_, so a reference to a node must be taken after add(), not held
    // across it.
    nodes_.push_back(std::move(node));
    const int n = static_cast<int>(nodes_.size()) - 1;
    nodes_[static_cast<std::size_t>(n)].parent = parent;
    // An area records its parent but is not one of its children, so it takes no room in the
    // enclosing group; end_pass() lays it out separately.
    if (kind != Kind::Area && kind != Kind::Absolute) nodes_[static_cast<std::size_t>(parent)].children.push_back(n);
    return n;
}

int Gui::current_area() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (nodes_[static_cast<std::size_t>(*it)].kind == Kind::Area) return *it;
    return 0;
}

void Gui::open(Kind kind) {
    if (!in_pass_) return;
    stack_.push_back(add(kind));
}

void Gui::close(Kind kind, const char* what) {
    if (!in_pass_) return;
    // Find the innermost open container of this kind; close what was left open inside it.
    auto it = std::find_if(stack_.rbegin(), stack_.rend() - 1,
                           [&](int n) { return nodes_[static_cast<std::size_t>(n)].kind == kind; });
    // The search leaves out the root, so an end call without its begin is reported here and
    // changes nothing.
    if (it == stack_.rend() - 1) {
        problems_.push_back(std::string("end_") + what + " without begin_" + what);
        return;
    }
    // Turns the reverse iterator into a stack index. With the stack {0, 3, 5, 7} and a match at
    // node 3, the distance to rend() is 2 and keep is 1: nodes 7 and 5 are reported as left open,
    // and the resize leaves only the root.
    const std::size_t keep = static_cast<std::size_t>(std::distance(it, stack_.rend())) - 1;
    for (std::size_t i = stack_.size() - 1; i > keep; --i) {
        const Kind k = nodes_[static_cast<std::size_t>(stack_[i])].kind;
        problems_.push_back(std::string(k == Kind::Area ? "begin_area" : k == Kind::Horizontal ? "begin_horizontal" : "begin_vertical") +
                            " without its end before end_" + what);
    }
    stack_.resize(keep);
}

void Gui::begin_area(const ScreenRect& rect) {
    if (!in_pass_) return;
    const ScreenRect outer = nodes_[static_cast<std::size_t>(current_area())].rect;  // add() may move the nodes
    const int n = add(Kind::Area);
    nodes_[static_cast<std::size_t>(n)].rect = {outer.x + rect.x, outer.y + rect.y, rect.width, rect.height};
    stack_.push_back(n);
}

void Gui::end_area() { close(Kind::Area, "area"); }
void Gui::begin_horizontal() { open(Kind::Horizontal); }
void Gui::end_horizontal() { close(Kind::Horizontal, "horizontal"); }
void Gui::begin_vertical() { open(Kind::Vertical); }
void Gui::end_vertical() { close(Kind::Vertical, "vertical"); }

void Gui::flexible_space() {
    if (in_pass_) add(Kind::Flexible);
}

void Gui::space(float pixels) {
    if (!in_pass_) return;
    // A negative gap counts as zero, so it can't pull neighbours over each other.
    nodes_[static_cast<std::size_t>(add(Kind::Space))].pixels = std::max(0.0f, pixels);
}

void Gui::box(std::string_view text) {
    if (!in_pass_) return;
    Node& n = nodes_[static_cast<std::size_t>(add(Kind::Box))];
    n.text = text;
    n.item_kind = Item::Kind::Box;
    // The node remembers its item by index because items_ may still grow. The item's rectangle and
    // clip stay empty until place() fills them in.
    n.item = static_cast<int>(items_.size());
    items_.push_back(Item{Item::Kind::Box, {}, std::string(text), {}});
}

void Gui::label(std::string_view text) {
    if (!in_pass_) return;
    Node& n = nodes_[static_cast<std::size_t>(add(Kind::Label))];
    n.text = text;
    n.item_kind = Item::Kind::Label;
    n.item = static_cast<int>(items_.size());
    items_.push_back(Item{Item::Kind::Label, {}, std::string(text), {}});
}

void Gui::box(const ScreenRect& rect, std::string_view text) {
    if (!in_pass_) return;
    const ScreenRect area = nodes_[static_cast<std::size_t>(current_area())].rect;
    // The rectangle is resolved at once and no node is made, so this element neither moves its
    // neighbours nor is moved by them, yet it keeps its place in the drawing order.
    items_.push_back(Item{Item::Kind::Box, {area.x + rect.x, area.y + rect.y, rect.width, rect.height}, std::string(text), area});
}

void Gui::label(const ScreenRect& rect, std::string_view text) {
    if (!in_pass_) return;
    const ScreenRect area = nodes_[static_cast<std::size_t>(current_area())].rect;
    items_.push_back(Item{Item::Kind::Label, {area.x + rect.x, area.y + rect.y, rect.width, rect.height}, std::string(text), area});
}

float Gui::margin(int n) const {
    const Kind k = nodes_[static_cast<std::size_t>(n)].kind;
    return k == Kind::Box || k == Kind::Label ? style_.margin : 0;
}

// The search goes down through nested groups, so one flexible space deep inside makes each group
// around it a stretcher as well, up to the enclosing area.
bool Gui::stretches(int n, bool horizontal) const {
    const Node& node = nodes_[static_cast<std::size_t>(n)];
    if (node.kind == Kind::Flexible) return true;
    if (node.kind != Kind::Horizontal && node.kind != Kind::Vertical) return false;
    return std::any_of(node.children.begin(), node.children.end(), [&](int c) { return stretches(c, horizontal); });
}

// Measures children before their parent and stores each result in the node for place(). A text of
// 50 x 16 pixels with the default padding of 6 and 3 becomes 62 x 22.
Vec2 Gui::natural(int n) {
    Node& node = nodes_[static_cast<std::size_t>(n)];
    switch (node.kind) {
        case Kind::Box:
        case Kind::Label: {
            Vec2 m = face().measure(node.text);
            node.natural = {m.x + 2 * style_.padding_x, m.y + 2 * style_.padding_y};
            break;
        }
        case Kind::Space: {
            // A gap has length only along its parent's direction; an area counts as vertical here.
            const bool across = nodes_[static_cast<std::size_t>(node.parent)].kind == Kind::Horizontal;
            node.natural = across ? Vec2{node.pixels, 0} : Vec2{0, node.pixels};
            break;
        }
        case Kind::Flexible:
        case Kind::Absolute: node.natural = {0, 0}; break;
        case Kind::Horizontal:
        case Kind::Vertical:
        case Kind::Area: {
            const bool horizontal = node.kind == Kind::Horizontal;
            float along = 0, cross = 0;
            const std::vector<int> children = node.children;
            for (std::size_t i = 0; i < children.size(); ++i) {
                const Vec2 s = natural(children[i]);
                const float m = margin(children[i]);
                along += horizontal ? s.x : s.y;
                cross = std::max(cross, (horizontal ? s.y : s.x) + 2 * m);
                // Adjoining margins collapse to the larger one. Boxes 62 and 40 wide with margin 4
                // need 4 + 62 + 4 + 40 + 4 = 114. A space has no margin of its own but its
                // neighbours keep theirs, so space(10) between two such boxes parts them by 18.
                along += i == 0 ? m : std::max(m, margin(children[i - 1]));
            }
            if (!children.empty()) along += margin(children.back());
            nodes_[static_cast<std::size_t>(n)].natural = horizontal ? Vec2{along, cross} : Vec2{cross, along};
            break;
        }
    }
    return nodes_[static_cast<std::size_t>(n)].natural;
}

// Needs the natural sizes of the whole subtree, so natural() must have run on the area first. The
// clip is passed down unchanged: groups don't clip, only their area does.
void Gui::place(int n, const ScreenRect& r, const ScreenRect& clip) {
    const Node& node = nodes_[static_cast<std::size_t>(n)];
    const bool horizontal = node.kind == Kind::Horizontal;
    const std::vector<int>& children = node.children;
    if (children.empty()) return;

    float total = 0;
    int stretchers = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Node& c = nodes_[static_cast<std::size_t>(children[i])];
        total += horizontal ? c.natural.x : c.natural.y;
        total += i == 0 ? margin(children[i]) : std::max(margin(children[i]), margin(children[i - 1]));
        if (stretches(children[i], horizontal)) ++stretchers;
    }
    total += margin(children.back());
    const float length = horizontal ? r.width : r.height;
    // In a row 400 wide holding those two boxes between two flexible spaces, the total is 114 and
    // each space gets (400 - 114) / 2 = 143. When the contents overflow the share is zero and they
    // run on past the edge.
    const float extra = stretchers ? std::max(0.0f, length - total) / static_cast<float>(stretchers) : 0;

    float cursor = (horizontal ? r.x : r.y) + margin(children.front());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int ci = children[i];
        const Node& c = nodes_[static_cast<std::size_t>(ci)];
        const bool group = c.kind == Kind::Horizontal || c.kind == Kind::Vertical;
        const float along = (horizontal ? c.natural.x : c.natural.y) + (stretches(ci, horizontal) ? extra : 0);
        const float m = margin(ci);
        ScreenRect cr;
        // A group fills its parent across the direction of layout, while a box or label keeps its
        // natural size there and is moved in by its margin.
        if (horizontal) cr = {cursor, r.y + m, along, group ? r.height : c.natural.y};
        else cr = {r.x + m, cursor, group ? r.width : c.natural.x, along};
        if (group) place(ci, cr, clip);
        else if (c.item >= 0) {
            items_[static_cast<std::size_t>(c.item)].rect = cr;
            items_[static_cast<std::size_t>(c.item)].clip = clip;
        }
        cursor += along;
        // Must use the same gap rule as the total above, or stretched contents would no longer end
        // exactly at the group's edge.
        if (i + 1 < children.size()) cursor += std::max(m, margin(children[i + 1]));
    }
}

std::vector<std::string> Gui::end_pass() {
    if (!in_pass_) return {};
    // Containers still open are reported innermost first. The root stays, as it has no begin call
    // to match.
    while (stack_.size() > 1) {
        const Kind k = nodes_[static_cast<std::size_t>(stack_.back())].kind;
        problems_.push_back(std::string(k == Kind::Area ? "begin_area" : k == Kind::Horizontal ? "begin_horizontal" : "begin_vertical") +
                            " without its end in the GUI pass");
        stack_.pop_back();
    }
    // Groups are reached through their area, so only areas start a layout. Measuring has to come
    // before placing, which reads the stored sizes.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].kind != Kind::Area) continue;
        natural(static_cast<int>(i));
        place(static_cast<int>(i), nodes_[i].rect, nodes_[i].rect);
    }
    in_pass_ = false;
    return std::move(problems_);
}

void Gui::draw(DrawList& out) const {
    std::shared_ptr<Font> font = font_ ? font_ : Font::default_font();
    const FontFace& f = face();
    for (const Item& item : items_) {
        const Vec2 m = f.measure(item.text);
        if (item.kind == Item::Kind::Box) {
            out.rect(item.rect, style_.box_color, item.clip);
            // Rounding down puts the text block on whole pixels: text 50 wide in a box at x 10 and
            // 101 wide would start at 35.5 and is moved to 35.
            const ScreenRect block{std::floor(item.rect.x + (item.rect.width - m.x) * 0.5f),
                                   std::floor(item.rect.y + (item.rect.height - m.y) * 0.5f), m.x, m.y};
            out.text(block, font, f, item.text, style_.text_color, TextAlign::Centre, item.clip);
        } else {
            const ScreenRect block{std::floor(item.rect.x + style_.padding_x),
                                   std::floor(item.rect.y + (item.rect.height - m.y) * 0.5f), m.x, m.y};
            out.text(block, font, f, item.text, style_.text_color, TextAlign::Left, item.clip);
        }
    }
}

Gui& gui(World& world) { return UiSystem::of(world).gui(); }

}  // namespace dh
