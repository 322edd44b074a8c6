// Kestrum: 2D shapes kept in their own frame, placed in the world by a
// rotation, a uniform scale and an origin.
//
// Plain records and free procedures. Nothing here throws; procedures validate
// nothing unless their comment says so.
//
// Running out of memory: an operation that changes a shape's vertex count
// and cannot get its new array leaves the shape exactly as it was, so a
// caller tells by the count: it did not change. APPLYTRANSFORMATION gives
// null for a shape with vertices when memory runs out. Drawing and the
// collision tests of one pair or point never fail for want of memory;
// FINDCOLLIDINGPAIRS says when the pairs of a whole array could not be had.
//
// Ownership in one place:
//   - A Polygon owns its vertex array (exactly vertexCount records, null when
//     empty) and releases it when destroyed.
//   - A world copy returned by APPLYTRANSFORMATION belongs to the caller, who
//     releases it with delete[] (or holds it in a std::unique_ptr<Vertex[]>).
//   - The library keeps no shape data between calls. Its state: the random
//     generator behind RENDERPLUMLINES (see RANDOMIZE), one for the whole
//     program; per thread, a memo of the sine and cosine of the last two
//     angles seen (it changes no answer) and the working memory of
//     COLLIDINGPAIRS, OVERLAPPINGPAIRS and SHAPESOVERLAP (kept for the next
//     call, released when the thread ends); the choice
//     of vector kernels, made once for the processor; and a helper thread,
//     started by the first drawing of a shape of 32,768 vertices or more and
//     kept until the program ends, which draws part of each such shape
//     while the caller draws the rest (the pixels are those one thread
//     would draw). PLACEVERTICES, like APPLYTRANSFORMATION, only reads.
//
// Threads: threads may call Kestrum at the same time as long as no shape
// (and no pairs vector) is written by one while another uses it, and only
// one thread draws at a time:
//   - free to run side by side: APPLYTRANSFORMATION, PLACEVERTICES, READVERTEXREALPOSITION,
//     ROTATEVERTEX, the vertex list procedures, UPDATEPLUMBLINES,
//     PLUMBLINEINTERSECTION, POINTINPOLYGON, INPOLY, TESTCOLLISION,
//     COLLIDINGPAIRS, FINDCOLLIDINGPAIRS, SHAPESOVERLAP, OVERLAPPINGPAIRS,
//     FINDOVERLAPPINGPAIRS, RAYCAST and RAYCASTLIST. Shapes that are only read
//     (APPLYTRANSFORMATION, PLACEVERTICES, READVERTEXREALPOSITION, POINTINPOLYGON, INPOLY,
//     and the overlap and ray procedures)
//     may be shared; the plumb-line and collision procedures write the
//     plumb fields of the shapes they are given, so theirs may not.
//   - one thread at a time, whatever the shapes and destinations: the
//     drawing procedures (RENDERPOLY, RENDERLIST, RENDERVERTICES,
//     RENDERSINGLEVERTEX, RENDERPLUMLINES), which chain through the raster
//     core's one pen position and may draw on the one screen; and
//     RENDERPLUMLINES and RANDOMIZE, which share the colour generator.
//
// World coordinates are the drawing destination's pixels: x to the right,
// y downwards, angles in radians, a positive angle turning a shape clockwise
// on the screen. The world position of a stored point p is
//     (x, y) + scale * R(angle) * p,   R(a)(px, py) = (px cos a - py sin a, px sin a + py cos a).
#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"

namespace kestrum {

// One point of a shape and the segment that ends at it.
struct Vertex {
  double x = 0.0;              // shape frame in a Polygon; world frame in a world copy
  double y = 0.0;              // same frames as x
  uint32_t colour = 0x00FFFFFF;  // 0xAARRGGBB of the segment ending here (default: white, alpha 0)
  int32_t penUp = 0;           // non-zero: no segment ends here; a pixel is plotted and a new stroke starts

  Vertex() = default;
  Vertex(double x_, double y_, uint32_t colour_, int32_t penUp_)
      : x(x_), y(y_), colour(colour_), penUp(penUp_) {}
};

// One shape: its vertex list in its own frame and its placement in the world.
// A Polygon cannot be copied: a copy would share the array and release it
// twice. Copy a shape vertex by vertex instead. Moving hands the array over
// and leaves the source empty.
struct Polygon {
  int32_t vertexCount = 0;     // number of vertices; never negative
  Vertex* vertices = nullptr;  // owned; exactly vertexCount records, null exactly when empty
  double x = 0.0;              // world x of the shape's origin
  double y = 0.0;              // world y of the shape's origin
  double angle = 0.0;          // rotation in radians (positive turns clockwise on screen)
  double scale = 1.0;          // uniform scale from shape frame to world frame
  double plumbMinX = 0.0;      // smallest world x of the vertices at the last plumb-line refresh
  double plumbMaxX = 0.0;      // largest world x, likewise
  double plumbMinY = 0.0;      // smallest world y, likewise
  double plumbMaxY = 0.0;      // largest world y, likewise
  int32_t status = 1;          // set to 1 on construction; read and changed by nothing in Kestrum

