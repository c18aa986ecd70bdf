# Builds the test room in Blender and exports it with Blender's own glTF exporter, twice: as
# glTF Separate (OUT.gltf, OUT.bin and the picture beside them) and as OUT.glb (the picture
# inside). Run it in Blender's background mode:
#
#   blender -b --factory-startup --python make_room.py -- OUT.gltf
#
# The room is modelled as a Blender user would, in metres with Z up: a 6 x 6 x 3 m room whose
# floor carries a tiled picture (repeated four times by a Mapping node), a pillar between the
# lamp and part of the floor, Blender's default point lamp (1000 W), a camera aimed by a Track To
# constraint at an empty, a cube that turns once in four seconds and a small glowing bulb.
# The kelvarn conventions travel as custom properties, which the exporter writes as extras.
import math
import os
import sys

import bpy

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
if len(argv) != 1 or not argv[0].endswith(".gltf"):
    sys.exit("usage: blender -b --factory-startup --python make_room.py -- OUT.gltf")
out = os.path.abspath(argv[0])
out_dir = os.path.dirname(out)
os.makedirs(out_dir, exist_ok=True)

# An empty scene: the factory start-up's cube, lamp and camera go.
for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj, do_unlink=True)
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start = 0
scene.frame_end = 96
# Bake settings of the compiler: a dim sky light in the scene's custom properties.
scene["kelvarn"] = {"ambient": [0.04, 0.04, 0.05]}


def material(name, colour, one_sided=True):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    m.use_backface_culling = one_sided
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*colour, 1)
    return m, bsdf


def tiles_picture(path):
    # A 32 x 32 picture of four warm tiles with dark grout, saved as PNG.
    size = 32
    image = bpy.data.images.new("Tiles", size, size)
    pixels = []
    for y in range(size):
        for x in range(size):
            grout = x % 16 in (0, 15) or y % 16 in (0, 15)
            shade = 0.35 if grout else (0.85 if (x // 16 + y // 16) % 2 else 0.7)
            pixels += [shade, shade * 0.9, shade * 0.75, 1.0]
    image.pixels = pixels
    image.filepath_raw = path
    image.file_format = "PNG"
    image.save()
    return image


def textured_floor_material():
    m, bsdf = material("Floor", (1, 1, 1))
    nodes, links = m.node_tree.nodes, m.node_tree.links
    tex = nodes.new("ShaderNodeTexImage")
    tex.image = tiles_picture(os.path.join(out_dir, "Tiles.png"))
    coords = nodes.new("ShaderNodeTexCoord")
    mapping = nodes.new("ShaderNodeMapping")
    mapping.inputs["Scale"].default_value = (4, 4, 1)
    links.new(coords.outputs["UV"], mapping.inputs["Vector"])
    links.new(mapping.outputs["Vector"], tex.inputs["Vector"])
    links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return m


def mesh_object(name, vertices, faces, mat, parent=None, location=(0, 0, 0)):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    # One UV per corner: the vertex's position on the face's dominant plane, in metres.
    uv = mesh.uv_layers.new(name="UVMap")
    for poly in mesh.polygons:
        n = poly.normal
        axes = (1, 2) if abs(n.x) > max(abs(n.y), abs(n.z)) else (
            (0, 2) if abs(n.y) > abs(n.z) else (0, 1))
        for li in poly.loop_indices:
            co = mesh.vertices[mesh.loops[li].vertex_index].co
            uv.data[li].uv = (co[axes[0]] / 6 + 0.5, co[axes[1]] / 6 + 0.5)
    mesh.materials.append(mat)
    obj = bpy.data.objects.new(name, mesh)
    obj.location = location
    obj.parent = parent
    scene.collection.objects.link(obj)
    return obj


def box(lo, hi, inwards):
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    v = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
         (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    faces = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
    return v, [f[::-1] for f in faces] if inwards else faces


# The world: an empty marked "world" holds the room and the pillar.
world = bpy.data.objects.new("Room", None)
world["kelvarn"] = "world"
scene.collection.objects.link(world)

plaster, _ = material("Plaster", (0.8, 0.78, 0.74))
floor_mat = textured_floor_material()
stone, _ = material("Stone", (0.55, 0.55, 0.6))

v, f = box((-3, -3, 0), (3, 3, 3), inwards=True)
mesh_object("Floor", v, [f[0]], floor_mat, world)
mesh_object("Walls", v, f[1:], plaster, world)
v, f = box((-0.2, -0.2, 0), (0.2, 0.2, 3), inwards=False)
mesh_object("Pillar", v, f[1:], stone, world, location=(0, 0.4, 0))

# The turning cube: not world geometry, so a Mesh node lit by the engine's lights at run time.
# Its material is double-sided (Blender's default).
painted, _ = material("Painted", (0.2, 0.45, 0.8), one_sided=False)
v, f = box((-0.3, -0.3, -0.3), (0.3, 0.3, 0.3), inwards=False)
cube = mesh_object("Cube", v, f, painted, location=(1.2, 2.0, 0.6))
cube.rotation_mode = "XYZ"
for frame, angle in ((0, 0), (48, math.pi), (96, 2 * math.pi)):
    cube.rotation_euler = (0, 0, angle)
    cube.keyframe_insert("rotation_euler", frame=frame)
for curve in cube.animation_data.action.fcurves:
    for key in curve.keyframe_points:
        key.interpolation = "LINEAR"

# A small bulb below the lamp that glows (emission strength above 1).
bulb_mat, bulb_bsdf = material("Bulb", (1, 1, 1))
bulb_bsdf.inputs["Emission"].default_value = (1, 0.9, 0.7, 1)
bulb_bsdf.inputs["Emission Strength"].default_value = 4
v, f = box((-0.05, -0.05, -0.05), (0.05, 0.05, 0.05), inwards=False)
mesh_object("Bulb", v, f, bulb_mat, location=(-1.9, -0.9, 2.18))

# Blender's default point lamp: 1000 W.
lamp_data = bpy.data.lights.new("Lamp", "POINT")
lamp_data.energy = 1000
lamp = bpy.data.objects.new("Lamp", lamp_data)
lamp.location = (-1.9, -0.9, 2.3)
scene.collection.objects.link(lamp)

# The camera looks at an empty marked "target".
target = bpy.data.objects.new("Target", None)
target["kelvarn"] = "target"
target.location = (0.0, 0.8, 0.5)
scene.collection.objects.link(target)
cam = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
# The engine's view: 45 degrees high, whatever the glTF camera says; so Blender shows the same.
cam.data.sensor_fit = "VERTICAL"
cam.data.angle = math.radians(45)
cam.location = (2.8, -2.8, 2.0)
track = cam.constraints.new("TRACK_TO")
track.target = target
track.track_axis = "TRACK_NEGATIVE_Z"
track.up_axis = "UP_Y"
scene.collection.objects.link(cam)
scene.camera = cam
bpy.context.view_layer.update()

common = dict(export_extras=True, export_cameras=True, export_lights=True, export_yup=True,
              export_animations=True, export_apply=True)
bpy.ops.export_scene.gltf(filepath=out, export_format="GLTF_SEPARATE", **common)
bpy.ops.export_scene.gltf(filepath=out[:-5] + ".glb", export_format="GLB", **common)
