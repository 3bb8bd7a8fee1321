/*
 * Keeps a Bullet dynamics world in agreement with the scene's colliders, rigid bodies and player
 * bodies. Components report that they were enabled, changed or disabled; most of that work is
 * queued and flush() turns it into Bullet objects, before a step and before a ray cast. A step
 * copies moved placements in, drives the player bodies, simulates once, writes the poses back,
 * compares the contents of the trigger volumes with the step before, and only then calls the
 * scene. Every Bullet object added here carries a BulletObject as its user pointer, through which
 * the filters and queries find their way back to the component.
 */
#include "platform/physics/physics_core.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/physics/character_body.h"
#include "platform/physics/character_motor.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world.h"

namespace dh::detail {

namespace {

// Gives null for a null object and for one without a user pointer, so callers test the result
// before they use it.
BulletObject* info_of(const btCollisionObject* o) {
    return o ? static_cast<BulletObject*>(o->getUserPointer()) : nullptr;
}
BulletObject* info_of(const btBroadphaseProxy* p) {
    return p ? info_of(static_cast<const btCollisionObject*>(p->m_clientObject)) : nullptr;
}

// Carries position and rotation only. Scale has no place in a rigid transform: it goes into the
// shape through build_shape().
btTransform pose_of(const Placement& p) {
    btTransform t;
    t.setOrigin(to_bt(p.position()));
    t.setRotation(to_bt(p.rotation()));
    return t;
}

int group_of(BodyKind k) {
    switch (k) {
        case BodyKind::Static: return kGroupStatic;
        case BodyKind::Trigger: return kGroupTrigger;
        case BodyKind::Dynamic: return kGroupDynamic;
        case BodyKind::Kinematic: return kGroupKinematic;
        case BodyKind::Character: return kGroupCharacter;
    }
    return kGroupStatic;
}

// The controller's own sweeps take their group and mask from the ghost's broadphase proxy, so
// PairFilter alone would not limit them. With collisions off, static geometry stays in the mask
// and the player body still stands on the ground.
int character_mask(const BulletObject& info) {
    return info.collisions ? (kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupCharacter | kGroupTrigger)
                           : kGroupStatic;
}

/// Trigger pairs and the character's pairs with static geometry need no contacts from the
/// dispatcher: the trigger test and the controller do their own.
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    const BulletObject* a = info_of(pair.m_pProxy0);
    const BulletObject* b = info_of(pair.m_pProxy1);
    if (a && b) {
        if (a->kind == BodyKind::Trigger || b->kind == BodyKind::Trigger) return;
        if (a->kind == BodyKind::Character && b->kind != BodyKind::Dynamic) return;
        if (b->kind == BodyKind::Character && a->kind != BodyKind::Dynamic) return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

/// Records whether two shapes overlap (a negative distance between them).
struct Penetration : btManifoldResult {
    using btManifoldResult::btManifoldResult;
    bool hit = false;
    // Stands in for the base method, which would store the point in a contact manifold; overlaps()
    // supplies none. Shapes that just touch, at distance 0, do not count as overlapping.
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (depth < 0) hit = true;
    }
};

// Finds the closest hit that passes the layer mask and the trigger choice. Both tests here replace
// Bullet's own group-and-mask test, so what a ray meets is decided by scene layers alone and not
// by the groups of group_of().
struct RayCallback : btCollisionWorld::RayResultCallback {
    LayerMask mask;
    bool triggers = true;
    int child = -1;
    btVector3 normal{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const BulletObject* info = info_of(proxy);
        if (!info) return false;
        if (info->kind == BodyKind::Trigger && !triggers) return false;
        if (info->kind == BodyKind::Character && !info->collisions) return false;
        if (info->rigid) return !info->rigid->children.empty();  // each child's layer is tested on its hit
        return mask.contains(info->layer);
    }

    // Bullet reports a compound's child number in m_triangleIndex, and the children list keeps the
    // same order as the compound: a hit with index 1 belongs to children[1]. For a standalone mesh
    // the number is a triangle instead, which raycast() does not look at.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const BulletObject* info = info_of(r.m_collisionObject);
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (info && info->rigid) {
            const auto& children = info->rigid->children;
            if (index < 0 || index >= static_cast<int>(children.size())) index = 0;
            // Returning the unchanged fraction rejects this child without shortening the ray, so a
            // farther collider, even of the same body, can still be the hit.
            if (!mask.contains(children[static_cast<std::size_t>(index)]->collider->object().layer()))
                return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        child = index;
        normal = normal_in_world ? r.m_hitNormalLocal
                                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

/// The first dynamic body in the way of the player body's next move.
struct PushCallback : btCollisionWorld::ClosestConvexResultCallback {
    // Keeps references to the core and to the player body's record, so it must not outlive the
    // sweep it is made for. Asking pair_allowed() means a body whose layer ignores the player's is
    // not pushed either.
    PushCallback(const PhysicsCore& core, const BulletObject& self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), core_(core), self_(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const BulletObject* info = info_of(proxy);
        return info && info->kind == BodyKind::Dynamic && core_.pair_allowed(self_, *info);
    }
    const PhysicsCore& core_;
    const BulletObject& self_;
};

}  // namespace

// Trigger volumes and rigid bodies without colliders carry the no-contact-response flag. Refusing
// them here keeps the controller from being pushed out of things the player should pass through.
bool CharacterController::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
    return btKinematicCharacterController::needsCollision(a, b);
}

// With this callback set, Bullet asks it in place of comparing groups and masks, which is why
// objects can be added with a mask of -1. An object without a BulletObject pairs with nothing.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    const BulletObject* x = info_of(a);
    const BulletObject* y = info_of(b);
    if (!x || !y) return false;
    return core_.pair_allowed(*x, *y);
}

PhysicsCore::PhysicsCore(World& world, Physics& service)
    : world_(world),
      service_(service),
      filter_(*this),
      dispatcher_(&config_),
      dynamics_(&dispatcher_, &broadphase_, &solver_, &config_) {
    std::fill(std::begin(matrix_), std::end(matrix_), 0xFFFFFFFFu);
    broadphase_.getOverlappingPairCache()->setOverlapFilterCallback(&filter_);
    // Bullet fills a ghost's list of overlapping objects only through this callback. Without it
    // the trigger volumes would find nothing inside, and the player body's ghost would have
    // nothing to sweep against.
    broadphase_.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs_);
    dispatcher_.setNearCallback(&near_callback);
    dynamics_.setGravity(btVector3(0, -9.81f, 0));
    // Bullet now refreshes only the bounds of active objects. Code that moves a sleeping or static
    // object must therefore call updateSingleAabb() itself, as sync_standalone() and reshape() do.
    dynamics_.setForceUpdateAllAabbs(false);
    // The controller's sweeps stop this far inside what they hit; the default sinks the feet.
    dynamics_.getDispatchInfo().m_allowedCcdPenetration = 0.001f;
}

// Colliders go first because removing one that belongs to a rigid body edits that body's compound
// shape and children list, which must still exist. The back pointers are cleared so that no
// component keeps the address of a freed record.
PhysicsCore::~PhysicsCore() {
    // Everything leaves the world before it goes, while the pair callbacks can still reach it.
    for (auto& p : parts_) {
        unplace(*p);
        p->collider->part_ = nullptr;
    }
    parts_.clear();
    for (auto& s : rigids_) {
        remove_rigid(*s);
        s->component->state_ = nullptr;
    }
    rigids_.clear();
    for (auto& s : characters_) {
        remove_character(*s);
        s->component->state_ = nullptr;
    }
    characters_.clear();
}

