#pragma once
// How a mesh's vertices sit in a vertex buffer: which attributes, at which shader locations and
// byte offsets. Positions, normals and texture coordinates are always there (defaults where the
// mesh has none); tangents and vertex colours take their own locations when a mesh carries them.
// No GL: the renderer's upload turns a layout into attribute pointers.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dh {

class Mesh;

enum class VertexAttribute : std::uint8_t { Position, Normal, Uv, Tangent, Color };

/// The shader location of an attribute; 3 to 6 hold the per-instance model matrix.
constexpr int vertex_location(VertexAttribute a) {
    switch (a) {
        case VertexAttribute::Position: return 0;
        case VertexAttribute::Normal: return 1;
        case VertexAttribute::Uv: return 2;
        case VertexAttribute::Tangent: return 7;
        case VertexAttribute::Color: return 8;
    }
    return -1;
}

/// Float components of an attribute.
constexpr int vertex_components(VertexAttribute a) {
    switch (a) {
        case VertexAttribute::Position:
        case VertexAttribute::Normal: return 3;
        case VertexAttribute::Uv: return 2;
        case VertexAttribute::Tangent:
        case VertexAttribute::Color: return 4;
    }
    return 0;
}

struct VertexLayout {
    struct Attribute {
        VertexAttribute kind;
        int location;
        int components;
        /// Bytes from the start of a vertex.
        int offset;
    };
    std::array<Attribute, 5> attributes{};
    int count = 0;
    /// Bytes per vertex.
    int stride = 0;

    /// Appends an attribute after the ones already there.
    void add(VertexAttribute a);
    /// The attribute of that kind, or nullptr.
    const Attribute* find(VertexAttribute a) const;

    /// The layout a mesh is uploaded with.
    static VertexLayout of(const Mesh& mesh);
    /// The mesh's vertices interleaved in this layout (stride / 4 floats each).
    void interleave(const Mesh& mesh, std::vector<float>& out) const;
};

/// Why a mesh cannot be drawn (no vertices, attribute counts that do not match the vertex count,
/// a triangle index past the end); empty when it can.
std::string mesh_vertex_problem(const Mesh& mesh);

}  // namespace dh
