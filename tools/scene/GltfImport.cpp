#include "tools/scene/GltfImport.h"

#include "tools/fileio/FileIo.h"
#include "tools/scene/Accessors.h"
#include "tools/scene/Error.h"
#include "tools/scene/JsonDepth.h"
#include "tools/scene/Pictures.h"
#include "tools/scene/Tracks.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace kelvarn::scenec {

namespace {

constexpr size_t kMaxNameBytes = kSceneNameSize - 1; // a name field holds its terminator too
constexpr double kFarPlane = 8000;                   // range of a light that gives none
constexpr double kMaxCoordinate = 1e6; // far beyond the far plane; keeps the BSP epsilon sane
constexpr const char* kImplementedExtensions[] = {
    "KHR_lights_punctual", "KHR_materials_emissive_strength", "KHR_materials_specular",
    "KHR_texture_transform"};

// Keeps the bytes of embedded pictures as they are; the compiler copies them, never decodes
// them here.
bool KeepPictureBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    image->image.assign(bytes, bytes + size);
    image->width = image->height = 0;
    return true;
}

std::string NodeLabel(const tinygltf::Model& model, int index) {
    const std::string& name = model.nodes[index].name;
    return "node '" + (name.empty() ? "#" + std::to_string(index) : name) + "'";
}

std::string MaterialLabel(const tinygltf::Model& model, int index) {
    const std::string& name = model.materials[index].name;
    return "material '" + (name.empty() ? "#" + std::to_string(index) : name) + "'";
}

// An optional index into an array of count items: absent (-1), or one of the items.
void CheckIndex(int index, size_t count, const std::string& what, const char* kind) {
    if (index != -1 && (index < 0 || static_cast<size_t>(index) >= count))
        throw SceneError(what + ": " + kind + " " + std::to_string(index) + " does not exist");
}

const tinygltf::Value* Kelvarn(const tinygltf::Value& extras) {
    if (!extras.IsObject() || !extras.Has("kelvarn"))
        return nullptr;
    return &extras.Get("kelvarn");
}

// The marker of a node: {"kelvarn": "world" | "emitter" | "target"}.
std::string Marker(const tinygltf::Node& node) {
    const tinygltf::Value* k = Kelvarn(node.extras);
    return k && k->IsString() ? k->Get<std::string>() : std::string();
}

// A null pointer, a non-object and a missing key give nullopt, so callers can pass on the result
// of Kelvarn unchecked and keep their own default. A key that is present with the wrong shape
// throws instead of passing for a default. Array elements after the third are ignored.
std::optional<Vec3> ColourOf(const tinygltf::Value* object, const char* key,
                             const std::string& what) {
    if (!object || !object->IsObject() || !object->Has(key))
        return std::nullopt;
    const tinygltf::Value& v = object->Get(key);
    if (!v.IsArray() || v.ArrayLen() < 3 || !v.Get(0).IsNumber() || !v.Get(1).IsNumber() ||
        !v.Get(2).IsNumber())
        throw SceneError(what + ": " + key + " must be an array of three numbers");
    return Vec3{v.Get(0).GetNumberAsDouble(), v.Get(1).GetNumberAsDouble(),
                v.Get(2).GetNumberAsDouble()};
}

std::optional<double> NumberOf(const tinygltf::Value* object, const char* key,
                               const std::string& what) {
    if (!object || !object->IsObject() || !object->Has(key))
        return std::nullopt;
    const tinygltf::Value& v = object->Get(key);
    if (!v.IsNumber())
        throw SceneError(what + ": " + key + " must be a number");
    return v.GetNumberAsDouble();
}

std::optional<std::string> StringOf(const tinygltf::Value* object, const char* key,
                                    const std::string& what) {
    if (!object || !object->IsObject() || !object->Has(key))
        return std::nullopt;
    const tinygltf::Value& v = object->Get(key);
    if (!v.IsString())
        throw SceneError(what + ": " + key + " must be a string");
    return v.Get<std::string>();
}

// A switch: true or false, or a number, 0 being false (Blender writes a custom property's
// booleans as integers).
bool FlagOf(const tinygltf::Value* object, const char* key, const std::string& what) {
    if (!object || !object->IsObject() || !object->Has(key))
        return false;
    const tinygltf::Value& v = object->Get(key);
    if (v.IsBool())
        return v.Get<bool>();
    if (v.IsNumber())
        return v.GetNumberAsDouble() != 0;
    throw SceneError(what + ": extras.kelvarn." + key + " must be true or false");
}

// "my%20wood.png" becomes "my wood.png". The bound on i + 2 keeps both digits inside the string,
// so a cut-off "%2" at the end is copied unchanged, and the digit tests keep stoi from throwing.
// '+' is not turned into a space.
std::string UrlDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Expects r[row][column] to be a pure rotation, without scale or reflection. The branches choose a
// component large enough to divide by: w for a positive trace, otherwise the axis with the largest
// diagonal entry. The identity has trace 3, so s = 4 and w = 1. A half turn about X has the
// diagonal 1, -1, -1 and trace + 1 = 0, which the first formula would divide by; the second branch
// gives s = 4 and x = 1.
Quat QuatFromMatrix(const double r[3][3]) {
    Quat q;
    double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        double s = std::sqrt(trace + 1.0) * 2;
        q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25 * s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q = {0.25 * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
    } else if (r[1][1] > r[2][2]) {
        double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q = {(r[0][1] + r[1][0]) / s, 0.25 * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
    } else {
        double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25 * s, (r[1][0] - r[0][1]) / s};
    }
    return q;
}

