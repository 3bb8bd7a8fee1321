/*
 * Draws a top view of a loaded scene as a PNG, with an optional route laid over it. plan loads the
 * scene without running a frame, then draw_plan has collect walk the object tree and flatten
 * colliders, lights and character bodies into Contents, in world x-z. The bounds gathered on that
 * walk, widened by the route's points, fix the scale of a Canvas, so they must be complete before
 * the canvas is made. The canvas blends each colour over what is already there, which makes the
 * order of the drawing passes the order of the layers.
 */
#include "platform/app/plan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include <stb_easy_font.h>
#include <stb_image_write.h>

#include "platform/app/bot.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_body.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/light.h"
#include "platform/scene/behaviour.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

using Poly = std::vector<Vec2>;  // x-z points

// Drops the height. In the plan's 2D points, y holds world z.
Vec2 xz(Vec3 v) { return {v.x, v.z}; }

/// The convex hull of points (monotone chain), counter-clockwise.
Poly hull(Poly p) {
    // Sorting by x, then y, lets the two passes below build one side of the hull each, left to
    // right and then back.
    std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Too few points to enclose an area come back as they are. This also keeps p.size() - 1 below
    // from wrapping round on an empty list.
    if (p.size() < 3) return p;
    auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    Poly h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The way back for the other side. t is one more than the points kept so far, so this pass
    // can't pop any of the first chain.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The return pass ends on the starting point again, so the last entry is a duplicate and is
    // dropped.
    h.resize(k - 1);
    return h;
}

