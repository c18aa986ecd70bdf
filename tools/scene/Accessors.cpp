/*
 * Reads glTF accessors of whatever component type into plain arrays of doubles. ReadAccessor
 * checks the accessor's shape, lets ReadView copy the dense data, and then lays sparse
 * replacements over it, reading their indices and values through ReadView as well. ReadView does
 * the bounds checking before it touches a byte, and Component converts single values. ReadIndices
 * narrows the same path to unsigned integers. Failures are thrown as SceneError with the caller's
 * text in front.
 */
#include "tools/scene/Accessors.h"

#include "tools/scene/Error.h"

#include <cstring>

namespace kelvarn::scenec {

namespace {

// Returns 0 for any type not listed, which ReadView turns into an error before it computes a
// stride.
int ComponentSize(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// Values are copied out with memcpy because p may have any alignment within the buffer.
double Component(const uint8_t* p, int type, bool normalized) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        int8_t v;
        std::memcpy(&v, p, 1);
        // The signed range has one more value below zero than above: -128 / 127 is about -1.008,
        // so it is clamped to -1.
        return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return normalized ? v / 4294967295.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    return 0;
}

// Reads count elements of components values each from a buffer view into out.
void ReadView(const tinygltf::Model& model, int viewIndex, size_t offset, size_t count,
              int components, int componentType, bool normalized, size_t strideOverride,
              double* out, const std::string& what) {
    if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= model.bufferViews.size())
        throw SceneError(what + ": the accessor names no buffer view");
    const tinygltf::BufferView& view = model.bufferViews[viewIndex];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
        throw SceneError(what + ": the buffer view names no buffer");
    const std::vector<unsigned char>& data = model.buffers[view.buffer].data;
    size_t componentSize = ComponentSize(componentType);
    if (componentSize == 0)
        throw SceneError(what + ": unknown component type " + std::to_string(componentType));
    size_t element = componentSize * components;
    // A view without a stride of its own is tightly packed, so the stride is the element size.
    size_t stride = strideOverride ? strideOverride : (view.byteStride ? view.byteStride : element);
    // Must come before the line below, where count - 1 would wrap around for 0.
    if (count == 0)
        return;
    // The last element needs only its own bytes, not a full stride. With offset 4, stride 16,
    // element size 12 and 3 elements this is 4 + 32 + 12 = 48.
    size_t need = offset + stride * (count - 1) + element;
    // Offset and length are each compared with the buffer size first, so their sum cannot wrap.
    // The accessor must also stay inside its view, not just inside the buffer.
    if (stride < element || view.byteOffset > data.size() || view.byteLength > data.size() ||
        view.byteOffset + view.byteLength > data.size() || need > view.byteLength || need < offset)
        throw SceneError(what + ": the accessor reaches outside its buffer");
    const uint8_t* base = data.data() + view.byteOffset + offset;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < components; ++c)
            out[i * components + c] =
                Component(base + i * stride + c * componentSize, componentType, normalized);
}

const tinygltf::Accessor& GetAccessor(const tinygltf::Model& model, int accessor,
                                      const std::string& what) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size())
        throw SceneError(what + ": accessor " + std::to_string(accessor) + " does not exist");
    return model.accessors[accessor];
}

} // namespace

// Returns count * components values, element after element. The component count must match
// exactly; a three-component accessor is not cut down to two.
std::vector<double> ReadAccessor(const tinygltf::Model& model, int accessor, int components,
                                 const std::string& what) {
    const tinygltf::Accessor& a = GetAccessor(model, accessor, what);
    if (tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type)) != components)
        throw SceneError(what + ": the accessor has " +
                         std::to_string(tinygltf::GetNumComponentsInType(a.type)) +
                         " components, expected " + std::to_string(components));
    // Limits the count to 2^28 elements before memory is reserved for them.
    if (a.count > (size_t(1) << 28))
        throw SceneError(what + ": the accessor is too large");
    // The zeros matter for an accessor without a buffer view: its elements stay 0 except where
    // sparse values replace them.
    std::vector<double> out(a.count * components, 0.0);
    if (a.bufferView >= 0)
        ReadView(model, a.bufferView, a.byteOffset, a.count, components, a.componentType,
                 a.normalized, 0, out.data(), what);
    if (a.sparse.isSparse) {
        size_t n = static_cast<size_t>(std::max(a.sparse.count, 0));
        std::vector<double> idx(n), values(n * components);
        // Indices are read as one component each and never normalised, since they are positions
        // and not quantities.
        ReadView(model, a.sparse.indices.bufferView, a.sparse.indices.byteOffset, n, 1,
                 a.sparse.indices.componentType, false, 0, idx.data(), what);
        ReadView(model, a.sparse.values.bufferView, a.sparse.values.byteOffset, n, components,
                 a.componentType, a.normalized, 0, values.data(), what);
        for (size_t i = 0; i < n; ++i) {
            // Tested while still a double, so a negative index from a signed type is caught before
            // the cast. For 10 elements, index 10 is already outside.
            if (idx[i] < 0 || idx[i] >= static_cast<double>(a.count))
                throw SceneError(what + ": a sparse index lies outside the accessor");
            size_t at = static_cast<size_t>(idx[i]);
            // Replaces the whole element; if an index occurs twice, the later entry wins.
            for (int c = 0; c < components; ++c)
                out[at * components + c] = values[i * components + c];
        }
    }
    return out;
}

// Refusing signed and float types up front means no negative value reaches the conversion to
// uint32_t. The way through double loses nothing, as a double holds every 32-bit integer exactly.
std::vector<uint32_t> ReadIndices(const tinygltf::Model& model, int accessor,
                                  const std::string& what) {
    const tinygltf::Accessor& a = GetAccessor(model, accessor, what);
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        throw SceneError(what + ": indices must be unsigned integers");
    std::vector<double> raw = ReadAccessor(model, accessor, 1, what);
    return std::vector<uint32_t>(raw.begin(), raw.end());
}

} // namespace kelvarn::scenec