struct Trs {
    Vec3 t;
    Quat r;
    Vec3 s{1, 1, 1};
};

// The node's transform with its translation in units (glTF units x scale).
Trs LocalTransform(const tinygltf::Node& node, double scale, const std::string& what) {
    Trs trs;
    if (node.matrix.size() == 16) {
        const std::vector<double>& m = node.matrix; // column-major
        Vec3 c[3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
        trs.t = Vec3{m[12], m[13], m[14]} * scale;
        trs.s = {Length(c[0]), Length(c[1]), Length(c[2])};
        if (trs.s.x == 0 || trs.s.y == 0 || trs.s.z == 0)
            throw SceneError(what + ": its matrix has a zero scale");
        if (Dot(Cross(c[0], c[1]), c[2]) < 0)
            trs.s.x = -trs.s.x;
        double r[3][3];
        Vec3 n[3] = {c[0] * (1 / trs.s.x), c[1] * (1 / trs.s.y), c[2] * (1 / trs.s.z)};
        if (std::abs(Dot(n[0], n[1])) > 1e-4 || std::abs(Dot(n[1], n[2])) > 1e-4 ||
            std::abs(Dot(n[0], n[2])) > 1e-4)
            throw SceneError(what + ": its matrix shears, which a node transform cannot hold");
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = n[j][i];
        trs.r = QuatFromMatrix(r);
        return trs;
    }
    if (node.translation.size() == 3)
        trs.t = Vec3{node.translation[0], node.translation[1], node.translation[2]} * scale;
    if (node.rotation.size() == 4)
        trs.r = {node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
    if (node.scale.size() == 3)
        trs.s = {node.scale[0], node.scale[1], node.scale[2]};
    return trs;
}

// Tells where the tracks of one node are found; -1 means not animated. A sampler index has meaning
// only within its own animation, so the two halves of a pair are set together.
struct Channels {
    int translation = -1, rotation = -1; // sampler indices within animation
    int translationAnimation = -1, rotationAnimation = -1;
};

class Importer {
public:
    Importer(const tinygltf::Model& model, const std::filesystem::path& file,
             const ImportOptions& options)
        : model_(model), dir_(file.parent_path()), options_(options), scale_(options.scale) {}

    SourceScene Run() {
        CheckExtensions();
        ReadSettings();
        ReadMaterials();
        ReadAnimations();
        for (int root : Roots()) {
            std::optional<SourceNode> n = Visit(root, up_, true, false);
            if (n)
                scene_.nodes.push_back(std::move(*n));
        }
        for (SourceNode& m : worldMirrors_)
            scene_.nodes.push_back(std::move(m));
        if (!haveCamera_)
            scene_.warnings.push_back("no node carries a camera: the eye stays at the origin");
        if (!haveTarget_ && haveCamera_)
            scene_.camera.target = scene_.camera.eye + cameraForward_ * 100.0;
        return std::move(scene_);
    }

private:
    // Uses the default scene, or the first when none is named. If the file has no such scene, the
    // nodes that no other node lists as a child are the roots. Child indices out of range are
    // passed over here and left for Visit to report.
    std::vector<int> Roots() {
        int sceneIndex = model_.defaultScene >= 0 ? model_.defaultScene : 0;
        if (static_cast<size_t>(sceneIndex) < model_.scenes.size())
            return model_.scenes[sceneIndex].nodes;
        std::vector<bool> child(model_.nodes.size());
        for (const tinygltf::Node& n : model_.nodes)
            for (int c : n.children)
                if (c >= 0 && static_cast<size_t>(c) < child.size())
                    child[c] = true;
        std::vector<int> roots;
        for (size_t i = 0; i < child.size(); ++i)
            if (!child[i])
                roots.push_back(static_cast<int>(i));
        return roots;
    }

    void ReadSettings() {
        const tinygltf::Value* k = nullptr;
        int sceneIndex = model_.defaultScene >= 0 ? model_.defaultScene : 0;
        if (static_cast<size_t>(sceneIndex) < model_.scenes.size())
            k = Kelvarn(model_.scenes[sceneIndex].extras);
        std::string what = "scene";
        std::string upAxis = StringOf(k, "up", what).value_or("y");
        if (upAxis == "y") {
            double h = std::sqrt(0.5);
            upRotation_ = {h, 0, 0, h}; // +90 degrees about X: glTF's +Y becomes +Z
        } else if (upAxis != "z") {
            throw SceneError("scene: extras.kelvarn.up must be \"y\" or \"z\"");
        }
        up_ = FromTrs({}, upRotation_, {1, 1, 1});
        if (auto a = ColourOf(k, "ambient", what))
            scene_.bake.ambient = *a;
        if (auto d = NumberOf(k, "occlusionDistance", what))
            scene_.bake.occlusionDistance = *d * scale_;
        if (auto b = NumberOf(k, "bounce", what))
            scene_.bake.bounce = *b;
        std::string lights = StringOf(k, "lights", what).value_or("photometric");
        if (lights == "engine")
            scene_.bake.lights = LightModel::Engine;
        else if (lights == "photometric")
            scene_.bake.lights = LightModel::Photometric;
        else
            throw SceneError("scene: extras.kelvarn.lights must be \"engine\" or \"photometric\", "
                             "not \"" +
                             lights + "\"");
        scene_.bake.scale = scale_;
    }

    // An extension the scene cannot do without stops the import; one it only uses is left out.
    void CheckExtensions() {
        auto implemented = [](const std::string& name) {
            for (const char* e : kImplementedExtensions)
                if (name == e)
                    return true;
            return false;
        };
        for (const std::string& e : model_.extensionsRequired)
            if (!implemented(e))
                throw SceneError("the scene requires the extension " + e +
                                 ", which kelvarn-scene does not implement");
        std::set<std::string> warned;
        for (const std::string& e : model_.extensionsUsed)
            if (!implemented(e) && warned.insert(e).second)
                scene_.warnings.push_back("the extension " + e +
                                          " is not implemented: what it adds is left out");
    }

    // A glTF texture points at an image, which is an external file or embedded bytes. For a file
    // the bare file name becomes the picture's name while sourcePath keeps the folders, so
    // tex/wood.png and old/wood.png meet under one name and AddPicture decides whether they clash.
    // An embedded picture has an empty sourcePath, which later code uses to tell the two kinds
    // apart.
    std::string PictureName(int textureIndex, const std::string& what) {
        if (textureIndex < 0 || static_cast<size_t>(textureIndex) >= model_.textures.size())
            throw SceneError(what + ": texture " + std::to_string(textureIndex) +
                             " does not exist");
        int source = model_.textures[textureIndex].source;
        if (source < 0 || static_cast<size_t>(source) >= model_.images.size())
            throw SceneError(what + ": texture " + std::to_string(textureIndex) +
                             " has no picture");
        const tinygltf::Image& image = model_.images[source];
        Picture p;
        p.where = what;
        if (!image.uri.empty()) {
            std::filesystem::path uri = UrlDecode(image.uri);
            p.name = uri.filename().string();
            p.sourcePath = dir_ / uri;
        } else {
            std::string ext = image.mimeType == "image/jpeg" ? ".jpg" : ".png";
            // Unnamed PNG image 3 becomes image3.png. Separators and colons are replaced so that
            // the name holds no path parts, and a name that already has an extension keeps it.
            std::string base = image.name.empty() ? "image" + std::to_string(source) : image.name;
            for (char& c : base)
                if (c == '/' || c == '\\' || c == ':')
                    c = '_';
            p.name = std::filesystem::path(base).extension().empty() ? base + ext : base;
            p.bytes = image.image;
            if (p.bytes.empty())
                throw SceneError(what + ": picture '" + p.name + "' has no data");
        }
        return AddPicture(std::move(p));
    }

    // A name given in the material's extras: a file beside the glTF scene.
    std::string NamedPicture(const std::string& name, const std::string& what) {
        Picture p;
        p.where = what;
        p.name = name;
        p.sourcePath = dir_ / name;
        return AddPicture(std::move(p));
    }

    // Registers a picture under its name and returns that name, which is how materials refer to
    // it. A repeat of a registered picture adds no second entry.
    std::string AddPicture(Picture p) {
        if (p.name.empty())
            throw SceneError(p.where + ": a texture name is empty");
        if (p.name.size() > kMaxNameBytes)
            throw SceneError(p.where + ": texture name '" + p.name.substr(0, 40) + "...' is " +
                             std::to_string(p.name.size()) + " bytes long (at most 255)");
        // A picture missing beside the scene may already lie in the texture directory under its
        // bare name, so that place is tried before giving up. Embedded pictures have no path and
        // skip this step.
        if (!p.sourcePath.empty() && !std::filesystem::exists(p.sourcePath)) {
            std::filesystem::path prepared = options_.textureDir / p.name;
            if (!options_.textureDir.empty() && std::filesystem::exists(prepared))
                p.sourcePath = prepared;
            else
                throw SceneError(p.where + ": picture '" + p.sourcePath.string() + "' is missing");
        }
        auto found = pictureIndex_.find(p.name);
        if (found != pictureIndex_.end()) {
            // Embedded pictures are compared by their bytes and files by
            // std::filesystem::equivalent, which recognises one file under different spellings of
            // its path. Two different pictures under one name must be refused, since materials
            // could not tell them apart.
            const Picture& old = scene_.pictures[found->second];
            bool same = old.sourcePath.empty()
                            ? old.bytes == p.bytes
                            : std::filesystem::equivalent(old.sourcePath, p.sourcePath);
            if (!same)
                throw SceneError(p.where + ": two different pictures are both named '" + p.name +
                                 "'");
            return p.name;
        }
        // The average is computed once per name and kept for the albedo in ReadMaterials. It is
        // taken while p is still whole, before the move into scene_.pictures.
        averages_[p.name] =
            AverageColour(LoadPictureBytes(p), p.where + ", picture '" + p.name + "'");
        pictureIndex_[p.name] = scene_.pictures.size();
        scene_.pictures.push_back(std::move(p));
        return scene_.pictures.back().name;
    }

    void ReadMaterials() {
        for (size_t i = 0; i < model_.materials.size(); ++i) {
            const tinygltf::Material& m = model_.materials[i];
            std::string what = MaterialLabel(model_, static_cast<int>(i));
            SourceMaterial out;
            out.name = m.name;
            out.doubleSided = m.doubleSided;
            const std::vector<double>& base = m.pbrMetallicRoughness.baseColorFactor;
            if (base.size() >= 3)
                out.diffuse = {base[0], base[1], base[2]};
            const tinygltf::Value* k = Kelvarn(m.extras);
            if (k && !k->IsObject())
                throw SceneError(what + ": extras.kelvarn must be an object");
            if (FlagOf(k, "mirror", what))
                out.flags |= kMaterialMirror;
            if (auto t0 = StringOf(k, "texture0", what)) {
                if (*t0 == kCloudTextureName)
                    out.texture[0] = kCloudTextureName;
                else
                    out.texture[0] = NamedPicture(*t0, what);
            } else if (m.pbrMetallicRoughness.baseColorTexture.index >= 0) {
                out.texture[0] = PictureName(m.pbrMetallicRoughness.baseColorTexture.index, what);
                out.uvTransform = TextureTransform(m.pbrMetallicRoughness.baseColorTexture, what);
            }
            if (auto t1 = StringOf(k, "texture1", what))
                out.texture[1] = NamedPicture(*t1, what);
            if (auto t2 = StringOf(k, "texture2", what))
                out.texture[2] = NamedPicture(*t2, what);
            if (!out.texture[0].empty())
                out.flags |= kMaterialTexture0;
            if (!out.texture[1].empty())
                out.flags |= kMaterialTexture1;
            if (!out.texture[2].empty())
                out.flags |= kMaterialTexture2;
            if (m.emissiveFactor.size() >= 3)
                out.emissive = {m.emissiveFactor[0], m.emissiveFactor[1], m.emissiveFactor[2]};
            auto ext = m.extensions.find("KHR_materials_emissive_strength");
            if (ext != m.extensions.end())
                if (auto s = NumberOf(&ext->second, "emissiveStrength", what))
                    out.emissive = out.emissive * *s;
            ext = m.extensions.find("KHR_materials_specular");
            if (ext != m.extensions.end()) {
                out.specular =
                    ColourOf(&ext->second, "specularColorFactor", what).value_or(Vec3{1, 1, 1});
                out.specular =
                    out.specular * NumberOf(&ext->second, "specularFactor", what).value_or(1.0);
            }
            if (auto s = ColourOf(k, "specular", what))
                out.specular = *s;
            out.power = NumberOf(k, "power", what).value_or(0.0);
            Vec3 tex{1, 1, 1};
            auto avg = averages_.find(out.texture[0]);
            if (avg != averages_.end())
                tex = avg->second;
            else if (out.texture[0] == kCloudTextureName)
                tex = {0.5, 0.5, 0.5};
            out.albedo = {out.diffuse.x * tex.x, out.diffuse.y * tex.y, out.diffuse.z * tex.z};
            scene_.materials.push_back(out);
        }
    }

    // KHR_texture_transform of the base colour texture, applied to TEXCOORD_0, which is the
    // coordinate set the engine's texture 0 uses.
    UvTransform TextureTransform(const tinygltf::TextureInfo& info, const std::string& what) {
        double texCoord = info.texCoord; // kept a number: the file's may not fit an int
        UvTransform uv;
        auto ext = info.extensions.find("KHR_texture_transform");
        if (ext != info.extensions.end()) {
            const tinygltf::Value* t = &ext->second;
            auto pair = [&](const char* key, Vec2 fallback) {
                if (!t->IsObject() || !t->Has(key))
                    return fallback;
                const tinygltf::Value& v = t->Get(key);
                if (!v.IsArray() || v.ArrayLen() != 2 || !v.Get(0).IsNumber() ||
                    !v.Get(1).IsNumber())
                    throw SceneError(what + ": KHR_texture_transform " + key +
                                     " must be an array of two numbers");
                return Vec2{v.Get(0).GetNumberAsDouble(), v.Get(1).GetNumberAsDouble()};
            };
            Vec2 offset = pair("offset", {0, 0}), scale = pair("scale", {1, 1});
            double rotation = NumberOf(t, "rotation", what).value_or(0.0);
            if (auto c = NumberOf(t, "texCoord", what))
                texCoord = *c;
            // translation x rotation x scale, the rotation's columns (cos, sin) and (-sin, cos).
            double c = std::cos(rotation), s = std::sin(rotation);
            uv = {c * scale.x, -s * scale.y, offset.x, s * scale.x, c * scale.y, offset.y};
        }
        if (texCoord != 0) {
            std::ostringstream set;
            set << texCoord;
            scene_.warnings.push_back(what + ": its base colour texture reads TEXCOORD_" +
                                      set.str() + "; the engine's texture 0 reads TEXCOORD_0");
        }
        return uv;
    }

    // Created by the first primitive without a material and reused afterwards. It is called during
    // the node walk, when ReadMaterials has finished, so it lands behind the model's own materials
    // and shifts none of their indices.
    uint32_t DefaultMaterial() {
        if (defaultMaterial_ < 0) {
            defaultMaterial_ = static_cast<int>(scene_.materials.size());
            SourceMaterial m;
            m.name = "default";
            m.albedo = {0.8, 0.8, 0.8};
            scene_.materials.push_back(m);
        }
        return static_cast<uint32_t>(defaultMaterial_);
    }

    void ReadAnimations() {
        for (size_t a = 0; a < model_.animations.size(); ++a) {
            const tinygltf::Animation& anim = model_.animations[a];
            for (const tinygltf::AnimationChannel& ch : anim.channels) {
                int node = ch.target_node;
                std::string where = "animation " + std::to_string(a);
                CheckIndex(node, model_.nodes.size(), where, "target node");
                if (node < 0) {
                    scene_.warnings.push_back(where +
                                              ": a channel without a target node is left out");
                    continue;
                }
                if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= anim.samplers.size())
                    throw SceneError(NodeLabel(model_, node) +
                                     ": an animation channel names no sampler");
                Channels& c = channels_[node];
                if (ch.target_path == "translation" || ch.target_path == "rotation") {
                    bool t = ch.target_path == "translation";
                    int& slot = t ? c.translation : c.rotation;
                    if (slot >= 0)
                        throw SceneError(NodeLabel(model_, node) +
                                         ": two animation channels drive its " + ch.target_path);
                    slot = ch.sampler;
                    (t ? c.translationAnimation : c.rotationAnimation) = static_cast<int>(a);
                } else {
                    scene_.warnings.push_back(
                        NodeLabel(model_, node) + ": its " + ch.target_path +
                        " animation is left out (the scene file has no such track)");
                }
            }
        }
    }

    const tinygltf::AnimationSampler& Sampler(int animation, int sampler) {
        return model_.animations[animation].samplers[sampler];
    }

    Interpolation InterpolationOf(const tinygltf::AnimationSampler& s, const std::string& what) {
        if (s.interpolation.empty() || s.interpolation == "LINEAR")
            return Interpolation::Linear;
        if (s.interpolation == "STEP")
            return Interpolation::Step;
        if (s.interpolation == "CUBICSPLINE")
            return Interpolation::CubicSpline;
        throw SceneError(what + ": unknown interpolation '" + s.interpolation + "'");
    }

    std::vector<VectorKey> TranslationKeys(int node) {
        auto found = channels_.find(node);
        if (found == channels_.end() || found->second.translation < 0)
            return {};
        std::string what = NodeLabel(model_, node) + " translation";
        const tinygltf::AnimationSampler& s =
            Sampler(found->second.translationAnimation, found->second.translation);
        std::vector<double> times = ReadAccessor(model_, s.input, 1, what);
        std::vector<double> raw = ReadAccessor(model_, s.output, 3, what);
        std::vector<Vec3> values; // values, and tangents for CUBICSPLINE: lengths all
        for (size_t i = 0; i + 2 < raw.size(); i += 3)
            values.push_back(Vec3{raw[i], raw[i + 1], raw[i + 2]} * scale_);
        return ConvertTranslationTrack(times, values, InterpolationOf(s, what), what);
    }

    std::vector<RotationKey> RotationKeys(int node) {
        auto found = channels_.find(node);
        if (found == channels_.end() || found->second.rotation < 0)
            return {};
        std::string what = NodeLabel(model_, node) + " rotation";
        const tinygltf::AnimationSampler& s =
            Sampler(found->second.rotationAnimation, found->second.rotation);
        std::vector<double> times = ReadAccessor(model_, s.input, 1, what);
        std::vector<double> raw = ReadAccessor(model_, s.output, 4, what);
        std::vector<Quat> values;
        for (size_t i = 0; i + 3 < raw.size(); i += 4)
            values.push_back({raw[i], raw[i + 1], raw[i + 2], raw[i + 3]});
        return ConvertRotationTrack(times, values, InterpolationOf(s, what), what);
    }

    struct Triangles {
        std::vector<MeshVertex> v; // three per triangle
    };

    Triangles ReadPrimitive(const tinygltf::Primitive& prim, const std::string& what) {
        if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
            prim.mode != TINYGLTF_MODE_TRIANGLE_FAN && prim.mode != -1)
            throw SceneError(what + ": mode " + std::to_string(prim.mode) +
                             " is not a triangle primitive");
        auto attr = [&](const char* name) {
            auto it = prim.attributes.find(name);
            return it == prim.attributes.end() ? -1 : it->second;
        };
        if (attr("POSITION") < 0)
            throw SceneError(what + ": it has no POSITION attribute");
        std::vector<double> pos = ReadAccessor(model_, attr("POSITION"), 3, what + " POSITION");
        size_t count = pos.size() / 3;
        std::vector<double> nrm, uv;
        if (attr("NORMAL") >= 0)
            nrm = ReadAccessor(model_, attr("NORMAL"), 3, what + " NORMAL");
        if (attr("TEXCOORD_0") >= 0)
            uv = ReadAccessor(model_, attr("TEXCOORD_0"), 2, what + " TEXCOORD_0");
        if ((!nrm.empty() && nrm.size() != count * 3) || (!uv.empty() && uv.size() != count * 2))
            throw SceneError(what + ": its attributes have different vertex counts");
        std::vector<uint32_t> idx;
        if (prim.indices >= 0) {
            idx = ReadIndices(model_, prim.indices, what + " indices");
        } else {
            for (size_t i = 0; i < count; ++i)
                idx.push_back(static_cast<uint32_t>(i));
        }
        for (uint32_t i : idx)
            if (i >= count)
                throw SceneError(what + ": index " + std::to_string(i) + " is beyond its " +
                                 std::to_string(count) + " vertices");
        std::vector<uint32_t> list;
        if (prim.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            for (size_t i = 2; i < idx.size(); ++i) {
                if (i % 2 == 0)
                    list.insert(list.end(), {idx[i - 2], idx[i - 1], idx[i]});
                else
                    list.insert(list.end(), {idx[i - 1], idx[i - 2], idx[i]});
            }
        } else if (prim.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
            for (size_t i = 2; i < idx.size(); ++i)
                list.insert(list.end(), {idx[0], idx[i - 1], idx[i]});
        } else {
            if (idx.size() % 3 != 0)
                throw SceneError(what + ": its " + std::to_string(idx.size()) +
                                 " indices are not whole triangles");
            list = idx;
        }
        Triangles out;
        for (size_t t = 0; t + 2 < list.size(); t += 3) {
            MeshVertex v[3];
            for (int k = 0; k < 3; ++k) {
                size_t i = list[t + k];
                v[k].position = Vec3{pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]} * scale_;
                if (!uv.empty())
                    v[k].uv = {uv[i * 2], uv[i * 2 + 1]};
            }
            Vec3 face =
                Normalize(Cross(v[1].position - v[0].position, v[2].position - v[0].position));
            for (int k = 0; k < 3; ++k) {
                size_t i = list[t + k];
                v[k].normal = nrm.empty()
                                  ? face
                                  : Normalize(Vec3{nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]});
            }
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    if (!(std::abs(v[k].position[c]) <= kMaxCoordinate))
                        throw SceneError(what + ": a position lies beyond +-1e6 units");
            out.v.insert(out.v.end(), v, v + 3);
        }
        return out;
    }

    // A mirror is planar; its first normal points away from the side it is seen from, the side
    // its triangles face.
    std::vector<Vec3> MirrorNormals(const std::vector<MeshVertex>& v, const std::string& what) {
        // Summed cross products weight each triangle by its area, so slivers hardly tilt the
        // normal. Triangles that face opposite ways cancel, and a zero sum is reported as a mirror
        // without area.
        Vec3 sum;
        double extent = 0;
        for (size_t t = 0; t + 2 < v.size(); t += 3) {
            sum += Cross(v[t + 1].position - v[t].position, v[t + 2].position - v[t].position);
            extent = std::max(extent, Length(v[t].position - v[0].position));
        }
        Vec3 n = Normalize(sum);
        if (Length(n) == 0)
            throw SceneError(what + ": the mirror has no area");
        // The allowed distance from the plane grows with the mirror: an extent of 500 allows 0.05,
        // while an extent of 1 or less allows 1e-4.
        for (const MeshVertex& p : v)
            if (std::abs(Dot(p.position - v[0].position, n)) > 1e-4 * std::max(extent, 1.0))
                throw SceneError(what + ": the mirror is not planar");
        return {-n};
    }

    std::vector<Vec3> FaceNormals(const std::vector<MeshVertex>& v) {
        std::vector<Vec3> out;
        for (size_t t = 0; t + 2 < v.size(); t += 3)
            out.push_back(Normalize(
                Cross(v[t + 1].position - v[t].position, v[t + 2].position - v[t].position)));
        return out;
    }

    SourceNode MakeMesh(std::vector<MeshVertex> vertices, uint32_t material,
                        const std::string& what) {
        SourceNode n;
        n.type = NodeType::Mesh;
        n.name = what;
        n.material = material;
        bool mirror = scene_.materials[material].flags & kMaterialMirror;
        if (!mirror && scene_.materials[material].doubleSided) {
            size_t count = vertices.size();
            for (size_t t = 0; t + 2 < count; t += 3) {
                MeshVertex a = vertices[t], b = vertices[t + 2], c = vertices[t + 1];
                a.normal = -a.normal;
                b.normal = -b.normal;
                c.normal = -c.normal;
                vertices.insert(vertices.end(), {a, b, c});
            }
        }
        n.normals = mirror ? MirrorNormals(vertices, what) : FaceNormals(vertices);
        n.vertices = std::move(vertices);
        return n;
    }

    // Appends world-space triangles and leaves no node behind for them. For a double-sided
    // material the same tri is turned round by swapping corners 1 and 2 and negating the normals;
    // push_back has already copied the front side.
    void AddWorld(const std::vector<MeshVertex>& v, uint32_t material, const Affine& world,
                  const std::string& what) {
        bool twoSided = scene_.materials[material].doubleSided;
        for (size_t t = 0; t + 2 < v.size(); t += 3) {
            WorldTriangle tri;
            tri.material = material;
            tri.where = what;
            for (int k = 0; k < 3; ++k) {
                tri.v[k].position = world.Point(v[t + k].position);
                tri.v[k].normal = world.Normal(v[t + k].normal);
                tri.v[k].uv0 = v[t + k].uv;
            }
            scene_.world.push_back(tri);
            if (twoSided) {
                std::swap(tri.v[1], tri.v[2]);
                for (Vertex& x : tri.v)
                    x.normal = -x.normal;
                scene_.world.push_back(tri);
            }
        }
    }

    std::optional<SourceNode> Visit(int index, const Affine& parentWorld, bool topLevel,
                                    bool inWorld) {
        if (index < 0 || static_cast<size_t>(index) >= model_.nodes.size())
            throw SceneError("the scene names node " + std::to_string(index) +
                             ", which does not exist");
        if (!visiting_.insert(index).second)
            throw SceneError(NodeLabel(model_, index) +
                             ": the node tree has a cycle or a shared node");
        // visiting_ holds the path from the root: its size is this node's depth.
        if (visiting_.size() > kMaxNodeTreeDepth)
            throw SceneError(NodeLabel(model_, index) + ": the node tree is deeper than " +
                             std::to_string(kMaxNodeTreeDepth) + " levels");
        const tinygltf::Node& node = model_.nodes[index];
        std::string label = NodeLabel(model_, index);
        std::string marker = Marker(node);
        Trs trs = LocalTransform(node, scale_, label);
        std::vector<VectorKey> positionKeys = TranslationKeys(index);
        std::vector<RotationKey> rotationKeys = RotationKeys(index);
        Affine local = FromTrs(trs.t, trs.r, trs.s);
        Affine world = parentWorld * local;
        bool isWorld = inWorld || marker == "world";

        CheckIndex(node.mesh, model_.meshes.size(), label, "mesh");
        CheckIndex(node.camera, model_.cameras.size(), label, "camera");
        std::vector<SourceNode> items;
        if (node.mesh >= 0) {
            const tinygltf::Mesh& mesh = model_.meshes[node.mesh];
            for (size_t p = 0; p < mesh.primitives.size(); ++p) {
                const tinygltf::Primitive& prim = mesh.primitives[p];
                std::string what = label + " primitive " + std::to_string(p);
                CheckIndex(prim.material, model_.materials.size(), what, "material");
                uint32_t material = prim.material >= 0 ? prim.material : DefaultMaterial();
                Triangles tris = ReadPrimitive(prim, what);
                if (tris.v.empty())
                    continue;
                const UvTransform& uv = scene_.materials[material].uvTransform;
                if (!uv.IsIdentity())
                    for (MeshVertex& v : tris.v)
                        v.uv = uv.Apply(v.uv);
                bool mirror = scene_.materials[material].flags & kMaterialMirror;
                if (isWorld && !mirror) {
                    AddWorld(tris.v, material, world, what);
                } else if (isWorld) {
                    for (MeshVertex& v : tris.v) {
                        v.position = world.Point(v.position);
                        v.normal = world.Normal(v.normal);
                    }
                    worldMirrors_.push_back(MakeMesh(std::move(tris.v), material, what));
                } else {
                    items.push_back(MakeMesh(std::move(tris.v), material, what));
                }
            }
            if (isWorld && (!positionKeys.empty() || !rotationKeys.empty()))
                scene_.warnings.push_back(
                    label + ": world geometry does not move; its animation is left out");
        }
        auto lights = node.extensions.find("KHR_lights_punctual");
        if (lights != node.extensions.end() && lights->second.Has("light")) {
            const tinygltf::Value& light = lights->second.Get("light");
            if (!light.IsInt())
                throw SceneError(label + ": KHR_lights_punctual.light must be an index");
            items.push_back(MakeLight(light.GetNumberAsInt(), world, label));
        }
        if (marker == "emitter") {
            if (haveEmitter_)
                throw SceneError(label +
                                 ": a second node is marked as emitter (the scene has one)");
            haveEmitter_ = true;
            SourceNode e;
            e.type = NodeType::Emitter;
            e.name = label;
            items.push_back(e);
        }
        Affine parentFrame = parentWorld;
        if (node.camera >= 0 && !haveCamera_) {
            haveCamera_ = true;
            scene_.camera.eye = world.t;
            scene_.camera.eyeKeys = positionKeys;
            TransformTrack(scene_.camera.eyeKeys, parentFrame);
            cameraForward_ = Normalize(world.Vector({0, 0, -1}));
        }
        if (marker == "target") {
            if (haveTarget_)
                throw SceneError(label + ": a second node is marked as target");
            haveTarget_ = true;
            scene_.camera.target = world.t;
            scene_.camera.targetKeys = positionKeys;
            TransformTrack(scene_.camera.targetKeys, parentFrame);
        }

        std::vector<SourceNode> children;
        for (int c : node.children) {
            std::optional<SourceNode> n = Visit(c, world, false, isWorld);
            if (n)
                children.push_back(std::move(*n));
        }
        visiting_.erase(index);

        if (items.empty() && children.empty())
            return std::nullopt;
        SourceNode out;
        if (items.size() == 1 && children.empty()) {
            out = std::move(items[0]);
        } else {
            out.type = NodeType::Group;
            for (SourceNode& i : items)
                out.children.push_back(std::move(i));
            for (SourceNode& c : children)
                out.children.push_back(std::move(c));
        }
        out.name = label;
        // A top-level node carries the turn from glTF's up axis to the engine's.
        out.position = topLevel ? up_.Point(trs.t) : trs.t;
        out.rotation = topLevel ? upRotation_ * trs.r : trs.r;
        out.scale = trs.s;
        out.positionKeys = std::move(positionKeys);
        out.rotationKeys = std::move(rotationKeys);
        if (topLevel) {
            TransformTrack(out.positionKeys, up_);
            for (RotationKey& k : out.rotationKeys)
                k.value = upRotation_ * k.value;
        }
        return out;
    }

    SourceNode MakeLight(int index, const Affine& world, const std::string& label) {
        std::string what = label + " light";
        if (index < 0 || static_cast<size_t>(index) >= model_.lights.size())
            throw SceneError(what + ": light " + std::to_string(index) + " does not exist");
        const tinygltf::Light& l = model_.lights[index];
        Vec3 colour{1, 1, 1};
        if (l.color.size() >= 3)
            colour = {l.color[0], l.color[1], l.color[2]};
        colour = colour * l.intensity;
        SourceNode n;
        n.type = NodeType::Light;
        n.name = label;
        LightBlock& b = n.light;
        if (l.type == "point")
            b.type = 1;
        else if (l.type == "spot")
            b.type = 2;
        else if (l.type == "directional")
            b.type = 3;
        else
            throw SceneError(what + ": unknown light type '" + l.type + "'");
        b.position = world.t;
        b.direction = Normalize(world.Vector({0, 0, -1}));
        // The engine model's node; the photometric model's diffuse colour and range follow
        // from the bake.
        b.diffuse = colour;
        b.range = l.range > 0 ? l.range * scale_ : kFarPlane;
        if (b.type == 2) {
            b.theta = 2 * l.spot.innerConeAngle;
            b.phi = 2 * l.spot.outerConeAngle;
        }
        b.bakeLight = scene_.lights.size();
        BakeLight bake;
        bake.type = b.type;
        bake.position = b.position;
        bake.direction = b.direction;
        bake.colour = colour;
        bake.range = l.range > 0 || scene_.bake.lights == LightModel::Engine
                         ? b.range
                         : std::numeric_limits<double>::infinity();
        if (b.type == 2) {
            bake.cosInner = std::cos(l.spot.innerConeAngle);
            bake.cosOuter = std::cos(l.spot.outerConeAngle);
        }
        scene_.lights.push_back(bake);
        return n;
    }

    const tinygltf::Model& model_;
    std::filesystem::path dir_;
    ImportOptions options_;
    double scale_;
    SourceScene scene_;
    Quat upRotation_;
    Affine up_;
    std::map<int, Channels> channels_;
    std::map<std::string, size_t> pictureIndex_;
    std::map<std::string, Vec3> averages_;
    std::set<int> visiting_;
    std::vector<SourceNode> worldMirrors_;
    int defaultMaterial_ = -1;
    bool haveEmitter_ = false, haveCamera_ = false, haveTarget_ = false;
    Vec3 cameraForward_{0, 1, 0};
};

} // namespace