/// The box's outline seen from above, and its lowest and highest world heights.
Poly box_footprint(const Placement& pl, Vec3 center, Vec3 size, float& low, float& high) {
    Poly pts;
    const Mat4& m = pl.world_matrix();
    low = 1e30f, high = -1e30f;
    for (int c = 0; c < 8; ++c) {
        // The three low bits of c choose the side on each axis: c = 5 (binary 101) gives +x, -y,
        // +z. The corners are transformed one by one, so a rotated or tilted box still gets its
        // true outline once hull has dropped the inner points.
        Vec3 corner = center + Vec3((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f) * size;
        Vec3 w(m * Vec4(corner, 1));
        low = std::min(low, w.y), high = std::max(high, w.y);
        pts.push_back(xz(w));
    }
    return hull(pts);
}

// A 24-sided polygon, one corner every 15 degrees, so that round things go through the same fill
// and outline code as the rest.
Poly circle(Vec2 c, float r) {
    Poly p;
    for (int i = 0; i < 24; ++i) {
        float a = 6.2831853f * static_cast<float>(i) / 24;
        p.push_back(c + r * Vec2(std::cos(a), std::sin(a)));
    }
    return p;
}

struct Shape {
    Poly poly;
    bool trigger;
    std::string label;
    // Picks the pass for a solid shape: true is filled first and dark, false later and light.
    // Triggers are outlined whichever it is.
    bool flat;
};

/// Everything the plan shows, in world x-z.
struct Contents {
    std::vector<Shape> shapes;
    std::vector<std::pair<Vec2, float>> lights;  // position, range (0: directional)
    std::vector<std::pair<Vec2, Vec2>> starts;   // position, facing
    // Starts inside out, so the first point grown sets both ends. If nothing grows it, min.x stays
    // above max.x, which is how draw_plan recognises an empty plan.
    Vec2 min{1e30f}, max{-1e30f};

    void grow(const Poly& p) {
        for (Vec2 v : p) {
            min = glm::min(min, v);
            max = glm::max(max, v);
        }
    }
};

// Names a trigger after the type of the first Behaviour on the same object, or plainly "trigger"
// if there is none.
std::string behaviour_label(const SceneObject& o) {
    for (const auto& c : o.components())
        if (dynamic_cast<const Behaviour*>(c.get())) return c->type().name;
    return "trigger";
}

// Adds the object and, by recursion, everything below it. Each component takes the first branch
// that matches, and other kinds are ignored. Whatever is added also grows the bounds, though a
// light counts with its position and not its range.
void collect(const SceneObject& o, Contents& out) {
    const Placement& pl = o.placement();
    for (const auto& c : o.components()) {
        if (dynamic_cast<const CharacterBody*>(c.get())) {
            Vec3 f = pl.forward();
            // A body facing straight up or down has almost no x-z direction, and normalizing that
            // would divide by about zero, so it is drawn facing +z instead.
            out.starts.emplace_back(xz(pl.position()), glm::length(xz(f)) > 1e-4f ? glm::normalize(xz(f)) : Vec2(0, 1));
            out.grow({xz(pl.position())});
        } else if (auto* col = dynamic_cast<const Collider*>(c.get())) {
            Poly p;
            float low = pl.position().y, high = low;
            if (auto* b = dynamic_cast<const BoxCollider*>(col)) {
                p = box_footprint(pl, b->center(), b->size(), low, high);
            } else if (auto* s = dynamic_cast<const SphereCollider*>(col)) {
                Vec3 sc = pl.lossy_scale();
                p = circle(xz(pl.transform_point(s->center())), s->radius() * std::max({sc.x, sc.y, sc.z}));
            } else if (auto* k = dynamic_cast<const CapsuleCollider*>(col)) {
                Vec3 sc = pl.lossy_scale();
                float r = k->radius() * std::max(sc.x, sc.z);
                Vec3 axis = k->direction() == CapsuleDirection::X ? Vec3(1, 0, 0) : k->direction() == CapsuleDirection::Z ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
                // Distance from the centre to each end cap's centre, before scaling, which
                // transform_point applies. Height 2 and radius 0.5 give 0.5; a height of no more
                // than twice the radius gives 0, and both circles coincide. The hull of the two
                // circles is the outline.
                float half = std::max(0.0f, k->height() * 0.5f - k->radius());
                Poly pts = circle(xz(pl.transform_point(k->center() + axis * half)), r);
                Poly b = circle(xz(pl.transform_point(k->center() - axis * half)), r);
                pts.insert(pts.end(), b.begin(), b.end());
                p = hull(pts);
            } else if (auto* m = dynamic_cast<const MeshCollider*>(col)) {
                // Each triangle on its own keeps concave meshes right.
                for (std::size_t t = 0; t + 2 < m->triangles().size(); t += 3) {
                    Poly tri;
                    for (int i = 0; i < 3; ++i) {
                        auto idx = static_cast<std::size_t>(m->triangles()[t + static_cast<std::size_t>(i)]);
                        // An index beyond the vertex list adds no corner, so the triangle ends up
                        // with fewer than three and is left out.
                        if (idx < m->vertices().size()) tri.push_back(xz(pl.transform_point(m->vertices()[idx])));
                    }
                    if (tri.size() == 3) {
                        out.grow(tri);
                        out.shapes.push_back({tri, col->is_trigger(), "", true});
                    }
                }
                // The triangles have already been added one by one, so the shared code below has
                // nothing to do for a mesh.
                continue;
            }
            // Still empty for a collider that is none of the four kinds above.
            if (p.empty()) continue;
            out.grow(p);
            // Thin level pieces (floors, ceilings) are drawn dark, under the walls and obstacles.
            out.shapes.push_back({p, col->is_trigger(), col->is_trigger() ? behaviour_label(o) : "", high - low < 0.3f});
        } else if (auto* l = dynamic_cast<const Light*>(c.get())) {
            out.lights.emplace_back(xz(pl.position()), l->type == LightType::Directional ? 0.0f : l->range.value);
            out.grow({xz(pl.position())});
        }
    }
    for (const auto& child : o.children()) collect(*child, out);
}

// An image with a fixed mapping from world x-z to pixels. Shapes, lines and text positions are
// given in world metres; blend alone takes pixel coordinates.
class Canvas {
public:
    Canvas(int w, int h, Vec2 min, Vec2 max) : img_{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)} {
        // At least one metre each way, so a single point or a straight row of points doesn't lead
        // to a division by zero. The next two lines add a margin of 5% on each side.
        Vec2 size = glm::max(max - min, Vec2(1));
        min -= size * 0.05f;
        size *= 1.1f;
        // The smaller of the two scales, so both directions fit. Contents from 0 to 10 both ways
        // on 1100 by 1100 pixels become 11 m with the margin: 100 pixels a metre, with world (0,
        // 0) at pixel (50, 1050) and (10, 10) at (1050, 50).
        scale_ = std::min(static_cast<float>(w) / size.x, static_cast<float>(h) / size.y);
        // Centred; +z is up on the image.
        origin_ = Vec2(w * 0.5f, h * 0.5f) - Vec2(1, -1) * (min + size * 0.5f) * scale_;
        for (std::size_t i = 0; i < img_.rgba.size(); i += 4) {
            img_.rgba[i] = 14, img_.rgba[i + 1] = 15, img_.rgba[i + 2] = 20, img_.rgba[i + 3] = 255;
        }
    }
    Vec2 at(Vec2 world) const { return origin_ + Vec2(world.x, -world.y) * scale_; }
    float scale() const { return scale_; }

    // Mixes a colour with parts from 0 to 1 over a pixel. Pixels off the image are dropped here,
    // so callers needn't clip. The stored alpha is left at 255, which keeps the picture opaque.
    void blend(int x, int y, Color c) {
        if (x < 0 || y < 0 || x >= img_.width || y >= img_.height) return;
        std::uint8_t* p = &img_.rgba[(static_cast<std::size_t>(y) * img_.width + x) * 4];
        const float a = c.a;
        p[0] = static_cast<std::uint8_t>(p[0] * (1 - a) + c.r * 255 * a);
        p[1] = static_cast<std::uint8_t>(p[1] * (1 - a) + c.g * 255 * a);
        p[2] = static_cast<std::uint8_t>(p[2] * (1 - a) + c.b * 255 * a);
    }
    /// Fills a convex polygon given in world x-z.
    void fill(const Poly& world, Color c) {
        if (world.size() < 3) return;
        Poly p;
        for (Vec2 v : world) p.push_back(at(v));
        Vec2 lo = p[0], hi = p[0];
        for (Vec2 v : p) lo = glm::min(lo, v), hi = glm::max(hi, v);
        // The turning direction of the first corner that isn't straight. It is taken from the
        // pixel positions because at() flips the z axis and with it the winding; mesh triangles
        // may also come in either order.
        float sign = 0;
        for (std::size_t i = 0; i < p.size() && sign == 0; ++i) {
            Vec2 a = p[i], b = p[(i + 1) % p.size()], q = p[(i + 2) % p.size()];
            sign = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
        }
        for (int y = std::max(0, static_cast<int>(lo.y)); y <= std::min(img_.height - 1, static_cast<int>(hi.y)); ++y)
            for (int x = std::max(0, static_cast<int>(lo.x)); x <= std::min(img_.width - 1, static_cast<int>(hi.x)); ++x) {
                Vec2 q(x + 0.5f, y + 0.5f);
                bool inside = true;
                for (std::size_t i = 0; i < p.size() && inside; ++i) {
                    Vec2 a = p[i], b = p[(i + 1) % p.size()];
                    // Which side of this edge the pixel's centre is on. It is inside when no edge
                    // has it on the side opposite to sign, a test that holds for convex polygons
                    // only.
                    float e = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
                    inside = sign >= 0 ? e >= 0 : e <= 0;
                }
                if (inside) blend(x, y, c);
            }
    }
    void line(Vec2 a, Vec2 b, Color c, float width = 1) {
        a = at(a), b = at(b);
        // One more than the longer pixel distance, so steps stay under a pixel and leave no gaps,
        // and a line of zero length doesn't divide by zero.
        int n = static_cast<int>(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y))) + 1;
        // Whole pixels to each side: width 1 gives 0 and a single pixel, while 2 and 3 both give 1
        // and a stroke three pixels wide.
        int r = static_cast<int>(width / 2);
        for (int i = 0; i <= n; ++i) {
            Vec2 p = a + (b - a) * (static_cast<float>(i) / n);
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) blend(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy, c);
        }
    }
    void outline(const Poly& p, Color c, float width) {
        for (std::size_t i = 0; i < p.size(); ++i) line(p[i], p[(i + 1) % p.size()], c, width);
    }
    /// Text in stb's small vector font, `px` pixels per font unit, centred at a world point.
    void text(Vec2 world, const std::string& s, Color c, float px = 2) {
        std::vector<char> buf(1024 * (s.size() + 1));  // stb uses about 270 bytes a character
        int quads = stb_easy_font_print(0, 0, const_cast<char*>(s.c_str()), nullptr, buf.data(), static_cast<int>(buf.size()));
        float w = static_cast<float>(stb_easy_font_width(const_cast<char*>(s.c_str()))) * px;
        Vec2 o = at(world) - Vec2(w * 0.5f, 3.5f * px);
        const auto* v = reinterpret_cast<const float*>(buf.data());  // x, y, z, colour per vertex; 4 per quad
        for (int q = 0; q < quads; ++q) {
            // A quad is 16 floats, as the colour's four bytes fill one float's place. a[0] and
            // a[1] are its first corner, a[8] and a[9] the opposite one, enough for an upright
            // rectangle.
            const float* a = v + q * 16;
            int x0 = static_cast<int>(o.x + a[0] * px), y0 = static_cast<int>(o.y + a[1] * px);
            int x1 = static_cast<int>(o.x + a[8] * px), y1 = static_cast<int>(o.y + a[9] * px);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) blend(x, y, c);
        }
    }
    // Moves the pixels out, so nothing may be drawn on the canvas afterwards.
    Image take() { return std::move(img_); }

