// The one translation unit that holds the glTF reader's implementation. Pictures are not
// decoded by it (see the compile definitions in CMakeLists.txt, which every user of the header
// shares): the compiler keeps their bytes and copies them.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
