/*
 * Builds small glTF scenes and PNG pictures in memory and writes them to disk for tests. The
 * fixture's calls fill two shared members, a JSON document and one byte buffer: vertex and index
 * data are appended to the buffer as a view, an accessor entry describes the view, and a mesh
 * names accessors by index. The Add methods that return an int give a position in a JSON array, so
 * materials, meshes and parent nodes come before whatever refers to them. Both writers attach the
 * buffer to a copy of the JSON, so a fixture can be extended and written again.
 */
#include "tests/scenec/GltfFixture.h"

#include <cstring>
#include <fstream>
#include <random>

namespace kelvarn::scenec::test {

namespace {

// Three bytes become four characters of six bits each. A tail of one byte gives two characters and
// "==", a tail of two gives three and "=": the single byte 0x4D splits into 19 and 16, so the
// result is "TQ==". Empty data gives an empty string.
std::string Base64(const std::vector<uint8_t>& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int k = 3; k >= 0; --k)
            out += table[(v >> (6 * k)) & 63];
    }
    if (i + 1 == data.size()) {
        uint32_t v = data[i] << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Bitwise CRC-32, low bit first. The subtraction turns the low bit into a mask of all ones or all
// zeros, so the polynomial is applied without a branch. The result is not yet inverted; Chunk does
// that.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    Be32(png, uint32_t(data.size()));
    // The checksum covers the four type characters and the data but not the length, so those two
    // are joined first. With empty data, as for IEND, it covers the type alone.
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Be32(png, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

} // namespace

std::vector<uint8_t> TinyPng(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, 2);
    Be32(ihdr, 2);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    // Two rows of filter byte 0 and two RGB pixels, in one stored (uncompressed) deflate block.
    std::vector<uint8_t> raw;
    for (int y = 0; y < 2; ++y)
        raw.insert(raw.end(), {0, r, g, b, r, g, b});
    // raw holds 14 bytes, so the length is written low byte first as 0x0E 0x00 and its complement
    // as 0xF1 0xFF. The fixed high bytes hold only while raw stays under 256 bytes.
    std::vector<uint8_t> z = {0x78, 0x01, 0x01, uint8_t(raw.size()), 0, uint8_t(~raw.size()), 0xFF};
    z.insert(z.end(), raw.begin(), raw.end());
    // Adler-32 of the uncompressed bytes: a starts at 1 and sums the bytes, bsum sums the
    // successive values of a. It goes out big-endian, unlike the block length above.
    uint32_t a = 1, bsum = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        bsum = (bsum + a) % 65521;
    }
    Be32(z, (bsum << 16) | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

GltfFixture::GltfFixture() {
    json_ = {{"asset", {{"version", "2.0"}}},
             {"scene", 0},
             {"scenes", {{{"nodes", nlohmann::json::array()}}}},
             {"nodes", nlohmann::json::array()},
             {"meshes", nlohmann::json::array()},
             {"materials", nlohmann::json::array()},
             {"accessors", nlohmann::json::array()},
             {"bufferViews", nlohmann::json::array()}};
}

int GltfFixture::AddView(const void* data, size_t bytes) {
    while (buffer_.size() % 4)
        buffer_.push_back(0);
    size_t offset = buffer_.size();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + bytes);
    json_["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
    return int(json_["bufferViews"].size()) - 1;
}

// components must be 1 to 4, since it picks the type name and divides the value count: 12 floats
// with 3 components make 4 VEC3 elements. The bounds are kept per component through i %
// components; with no values they stay at 1e30 and -1e30.
int GltfFixture::AddAccessor(const std::vector<float>& values, int components, bool minMax) {
    int view = AddView(values.data(), values.size() * 4);
    static const char* types[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
    nlohmann::json a = {{"bufferView", view},
                        {"componentType", 5126},
                        {"count", values.size() / components},
                        {"type", types[components]}};
    if (minMax) {
        std::vector<float> lo(components, 1e30f), hi(components, -1e30f);
        for (size_t i = 0; i < values.size(); ++i) {
            lo[i % components] = std::min(lo[i % components], values[i]);
            hi[i % components] = std::max(hi[i % components], values[i]);
        }
        a["min"] = lo;
        a["max"] = hi;
    }
    json_["accessors"].push_back(a);
    return int(json_["accessors"].size()) - 1;
}

int GltfFixture::AddIndexAccessor(const std::vector<uint32_t>& indices) {
    int view = AddView(indices.data(), indices.size() * 4);
    json_["accessors"].push_back({{"bufferView", view},
                                  {"componentType", 5125},
                                  {"count", indices.size()},
                                  {"type", "SCALAR"}});
    return int(json_["accessors"].size()) - 1;
}

// more is merged last and replaces equal top-level keys, so an "extras" or "name" in it wins over
// the other arguments.
int GltfFixture::AddMaterial(const std::string& name, nlohmann::json extras, nlohmann::json more) {
    nlohmann::json m = {{"name", name}};
    if (!extras.is_null())
        m["extras"] = extras;
    if (!more.is_null())
        m.update(more);
    json_["materials"].push_back(m);
    return int(json_["materials"].size()) - 1;
}

int GltfFixture::AddMesh(const std::vector<V3>& positions, const std::vector<uint32_t>& indices,
                         int material, const std::vector<V3>& normals, const std::vector<V2>& uvs,
                         int mode) {
    std::vector<float> p, n, t;
    for (const V3& v : positions)
        p.insert(p.end(), v.begin(), v.end());
    for (const V3& v : normals)
        n.insert(n.end(), v.begin(), v.end());
    for (const V2& v : uvs)
        t.insert(t.end(), v.begin(), v.end());
    nlohmann::json attributes = {{"POSITION", AddAccessor(p, 3, true)}};
    // Empty normals, uvs or indices leave their key out altogether, as does a negative material,
    // so the importer sees a missing attribute and not an empty accessor.
    if (!n.empty())
        attributes["NORMAL"] = AddAccessor(n, 3, false);
    if (!t.empty())
        attributes["TEXCOORD_0"] = AddAccessor(t, 2, false);
    nlohmann::json prim = {{"attributes", attributes}, {"mode", mode}};
    if (!indices.empty())
        prim["indices"] = AddIndexAccessor(indices);
    if (material >= 0)
        prim["material"] = material;
    json_["meshes"].push_back({{"primitives", {prim}}});
    return int(json_["meshes"].size()) - 1;
}

int GltfFixture::AddQuad(const V3& a, const V3& b, const V3& c, const V3& d, int material) {
    // The quad is split along the diagonal from a to c, and both triangles keep the winding of the
    // corners.
    return AddMesh({a, b, c, d}, {0, 1, 2, 0, 2, 3}, material);
}

int GltfFixture::AddNode(nlohmann::json properties, int parent) {
    json_["nodes"].push_back(properties.is_null() ? nlohmann::json::object() : properties);
    int index = int(json_["nodes"].size()) - 1;
    // A node without a parent is listed in scene 0, any other in its parent's "children", which
    // the first push_back turns from null into an array. parent must be an index returned earlier.
    if (parent < 0)
        json_["scenes"][0]["nodes"].push_back(index);
    else
        json_["nodes"][parent]["children"].push_back(index);
    return index;
}

void GltfFixture::AddChannel(int node, const std::string& path, const std::vector<float>& times,
                             const std::vector<float>& values, const std::string& interpolation) {
    int input = AddAccessor(times, 1, true);
    // A rotation is a quaternion of four floats; other paths are taken as three. values therefore
    // needs that many floats for each time. Every call adds an animation of its own, so the
    // sampler index is 0.
    int components = path == "rotation" ? 4 : 3;
    int output = AddAccessor(values, components, false);
    if (!json_.contains("animations"))
        json_["animations"] = nlohmann::json::array();
    json_["animations"].push_back(
        {{"samplers", {{{"input", input}, {"output", output}, {"interpolation", interpolation}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", node}, {"path", path}}}}}}});
}

int GltfFixture::AddLight(nlohmann::json light) {
    // The first call creates the nested objects and the array. ext stays valid through the next
    // assignment because the JSON object is a std::map, where inserting a key moves no other
    // entry.
    auto& ext = json_["extensions"]["KHR_lights_punctual"]["lights"];
    ext.push_back(light);
    json_["extensionsUsed"] = {"KHR_lights_punctual"};
    return int(ext.size()) - 1;
}

void GltfFixture::Write(const std::filesystem::path& file) {
    nlohmann::json j = json_;
    if (!buffer_.empty())
        j["buffers"] = {{{"byteLength", buffer_.size()},
                         {"uri", "data:application/octet-stream;base64," + Base64(buffer_)}}};
    std::ofstream(file) << j.dump(1);
}

void GltfFixture::WriteGlb(const std::filesystem::path& file) {
    nlohmann::json j = json_;
    std::vector<uint8_t> bin = buffer_;
    while (bin.size() % 4)
        bin.push_back(0);
    // byteLength is the size without padding and there is no uri, which in a .glb means the data
    // lies in the binary chunk.
    j["buffers"] = {{{"byteLength", buffer_.size()}}};
    std::string text = j.dump();
    // Chunks must end on a four-byte boundary: the JSON is filled with spaces, which keep it
    // parseable, and the binary data with zeros. Both are padded before the lengths are written,
    // since those count the padding.
    while (text.size() % 4)
        text += ' ';
    std::vector<uint8_t> out;
    auto le32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            out.push_back(uint8_t(v >> s));
    };
    le32(0x46546C67); // "glTF"
    le32(2);
    le32(uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    le32(uint32_t(text.size()));
    le32(0x4E4F534A); // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    le32(uint32_t(bin.size()));
    le32(0x004E4942); // "BIN"
    out.insert(out.end(), bin.begin(), bin.end());
    WriteFile(file, out);
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("kelvarn-scenec-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace kelvarn::scenec::test
