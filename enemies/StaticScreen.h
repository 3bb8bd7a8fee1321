#pragma once
// Television static over the view: on its first frame it builds a quad that fills the camera's
// view at `distance`, then every frame its opacity follows the health the stalker has taken
// ((100 - health) / 100) and its texture jumps to a random offset. Scene name "static screen".

#include <cstdint>
#include <memory>
#include <vector>

#include "enemies/EnemyScript.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct StaticScreen : Behaviour {
    /// Opacity written to the material every frame.
    float theAlpha = 0;
    /// The camera the quad is built for; the main camera when empty.
    Ref<Camera> theCamera;
    /// Placement of theCamera, set on the first frame.
    Ref<Placement> cameraTransform;
    /// The quad's mesh ("ScreenMesh"), created on the first frame.
    std::shared_ptr<Mesh> mesh;
    /// Texture coordinates of the four corners.
    std::vector<Vec2> uv;
    /// Corner positions in the overlay object's mesh coordinates.
    std::vector<Vec3> verts;
    /// Triangle corner indices.
    std::vector<std::int32_t> tris;
    /// Corner normals.
    std::vector<Vec3> normals;
    /// Distance of the quad in front of the camera.
    float distance = 1;
    /// The overlay renderer's own material instance.
    std::shared_ptr<Material> theMaterial;
    /// The stalker whose health the overlay shows; found by the name "Enemy" when empty.
    Ref<EnemyScript> theEnemy;

    void on_first_frame() override;
    void on_frame() override;

    /// Opacity from the lost health.
    void SetAlpha();
    /// Moves the texture by a random offset.
    void ScrollUVs();
    /// Takes the camera and the material and creates the mesh.
    void Startup();
    /// Builds the quad from the camera's view.
    void Construct();

    static constexpr auto fields = std::tuple{
        field("theAlpha", &StaticScreen::theAlpha),
        field("theCamera", &StaticScreen::theCamera),
        field("cameraTransform", &StaticScreen::cameraTransform),
        field("distance", &StaticScreen::distance),
        field("theEnemy", &StaticScreen::theEnemy)};
    static constexpr auto operations = std::tuple{
        operation("SetAlpha", &StaticScreen::SetAlpha), operation("ScrollUVs", &StaticScreen::ScrollUVs),
        operation("Startup", &StaticScreen::Startup), operation("Construct", &StaticScreen::Construct)};
};

}  // namespace dh::enemies
