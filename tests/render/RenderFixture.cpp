#include "tests/render/RenderFixture.h"

#include "archive/ArchiveEncode.h"
#include "tests/support/PackedEntries.h"

#include <array>
#include <cmath>
#include <fstream>

namespace kelvarn::renderfixture {

namespace {

// Writes the low 16 bits, lowest byte first, as BMP and TGA headers need: 0x1234 becomes 34 12.
// The buffer must already reach past at + 1.
void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Lowest byte first as well: 54 becomes 36 00 00 00 in hex.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

sf::Vec3 V(float x, float y, float z) {
    return sf::Vec3{x, y, z};
}

// A radial glow: white in the middle, black at the rim.
Picture Glow(uint32_t size, float power) {
    Picture p = SolidPicture(size, size, 0, 0, 0);
    const float half = static_cast<float>(size) * 0.5f;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            // Measures from pixel centres, which keeps the glow symmetric: at size 64, columns 0
            // and 63 give -0.984 and 0.984.
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The corners lie beyond radius 1. Without the cut, 1 - r would be negative there, and
            // pow of a negative base with a power such as 1.5 is not a number. Inside, power 2 at
            // r = 0.5 gives 0.25, stored as 63.
            const float v = r >= 1.0f ? 0.0f : std::pow(1.0f - r, power);
            const auto b = static_cast<uint8_t>(v * 255.0f);
            p.set(x, y, b, b, b);
        }
    }
    return p;
}

Picture Checker(uint32_t size, uint32_t cell, const uint8_t a[3], const uint8_t b[3]) {
    Picture p = SolidPicture(size, size, 0, 0, 0);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            // The top left cell has an even sum and takes b, its neighbours take a. A cell of 0
            // would divide by zero.
            const uint8_t* c = ((x / cell) + (y / cell)) % 2 ? a : b;
            p.set(x, y, c[0], c[1], c[2]);
        }
    }
    return p;
}

Picture Bricks(uint32_t size) {
    Picture p = SolidPicture(size, size, 60, 90, 170);
    for (uint32_t y = 0; y < size; ++y) {
        const uint32_t row = y / 16;
        for (uint32_t x = 0; x < size; ++x) {
            // Every second course is shifted by half a brick of 32 pixels. In course 1, x = 16
            // becomes 32, so the joint falls there, while course 0 has its joints at x = 0 and 32.
            // At size 64 whole bricks and an even number of courses fit, so the pattern repeats
            // without a seam.
            const uint32_t shifted = x + (row % 2) * 16;
            if (y % 16 < 2 || shifted % 32 < 2) {
                p.set(x, y, 200, 200, 200);
            }
        }
    }
    return p;
}

// The splash: a dark green field with a lighter band and frame.
Picture Splash() {
    Picture p = SolidPicture(256, 128, 40, 90, 30);
    for (uint32_t y = 0; y < 128; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            // The frame is tested first, so it stays unbroken where the band of rows 56 to 71 runs
            // into it.
            if (x < 4 || y < 4 || x >= 252 || y >= 124) {
                p.set(x, y, 220, 230, 240);
            } else if (y >= 56 && y < 72) {
                p.set(x, y, 90, 180, 120);
            }
        }
    }
    return p;
}

sf::NodeDesc LightNode(sf::Vec3 at, sf::Color3 colour) {
    sf::NodeDesc n;
    n.type = kNodeLight;
    n.light.type = 1;
    n.light.position = at;
    n.light.diffuse = colour;
    n.light.range = 3000.0f;
    return n;
}

// A box of half size h around the origin, every face seen from outside.
sf::MeshDesc Box(float h, uint32_t material) {
    sf::MeshDesc m;
    m.materialIndex = material;
    const sf::Vec3 faces[6][4] = {
        {V(h, -h, -h), V(h, h, -h), V(h, h, h), V(h, -h, h)},     // +x
        {V(-h, h, -h), V(-h, -h, -h), V(-h, -h, h), V(-h, h, h)}, // -x
        {V(h, h, -h), V(-h, h, -h), V(-h, h, h), V(h, h, h)},     // +y
        {V(-h, -h, -h), V(h, -h, -h), V(h, -h, h), V(-h, -h, h)}, // -y
        {V(-h, -h, h), V(h, -h, h), V(h, h, h), V(-h, h, h)},     // +z
        {V(-h, h, -h), V(h, h, -h), V(h, -h, -h), V(-h, -h, -h)}, // -z
    };
    const sf::Vec3 normals[6] = {V(1, 0, 0),  V(-1, 0, 0), V(0, 1, 0),
                                 V(0, -1, 0), V(0, 0, 1),  V(0, 0, -1)};
    for (int f = 0; f < 6; ++f) {
        // Faces and normals pair up by index. AddQuad settles the winding from the normal, so the
        // corners only have to go round the face in either direction. The result is 36 vertices
        // and 6 normals, one per face.
        AddQuad(m.vertices, faces[f], normals[f]);
        m.normals.push_back(normals[f]);
    }
    return m;
}

} // namespace