private:
    Image img_;
    Vec2 origin_;
    float scale_ = 1;
};

}  // namespace

Image draw_plan(const Scene& scene, int width, int height, const std::vector<Vec3>& route) {
    Contents c;
    for (const auto& r : scene.roots()) collect(*r, c);
    for (Vec3 p : route) c.grow({xz(p)});
    // Nothing to show: an empty 10 m square around the origin.
    if (c.min.x > c.max.x) c.min = Vec2(-5), c.max = Vec2(5);
    Canvas canvas(width, height, c.min, c.max);
    // A metre grid, faint, for scale.
    const Color grid{0.3f, 0.32f, 0.4f, 0.25f};
    // Starting from a whole number keeps the lines on whole metres: a minimum of -3.4 starts at
    // -6. The 2 m of overhang carries the grid into the margin, and what falls off the image is
    // dropped.
    for (float x = std::floor(c.min.x) - 2; x <= c.max.x + 2; x += 1) canvas.line({x, c.min.y - 2}, {x, c.max.y + 2}, grid);
    for (float z = std::floor(c.min.y) - 2; z <= c.max.y + 2; z += 1) canvas.line({c.min.x - 2, z}, {c.max.x + 2, z}, grid);
    for (const Shape& s : c.shapes)
        if (!s.trigger && s.flat) canvas.fill(s.poly, Color{0.24f, 0.24f, 0.26f, 0.6f});
    for (const Shape& s : c.shapes)
        if (!s.trigger && !s.flat) canvas.fill(s.poly, Color{0.72f, 0.72f, 0.72f, 0.9f});
    for (const auto& [p, range] : c.lights) {
        if (range > 0) canvas.outline(circle(p, range), Color{1, 0.85f, 0.3f, 0.25f}, 1);
        canvas.fill(circle(p, 0.15f), Color{1, 0.85f, 0.3f, 1});
    }
    // Starts at 1 because each line needs the point before it; an empty route or a single point
    // draws nothing.
    for (std::size_t i = 1; i < route.size(); ++i) canvas.line(xz(route[i - 1]), xz(route[i]), Color{0.3f, 0.9f, 1, 0.9f}, 2);
    for (const Shape& s : c.shapes)
        if (s.trigger) canvas.outline(s.poly, Color{1, 0.5f, 0.1f, 1}, 2);
    for (const auto& [p, f] : c.starts) {
        canvas.fill(circle(p, 0.3f), Color{0.2f, 0.9f, 0.3f, 1});
        // The facing line is 0.8 m long, so it sticks out of the 0.3 m disc.
        canvas.line(p, p + f * 0.8f, Color{0.2f, 0.9f, 0.3f, 1}, 3);
    }
    // Labels last, on top; centred on each trigger.
    for (const Shape& s : c.shapes) {
        if (!s.trigger) continue;
        // The mean of the corners. collect adds no shape without corners, so the division has a
        // count above zero.
        Vec2 mid(0);
        for (Vec2 v : s.poly) mid += v;
        canvas.text(mid / static_cast<float>(s.poly.size()), s.label, Color{1, 0.75f, 0.45f, 1});
    }
    return canvas.take();
}

