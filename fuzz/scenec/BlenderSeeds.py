# The glTF fuzz targets' seeds from Blender's own exporter: a small scene in the conventions
# kelvarn-scene reads (a world floor, an animated cube, a point light, an animated camera and
# its target), exported as .gltf with the buffer embedded and as .glb, the latter also in the
# glb target's wrapped form (see GlbFuzzer.cpp).
#   blender --background --factory-startup --python fuzz/scenec/BlenderSeeds.py -- fuzz/corpus
import math
import os
import struct
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene

bpy.ops.mesh.primitive_plane_add(size=400, location=(0, 0, 0))
floor = bpy.context.object
floor.name = "Floor"
floor["kelvarn"] = "world"
stone = bpy.data.materials.new("Stone")
stone.use_nodes = True
floor.data.materials.append(stone)

bpy.ops.mesh.primitive_cube_add(size=40, location=(0, 0, 40))
cube = bpy.context.object
cube.name = "Spinner"
cube.rotation_mode = "QUATERNION"
for frame, angle in ((1, 0.0), (25, math.pi), (49, 2 * math.pi)):
    cube.rotation_quaternion = (math.cos(angle / 2), 0, 0, math.sin(angle / 2))
    cube.keyframe_insert("rotation_quaternion", frame=frame)
    cube.location = (0, 0, 40 + 20 * math.sin(angle))
    cube.keyframe_insert("location", frame=frame)

bpy.ops.object.light_add(type="POINT", location=(100, -100, 150))
bpy.context.object.name = "Lamp"
bpy.context.object.data.energy = 1000

bpy.ops.object.camera_add(location=(300, -300, 200))
eye = bpy.context.object
eye.name = "Eye"
eye.keyframe_insert("location", frame=1)
eye.location = (-300, -300, 200)
eye.keyframe_insert("location", frame=49)

bpy.ops.object.empty_add(location=(0, 0, 40))
bpy.context.object.name = "LookAt"
bpy.context.object["kelvarn"] = "target"

scene.frame_start, scene.frame_end = 1, 49
common = dict(export_extras=True, export_lights=True, export_cameras=True, export_apply=True)
gltf = os.path.join(out, "scenec_gltf_fuzzer", "blender-scene.gltf")
glb = os.path.join(out, "scenec_glb_fuzzer", "blender-scene.glb")
for path in (gltf, glb):
    os.makedirs(os.path.dirname(path), exist_ok=True)
bpy.ops.export_scene.gltf(filepath=gltf, export_format="GLTF_EMBEDDED", **common)
bpy.ops.export_scene.gltf(filepath=glb, export_format="GLB", **common)

# The wrapped forms: odd first byte, the file as it is; even, the JSON's length, the JSON and
# the binary chunk's bytes.
with open(glb, "rb") as f:
    data = f.read()
os.remove(glb)
json_length, = struct.unpack_from("<I", data, 12)
json = data[20:20 + json_length].rstrip(b" ")
bin_length, = struct.unpack_from("<I", data, 20 + json_length)
binary = data[28 + json_length:28 + json_length + bin_length]
with open(os.path.join(out, "scenec_glb_fuzzer", "blender-scene-chunks"), "wb") as f:
    f.write(b"\x00" + struct.pack("<H", len(json)) + json + binary)
with open(os.path.join(out, "scenec_glb_fuzzer", "blender-scene-whole"), "wb") as f:
    f.write(b"\x01" + data)