// ---- layers and pairs ----

void PhysicsCore::set_layers_collide(int a, int b, bool on) {
    // Numbers outside 0 to 31 are ignored, since they index the matrix and set the shift. Setting
    // what already holds also returns early, which spares every object from being taken out and
    // added again.
    if (a < 0 || a > 31 || b < 0 || b > 31 || layers_collide(a, b) == on) return;
    auto set = [&](int x, int y) {
        if (on) matrix_[x] |= 1u << y;
        else matrix_[x] &= ~(1u << y);
    };
    set(a, b);
    set(b, a);
    // Pairs are judged when they form: everything forms its pairs again.
    for (auto& p : parts_)
        if (p->placed && !p->owner) readd_standalone(*p);
    // Colliders that are part of a body have no Bullet object of their own, so the loop above
    // passes them over; they get their new pairs when their body is added again here.
    for (auto& s : rigids_)
        if (s->in_world) {
            dynamics_.removeRigidBody(s->body.get());
            dynamics_.addRigidBody(s->body.get(), group_of(s->info.kind), -1);
        }
    for (auto& s : characters_)
        if (s->in_world) readd_character(*s);
}

// The single rule for who meets whom, shared by the broadphase filter and the push sweep. Objects
// with the same body key belong to one body and never meet, so a trigger carried by the player
// does not report the player; a null key marks no body and matches nothing.
bool PhysicsCore::pair_allowed(const BulletObject& a, const BulletObject& b) const {
    if (a.body_key && a.body_key == b.body_key) return false;
    if (!layers_collide(a.layer, b.layer)) return false;
    // Puts the kind with the lower enum value in x, so the switch states each combination once.
    // The cases lean on the order of BodyKind: a kinematic and a dynamic body, in either order,
    // are judged under Dynamic.
    const BulletObject& x = a.kind <= b.kind ? a : b;
    const BulletObject& y = &x == &a ? b : a;
    switch (x.kind) {
        case BodyKind::Static: return y.kind == BodyKind::Dynamic || y.kind == BodyKind::Character;
        case BodyKind::Trigger: return y.kind != BodyKind::Static && y.kind != BodyKind::Trigger && y.collisions;
        case BodyKind::Dynamic: return y.collisions;
        case BodyKind::Kinematic: return y.kind == BodyKind::Character && y.collisions;
        case BodyKind::Character: return x.collisions && y.collisions;
    }
    return false;
}

Vec3 PhysicsCore::gravity() const { return to_vec(dynamics_.getGravity()); }

void PhysicsCore::set_gravity(Vec3 g) {
    dynamics_.setGravity(to_bt(g));
    // Bullet passes new world gravity on only to bodies that are awake. This loop reaches the
    // sleeping ones as well and wakes them, so that a resting crate starts to move when gravity
    // turns.
    for (auto& s : rigids_)
        if (s->in_world && s->component->use_gravity() && !s->component->is_kinematic()) {
            s->body->setGravity(to_bt(g));
            s->body->activate(true);
        }
}

// ---- components joining and leaving ----

void PhysicsCore::collider_enabled(Collider& c) {
    // Only a record is made here; the Bullet object follows at the next flush, once the bodies
    // above the collider are known. The sequence number gives a lasting order for events, and the
    // slot is the record's index in parts_, needed for quick removal.
    if (c.part_) return;
    auto p = std::make_unique<ColliderPart>();
    p->collider = &c;
    p->seq = next_seq_++;
    p->slot = parts_.size();
    c.part_ = p.get();
    parts_.push_back(std::move(p));
    pending_colliders_.push_back(c.handle());
    dirty_ = true;
}

void PhysicsCore::collider_disabled(Collider& c) {
    ColliderPart* p = c.part_;
    if (!p) return;
    unplace(*p);
    c.part_ = nullptr;
    const std::size_t slot = p->slot;
    // The last record fills the gap and learns its new slot: removing slot 0 of three moves the
    // record from slot 2 to slot 0. The order of parts_ thus carries no meaning; seq does. A
    // handle still waiting in the queue does no harm, as flush() skips a collider without a part.
    if (slot + 1 != parts_.size()) {
        std::swap(parts_[slot], parts_.back());
        parts_[slot]->slot = slot;
    }
    parts_.pop_back();
}

void PhysicsCore::collider_changed(Collider& c) {
    ColliderPart* p = c.part_;
    if (!p) return;
    // A standalone collider that stays trigger or stays solid swaps its shape in place. A trigger
    // then keeps its list of what is inside and raises no false exits or enters. Anything else is
    // taken out and placed afresh, since it needs another kind of object or a new place in a
    // compound.
    if (p->placed && !p->owner && p->trigger == c.is_trigger()) {
        reshape(*p, c.object().placement().lossy_scale());
        return;
    }
    unplace(*p);
    pending_colliders_.push_back(c.handle());
    dirty_ = true;
}

void PhysicsCore::rigid_body_enabled(RigidBody& b) {
    if (b.state_) return;
    auto s = std::make_unique<RigidBodyState>();
    s->component = &b;
    s->seq = next_seq_++;
    s->slot = rigids_.size();
    b.state_ = s.get();
    rigids_.push_back(std::move(s));
    pending_bodies_.push_back(b.handle());
    dirty_ = true;
}

void PhysicsCore::rigid_body_disabled(RigidBody& b) {
    RigidBodyState* s = b.state_;
    if (!s) return;
    // The velocities go back to the component, and build_rigid() starts from them if the body is
    // enabled again.
    if (s->in_world) {
        b.pending_velocity_ = to_vec(s->body->getLinearVelocity());
        b.pending_angular_velocity_ = to_vec(s->body->getAngularVelocity());
    }
    // Its colliders wait to become static or to join a body further up.
    while (!s->children.empty()) {
        // Taking from the back works because unplace() removes the collider from this very list,
        // so the loop ends when the list is empty.
        ColliderPart* p = s->children.back();
        unplace(*p);
        pending_colliders_.push_back(p->collider->handle());
    }
    for (auto& p : parts_)
        if (p->placed && p->body == &b) {
            unplace(*p);
            pending_colliders_.push_back(p->collider->handle());
        }
    remove_rigid(*s);
    // Cleared before the next flush looks for owners: resolve_body() skips a body whose state is
    // null, so the requeued colliders find another body further up or become static.
    b.state_ = nullptr;
    const std::size_t slot = s->slot;
    if (slot + 1 != rigids_.size()) {
        std::swap(rigids_[slot], rigids_.back());
        rigids_[slot]->slot = slot;
    }
    rigids_.pop_back();
    dirty_ = true;
}