  Polygon() = default;
  ~Polygon();
  Polygon(const Polygon&) = delete;
  Polygon& operator=(const Polygon&) = delete;
  Polygon(Polygon&& other) noexcept;
  Polygon& operator=(Polygon&& other) noexcept;
};

// Where drawing goes: an image, or the screen when destination is null.
struct RenderTarget {
  raster::Image* destination = nullptr;  // not owned; null means the screen
  int32_t reserved[6] = {0, 0, 0, 0, 0, 0};  // unused by Kestrum, free for the caller
};

// ---- Transformation: shape frame to world ----------------------------------

// A new array of shape.vertexCount records: each vertex rotated by angle, then
// scaled, then moved by the origin, with its colour and pen-up flag unchanged.
// The caller owns the array and releases it with delete[]. A shape without
// vertices gives null, and so does running out of memory. The shape is not
// changed.
Vertex* APPLYTRANSFORMATION(const Polygon& shape);

// The world record of vertex index, bit for bit what APPLYTRANSFORMATION gives
// for it, computed for that vertex alone. An index outside 0..vertexCount-1
// gives a default Vertex.
Vertex READVERTEXREALPOSITION(const Polygon& shape, int32_t index);

// The world records of the count vertices from index first on, written to
// out[0 .. count-1]: bit for bit what APPLYTRANSFORMATION gives for them,
// with no memory taken, so that a large shape can be walked a piece at a time
// through a small buffer. Writes nothing unless first >= 0, count >= 0 and
// first + count <= vertexCount.
void PLACEVERTICES(const Polygon& shape, int32_t first, int32_t count, Vertex* out);

// vertex rotated by the rotation whose sine and cosine are given (used as
// given, not checked): (cosine*x - sine*y, sine*x + cosine*y), colour and
// pen-up flag kept. No scaling, no translation.
Vertex ROTATEVERTEX(const Vertex& vertex, double sine, double cosine);

// ---- Vertex lists ------------------------------------------------------------
//
// Points handed to these operations are already relative to the shape's origin
// and divided by its scale; the library never does either. Mode 1 stores a
// point as given; any other mode first removes the shape's rotation (turns it
// by -angle), so the vertex shows where the caller's world point was. At
// angle 0 there is no rotation to remove: every mode stores the point as
// given, signed zeros and infinities included.
// Every change of the count allocates an array of exactly the new count;
// when it cannot be had, the shape stays exactly as it was (the count tells).
// Negative indices, and MOVEVERTEX indices at or past the end, do nothing.

// Appends v (its point rotated by -angle unless mode is 1) as the last vertex.
void ADDVERTEX(Polygon& shape, const Vertex& v, int32_t mode);
void ADDVERTEX(Polygon& shape, double x, double y, uint32_t colour, int32_t penUp, int32_t mode);

// Appends count vertices in one allocation; the result is identical to
// calling ADDVERTEX for each of them in order with the same mode, but linear
// in the total count. The run may be part of shape's own array (it is read
// before that array is released). count <= 0 does nothing.
void ADDVERTICES(Polygon& shape, const Vertex* run, int32_t count, int32_t mode);

// Inserts v, its point always rotated by -angle, before the vertex at index;
// an index at or past the end appends.
void INSERTVERTEX(Polygon& shape, int32_t index, const Vertex& v);
void INSERTVERTEX(Polygon& shape, int32_t index, double x, double y, uint32_t colour, int32_t penUp);

// Removes the vertex at index; an index at or past the end removes the last
// one. A shape of one vertex becomes empty whatever the index.
void REMOVEVERTEX(Polygon& shape, int32_t index);

// Empties the list: the same result as REMOVEVERTEX with the indices 0, 1,
// 2, ... up to the count minus 1, in one step instead of one copy per vertex.
void CLEARVERTICES(Polygon& shape);

// Gives vertex index a new point (rotated by -angle unless mode is 1) and the
// colour; its pen-up flag becomes 1 exactly when colour is 0.
void MOVEVERTEX(Polygon& shape, double x, double y, int32_t index, uint32_t colour, int32_t mode);

// Moves every stored vertex so that their arithmetic mean lies on the
// shape's origin. Origin, angle and scale stay; an empty shape is unchanged.
void CENTERVERTICES(Polygon& shape);

// ---- Drawing -----------------------------------------------------------------
//
// Drawing goes into target.destination (the screen when null) through the
// raster core: coordinates narrowed to float, rounded half away from zero,
// clipped. Each call places the shape in the world a run of vertices at a
// time, through a buffer of its own on the stack; shapes and target are not
// changed. Segments chain through the raster core's pen position, so
// no other drawing may interleave with one call.

// The shape as a polyline: a pixel at vertex 0, then to each following vertex
// a line in that vertex's colour, or only a pixel where its penUp is set.
// Not closed. Leaves the pen at the last vertex.
void RENDERPOLY(const RenderTarget& target, const Polygon& shape);

// RENDERPOLY for shapes[0..count-1] in order; count <= 0 draws nothing.
void RENDERLIST(const RenderTarget& target, const Polygon* shapes, int32_t count);

// A marker (unfilled circle of radius 4) in colour at every vertex.
void RENDERVERTICES(const RenderTarget& target, const Polygon& shape, uint32_t colour);

// A marker at vertex index only; an index outside the list draws nothing.
void RENDERSINGLEVERTEX(const RenderTarget& target, const Polygon& shape, int32_t index, uint32_t colour);

// ---- Plumb lines and collision -------------------------------------------------
//
// All in world coordinates. Shapes without vertices are outside everything:
// the tests give 0 for them and leave their plumb fields as they were.

// Refreshes the plumb fields: the world extents of all vertices.
void UPDATEPLUMBLINES(Polygon& shape);

// Refreshes both shapes' plumb lines; 1 when their closed extents overlap on
// both axes (touching counts), else 0.
int32_t PLUMBLINEINTERSECTION(Polygon& first, Polygon& second);

// Even-odd test along the ray towards smaller x, vertices at the point's
// height counting as above it: -1 inside, 0 outside.
int32_t POINTINPOLYGON(const Polygon& shape, const Vertex& point);

// Crossing count towards larger x with an inclusive height range and vertical
// edges counted directly: 1 inside, 0 outside.
int32_t INPOLY(const Polygon& shape, const Vertex& point);

// 1 when a vertex of second lies inside first by POINTINPOLYGON, after the
// plumb-line test passed; else 0. One direction only.
int32_t TESTCOLLISION(Polygon& first, Polygon& second);

// Two shapes of an array, by index, for which TESTCOLLISION(shapes[first],
// shapes[second]) gives 1.
struct CollisionPair {
  int32_t first;   // index of the shape whose outline is tested
  int32_t second;  // index of the shape one of whose vertices lies inside it
};

// Every ordered pair (i, j), i != j, for which TESTCOLLISION(shapes[i],
// shapes[j]) gives 1, sorted by first, then second: exactly what the double
// loop over all pairs gives, and it leaves every plumb line as that loop
// does (with two or more shapes every shape with vertices is refreshed; one
// shape alone is not touched). Shapes without vertices, and shapes whose
// box has a NaN side, are in no pair; count <= 0 gives none. Time: a sort
// of the boxes plus the exact tests of the pairs whose boxes overlap, not
// one test per pair. Memory: the world coordinates of all shapes (16 bytes
// a vertex) and a few words per shape and per pair, kept by the calling
// thread for its next call (what a call leaves unused beyond twice its own
// needs is given back). When memory runs out the result is empty;
// FINDCOLLIDINGPAIRS tells that apart from "no pairs". Several threads may
// call it at once on separate arrays.
std::vector<CollisionPair> COLLIDINGPAIRS(Polygon* shapes, int32_t count);

// COLLIDINGPAIRS into a vector the caller keeps (its capacity is reused from
// call to call). Its old contents are replaced. True when the answer is
// complete; false when memory ran out, leaving pairs empty (the plumb lines
// are refreshed either way).
bool FINDCOLLIDINGPAIRS(Polygon* shapes, int32_t count, std::vector<CollisionPair>& pairs);

// ---- Shapes as drawn: overlap and rays -----------------------------------------
//
// These take a shape as RENDERPOLY draws it: vertex 0 and every vertex with
// its pen-up flag set start a new stroke, and every other vertex k ends a
// segment from vertex k - 1 (so a pen-up jump is no segment). A stroke of
// one vertex is a single point. A stroke of two or more vertices whose last
// vertex equals its first (world x and y both equal) is closed; its inside
// is the even-odd inside of all the shape's closed strokes taken together,
// so a closed stroke within another is a hole. Open strokes have no inside.
//
// World coordinates are placed exactly as APPLYTRANSFORMATION places them,
// and every orientation and meeting decision is that of exact arithmetic on
// them (adaptive-precision predicates): touching, shared vertices and
// collinear overlaps are decided right. Exact for world coordinates whose
// magnitudes are 0 or between 2^-400 and 2^500 (products of coordinate
// differences then neither overflow nor underflow). A shape with a NaN or
// infinite world coordinate (a NaN or infinite placement, or one that
// overflows) overlaps nothing and is hit by no ray; a shape without vertices
// likewise. A zero scale gives a shape that is one point.
// These read their shapes only (the plumb fields are not written), so any
// number of threads may call them on shared shapes.

// 1 when the two shapes as drawn share a point: a segment (or single point)
// of one meets one of the other, touching included; or a drawn point of one
// lies inside the other's closed strokes. Else 0. Symmetric. The boxes are
// compared first, then only segments near the boxes' common part are
// tested, by a sweep in x rather than every pair. Its working memory is
// kept per thread for the next call; when memory runs out the answer is
// the same, found by testing every pair of segments.
int32_t SHAPESOVERLAP(const Polygon& first, const Polygon& second);

// Two shapes of an array, by index, that overlap by SHAPESOVERLAP.
struct OverlapPair {
  int32_t first;   // the smaller index
  int32_t second;  // the larger index
};

// Every unordered pair first < second with SHAPESOVERLAP(shapes[first],
// shapes[second]) 1, sorted by first, then second: exactly what the double
// loop over all pairs gives, for any shapes (those without vertices, with a
// NaN or infinite world coordinate, are in no pair; a zero scale makes a
// shape one point). count <= 0 gives none. Reads the shapes only; writes no
// plumb lines. Time: the world coordinates of all shapes once, a sort of
// their boxes and a strip sweep that names each pair of overlapping boxes
// once, then SHAPESOVERLAP's test of those pairs only. Memory: 16 bytes a
// vertex and a few words per shape and per pair, kept by the calling thread
// for its next call (what a call leaves unused beyond twice its own needs is
// given back). When memory runs out the result is empty;
// FINDOVERLAPPINGPAIRS tells that apart from "no pairs". Several threads may
// call it at once, on shared arrays too.
std::vector<OverlapPair> OVERLAPPINGPAIRS(const Polygon* shapes, int32_t count);

// OVERLAPPINGPAIRS into a vector the caller keeps (its capacity is reused
// from call to call); its old contents are replaced. True when the answer is
// complete; false when memory ran out, leaving pairs empty.
bool FINDOVERLAPPINGPAIRS(const Polygon* shapes, int32_t count, std::vector<OverlapPair>& pairs);

// Where a ray first meets a shape's drawn segments.
struct RayHit {
  double fraction = 0;  // along the ray: the point is from + fraction * (to - from), 0 to 1
  double x = 0;         // the point, world coordinates, computed as above
  double y = 0;
  int32_t segment = -1;  // the vertex the segment ends at (a single-point stroke: its vertex)
  double normalX = 0;    // unit normal of the segment on the side of the ray's start
  double normalY = 0;
  int32_t shape = -1;  // RAYCASTLIST: index of the shape hit; RAYCAST: 0
};

// The first point where the segment from `from` to `to` (world points; their
// colour and pen-up are not read) meets a drawn segment or single point of
// shape: 1 with hit filled in, or 0 ("no hit") with hit untouched. Whether
// the ray meets a segment is decided exactly, touching included; the
// fraction is then computed in floating point (correctly rounded when the
// cross products involved are exact, as for integer coordinates below
// 2^24), and the first hit is the smallest fraction, equal fractions going
// to the lowest segment number. A ray that starts on a segment hits it at
// fraction 0. The normal faces the ray's start; when the start lies on the
// segment's line (a ray along the segment, or starting on it) it faces
// against the ray's direction, and for a single point, or a zero-length
// segment, it is the ray's reverse direction ((0, 0) for a ray of no length).
// A ray with a NaN or infinite end hits nothing, and so does a shape with a
// NaN or infinite world coordinate or without vertices. Takes no memory.
int32_t RAYCAST(const Polygon& shape, const Vertex& from, const Vertex& to, RayHit& hit);

// The first hit among shapes[0..count-1]: RAYCAST's, with the smallest
// fraction over all shapes, equal fractions going to the lowest shape
// index; hit.shape says which. A shape is skipped at once when the ray's
// box misses a box that surely holds all of the shape (found from its scale
// and its stored points' reach, without a sine or cosine). 0 when nothing
// is hit (hit untouched).
int32_t RAYCASTLIST(const Polygon* shapes, int32_t count, const Vertex& from, const Vertex& to, RayHit& hit);

// Draws the stored plumb lines (no refresh): the side at the smallest x and
// the side at the smallest y of the box, each in a random opaque colour.
// Leaves the pen at (plumbMaxX, plumbMinY).
void RENDERPLUMLINES(const RenderTarget& target, const Polygon& shape);

// Seeds the generator behind RENDERPLUMLINES' colours; the same seed gives
// the same colours.
void RANDOMIZE(uint64_t seed);

}  // namespace kestrum