Picture SolidPicture(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    Picture p;
    p.width = width;
    p.height = height;
    // Starting from size_t does the multiplication in that type instead of in 32 bits. Rows follow
    // each other without padding, which the encoders rely on.
    p.bgra.resize(size_t{width} * height * 4);
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        p.bgra[i] = b;
        p.bgra[i + 1] = g;
        p.bgra[i + 2] = r;
        p.bgra[i + 3] = a;
    }
    return p;
}

std::vector<uint8_t> EncodeBmp24(const Picture& picture) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16, a width of
    // 32 needs 96 and stays at 96.
    const uint32_t row = (picture.width * 3 + 3) & ~3u;
    // 54 is the file header of 14 bytes plus the info header of 40. Header fields not set below
    // stay 0, which in the compression field means plain pixels.
    const uint32_t size = 54 + row * picture.height;
    std::vector<uint8_t> f(size, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, size);
    Put32(f, 10, 54);
    Put32(f, 14, 40);
    Put32(f, 18, picture.width);
    Put32(f, 22, picture.height);
    Put16(f, 26, 1);
    Put16(f, 28, 24);
    Put32(f, 34, row * picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        // A positive height in the header promises this order: with 64 rows, row 0 of the file is
        // row 63 of the picture.
        const uint32_t source = picture.height - 1 - y; // bottom-up rows
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.bgra[(size_t{source} * picture.width + x) * 4];
            // Steps by the padded row length; the padding keeps its zeros. Alpha has no place in
            // this format and is dropped.
            uint8_t* o = &f[54 + size_t{y} * row + x * 3];
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
        }
    }
    return f;
}

std::vector<uint8_t> EncodeTga32(const Picture& picture) {
    // The header is 18 bytes. Its id length and colour map fields stay 0, so the pixels follow
    // directly.
    std::vector<uint8_t> f(18 + picture.bgra.size(), 0);
    f[2] = 2; // true colour, uncompressed
    Put16(f, 12, picture.width);
    Put16(f, 14, picture.height);
    f[16] = 32;
    f[17] = 0x28; // 8 alpha bits, top-left origin
    // TGA stores blue, green, red, alpha too, and the origin bit above puts the top row first, so
    // the pixels go over unchanged.
    std::copy(picture.bgra.begin(), picture.bgra.end(), f.begin() + 18);
    return f;
}

namespace {

// The corner order 0 1 2 3 or 0 3 2 1, whichever winds counter-clockwise seen from the side the
// normal points to.
std::array<int, 6> FacingOrder(const sf::Vec3 c[4], sf::Vec3 n) {
    const bool along = Dot(Cross(c[1] - c[0], c[2] - c[0]), n) > 0;
    return along ? std::array<int, 6>{0, 1, 2, 0, 2, 3} : std::array<int, 6>{0, 2, 1, 0, 3, 2};
}

// Indexed by corner, not by place in the output, so a reversed winding does not turn the texture
// round.
constexpr float kQuadUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

} // namespace

void AddQuad(std::vector<sf::BspVertexDesc>& out, const sf::Vec3 c[4], sf::Vec3 n) {
    for (int i : FacingOrder(c, n)) {
        // The first pair of coordinates runs from 0 to 4 and the second from 0 to 1 over the same
        // quad.
        out.push_back(sf::BspVertexDesc{c[i], n, kQuadUv[i][0] * 4, kQuadUv[i][1] * 4,
                                        kQuadUv[i][0], kQuadUv[i][1]});
    }
}

void AddQuad(std::vector<sf::MeshVertexDesc>& out, const sf::Vec3 c[4], sf::Vec3 n) {
    for (int i : FacingOrder(c, n)) {
        out.push_back(sf::MeshVertexDesc{c[i], n, kQuadUv[i][0], kQuadUv[i][1]});
    }
}