void PhysicsCore::rigid_body_changed(RigidBody& b) {
    // A body not yet built, or already due to be rebuilt, reads all its fields in build_rigid(),
    // so there is nothing to apply now.
    RigidBodyState* s = b.state_;
    if (!s) return;
    // Mass, kinematic and gravity build the body again at the next flush; the rest apply at once.
    if (!s->in_world || s->rebuild || b.mass() != s->built_mass || b.is_kinematic() != s->built_kinematic ||
        b.use_gravity() != s->built_gravity) {
        s->rebuild = true;
        dirty_ = true;
        return;
    }
    s->body->setDamping(b.drag(), b.angular_drag());
    s->body->setAngularFactor(
        btVector3(b.rotation_frozen(0) ? 0 : 1, b.rotation_frozen(1) ? 0 : 1, b.rotation_frozen(2) ? 0 : 1));
    clamp_angular(*s);
}

void PhysicsCore::character_enabled(CharacterBody& b) {
    if (b.state_) return;
    auto s = std::make_unique<CharacterState>();
    s->component = &b;
    s->seq = next_seq_++;
    s->slot = characters_.size();
    b.state_ = s.get();
    characters_.push_back(std::move(s));
    pending_bodies_.push_back(b.handle());
    dirty_ = true;
}

void PhysicsCore::character_disabled(CharacterBody& b) {
    CharacterState* s = b.state_;
    if (!s) return;
    // Every collider below a player body stands alone, as only rigid bodies have compounds, so
    // searching the placed parts for this owner finds them all.
    for (auto& p : parts_)
        if (p->placed && p->body == &b) {
            unplace(*p);
            pending_colliders_.push_back(p->collider->handle());
        }
    remove_character(*s);
    forget_inside(&b);
    b.state_ = nullptr;
    const std::size_t slot = s->slot;
    if (slot + 1 != characters_.size()) {
        std::swap(characters_[slot], characters_.back());
        characters_[slot]->slot = slot;
    }
    characters_.pop_back();
    dirty_ = true;
}

void PhysicsCore::character_changed(CharacterBody& b) {
    CharacterState* s = b.state_;
    if (!s || !s->in_world) return;  // one still joining is built from its fields
    // A new shape or controller is built at the next flush; collisions switch at once.
    if (b.height() != s->built_height || b.radius() != s->built_radius || b.step_offset() != s->built_step ||
        b.slope_limit() != s->built_slope || b.center() != s->built_center) {
        s->rebuild = true;
        dirty_ = true;
    }
    // Bullet reads the mask, and the filter reads the collisions flag, when the ghost is added; a
    // change therefore needs it added again. With collisions off the body is also dropped from the
    // triggers' lists, without an exit event.
    if (s->info.collisions != b.detect_collisions()) {
        s->info.collisions = b.detect_collisions();
        if (!s->info.collisions) forget_inside(&b);
        readd_character(*s);
    }
}

// The address of a body's state record serves as its identity. build_rigid() and build_character()
// use the same address for their own objects, which is how pair_allowed() knows a collider from
// its carrier.
const void* PhysicsCore::key_of(Component* body) {
    if (auto* rb = dynamic_cast<RigidBody*>(body)) return rb->state_;
    if (auto* cb = dynamic_cast<CharacterBody*>(body)) return cb->state_;
    return nullptr;
}

// The nearest enabled body wins: the collider's own object is searched first, then each parent in
// turn. A player body is itself a Collider, so it is kept from being found as its own owner. Null
// means that the collider belongs to no body.
Component* PhysicsCore::resolve_body(const Collider& c) const {
    for (SceneObject* o = &c.object(); o; o = o->parent())
        for (const auto& comp : o->components()) {
            if (auto* rb = dynamic_cast<RigidBody*>(comp.get()); rb && rb->state_) return rb;
            if (auto* cb = dynamic_cast<CharacterBody*>(comp.get()); cb && cb != &c && cb->state_) return cb;
        }
    return nullptr;
}

// Run after a body has joined: colliders below it that were placed as static, or under a body
// higher up, must change owner. Those whose owner is still the right one stay untouched, and
// unplaced ones are left out because place() looks up the owner itself.
void PhysicsCore::requeue_subtree(SceneObject& root) {
    for (const auto& comp : root.components()) {
        auto* c = dynamic_cast<Collider*>(comp.get());
        if (!c || !c->part_ || !c->part_->placed) continue;
        if (resolve_body(*c) == c->part_->body) continue;
        unplace(*c->part_);
        pending_colliders_.push_back(c->handle());
    }
    for (const auto& child : root.children())
        if (child->active_in_scene()) requeue_subtree(*child);
}

void PhysicsCore::flush() {
    if (!dirty_) return;
    // Cleared before the work so that anything which sets it during the work calls for another
    // pass. The queues are swapped out for the same reason: requeue_subtree() adds to the collider
    // queue while the bodies are walked.
    dirty_ = false;
    // Bodies first, so that the colliders below them can join them.
    std::vector<Handle> bodies;
    bodies.swap(pending_bodies_);
    for (Handle h : bodies) {
        // The queue holds handles, not pointers, so a component may go away while it waits. One
        // that is gone or was disabled meanwhile fails the checks below and is skipped.
        Object* o = ObjectTable::get(h);
        if (auto* rb = dynamic_cast<RigidBody*>(o); rb && rb->state_) {
            requeue_subtree(rb->object());
        } else if (auto* cb = dynamic_cast<CharacterBody*>(o); cb && cb->state_) {
            if (!cb->state_->in_world) {
                build_character(*cb->state_);
                add_character(*cb->state_);
            }
            requeue_subtree(cb->object());
        }
    }
    std::vector<Handle> colliders;
    colliders.swap(pending_colliders_);
    for (Handle h : colliders) {
        auto* c = dynamic_cast<Collider*>(ObjectTable::get(h));
        // A collider can be queued twice, for instance when changed and then disabled and enabled
        // within one frame; the test for placed lets only the first entry through.
        if (c && c->part_ && !c->part_->placed) place(*c->part_);
    }
    // Rigid bodies are built after all colliders have joined, so mass and inertia are computed
    // once for the whole compound and not again for each child.
    for (auto& s : rigids_)
        if (s->rebuild) build_rigid(*s);
    for (auto& s : characters_)
        if (s->rebuild && s->in_world) {
            remove_character(*s);
            build_character(*s);
            add_character(*s);
        }
    // Placing a child sets dirty_ even though its body was built just above, so a second pass is
    // common. It finds empty queues and nothing to rebuild, and ends there.
    if (dirty_) flush();  // a body rebuilt above may have requeued colliders
}

// ---- colliders ----

void PhysicsCore::place(ColliderPart& p) {
    Collider& c = *p.collider;
    const Placement& pl = c.object().placement();
    // Owner, trigger flag, layer and scale are recorded as they are now. Later code compares the
    // scene with these copies to find out what changed, and takes the collider out by how it was
    // placed, not by how its fields read by then.
    p.body = resolve_body(c);
    p.trigger = c.is_trigger();
    p.layer = c.object().layer();
    p.shape_scale = pl.lossy_scale();
    p.shape = build_shape(c, p.shape_scale);
    if (!p.shape.shape) {
        world_.log().error(c.type().name + " on \"" + c.object().path() + "\": " + p.shape.problem);
        return;
    }
    auto* rb = dynamic_cast<RigidBody*>(p.body);
    // Only solid convex shapes merge into the rigid body's compound. Triggers and other shapes
    // become objects of their own but remember the body, so that they follow it and do not collide
    // with it.
    if (rb && rb->state_ && !p.trigger && p.shape.convex) add_child(*rb->state_, p);
    else add_standalone(p);
    p.placed = true;
}