namespace {

// External buffers are read as the tools read every file: regular files only, named in errors.
bool ReadBufferFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                    void*) {
    std::string error;
    if (kelvarn::fileio::ReadWholeFile(path, *out, 0x7fffffff, error))
        return true;
    if (err)
        *err += error + "\n";
    return false;
}

SourceScene Import(const std::vector<uint8_t>& bytes, const std::filesystem::path& baseDir,
                   const std::string& what, const ImportOptions& options) {
    if (!(options.scale > 0) || !std::isfinite(options.scale))
        throw SceneError("the scale must be a positive finite number, not " +
                         std::to_string(options.scale));
    CheckJsonNesting(bytes, what);
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepPictureBytes, nullptr);
    loader.SetFsCallbacks({&tinygltf::FileExists, &tinygltf::ExpandFilePath, &ReadBufferFile,
                           &tinygltf::WriteWholeFile, nullptr});
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    if (bytes.size() > 0x7fffffff)
        throw SceneError(what + ": the file is too large");
    try {
        ok =
            binary
                ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                              static_cast<unsigned>(bytes.size()), baseDir.string())
                : loader.LoadASCIIFromString(&model, &err, &warn,
                                             reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<unsigned>(bytes.size()), baseDir.string());
    } catch (const std::exception& e) {
        ok = false;
        err = e.what();
    }
    if (!ok) {
        std::string first = err.substr(0, err.find('\n'));
        throw SceneError(what + ": not a glTF 2.0 file" +
                         (first.empty() ? std::string() : " (" + first + ")"));
    }
    if (model.asset.version.empty() || model.asset.version[0] != '2')
        throw SceneError(what + ": glTF version '" + model.asset.version + "' is not 2.x");
    try {
        return Importer(model, baseDir / "scene.gltf", options).Run();
    } catch (const SceneError& e) {
        throw SceneError(what + ": " + e.what()); // the node or primitive, in which file
    }
}

} // namespace

SourceScene ImportGltf(const std::filesystem::path& file, const ImportOptions& options) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kelvarn::fileio::ReadWholeFile(file.string(), bytes, 0x7fffffff, error))
        throw SceneError(error);
    return Import(bytes, file.parent_path(), file.string(), options);
}

SourceScene ImportGltfFromMemory(const std::vector<uint8_t>& bytes,
                                 const std::filesystem::path& baseDir, const std::string& what,
                                 const ImportOptions& options) {
    return Import(bytes, baseDir, what, options);
}

} // namespace kelvarn::scenec
