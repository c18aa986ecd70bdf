#include "tests/scenec/BakeFixture.h"

namespace kelvarn::scenec::test {

Baked Bake(const std::vector<WorldTriangle>& world, const std::vector<BakeLight>& lights,
           BakeSettings settings, double texel, unsigned threads, std::optional<double> exposure) {
    Baked b;
    b.tree = BuildBsp(world);
    LightmapOptions lo;
    lo.texelSize = texel;
    b.maps = LayOutLightmaps(b.tree, lo, nullptr);
    std::vector<SourceMaterial> materials(2);
    BakeOptions bo;
    bo.samples = 32;
    bo.threads = threads;
    bo.exposure = exposure;
    BakeLightmaps(b.tree, b.maps, materials, lights, settings, bo, &b.stats);
    return b;
}

const uint8_t* TexelAt(const Baked& b, Vec3 p, Vec3 facing, Vec3* at) {
    const uint8_t* found = nullptr;
    ForEachNode(*b.tree.root, [&](const BspBuildNode& node, size_t) {
        for (const BspList* list : {&node.front, &node.back})
            for (const Polygon& poly : list->polygons) {
                if (Dot(poly.normal, facing) < 0.99)
                    continue;
                std::vector<size_t> fan = FanTriangles(poly);
                for (size_t t = 0; t < fan.size(); t += 3) {
                    const Vertex &a = poly.v[fan[t]], &c = poly.v[fan[t + 1]],
                                 &d = poly.v[fan[t + 2]];
                    Vec3 n = Cross(c.position - a.position, d.position - a.position);
                    double area = Dot(n, facing);
                    double w1 = Dot(Cross(d.position - p, a.position - p), facing) / area;
                    double w2 = Dot(Cross(a.position - p, c.position - p), facing) / area;
                    double w0 = 1 - w1 - w2;
                    if (w0 < 0 || w1 < 0 || w2 < 0 ||
                        std::abs(Dot(p - a.position, poly.normal)) > 1e-6)
                        continue;
                    Vec2 uv{w0 * a.uv1.x + w1 * c.uv1.x + w2 * d.uv1.x,
                            w0 * a.uv1.y + w1 * c.uv1.y + w2 * d.uv1.y};
                    const ListLightmap& m = b.maps[list->lightmap];
                    size_t x = size_t(uv.x * m.size), y = size_t(uv.y * m.size);
                    found = &m.texels[(y * m.size + x) * 4];
                    if (at)
                        *at = m.samples[y * m.size + x].position;
                }
            }
    });
    return found;
}

} // namespace kelvarn::scenec::test