// The shape is released last because Bullet holds a bare pointer to it until the object or the
// compound child is gone. Leaving also wipes the collider from every trigger's list without an
// exit event.
void PhysicsCore::unplace(ColliderPart& p) {
    if (!p.placed) return;
    forget_inside(p.collider);
    if (p.owner) remove_child(p);
    else remove_standalone(p);
    p.placed = false;
    p.body = nullptr;
    p.shape = ShapeBuild{};
}

void PhysicsCore::add_standalone(ColliderPart& p) {
    const Placement& pl = p.collider->object().placement();
    if (p.trigger) {
        p.object = std::make_unique<btGhostObject>();
        p.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Keeps the volume awake, so its bounds are refreshed with the active objects before each
        // trigger test.
        p.object->setActivationState(DISABLE_DEACTIVATION);
    } else {
        p.object = std::make_unique<btCollisionObject>();
        p.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    p.object->setCollisionShape(p.shape.shape.get());
    p.info = BulletObject{};
    p.info.kind = p.trigger ? BodyKind::Trigger : BodyKind::Static;
    p.info.layer = p.layer;
    // Set before the object joins the world, because the filter reads this record as soon as pairs
    // are formed.
    p.info.body_key = key_of(p.body);
    p.info.part = &p;
    p.object->setUserPointer(&p.info);
    p.object->setWorldTransform(pose_of(pl) * p.shape.offset);
    p.synced = pl.world_matrix();
    dynamics_.addCollisionObject(p.object.get(), group_of(p.info.kind), -1);
    // Static objects rest: the world does not recompute their bounds every step.
    if (!p.trigger) p.object->setActivationState(ISLAND_SLEEPING);
    if (p.trigger) {
        // Keeps the triggers sorted by sequence number, whatever order they were placed in: 5 goes
        // between 3 and 9. Events are gathered along this list, so their order follows the order
        // in which the colliders were enabled.
        auto at = std::lower_bound(triggers_.begin(), triggers_.end(), p.seq,
                                   [](const ColliderPart* t, std::uint64_t seq) { return t->seq < seq; });
        triggers_.insert(at, &p);
    }
}

void PhysicsCore::remove_standalone(ColliderPart& p) {
    if (!p.object) return;
    // Taken out of the world before it is destroyed, as Bullet keeps plain pointers to the object
    // in its lists and pairs.
    dynamics_.removeCollisionObject(p.object.get());
    if (p.trigger) {
        triggers_.erase(std::remove(triggers_.begin(), triggers_.end(), &p), triggers_.end());
        p.inside.clear();
    }
    p.object.reset();
}

void PhysicsCore::readd_standalone(ColliderPart& p) {
    // Leaving the world drops all of the object's pairs, and joining it again puts each one before
    // the filter anew. A trigger keeps its inside list, so adding it again raises no events by
    // itself.
    dynamics_.removeCollisionObject(p.object.get());
    dynamics_.addCollisionObject(p.object.get(), group_of(p.info.kind), -1);
    if (!p.trigger) p.object->setActivationState(ISLAND_SLEEPING);
}

void PhysicsCore::reshape(ColliderPart& p, Vec3 scale) {
    // The new shape is built before anything is touched; if that fails the collider leaves the
    // world and the error is logged.
    ShapeBuild next = build_shape(*p.collider, scale);
    if (!next.shape) {
        world_.log().error(p.collider->type().name + " on \"" + p.collider->object().path() + "\": " + next.problem);
        unplace(p);  // until its shape is mended and refreshed
        return;
    }
    p.object->setCollisionShape(next.shape.get());
    // Cached contact algorithms know the old shape.
    broadphase_.getOverlappingPairCache()->cleanProxyFromPairs(p.object->getBroadphaseHandle(), &dispatcher_);
    // After the swap the old shape sits in the local variable and is freed on return, when the
    // object already points to the new one.
    std::swap(p.shape, next);
    p.shape_scale = scale;
    const Placement& pl = p.collider->object().placement();
    p.object->setWorldTransform(pose_of(pl) * p.shape.offset);
    p.synced = pl.world_matrix();
    dynamics_.updateSingleAabb(p.object.get());
}

void PhysicsCore::add_child(RigidBodyState& s, ColliderPart& p) {
    const Placement& body = s.component->object().placement();
    const Placement& col = p.collider->object().placement();
    // The collider's pose as seen from the body, taken when it joins: a body at x = 10 with a
    // collider at x = 12 and no rotation gives x = 2. Scale is not part of it, being built into
    // the shape.
    btTransform rel = pose_of(body).inverse() * pose_of(col) * p.shape.offset;
    if (!s.compound) s.compound = std::make_unique<btCompoundShape>(true, 1);
    s.compound->addChildShape(rel, p.shape.shape.get());
    p.owner = &s;
    // The index must stay equal to the child's place in the compound, since both removal and ray
    // hits use it to find the collider.
    p.child_index = static_cast<int>(s.children.size());
    p.child_offset = rel;
    s.children.push_back(&p);
    s.rebuild = true;
    dirty_ = true;
}

void PhysicsCore::remove_child(ColliderPart& p) {
    RigidBodyState& s = *p.owner;
    const int i = p.child_index;
    // Bullet moves the last child into the freed place; the list follows.
    s.compound->removeChildShapeByIndex(i);
    const auto index = static_cast<std::size_t>(i);
    // Removing A from A, B, C gives C, B on both sides, and C takes index 0. When the last child
    // itself is removed nothing moves and no index changes.
    std::swap(s.children[index], s.children.back());
    s.children.pop_back();
    if (index < s.children.size()) s.children[index]->child_index = i;
    p.owner = nullptr;
    p.child_index = -1;
    s.rebuild = true;
    dirty_ = true;
}

// The inside lists hold plain collider pointers that detect_triggers() follows when it reports an
// exit. Each collider must therefore be struck from them before it leaves the simulation.
void PhysicsCore::forget_inside(Collider* c) {
    for (ColliderPart* t : triggers_)
        std::erase_if(t->inside, [c](const Inside& i) { return i.collider == c; });
}

// ---- rigid bodies ----

void PhysicsCore::build_rigid(RigidBodyState& s) {
    // Builds the body the first time and refits it afterwards, keeping its motion. Pose, layer and
    // settings come from the component; velocities come from the live body if there is one, else
    // from those the component holds.
    s.rebuild = false;
    RigidBody& rb = *s.component;
    Vec3 lin = rb.pending_velocity_, ang = rb.pending_angular_velocity_;
    if (s.in_world) {
        lin = to_vec(s.body->getLinearVelocity());
        ang = to_vec(s.body->getAngularVelocity());
        remove_rigid(s);
    }
    const Placement& pl = rb.object().placement();
    const btTransform t = pose_of(pl);
    btCollisionShape* shape = s.children.empty() ? static_cast<btCollisionShape*>(&s.empty) : s.compound.get();
    const bool kinematic = rb.is_kinematic();
    const float mass = kinematic ? 0.0f : rb.mass();
    // These copies let rigid_body_changed() tell whether a field that needs a rebuild has changed.
    // The mass is the component's own, not the 0 used for a kinematic body.
    s.built_mass = rb.mass();
    s.built_kinematic = kinematic;
    s.built_gravity = rb.use_gravity();
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (!s.children.empty()) s.compound->calculateLocalInertia(mass, inertia);
        if (inertia.fuzzyZero()) inertia = btVector3(1, 1, 1) * (0.1f * mass);
    }
    if (!s.body) {
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        s.body = std::make_unique<btRigidBody>(ci);
    } else {
        s.body->setCollisionShape(shape);
        s.body->setMassProps(mass, inertia);
    }
    // Comes after the mass is set, because Bullet marks a body of zero mass as static; a kinematic
    // one needs that mark replaced. The other two are cleared since the same body may have been
    // kinematic or without colliders before.
    int flags = s.body->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (s.children.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    s.body->setCollisionFlags(flags);
    s.body->setWorldTransform(t);
    s.body->setInterpolationWorldTransform(t);
    s.body->updateInertiaTensor();
    s.body->setDamping(rb.drag(), rb.angular_drag());
    s.body->setAngularFactor(btVector3(rb.rotation_frozen(0) ? 0 : 1, rb.rotation_frozen(1) ? 0 : 1,
                                       rb.rotation_frozen(2) ? 0 : 1));
    // Stops Bullet from giving the body world gravity when it is added or when the gravity
    // changes.
    s.body->setFlags(rb.use_gravity() ? 0 : BT_DISABLE_WORLD_GRAVITY);
    s.info = BulletObject{};
    s.info.kind = kinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
    s.info.layer = rb.object().layer();
    s.info.body_key = &s;
    s.info.rigid = &s;
    s.body->setUserPointer(&s.info);
    add_rigid(s);
    // A body built earlier with gravity still stores that pull, and the flag above only blocks new
    // values, so it is set to zero explicitly.
    if (!rb.use_gravity()) s.body->setGravity(btVector3(0, 0, 0));
    if (kinematic) {
        s.body->setActivationState(DISABLE_DEACTIVATION);
        s.body->setLinearVelocity(btVector3(0, 0, 0));
        s.body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        // Forced because a plain request cannot end DISABLE_DEACTIVATION, which the body still has
        // if it was kinematic before.
        s.body->forceActivationState(ACTIVE_TAG);
        s.body->setDeactivationTime(0);
        s.body->setLinearVelocity(to_bt(lin));
        s.body->setAngularVelocity(to_bt(ang));
        clamp_angular(s);
    }
    s.synced = pl.world_matrix();
    s.scale = pl.lossy_scale();
    // Both ends of the interpolation start at the same pose, so the body is not drawn gliding in
    // from an older one.
    s.prev_pos = s.cur_pos = pl.position();
    s.prev_rot = s.cur_rot = pl.rotation();
}

void PhysicsCore::add_rigid(RigidBodyState& s) {
    if (s.in_world) return;
    dynamics_.addRigidBody(s.body.get(), group_of(s.info.kind), -1);
    s.in_world = true;
}

void PhysicsCore::remove_rigid(RigidBodyState& s) {
    if (!s.in_world) return;
    dynamics_.removeRigidBody(s.body.get());
    s.in_world = false;
}

// Cuts spin to the component's limit while keeping its axis: with a limit of 7, a spin of length
// 14 is halved. A limit of 0 stops all spin, and a body at rest never reaches the division.
void PhysicsCore::clamp_angular(RigidBodyState& s) {
    const RigidBody& rb = *s.component;
    const float limit = rb.max_angular_velocity();
    btVector3 w = s.body->getAngularVelocity();
    // The solver leaves frozen axes alone; a velocity set from outside is cut here.
    for (int axis = 0; axis < 3; ++axis)
        if (rb.rotation_frozen(axis)) w[axis] = 0;
    const btScalar len = w.length();
    s.body->setAngularVelocity(len > limit ? w * (limit / len) : w);
}

// Moves the body without simulating the way there. Velocity is kept, the body is woken so it
// reacts to its new surroundings, and both interpolation ends jump so the move is not blended.
// Storing the matrix marks the move as handled for the next sync.
void PhysicsCore::teleport(RigidBodyState& s, Vec3 position, Quat rotation) {
    if (!s.in_world) return;
    btTransform t;
    t.setOrigin(to_bt(position));
    t.setRotation(to_bt(rotation));
    s.body->setWorldTransform(t);
    s.body->setInterpolationWorldTransform(t);
    s.body->activate(true);
    dynamics_.updateSingleAabb(s.body.get());
    s.synced = s.component->object().placement().world_matrix();
    s.prev_pos = s.cur_pos = position;
    s.prev_rot = s.cur_rot = rotation;
}

// ---- the player body ----

void PhysicsCore::build_character(CharacterState& s) {
    CharacterBody& b = *s.component;
    const Placement& pl = b.object().placement();
    s.rebuild = false;
    const float r = b.radius();
    // A capsule is never shorter than its two round ends. Bullet wants the length between the
    // centres of those ends: height 1.8 and radius 0.4 give 1.0, while height 0.5 is raised to 0.8
    // and gives 0.
    const float h = std::max(b.height(), 2 * r);
    s.built_height = b.height();
    s.built_radius = b.radius();
    s.built_step = b.step_offset();
    s.built_slope = b.slope_limit();
    s.built_center = b.center();
    s.shape = std::make_unique<btCapsuleShape>(r, h - 2 * r);
    // The controller sweeps an upright cylinder as tall and wide as the capsule, while the ghost
    // keeps the capsule for overlaps. Bullet takes half extents here, hence half the height.
    s.sweep = std::make_unique<btCylinderShape>(btVector3(r, h * 0.5f, r));
    s.ghost = std::make_unique<btPairCachingGhostObject>();
    s.ghost->setCollisionShape(s.shape.get());
    s.ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    s.ghost->setActivationState(DISABLE_DEACTIVATION);
    btTransform t;
    t.setIdentity();
    // The object's rotation turns only the centre offset. The capsule itself stays upright however
    // the player body is turned.
    t.setOrigin(to_bt(pl.position() + pl.rotation() * b.center()));
    s.ghost->setWorldTransform(t);
    s.controller = std::make_unique<CharacterController>(s.ghost.get(), s.sweep.get(), b.step_offset(),
                                                         btVector3(0, 1, 0));
    // The controller turns the ghost as if the capsule stood along z; it stands along y.
    s.ghost->setWorldTransform(t);
    s.controller->setMaxSlope(glm::radians(std::clamp(b.slope_limit(), 0.0f, 89.9f)));
    s.controller->setGravity(dynamics_.getGravity());
    // Sweeps then look only at what already overlaps the ghost's bounds, so the pair filter, and
    // with it the layer matrix, also decides what the player can bump into.
    s.controller->setUseGhostSweepTest(true);
    s.info = BulletObject{};
    s.info.kind = BodyKind::Character;
    s.info.layer = b.object().layer();
    s.info.body_key = &s;
    s.info.character = &s;
    s.info.collisions = b.detect_collisions();
    s.ghost->setUserPointer(&s.info);
    s.synced = pl.position();
    s.prev_pos = s.cur_pos = s.synced;
    s.velocity = Vec3(0);
}

void PhysicsCore::add_character(CharacterState& s) {
    if (s.in_world) return;
    // Two things join together: the ghost, which is found by pairs and queries, and the
    // controller, which Bullet runs as an action within each simulation step.
    dynamics_.addCollisionObject(s.ghost.get(), kGroupCharacter, character_mask(s.info));
    dynamics_.addAction(s.controller.get());
    s.in_world = true;
}

void PhysicsCore::remove_character(CharacterState& s) {
    if (!s.in_world) return;
    dynamics_.removeAction(s.controller.get());
    dynamics_.removeCollisionObject(s.ghost.get());
    s.in_world = false;
}

void PhysicsCore::readd_character(CharacterState& s) {
    // Only the ghost leaves and returns. The controller stays, so a jump or fall in progress goes
    // on.
    dynamics_.removeCollisionObject(s.ghost.get());
    dynamics_.addCollisionObject(s.ghost.get(), kGroupCharacter, character_mask(s.info));
}

void PhysicsCore::teleport(CharacterState& s, Vec3 position) {
    if (!s.in_world) return;
    const Placement& pl = s.component->object().placement();
    // The given position is the object's origin; the ghost sits at the capsule's centre, so the
    // turned centre offset is added. write_back() subtracts it again.
    s.controller->warp(to_bt(position + pl.rotation() * s.component->center()));
    dynamics_.updateSingleAabb(s.ghost.get());
    s.synced = position;
    s.prev_pos = s.cur_pos = position;
    s.velocity = Vec3(0);
}

// ---- the step ----

void PhysicsCore::step(float dt) {
    // Flushed twice: first so that newly enabled components take part, then again because copying
    // placements in can rebuild shapes and queue work.
    flush();
    sync_before_step();
    flush();
    drive_characters(dt);
    // Zero substeps makes Bullet advance by exactly dt in one step, with no clock of its own; the
    // caller's fixed step sets the pace.
    dynamics_.stepSimulation(dt, 0);
    sim_time_ += dt;
    write_back(dt);
    detect_triggers();
    // Kept for last, when the poses are written and the trigger lists are complete, so that
    // callbacks may change the world without disturbing the work above.
    dispatch_events();
}

void PhysicsCore::sync_standalone(ColliderPart& p) {
    const Placement& pl = p.collider->object().placement();
    const Mat4& m = pl.world_matrix();
    // An unmoved collider costs one comparison. A new scale means a new shape, and reshape() sets
    // pose and bounds as well, hence the early return.
    if (m == p.synced) return;
    const Vec3 scale = pl.lossy_scale();
    if (scale != p.shape_scale) {
        reshape(p, scale);
        return;
    }
    p.synced = m;
    p.object->setWorldTransform(pose_of(pl) * p.shape.offset);
    dynamics_.updateSingleAabb(p.object.get());
}

void PhysicsCore::sync_before_step() {
    // Colliders that are part of a rigid body are passed over: they move with the body, and only
    // the body's own placement is compared further down.
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        ColliderPart& p = *parts_[i];
        if (!p.placed) continue;
        const Collider& c = *p.collider;
        if (p.owner) continue;
        if (c.object().layer() != p.layer) {
            p.layer = p.info.layer = c.object().layer();
            readd_standalone(p);
        }
        sync_standalone(p);
    }
    for (auto& sp : rigids_) {
        RigidBodyState& s = *sp;
        if (!s.in_world) continue;
        const Placement& pl = s.component->object().placement();
        if (pl.object().layer() != s.info.layer) {
            s.info.layer = pl.object().layer();
            dynamics_.removeRigidBody(s.body.get());
            dynamics_.addRigidBody(s.body.get(), group_of(s.info.kind), -1);
            // A kinematic body must stay awake, so the state is set again after it rejoins the
            // world.
            if (s.info.kind == BodyKind::Kinematic) s.body->setActivationState(DISABLE_DEACTIVATION);
        }
        const Mat4& m = pl.world_matrix();
        if (m == s.synced) continue;
        if (pl.lossy_scale() != s.scale) {
            // The colliders are built again at the new scale.
            s.scale = pl.lossy_scale();
            // A copy is walked because unplace() and place() both edit the body's own list. The
            // rebuild follows at once and not at the next flush, as the code below needs a body
            // that is in the world.
            std::vector<ColliderPart*> children = s.children;
            for (ColliderPart* p : children) unplace(*p);
            for (ColliderPart* p : children) place(*p);
            build_rigid(s);
        }
        if (s.info.kind == BodyKind::Kinematic) {
            // A kinematic body moves to its placement; the step turns the motion into velocity.
            s.body->setWorldTransform(pose_of(pl));
            s.synced = m;
            s.prev_pos = s.cur_pos = pl.position();
            s.prev_rot = s.cur_rot = pl.rotation();
        } else {
            // A dynamic body is moved by the simulation, so a placement that differs from the last
            // one written was changed from outside and counts as a jump.
            teleport(s, pl.position(), pl.rotation());
        }
    }
    for (auto& sp : characters_) {
        CharacterState& s = *sp;
        if (!s.in_world) continue;
        CharacterBody& b = *s.component;
        const Placement& pl = b.object().placement();
        if (pl.object().layer() != s.info.layer) {
            s.info.layer = pl.object().layer();
            readd_character(s);
        }
        // Only the position is compared. Turning the player, as mouse look does, must not count as
        // a teleport, which would reset the velocity.
        if (pl.position() != s.synced) teleport(s, pl.position());
    }
}

