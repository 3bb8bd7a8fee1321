#pragma once
// A loaded scene: its name, its index in the scene list and its root objects.

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/object.h"

namespace dh {

class World;

class Scene {
public:
    Scene(World& world, std::string name, std::string file = {}, int index = -1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    World& world() const { return *world_; }
    const std::string& name() const { return name_; }
    const std::string& file() const { return file_; }
    /// Index in the scene list, -1 for a scene loaded by file.
    int index() const { return index_; }

    /// True while the scene is the running one; objects of a scene still loading are never
    /// active in the scene.
    bool live() const { return live_; }
    void set_live(bool on) { live_ = on; }

    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    SceneObject& adopt_root(std::unique_ptr<SceneObject> o, std::size_t index = SIZE_MAX);
    std::unique_ptr<SceneObject> release_root(SceneObject& o);
    /// Number of objects in the scene, templates included.
    std::size_t object_count() const;

private:
    World* world_;
    std::string name_;
    std::string file_;
    int index_;
    bool live_ = false;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace dh
