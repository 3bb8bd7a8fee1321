# Shared helpers for the model scripts: run inside Blender (blender -b --factory-startup --python
# tools/models/NAME.py -- OUT.glb). Blender is z up with the front facing -y; the glTF exporter
# turns that into y up with the front facing +z, the game's frame.
import math
import sys

import bpy

_materials = {}


def out_path():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if not args:
        raise SystemExit("usage: blender -b --factory-startup --python NAME.py -- OUT.glb")
    return args[0]


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    _materials.clear()
    bpy.context.scene.render.fps = 30


def material(name, rgb, roughness=0.8, metallic=0.0, emission=None):
    """A principled material; rgb is linear, as the exporter writes it."""
    if name in _materials:
        return _materials[name]
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1.0)
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    if emission:
        bsdf.inputs["Emission"].default_value = (*emission, 1.0)
    _materials[name] = m
    return m


def _finish(obj, name, mat, parent, rot):
    obj.name = name
    obj.data.name = name
    if mat is not None:
        obj.data.materials.append(mat)
    if rot:
        obj.rotation_euler = [math.radians(a) for a in rot]
    if parent is not None:
        obj.parent = parent
    return obj


def box(name, size, loc, mat, parent=None, rot=None, bevel=0.0):
    bpy.ops.mesh.primitive_cube_add(size=1, location=loc)
    obj = bpy.context.active_object
    obj.scale = size
    bpy.ops.object.transform_apply(location=False, rotation=False, scale=True)
    if bevel > 0:
        mod = obj.modifiers.new("bevel", "BEVEL")
        mod.width = bevel
        mod.segments = 2
        bpy.ops.object.modifier_apply(modifier=mod.name)
    return _finish(obj, name, mat, parent, rot)


def cylinder(name, radius, depth, loc, mat, parent=None, rot=None, verts=16, radius2=None):
    if radius2 is None:
        bpy.ops.mesh.primitive_cylinder_add(vertices=verts, radius=radius, depth=depth, location=loc)
    else:
        bpy.ops.mesh.primitive_cone_add(vertices=verts, radius1=radius, radius2=radius2, depth=depth, location=loc)
    obj = bpy.context.active_object
    bpy.ops.object.shade_smooth()
    return _finish(obj, name, mat, parent, rot)


def sphere(name, radius, loc, mat, parent=None, scale=(1, 1, 1), rot=None, segments=20):
    bpy.ops.mesh.primitive_uv_sphere_add(segments=segments, ring_count=segments // 2, radius=radius, location=loc)
    obj = bpy.context.active_object
    obj.scale = scale
    bpy.ops.object.transform_apply(location=False, rotation=False, scale=True)
    bpy.ops.object.shade_smooth()
    return _finish(obj, name, mat, parent, rot)


def torus(name, major, minor, loc, mat, parent=None, rot=None):
    bpy.ops.mesh.primitive_torus_add(major_radius=major, minor_radius=minor, location=loc,
                                     major_segments=24, minor_segments=8)
    obj = bpy.context.active_object
    bpy.ops.object.shade_smooth()
    return _finish(obj, name, mat, parent, rot)


def empty(name, loc=(0, 0, 0), parent=None):
    obj = bpy.data.objects.new(name, None)
    obj.location = loc
    bpy.context.scene.collection.objects.link(obj)
    if parent is not None:
        obj.parent = parent
    return obj


def collider(name, size, loc, parent=None):
    """A named box for physics: the game builds a box collider from it and does not draw it."""
    return box("collider_" + name, size, loc, None, parent)


def vertex_colors(obj, fn):
    """Paints each face corner with fn(world position) -> (r, g, b)."""
    mesh = obj.data
    layer = mesh.color_attributes.new("Col", "FLOAT_COLOR", "CORNER")
    for poly in mesh.polygons:
        for li in poly.loop_indices:
            v = mesh.vertices[mesh.loops[li].vertex_index].co
            layer.data[li].color = (*fn(obj.matrix_world @ v), 1.0)


def share_materials():
    """Lets meshes whose materials differ only in colour share one white material, each keeping its
    colour as vertex colours: a merged model then draws once per kind of surface (roughness,
    metallic), not once per colour. Emissive materials and meshes already painted keep theirs."""
    shared = {}
    for obj in list(bpy.data.objects):
        if obj.type != "MESH" or obj.name.startswith("collider_") or not obj.data.materials:
            continue
        m = obj.data.materials[0]
        bsdf = m.node_tree.nodes["Principled BSDF"]
        if any(bsdf.inputs["Emission"].default_value[:3]) or obj.data.color_attributes:
            continue
        key = (round(bsdf.inputs["Roughness"].default_value, 3), round(bsdf.inputs["Metallic"].default_value, 3))
        if key not in shared:
            shared[key] = material("surface_%g_%g" % key, (1, 1, 1), key[0], key[1])
        rgb = tuple(bsdf.inputs["Base Color"].default_value[:3])
        vertex_colors(obj, lambda p, rgb=rgb: rgb)
        obj.data.materials[0] = shared[key]


def key_pose(obj, frame, loc=None, rot=None):
    if loc is not None:
        obj.location = loc
        obj.keyframe_insert("location", frame=frame)
    if rot is not None:
        obj.rotation_euler = [math.radians(a) for a in rot]
        obj.keyframe_insert("rotation_euler", frame=frame)


def gather_animation(name, objects, start, end):
    """Puts every object's action on an NLA track called `name`: the exporter writes them as one
    glTF animation of that name."""
    for obj in objects:
        ad = obj.animation_data
        if not ad or not ad.action:
            continue
        for fc in ad.action.fcurves:
            for kp in fc.keyframe_points:
                kp.interpolation = "LINEAR"
        track = ad.nla_tracks.new()
        track.name = name
        track.strips.new(name, start, ad.action)
        ad.action = None
    bpy.context.scene.frame_start = start
    bpy.context.scene.frame_end = end


def export():
    path = out_path()
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_apply=True, export_yup=True,
                              export_animations=True, export_nla_strips=True, export_colors=True,
                              export_normals=True, export_tangents=False)
    print("wrote", path)