void PhysicsCore::drive_characters(float dt) {
    const float world_g = glm::length(gravity());
    for (auto& sp : characters_) {
        CharacterState& s = *sp;
        if (!s.in_world) continue;
        CharacterBody& body = *s.component;
        CharacterController& kcc = *s.controller;
        // The first enabled motor on the same object steers the body. Without one it does not walk
        // and simply falls with the strength of the world's gravity.
        CharacterMotor* motor = nullptr;
        for (const auto& comp : body.object().components())
            if (auto* m = dynamic_cast<CharacterMotor*>(comp.get()); m && m->active_and_enabled()) {
                motor = m;
                break;
            }
        Vec3 walk(0);
        if (motor) {
            kcc.setGravity(btVector3(0, -motor->gravity, 0));
            kcc.setFallSpeed(motor->max_fall_speed);
            Vec3 dir = motor->input_move;
            dir.y = 0;
            float len = glm::length(dir);
            Vec3 target(0);
            if (len > 1e-6f) {
                dir /= len;
                // Input shorter than 1 scales the speed, so half a push walks at half speed;
                // longer input is capped, so a diagonal of (1, 0, 1) is no faster than straight
                // ahead.
                len = std::min(len, 1.0f);
                target = dir * (motor->max_speed_towards(dir, body.object().placement().rotation()) * len);
            }
            const float accel = s.grounded ? motor->max_ground_acceleration : motor->max_air_acceleration;
            Vec3 change = target - motor->velocity_;
            const float change_len = glm::length(change);
            const float max_change = accel * dt;
            // Velocity moves towards the target by a limited amount per step: an acceleration of
            // 20 with a step of 0.02 s allows a change of 0.4. From rest, a target of 5 is then
            // reached in 13 steps.
            if (change_len > max_change) motor->velocity_ += change * (max_change / change_len);
            else motor->velocity_ = target;  // exactly, so that a steady walk reads its speed exactly
            // The controller takes a displacement per step, not a velocity.
            walk = motor->velocity_ * dt;

            // Only the change from released to held counts as a press, so holding the key does not
            // jump again on every landing.
            if (motor->input_jump && !motor->jump_was_held_) motor->jump_pressed_at_ = sim_time_;
            motor->jump_was_held_ = motor->input_jump;
            // A press shortly before landing still jumps on landing.
            if (motor->can_jump && s.grounded && sim_time_ - motor->jump_pressed_at_ <= 0.2) {
                // The take-off speed whose stepped flight peaks at the jump height.
                const float half_step = 0.5f * motor->gravity * dt;
                // Each step takes gravity * dt off the speed before it moves, so the peak is
                // v²/(2g) - v*dt/2; solving that for v gives this line. With gravity 10, a step of
                // 0.02 and a height of 1.25, v is about 5.1, where the plain formula would give 5
                // and fall a little short.
                const float v = half_step + std::sqrt(half_step * half_step + 2.0f * motor->gravity * motor->jump_height);
                kcc.setJumpSpeed(v);
                kcc.jump(btVector3(0, v, 0));
                // Uses up the press, so the 0.2 s window cannot start a second jump from it.
                motor->jump_pressed_at_ = -1e9;
                motor->jumping_ = true;
            }
        } else {
            kcc.setGravity(btVector3(0, -world_g, 0));
        }
        // Kept for write_back(), which compares it with how far the body really got.
        s.commanded = motor ? motor->velocity_ : Vec3(0);
        kcc.setWalkDirection(to_bt(walk));
        if (s.info.collisions && glm::dot(walk, walk) > 0) push_bodies(s, walk, dt);
    }
}