sf::LightmapDesc SoftLightmap(uint32_t size, uint8_t edge, uint8_t centre) {
    sf::LightmapDesc m;
    m.size = size;
    m.texels.resize(size_t{size} * size * 4);
    const float half = static_cast<float>(size) * 0.5f;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            // The corners are farther out than 1 and are held at the edge value. Unclamped, a 16
            // texel map from 255 to 110 would fall to about 62 there.
            const float t = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // The difference is an int and may be negative. With centre 255 and edge 110, t = 0.5
            // gives 182; at size 16 no texel sits exactly in the middle, so the brightest is 242.
            const auto v = static_cast<uint8_t>(centre + (edge - centre) * t);
            uint8_t* p = &m.texels[(size_t{y} * size + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return m;
}

sf::SceneDesc RoomScene() {
    constexpr float R = 600.0f, Top = 400.0f;
    sf::SceneDesc scene;
    // Materials: 0 floor, 1 walls, 2 ceiling (clouds), 3 box, 4 mirror, 5 plinth.
    auto material = [](const char* texture, float emissive) {
        sf::MaterialDesc m;
        m.texture0 = texture;
        m.emissive = {emissive, emissive, emissive};
        return m;
    };
    sf::MaterialDesc mirror = material("Mirror.tga", 1.0f);
    mirror.mirror = true;
    scene.materials = {material("Floor.bmp", 0.2f), material("Wall.bmp", 0.25f),
                       material("CloudGen.bmp", 0.0f), material("Box.bmp", 0.3f), mirror};

    // Six planes, each with the room on its positive side; every other plane's polygon lies on
    // that side too, so the tree is a chain of front children.
    struct Face {
        std::array<float, 4> plane;
        sf::Vec3 corners[4];
        sf::Vec3 normal;
        uint32_t material;
    };
    const Face faces[6] = {
        {{0, 0, 1, 0}, {V(-R, -R, 0), V(R, -R, 0), V(R, R, 0), V(-R, R, 0)}, V(0, 0, 1), 0},
        {{0, 0, -1, Top},
         {V(-R, R, Top), V(R, R, Top), V(R, -R, Top), V(-R, -R, Top)},
         V(0, 0, -1),
         2},
        {{1, 0, 0, R}, {V(-R, R, 0), V(-R, -R, 0), V(-R, -R, Top), V(-R, R, Top)}, V(1, 0, 0), 1},
        {{-1, 0, 0, R}, {V(R, -R, 0), V(R, R, 0), V(R, R, Top), V(R, -R, Top)}, V(-1, 0, 0), 1},
        {{0, 1, 0, R}, {V(-R, -R, 0), V(R, -R, 0), V(R, -R, Top), V(-R, -R, Top)}, V(0, 1, 0), 1},
        {{0, -1, 0, R}, {V(R, R, 0), V(-R, R, 0), V(-R, R, Top), V(R, R, Top)}, V(0, -1, 0), 1},
    };
    sf::BspNodeDesc* node = &scene.bsp;
    for (int i = 0; i < 6; ++i) {
        const Face& f = faces[i];
        node->plane = f.plane;
        sf::BatchDesc batch;
        batch.materialIndex = f.material;
        AddQuad(batch.vertices, f.corners, f.normal);
        node->frontBatches.push_back(std::move(batch));
        node->frontLightmap = SoftLightmap(16, 110, 255);
        if (i + 1 < 6) {
            node->front = std::make_unique<sf::BspNodeDesc>();
            node = node->front.get();
        }
    }

    // A group lifting a turning box.
    sf::NodeDesc group;
    group.type = kNodeGroup;
    group.position = V(250, 150, 0);
    sf::NodeDesc boxNode;
    boxNode.type = kNodeMesh;
    boxNode.mesh = Box(60, 3);
    boxNode.position = V(0, 0, 90);
    for (uint32_t k = 0; k <= 4; ++k) {
        const float angle = static_cast<float>(k) * 3.14159265f * 0.5f;
        sf::RotationKeyDesc key;
        key.time = k * 200;
        key.value = sf::Quat{0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
        boxNode.rotationKeys.push_back(key);
    }
    group.children.push_back(std::move(boxNode));
    scene.nodes.push_back(std::move(group));

    // The mirror, just in front of the wall at x = -600, facing into the room. Its first
    // normal points away from the side it is seen from.
    sf::NodeDesc mirrorNode;
    mirrorNode.type = kNodeMesh;
    mirrorNode.mesh.materialIndex = 4;
    const sf::Vec3 glass[4] = {V(-590, 250, 40), V(-590, -250, 40), V(-590, -250, 340),
                               V(-590, 250, 340)};
    AddQuad(mirrorNode.mesh.vertices, glass, V(1, 0, 0));
    mirrorNode.mesh.normals = {V(-1, 0, 0)};
    scene.nodes.push_back(std::move(mirrorNode));

    scene.nodes.push_back(LightNode(V(0, 0, 250), {1.0f, 0.9f, 0.7f}));
    scene.nodes.push_back(LightNode(V(450, -450, 250), {0.9f, 0.3f, 0.2f}));

    sf::NodeDesc emitter;
    emitter.type = kNodeEmitter;
    emitter.position = V(300, 300, 100); // the particles ignore it: they start at the origin
    scene.nodes.push_back(std::move(emitter));

    // The camera circles at radius 400 and height 200 once every 800 ticks, looking at the
    // room's centre; Hermite tangents of a circle for 45 degree segments.
    constexpr float radius = 400.0f, pi = 3.14159265f;
    const float tangent = radius * pi / 4.0f;
    scene.camera.eye = V(radius, 0, 200);
    scene.camera.target = V(0, 0, 120);
    for (uint32_t k = 0; k <= 48; ++k) {
        const float a = static_cast<float>(k) * pi / 4.0f;
        sf::VectorKeyDesc key;
        key.time = k * 100;
        key.value = V(radius * std::cos(a), radius * std::sin(a), 200);
        key.inTangent = key.outTangent = V(-tangent * std::sin(a), tangent * std::cos(a), 0);
        scene.camera.eyeKeys.push_back(key);
    }
    return scene;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> RoomPictures() {
    const uint8_t light[3] = {200, 200, 200}, dark[3] = {90, 80, 70};
    const uint8_t gold[3] = {40, 170, 230}, blue[3] = {180, 90, 40};
    // The alpha of 90 has to survive, and EncodeBmp24 drops alpha, so this picture goes out as a
    // TGA.
    Picture mirror = SolidPicture(64, 64, 255, 230, 200, 90);
    return {
        {"Light.Bmp", EncodeBmp24(Glow(64, 2.0f))},
        {"Particle.Bmp", EncodeBmp24(Glow(32, 1.5f))},
        {"Eiche.bmp", EncodeBmp24(Splash())},
        {"Floor.bmp", EncodeBmp24(Checker(64, 16, light, dark))},
        {"Wall.bmp", EncodeBmp24(Bricks(64))},
        {"Box.bmp", EncodeBmp24(Checker(32, 8, gold, blue))},
        {"Mirror.tga", EncodeTga32(mirror)},
    };
}

std::string RoomText() {
    return "Kelvarn render fixture\n"
           "Scene: a room with a mirror\n"
           "two lights and the emitter\n"
           "\n"
           "kelvarn.example\n";
}

// The folder must exist already, since opening a file does not create it. The steps stop at the
// first failure, and files written before that stay behind.
bool WriteDataFolder(const std::filesystem::path& dir, const sf::SceneDesc& scene,
                     const std::vector<std::pair<std::string, std::vector<uint8_t>>>& pictures,
                     const std::string& text, std::string& error) {
    std::vector<uint8_t> sceneBytes;
    if (!sf::WriteSceneFile(scene, sceneBytes, &error)) {
        return false;
    }
    auto writeArchive = [&](const std::filesystem::path& file,
                            const std::vector<std::pair<std::string, std::vector<uint8_t>>>& in,
                            int method) {
        const std::vector<kelvarn::archive::PackedEntry> packed = PackEntries(in, method);
        std::vector<uint8_t> out;
        // The archive is built in memory before the file is opened, so a failed build does not
        // touch a file already there.
        if (!kelvarn::archive::BuildArchive(packed, out, error)) {
            return false;
        }
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.data()),
                static_cast<std::streamsize>(out.size()));
        if (!f) {
            error = file.string() + ": cannot write";
            return false;
        }
        return true;
    };
    if (!writeArchive(dir / "Scene.dat", {{"TEST2.BSP", sceneBytes}}, 1) ||
        !writeArchive(dir / "Textures.dat", pictures, 0)) {
        return false;
    }
    // Binary mode keeps the line ends as given; text mode on Windows would write each \n as \r\n.
    std::ofstream t(dir / "Text1.txt", std::ios::binary);
    t << text;
    return static_cast<bool>(t);
}

} // namespace kelvarn::renderfixture
