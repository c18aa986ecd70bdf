// Scene file writer: one append per field, in the loader's order.
#include "tools/scenefile/SceneWriter.h"

#include <cstring>

namespace kelvarn::scenefile {
namespace {

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

    void u8(uint8_t v) { out_.push_back(v); }
    // Emits the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    // Copies the bit pattern, so the value reaches the file without conversion, then shares u32's
    // byte order.
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void vec3(const Vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void color3(const Color3& c) {
        f32(c.r);
        f32(c.g);
        f32(c.b);
    }
    void quat(const Quat& q) {
        f32(q.x);
        f32(q.y);
        f32(q.z);
        f32(q.w);
    }
    void bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }

    // Keeps only the first message and returns false, so a caller can fail and return in one
    // statement while the levels above just pass the false on.
    bool fail(const std::string& path, const std::string& what) {
        if (error_.empty()) {
            error_ = path + ": " + what;
        }
        return false;
    }
    const std::string& error() const { return error_; }

    bool name(const std::string& text, const std::string& path) {
        if (text.size() >= kSceneNameSize) {
            return fail(path, "name \"" + text.substr(0, 32) + "...\" is " +
                                  std::to_string(text.size()) + " bytes, at most " +
                                  std::to_string(kSceneNameSize - 1) + " fit");
        }
        uint8_t field[kSceneNameSize] = {};
        std::memcpy(field, text.data(), text.size());
        bytes(field, kSceneNameSize);
        return true;
    }

    // Writes the batch count, then per batch its vertex count, vertices and material index, and
    // finally the lightmap. The order is the format, so fields can't be moved independently of the
    // reader.
    bool batchList(const std::vector<BatchDesc>& batches, const LightmapDesc& lightmap,
                   const std::string& path) {
        u32(static_cast<uint32_t>(batches.size()));
        for (const BatchDesc& batch : batches) {
            u32(static_cast<uint32_t>(batch.vertices.size()));
            for (const BspVertexDesc& v : batch.vertices) {
                vec3(v.position);
                vec3(v.normal);
                f32(v.u0);
                f32(v.v0);
                f32(v.u1);
                f32(v.v1);
            }
            u32(batch.materialIndex);
        }
        // An empty list consists of its zero count alone; its lightmap is neither checked nor
        // written.
        if (batches.empty()) {
            return true;
        }
        // Widened before multiplying, because a size of 65536 would wrap to 0 in 32 bits. A size
        // of 2 requires 2 x 2 x 4 = 16 bytes.
        const uint64_t expected = uint64_t{lightmap.size} * lightmap.size * 4;
        if (lightmap.texels.size() != expected) {
            return fail(path, "lightmap of size " + std::to_string(lightmap.size) + " holds " +
                                  std::to_string(lightmap.texels.size()) + " bytes, not " +
                                  std::to_string(expected));
        }
        u32(lightmap.size);
        bytes(lightmap.texels.data(), lightmap.texels.size());
        return true;
    }

    bool bspNode(const BspNodeDesc& node, const std::string& path, uint32_t depth) {
        if (!BspNodeFitsAt(depth)) {
            return fail(path, "BSP tree deeper than " + std::to_string(kMaxBspDepth) + " levels");
        }
        if (!batchList(node.frontBatches, node.frontLightmap, path + " front list") ||
            !batchList(node.backBatches, node.backLightmap, path + " back list")) {
            return false;
        }
        for (float f : node.plane) {
            f32(f);
        }
        const uint32_t flag = node.childFlag != 0 ? node.childFlag : 1;
        u32(node.front ? flag : 0);
        if (node.front && !bspNode(*node.front, path + ".front", depth + 1)) {
            return false;
        }
        u32(node.back ? flag : 0);
        if (node.back && !bspNode(*node.back, path + ".back", depth + 1)) {
            return false;
        }
        return true;
    }

    bool material(const MaterialDesc& m, const std::string& path) {
        uint8_t flags = m.extraFlags & 0xF0;
        flags |= m.texture0.empty() ? 0 : kMaterialTexture0;
        flags |= m.texture1.empty() ? 0 : kMaterialTexture1;
        flags |= m.mirror ? kMaterialMirror : 0;
        flags |= m.texture2.empty() ? 0 : kMaterialTexture2;
        u8(flags);
        if (!m.texture0.empty() && !name(m.texture0, path + " texture0")) {
            return false;
        }
        if (!m.texture1.empty() && !name(m.texture1, path + " texture1")) {
            return false;
        }
        if (m.mirror) {
            u32(m.mirrorValue);
        }
        if (!m.texture2.empty() && !name(m.texture2, path + " texture2")) {
            return false;
        }
        color3(m.ambient);
        color3(m.diffuse);
        color3(m.specular);
        color3(m.emissive);
        f32(m.power);
        return true;
    }