// Gives the dynamic body in front of the player at least the walking speed along the walk. The
// caller makes sure the walk is not zero, as its length is a divisor here.
void PhysicsCore::push_bodies(CharacterState& s, Vec3 walk, float dt) {
    const float len = glm::length(walk);
    const Vec3 dir = walk / len;
    const btTransform from = s.ghost->getWorldTransform();
    btTransform to = from;
    // Looks slightly beyond this step's move, so a body already in contact is still found: a walk
    // of 0.1 sweeps 0.15.
    to.setOrigin(from.getOrigin() + to_bt(dir * (len + 0.05f)));
    PushCallback cb(*this, s.info, from.getOrigin(), to.getOrigin());
    dynamics_.convexSweepTest(s.shape.get(), from, to, cb);
    if (!cb.hasHit()) return;
    // Head-on contact gives 1 and a floor gives 0, so a body the player stands on is not dragged
    // along. The limit of 0.3 lets through faces up to about 72 degrees off the walk.
    if (-glm::dot(to_vec(cb.m_hitNormalWorld), dir) < 0.3f) return;  // grazing or underfoot
    const BulletObject* info = info_of(cb.m_hitCollisionObject);
    if (!info || !info->rigid) return;
    btRigidBody& body = *info->rigid->body;
    const float speed = len / dt;
    Vec3 v = to_vec(body.getLinearVelocity());
    const float along = glm::dot(v, dir);
    // Adds only what is missing: a body moving along at 2 before a walk of 5 gains 3. Faster
    // bodies are not slowed, and sideways motion is kept.
    if (along < speed) {
        v += dir * (speed - along);
        body.setLinearVelocity(to_bt(v));
        body.activate(true);
    }
}

