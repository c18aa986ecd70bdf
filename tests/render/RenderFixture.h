// The render fixture: a small room made with the scene-file writer, and the data folder the
// engine reads (Scene.dat with TEST2.BSP, Textures.dat with every picture, Text1.txt).
//
// The room: a floor, four walls and a ceiling with the cloud texture, as a BSP tree of six
// planes with a lightmap per wall; a turning box (a Mesh node inside a Group); a mirror on the
// wall at x = -600 facing into the room; two lights with their flares; the particle emitter.
// The camera circles the room's centre at a radius of 400 once every 800 ticks.
#pragma once

#include "tools/scenefile/SceneWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kelvarn::renderfixture {

namespace sf = kelvarn::scenefile;

// A picture as rows of B, G, R, A bytes, row 0 at the top.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
    void set(uint32_t x, uint32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
        uint8_t* p = &bgra[(size_t{y} * width + x) * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
    }
};

Picture SolidPicture(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r,
                     uint8_t a = 255);
std::vector<uint8_t> EncodeBmp24(const Picture& picture); // alpha dropped
std::vector<uint8_t> EncodeTga32(const Picture& picture); // with alpha

// Geometry helpers. A quad's corners go round its edge in either direction; its two triangles
// are wound to face `normal` (counter-clockwise seen from that side).
void AddQuad(std::vector<sf::BspVertexDesc>& out, const sf::Vec3 corners[4], sf::Vec3 normal);
void AddQuad(std::vector<sf::MeshVertexDesc>& out, const sf::Vec3 corners[4], sf::Vec3 normal);
// A lightmap of size x size texels, brighter toward its centre.
sf::LightmapDesc SoftLightmap(uint32_t size, uint8_t edge, uint8_t centre);

// The room scene and the pictures it names.
sf::SceneDesc RoomScene();
std::vector<std::pair<std::string, std::vector<uint8_t>>> RoomPictures();
std::string RoomText();

// Writes Scene.dat (the scene as "TEST2.BSP"), Textures.dat (the pictures) and Text1.txt into
// dir, which must exist. False, with a reason, when the scene or an archive cannot be made.
bool WriteDataFolder(const std::filesystem::path& dir, const sf::SceneDesc& scene,
                     const std::vector<std::pair<std::string, std::vector<uint8_t>>>& pictures,
                     const std::string& text, std::string& error);

} // namespace kelvarn::renderfixture
