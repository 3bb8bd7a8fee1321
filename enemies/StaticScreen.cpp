#include "enemies/StaticScreen.h"

#include <cmath>

#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"

namespace dh::enemies {

namespace {

/// The main colour the overlay's texture is tinted with.
constexpr const char* kColor = "_Color";

}  // namespace

void StaticScreen::on_first_frame() {
    Startup();
    if (!theEnemy) theEnemy = world().find("Enemy")->get<EnemyScript>();
}

void StaticScreen::on_frame() {
    SetAlpha();
    ScrollUVs();
}

void StaticScreen::Startup() {
    if (!theCamera) theCamera = Camera::main(world());
    cameraTransform = theCamera->object().placement();
    theMaterial = object().get<MeshRenderer>()->material();
    theMaterial->set_color(kColor, Color{1, 1, 1, 1});
    auto filter = object().get<MeshFilter>();
    mesh = std::make_shared<Mesh>();
    filter->set_mesh(mesh);
    mesh->set_name("ScreenMesh");
    Construct();
}

void StaticScreen::Construct() {
    Mesh& m = *required(mesh, "mesh");
    m.clear();
    verts.assign(4, Vec3(0));
    uv.assign(4, Vec2(0));
    tris.assign(6, 0);
    normals.assign(4, Vec3(0));

    // The corners in world space, then in the overlay's own coordinates: for an overlay without
    // rotation or scale that is the offset from it to the camera plus the corner, and an overlay
    // that turns with the camera (its child) still covers the view when built with it turned.
    const Placement& self = object().placement();
    Vec3 p = cameraTransform->position();
    Vec3 r = cameraTransform->right(), u = cameraTransform->up(), f = cameraTransform->forward();
    float hh = distance * std::tan(theCamera->fov * 0.5f * 0.017453292f);
    float hw = hh * theCamera->aspect_ratio();

    verts[0] = self.inverse_transform_point(p - r * hw + u * hh + f * distance);
    verts[1] = self.inverse_transform_point(p + r * hw + u * hh + f * distance);
    verts[2] = self.inverse_transform_point(p - r * hw - u * hh + f * distance);
    verts[3] = self.inverse_transform_point(p + r * hw - u * hh + f * distance);
    uv[0] = {0, 1};
    uv[1] = {1, 1};
    uv[2] = {0, 0};
    uv[3] = {1, 0};
    tris = {0, 1, 2, 2, 1, 3};
    normals.assign(4, Vec3(0, 0, -1));

    m.set_vertices(verts);
    m.set_uvs(uv);
    m.set_triangles(tris);
    m.set_normals(normals);
    m.recalculate_bounds();
    m.recalculate_normals();
}

void StaticScreen::SetAlpha() {
    theAlpha = (100 - theEnemy->health) * 0.01f;
    Material& material = *required(theMaterial, "theMaterial");
    Color c = material.get_color(kColor);
    material.set_color(kColor, Color{c.r, c.g, c.b, theAlpha});
}

void StaticScreen::ScrollUVs() {
    float du = random().range(-0.5f, 0.5f);
    float dv = random().range(-0.5f, 0.5f);
    for (Vec2& t : uv) t += Vec2(du, dv);
    required(mesh, "mesh")->set_uvs(uv);
}

}  // namespace dh::enemies