void PhysicsCore::write_back(float dt) {
    for (auto& sp : rigids_) {
        RigidBodyState& s = *sp;
        // A kinematic body takes its pose from the scene, so nothing is written back to it.
        if (!s.in_world || s.info.kind == BodyKind::Kinematic) continue;
        clamp_angular(s);
        // A sleeping body keeps its placement. Closing the gap between the two poses matters in
        // the first step after it falls asleep, or it would be drawn repeating its last move.
        if (!s.body->isActive()) {
            s.prev_pos = s.cur_pos;
            s.prev_rot = s.cur_rot;
            continue;
        }
        const btTransform& t = s.body->getWorldTransform();
        s.prev_pos = s.cur_pos;
        s.prev_rot = s.cur_rot;
        s.cur_pos = to_vec(t.getOrigin());
        s.cur_rot = to_quat(t.getRotation());
        Placement& pl = s.component->object().placement();
        pl.set_pose(s.cur_pos, s.cur_rot);
        // Read back from the placement and not computed, so the exact comparison in
        // sync_before_step() does not take this write for a move from outside.
        s.synced = pl.world_matrix();
    }
    for (auto& sp : characters_) {
        CharacterState& s = *sp;
        if (!s.in_world) continue;
        CharacterBody& b = *s.component;
        Placement& pl = b.object().placement();
        const Vec3 pos = to_vec(s.ghost->getWorldTransform().getOrigin()) - pl.rotation() * b.center();
        const Vec3 moved = pos - s.synced;
        s.velocity = moved / dt;
        // A move that nothing blocked differs from the commanded one only by float rounding: it
        // reports the commanded velocity, so steady walking reads one exact speed step after step.
        const float rounding = 8 * std::numeric_limits<float>::epsilon() *
                               std::max({1.0f, std::abs(pos.x), std::abs(pos.y), std::abs(pos.z)});
        const Vec3 wanted = s.commanded * dt;
        if (std::abs(moved.x - wanted.x) <= rounding && std::abs(moved.z - wanted.z) <= rounding) {
            s.velocity.x = s.commanded.x;
            s.velocity.z = s.commanded.z;
        }
        if (std::abs(moved.y) <= rounding) s.velocity.y = 0;
        s.grounded = s.controller->onGround();
        pl.set_position(pos);
        // Read back for the same reason as for rigid bodies: an inexact copy would look like a
        // teleport in the next step and reset the velocity.
        s.synced = pl.position();
        s.prev_pos = s.cur_pos;
        s.cur_pos = s.synced;
        for (const auto& comp : b.object().components())
            if (auto* m = dynamic_cast<CharacterMotor*>(comp.get()); m && m->active_and_enabled()) {
                // What the body really did: a wall or a slope takes speed away.
                m->velocity_ = Vec3(s.velocity.x, 0, s.velocity.z);
                m->jumping_ = s.controller->vertical_velocity() > 0;
                break;
            }
    }
}

// Tests exact overlap of a trigger with one shape at a given pose. Shape and pose are passed apart
// from their owner so that a single child of a compound can be tested. Boxes are compared first,
// as that is cheap and rules out most pairs.
bool PhysicsCore::overlaps(const btCollisionObject& trigger, const btCollisionShape& shape,
                           const btCollisionObject& owner, const btTransform& where) {
    btVector3 amin, amax, bmin, bmax;
    trigger.getCollisionShape()->getAabb(trigger.getWorldTransform(), amin, amax);
    shape.getAabb(where, bmin, bmax);
    if (!TestAabbAgainstAabb2(amin, amax, bmin, bmax)) return false;
    btCollisionObjectWrapper a(nullptr, trigger.getCollisionShape(), &trigger, trigger.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper b(nullptr, &shape, &owner, where, -1, -1);
    btCollisionAlgorithm* algorithm = dispatcher_.findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algorithm) return false;
    Penetration result(&a, &b);
    algorithm->processCollision(&a, &b, dynamics_.getDispatchInfo(), &result);
    // The algorithm was built in the dispatcher's memory, so it is destroyed by hand and its
    // memory then given back; delete would be wrong here.
    algorithm->~btCollisionAlgorithm();
    dispatcher_.freeCollisionAlgorithm(algorithm);
    return result.hit;
}