// Accepts three forms: a bot route with "steps", an object with "points", or a bare list of
// points. A malformed file throws, and plan turns that into its error message.
std::vector<Vec3> read_route(const std::filesystem::path& file) {
    nlohmann::json j = read_json_file(file);
    if (j.is_object() && j.contains("steps")) {
        // A bot route: the points its "go" steps walk to, on the ground unless they give a height.
        std::vector<Vec3> out;
        for (const Route::Step& step : Route::load(file).steps)
            if (step.kind == Route::Kind::Go) out.push_back(step.point);
        return out;
    }
    const nlohmann::json* points = &j;
    // Points into j rather than copying, and comparing it with &j below tells the two forms apart
    // in messages: "/points/2" or "/2".
    if (j.is_object() && j.contains("points")) points = &j["points"];
    if (!points->is_array()) throw std::runtime_error(file.string() + ": expected a list of [x, y, z] points");
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < points->size(); ++i) {
        const auto& p = (*points)[i];
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
            throw std::runtime_error(file.string() + ": /" + (points == &j ? "" : std::string("points/")) +
                                     std::to_string(i) + ": expected [x, y, z]");
        out.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
    }
    return out;
}

int plan(const PlanOptions& o) {
    register_all();
    World world;
    try {
        // Read before the project and scene are loaded, so a bad route file fails early.
        std::vector<Vec3> route = o.route.empty() ? std::vector<Vec3>{} : read_route(o.route);
        world.scenes().set_data_root(o.data.empty() ? default_data_root() : o.data);
        world.scenes().load_project();
        install_modules(world, RunOptions{});
        auto entry = world.scenes().resolve(o.scene);
        if (!entry) throw std::runtime_error("unknown scene \"" + o.scene + "\": not an index or name of the scene list, nor a scene file");
        world.scenes().load_now(*entry);
        Image img = draw_plan(world.scene(), o.width, o.height, route);
        // The stride is four bytes a pixel with no padding between rows. The writer returns 0 on
        // failure.
        if (!stbi_write_png(o.out.string().c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4))
            throw std::runtime_error("cannot write " + o.out.string());
    } catch (const std::exception& e) {
        std::cerr << "dreadhouse: " << e.what() << "\n";
        return 1;
    }
    std::cout << "plan written to " << o.out.string() << "\n";
    return 0;
}

}  // namespace dh