    // Each key takes 40 bytes: a 4-byte time and three vectors of 12 bytes. An empty track is just
    // a zero count.
    void vectorKeys(const std::vector<VectorKeyDesc>& keys) {
        u32(static_cast<uint32_t>(keys.size()));
        for (const VectorKeyDesc& k : keys) {
            u32(k.time);
            vec3(k.value);
            vec3(k.inTangent);
            vec3(k.outTangent);
        }
    }

    void rotationKeys(const std::vector<RotationKeyDesc>& keys) {
        u32(static_cast<uint32_t>(keys.size()));
        for (const RotationKeyDesc& k : keys) {
            u32(k.time);
            quat(k.value);
            // These floats follow the quaternion with no count of their own.
            for (float f : k.further) {
                f32(f);
            }
        }
    }

    bool nodeList(const std::vector<NodeDesc>& nodes, const std::string& path, uint32_t depth) {
        u32(static_cast<uint32_t>(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!node(nodes[i], path + "[" + std::to_string(i) + "]", depth)) {
                return false;
            }
        }
        return true;
    }

    bool node(const NodeDesc& n, const std::string& path, uint32_t depth) {
        u32(n.type);
        switch (n.type) {
        case kNodeGroup:
            // The loader refuses the Group itself, whether or not its list has nodes.
            if (!NodeListFitsAt(depth + 1)) {
                return fail(path, "a Group at level " + std::to_string(depth) +
                                      " makes the node hierarchy deeper than " +
                                      std::to_string(kMaxNodeDepth) + " levels");
            }
            if (!nodeList(n.children, path + ".children", depth + 1)) {
                return false;
            }
            break;
        case kNodeMesh:
            u32(static_cast<uint32_t>(n.mesh.vertices.size()));
            for (const MeshVertexDesc& v : n.mesh.vertices) {
                vec3(v.position);
                vec3(v.normal);
                f32(v.u);
                f32(v.v);
            }
            u32(static_cast<uint32_t>(n.mesh.normals.size()));
            for (const Vec3& v : n.mesh.normals) {
                vec3(v);
            }
            u32(n.mesh.materialIndex);
            break;
        case kNodeLight:
            u32(n.light.type);
            vec3(n.light.position);
            vec3(n.light.direction);
            color3(n.light.diffuse);
            f32(n.light.range);
            for (float f : n.light.attenuation) {
                f32(f);
            }
            f32(n.light.phi);
            f32(n.light.theta);
            f32(n.light.falloff);
            break;
        default: // Emitter, and unknown types, carry no payload
            break;
        }
        vec3(n.position);
        quat(n.rotation);
        vec3(n.scale);
        u32(n.unused);
        vectorKeys(n.positionKeys);
        rotationKeys(n.rotationKeys);
        return true;
    }

private:
    std::vector<uint8_t>& out_;
    std::string error_;
};

} // namespace

// Replaces the contents of out. On failure out is left empty and error, when given, receives the
// first message; on success error is not touched.
bool WriteSceneFile(const SceneDesc& scene, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    Writer w(out);
    // The sections follow one another without offsets or markers: BSP tree, materials, nodes,
    // camera, trailer. Once ok turns false, the later sections are skipped.
    bool ok = w.bspNode(scene.bsp, "bsp", 1);
    if (ok) {
        w.u32(static_cast<uint32_t>(scene.materials.size()));
        for (size_t i = 0; ok && i < scene.materials.size(); ++i) {
            ok = w.material(scene.materials[i], "materials[" + std::to_string(i) + "]");
        }
    }
    ok = ok && w.nodeList(scene.nodes, "nodes", 1);
    if (ok) {
        w.vec3(scene.camera.eye);
        w.vec3(scene.camera.target);
        w.vectorKeys(scene.camera.eyeKeys);
        w.vectorKeys(scene.camera.targetKeys);
        for (uint32_t v : scene.trailer) {
            w.u32(v);
        }
    }
    if (!ok) {
        out.clear();
        if (error) {
            *error = w.error();
        }
    }
    return ok;
}

} // namespace kelvarn::scenefile