void PhysicsCore::detect_triggers() {
    // Colliders carried by bodies follow them before the volumes are tested.
    for (auto& p : parts_)
        if (p->placed && !p->owner && p->body) sync_standalone(*p);
    if (triggers_.empty()) return;
    // The step formed its pairs before things moved. Bounds and pairs are brought up to date so
    // that events match the poses just written.
    dynamics_.updateAabbs();
    dynamics_.computeOverlappingPairs();

    events_.clear();
    std::vector<Inside> now;
    for (ColliderPart* t : triggers_) {
        now.clear();
        auto& ghost = static_cast<btGhostObject&>(*t->object);
        for (int i = 0; i < ghost.getNumOverlappingObjects(); ++i) {
            const btCollisionObject* o = ghost.getOverlappingObject(i);
            const BulletObject* info = info_of(o);
            if (!info) continue;
            if (info->rigid) {
                // Each collider of a body is tested and reported by itself, so one body with two
                // colliders in a volume raises two enters.
                for (ColliderPart* child : info->rigid->children)
                    if (overlaps(ghost, *child->shape.shape, *o, o->getWorldTransform() * child->child_offset))
                        now.push_back({child->seq, child->collider});
            } else if (info->character && info->collisions) {
                if (overlaps(ghost, *info->character->shape, *o, o->getWorldTransform()))
                    now.push_back({info->character->seq, info->character->component});
            }
        }
        // Bullet's overlap list has no stable order. Sorting by sequence number makes event order
        // repeatable and lets the old and new lists be merged in one pass; colliders and player
        // bodies draw from one counter, so their numbers never clash.
        std::sort(now.begin(), now.end(), [](const Inside& a, const Inside& b) { return a.seq < b.seq; });
        now.erase(std::unique(now.begin(), now.end(), [](const Inside& a, const Inside& b) { return a.seq == b.seq; }),
                  now.end());
        const Handle th = t->collider->handle();
        std::size_t i = 0, j = 0;
        std::vector<Event> enters;
        // Walks both sorted lists side by side: with 2 and 5 inside before and 5 and 7 now, 2
        // exits, 7 enters and 5 stays silent. Enters are held back so that a trigger's exits come
        // first.
        while (i < t->inside.size() || j < now.size()) {
            if (j == now.size() || (i < t->inside.size() && t->inside[i].seq < now[j].seq)) {
                events_.push_back({th, t->seq, t->inside[i].collider->handle(), t->inside[i].seq, false});
                ++i;
            } else if (i == t->inside.size() || now[j].seq < t->inside[i].seq) {
                enters.push_back({th, t->seq, now[j].collider->handle(), now[j].seq, true});
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
        events_.insert(events_.end(), enters.begin(), enters.end());
        t->inside.swap(now);
    }
}

// The sequence number tells whether this is still the same stay in the simulation: a collider
// switched off and on by a callback has a new one, and older events no longer apply to it.
bool PhysicsCore::still_live(const Collider& c, std::uint64_t seq) const {
    if (auto* cb = dynamic_cast<const CharacterBody*>(&c))
        return cb->state_ && cb->state_->seq == seq && cb->state_->in_world && cb->detect_collisions();
    return c.part_ && c.part_->seq == seq && c.part_->placed;
}

void PhysicsCore::dispatch_events() {
    if (events_.empty()) return;
    std::vector<Event> events;
    // The list is moved to a local first, so a callback cannot alter what is being walked, and
    // each event is handled once.
    events.swap(events_);
    for (const Event& e : events) {
        // A callback may have switched either side off: then it reports nothing more.
        auto* trigger = dynamic_cast<Collider*>(ObjectTable::get(e.trigger));
        auto* other = dynamic_cast<Collider*>(ObjectTable::get(e.other));
        if (!trigger || !other || !still_live(*trigger, e.trigger_seq) || !still_live(*other, e.other_seq)) continue;
        if (world_.trace().enabled())
            world_.trace().emit(e.enter ? "trigger_enter" : "trigger_exit",
                                {{"trigger", trigger->object().path()}, {"other", other->object().path()}});
        if (e.enter) world_.lifecycle().trigger_enter(trigger->object(), *other);
        else world_.lifecycle().trigger_exit(trigger->object(), *other);
    }
}

// ---- queries ----

std::optional<RaycastHit> PhysicsCore::raycast(Vec3 origin, Vec3 direction, float max_distance, LayerMask mask,
                                               QueryTriggers triggers) {
    // Components enabled since the last step join before the ray is cast. Placements moved since
    // then are not read here; the next step does that.
    flush();
    const float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused along with zero length and zero or
    // negative reach.
    if (!(len > 1e-12f) || !(max_distance > 0)) return std::nullopt;
    const Vec3 dir = direction / len;
    max_distance = std::min(max_distance, Physics::kUnlimited);
    const btVector3 from = to_bt(origin);
    const btVector3 to = to_bt(origin + dir * max_distance);
    RayCallback cb;
    cb.mask = mask;
    cb.triggers = triggers == QueryTriggers::Default ? queries_hit_triggers : triggers == QueryTriggers::Collide;
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    dynamics_.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    const BulletObject* info = info_of(cb.m_collisionObject);
    Collider* collider = nullptr;
    SceneObject* body_object = nullptr;
    // Exactly one kind of owner explains the hit: a standalone collider, a child of a rigid body
    // picked by its index, or the player body itself.
    if (info->part) {
        collider = info->part->collider;
        body_object = info->part->body ? &info->part->body->object() : &collider->object();
    } else if (info->rigid) {
        collider = info->rigid->children[static_cast<std::size_t>(std::max(cb.child, 0))]->collider;
        body_object = &info->rigid->component->object();
    } else if (info->character) {
        collider = info->character->component;
        body_object = &collider->object();
    }
    if (!collider) return std::nullopt;
    RaycastHit hit;
    hit.collider = Ref<Collider>(collider);
    hit.object = Ref<SceneObject>(&collider->object());
    hit.body_object = Ref<SceneObject>(body_object);
    // Bullet reports the hit as a fraction of the ray, so 0.25 of a reach of 8 is a distance of 2.
    hit.distance = cb.m_closestHitFraction * max_distance;
    hit.point = origin + dir * hit.distance;
    const Vec3 n = to_vec(cb.normal);
    const float nl = glm::length(n);
    // Without a usable normal the one facing straight back along the ray is given, so callers
    // always get a unit vector.
    hit.normal = nl > 0 ? n / nl : -dir;
    return hit;
}

// Counts what is in the simulation, not what is enabled. Colliders merged into a rigid body are
// covered by that body and not counted apart.
Physics::Counts PhysicsCore::counts() const {
    Physics::Counts c;
    for (const auto& p : parts_)
        if (p->placed && !p->owner) ++(p->trigger ? c.triggers : c.static_colliders);
    for (const auto& s : rigids_) c.rigid_bodies += s->in_world ? 1 : 0;
    for (const auto& s : characters_) c.characters += s->in_world ? 1 : 0;
    return c;
}

}  // namespace dh::detail
