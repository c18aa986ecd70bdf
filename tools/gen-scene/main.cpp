// kelvarn-gen-scene: writes the demo's scene as glTF 2.0 for kelvarn-scene to compile.
//
//   kelvarn-gen-scene -o OUT.gltf      writes OUT.gltf and OUT.bin
//
// The pictures the materials name are made by kelvarn-gen-textures; kelvarn-scene looks for
// them beside the .gltf.
#include "tools/gen-scene/Temple.h"

#include <cstdio>
#include <string>

using namespace kelvarn::scene;

namespace {

int Usage(FILE* out) {
    std::fputs("usage: kelvarn-gen-scene -o OUT.gltf\n"
               "Writes the demo's temple scene (OUT.gltf and OUT.bin).\n",
               out);
    return out == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h")
            return Usage(stdout);
        if (a == "-o" && i + 1 < argc)
            out = argv[++i];
        else
            return Usage(stderr);
    }
    if (out.empty())
        return Usage(stderr);

    GltfWriter w;
    Materials m = AddMaterials(w);
    AddHall(w, m);
    size_t worldTriangles = w.triangles();
    AddSculptures(w, m);
    AddCameraPath(w);
    std::string error;
    if (!w.write(out, error)) {
        std::fprintf(stderr, "kelvarn-gen-scene: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "kelvarn-gen-scene: %s: %zu world triangles, %zu in meshes, %zu nodes\n",
                 out.c_str(), worldTriangles, w.triangles() - worldTriangles,
                 w.document()["nodes"].size());
    return 0;
}
