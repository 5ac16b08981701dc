// GLUT's display-mode call and the four ready-made shapes that the scene
// draws, in the saver's own code: no GLUT library, no window or display of
// GLUT's own. Each shape is GLUT's, vertex for vertex and face for face, so
// that the flat-shaded frames are the ones GLUT's shapes give; it is drawn
// wherever an OpenGL context is current (and changes nothing without one),
// centred on the current origin, through OpenGL 1.1 client arrays.
//
// A shape leaves every piece of OpenGL state as it found it: the client
// arrays' enables and pointers are pushed and popped around the draw, and
// no matrix, material, enable or server state is touched. The arrays are
// built once (the sphere's once for each slices and stacks asked for), so a
// frame allocates nothing. The shapes expect no buffer object bound to the
// array or element-array target, as the saver binds none.
#pragma once

#include <cstdint>
#include <span>

namespace tovarin {

// GLUT's display-mode bits that the saver declares: double-buffered RGBA
// (RGBA is 0), GLUT's own name and value. A file that also includes a GLUT
// library's header (which makes the name a macro) includes this one first.
inline constexpr unsigned int GLUT_DOUBLE = 2;

// Declares the display mode of GLUT windows to come. The saver makes no GLUT
// window, so the mode governs nothing that it draws (its surface comes from
// the pixel-format request alone); it is kept, as GLUT keeps it, for
// GlutInitDisplayMode to read.
void glutInitDisplayMode(unsigned int mode);

// The display mode declared last, GLUT's initial RGBA single-buffered 0
// before any.
unsigned int GlutInitDisplayMode();

// The cube of the given edge: its twelve edges, drawn as GLUT draws them,
// one closed loop around each of the six faces, with the face's normal.
void glutWireCube(double size);

// The cube of the given edge: six faces of two triangles each, each with its
// outward face normal.
void glutSolidCube(double size);

// The sphere of the given radius, cut into `slices` around the z axis and
// `stacks` along it: one triangle strip per stack, from the top (+z) down,
// with normals pointing out from the centre. Nothing is drawn for fewer than
// one slice or two stacks, or for more vertices than 16-bit indices reach.
void glutSolidSphere(double radius, std::int32_t slices, std::int32_t stacks);

// The regular octahedron with its six vertices at distance 1 on the axes:
// eight triangles, each with its outward face normal.
void glutSolidOctahedron();

// The arrays that a shape hands OpenGL, as they stand after the shape's
// latest build (each shape has arrays of its own, rebuilt by the call that
// returns them): `parts` draws of `perPart` vertices each, in `mode`, taken
// in array order where `indices` is empty, else through consecutive runs of
// `indices`. Three floats a vertex in `vertices` and `normals`.
struct ShapeArrays {
  unsigned int mode = 0;  // the OpenGL primitive
  std::int32_t parts = 0;
  std::int32_t perPart = 0;
  std::span<const float> vertices;
  std::span<const float> normals;
  std::span<const std::uint16_t> indices;
};

ShapeArrays WireCubeArrays(double size);
ShapeArrays SolidCubeArrays(double size);
ShapeArrays SolidSphereArrays(double radius, std::int32_t slices, std::int32_t stacks);
ShapeArrays SolidOctahedronArrays();

}  // namespace tovarin
