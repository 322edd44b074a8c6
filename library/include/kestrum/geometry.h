// Kestrum's outlines of images: the boundary of a bitmap's solid pixels
// traced along the pixel edges, and outlines simplified to fewer vertices
// within a distance the caller chooses (collision outlines for sprites).
//
// Plain records and free procedures, as in kestrum.h. Nothing here throws:
// running out of memory is an outcome, and the record the caller passed is
// then left exactly as it was.
//
// Ownership: an Outline owns its strokes (plain vectors). No answer depends
// on an earlier call, and the procedures may run on several threads at once
// on separate records; an image may be traced by several threads at once.
// Simplifying and cutting into convex pieces keep their working space per
// thread from call to call (at most a few tens of megabytes; anything larger
// is given back after the call), so that many small calls take no fresh
// memory; it is freed when the thread ends.
//
// Coordinates: x to the right, y downwards, as the editor and the drawing
// destination use them; the shape coordinates of an outline are those of the
// Polygon it is turned into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrum/kestrum.h"
#include "raster/image.h"

namespace kestrum {

// A point of an outline, in shape coordinates.
struct Point {
  double x = 0.0;  // to the right
  double y = 0.0;  // downwards
};

inline bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// A polyline through its points in order. It is closed when it holds at
// least two points and its last point equals its first; the repeated point
// closes it and is no extra vertex.
using Stroke = std::vector<Point>;

// The strokes of one shape.
struct Outline {
  std::vector<Stroke> strokes;  // in no particular relation to each other; may be empty
};

// ---- Tracing -------------------------------------------------------------------

// Which pixels are solid.
enum class SolidRule : int32_t {
  alpha,         // alpha byte at or above TraceSettings::alphaThreshold
  notKeyColour,  // any pixel whose low 24 bits (RRGGBB) differ from the key's; alpha ignored
};

struct TraceSettings {
  SolidRule rule = SolidRule::alpha;     // how a pixel is judged solid
  uint32_t alphaThreshold = 128;         // alpha rule: solid when alpha >= this (0: all solid; above 255: none)
  uint32_t keyColour = raster::kMaskRgb; // key rule: the background colour; only its low 24 bits count
  Point origin;                          // shape coordinates of the image's top-left corner (corner (0, 0))
  double minArea = 0.0;                  // strokes enclosing fewer pixels than this are left out
  // A boundary of more vertices than this is refused (noMemory) as soon as
  // linking finds it, before the strokes are made: a caller sets it from the
  // memory it can spare (some 32 bytes a vertex) so that a picture of
  // alternating pixels is refused instead of exhausting the machine.
  size_t maxVertices = SIZE_MAX;
};

enum class TraceOutcome : int32_t {
  traced,    // the outline holds the boundary
  badImage,  // a side negative or above raster::kMaxImageSide, or pixels not width * height words
  noMemory,  // the boundary did not fit in memory, or has more than maxVertices; the outline is unchanged
};

// Replaces outline's strokes with the exact boundary of image's solid
// pixels, along pixel edges. Corner (i, j), the top-left corner of pixel
// (i, j), lies at (origin.x + i, origin.y + j).
//
// - Every stroke is closed, and the even-odd interior of all strokes
//   together is exactly the solid pixels. Each island of solid pixels has
//   one outer stroke, each hole in it one stroke.
// - Islands are 8-connected and holes 4-connected: two solid pixels touching
//   only at a corner belong to one island, whose stroke passes through that
//   corner twice (or two strokes, island and hole, meet there). Strokes never
//   cross; they touch only at such corners.
// - Walking along a stroke, solid pixels lie on the right-hand side on the
//   screen (y down): outer strokes run clockwise on the screen, holes
//   counter-clockwise.
// - Vertices are corners only: a straight run of pixel edges is one segment.
// - Each stroke starts at its topmost, then leftmost vertex; strokes come in
//   the order of those start points (top to bottom, left to right).
// - A stroke enclosing an area below minArea (pixels) is left out; whatever
//   lies inside it encloses less still and is left out with it, so an island
//   dropped takes its holes along and a hole dropped is filled.
//
// Memory: the boundary (8 bytes a vertex while linking, then the strokes)
// plus a few words per image column; the image is read a row at a time.
// No w x h image has more than 2 (w - 1)(h - 1) + 2 (w + h) vertices (two at
// an inner corner where only diagonal pixels are solid, one at any other
// corner); a checkerboard of odd sides with solid corner pixels has exactly
// that many.
TraceOutcome TRACEIMAGE(Outline& outline, const raster::Image& image, const TraceSettings& settings);

// The origin that lays the outline of a width x height image over the
// editor's backdrop at the home view: the editor draws the bitmap with its
// top-left pixel centre at screen (round(320 - width/2), round(240 - height/2)),
// rounding halves away from zero, and the shape's origin at screen
// (320, 240), so corner (0, 0) is half a pixel up and left of that centre.
Point BACKDROPORIGIN(int32_t width, int32_t height);

// ---- Simplifying -----------------------------------------------------------------

enum class SimplifyOutcome : int32_t {
  simplified,    // every stroke holds its simplified points
  badTolerance,  // the tolerance is NaN or negative; nothing changed
  badPoint,      // a point is infinite or NaN; nothing changed
  noMemory,      // the work did not fit in memory; nothing changed
};

// Replaces every stroke of outline by one with fewer or as many vertices,
// all of them vertices of the original, such that
// - the Hausdorff distance between the new polyline and the old one is at
//   most tolerance: every point of either (on its segments, not only its
//   vertices) lies within tolerance of the other;
// - open strokes keep both ends; closed strokes stay closed (and may start
//   at another of their points);
// - no segment comes to meet another one, of the same stroke or of another,
//   anywhere but at a vertex both end at, and where strokes pass through a
//   common vertex they do not come to cross there. Strokes that only touched
//   may come apart. Crossings the input already had are kept, not resolved.
// Consecutive repeated points are merged first. A tolerance of 0 keeps the
// exact polylines and drops only vertices lying on the segment between
// their neighbours (decided exactly); a tolerance of infinity reduces each
// stroke as far as the other rules allow.
// The count of vertices is never more than that of Douglas-Peucker with
// the same tolerance (its chords measured to the segment, splitting at
// the farthest vertex, closed strokes split at their first point and the
// point farthest from it), repaired by splitting the chords that meet
// other segments until none does; a longest-reach pass usually finds
// fewer, and the smaller result is kept.
// Distances are computed in double precision: a vertex may be kept or
// dropped for a difference of a few units in the last place of tolerance.
// The crossing tests are exact.
SimplifyOutcome SIMPLIFYOUTLINE(Outline& outline, double tolerance);

// ---- Convex pieces -------------------------------------------------------------

enum class PiecesOutcome : int32_t {
  split,           // pieces holds the convex pieces
  badMaxVertices,  // maxVertices below 3; nothing changed
  badPoint,        // a point is infinite or NaN (report.stroke, report.vertex); nothing changed
  crossing,        // two segments cross (report says which and where); nothing changed
  noMemory,        // the work did not fit in memory; nothing changed
};

// What CONVEXPIECES tells besides its outcome.
struct PiecesReport {
  size_t openSkipped = 0;            // open strokes, left out of the region
  size_t stroke = 0, vertex = 0;     // badPoint: the point; crossing: the segment starting there
  size_t otherStroke = 0, otherVertex = 0;  // crossing: the other segment
  Point where;                       // crossing: about where they cross (rounded)
};

// Replaces pieces' strokes with convex polygons whose union is exactly the
// even-odd interior of outline's closed strokes, and which do not overlap
// (they meet only along edges and at points).
// - Each piece is a closed stroke (first point repeated at its end) of 3 to
//   maxVertices vertices, all of them strictly convex corners (no three
//   consecutive points on one line), running clockwise on the screen (y
//   down) like TRACEIMAGE's outer strokes. Every vertex of a piece is a
//   point of the outline.
// - The region is taken as even-odd over all closed strokes together: holes
//   need no particular direction or order, strokes may touch each other or
//   themselves at points and run along each other (a stretch walked twice
//   cancels), and strokes of zero area give nothing. Open strokes are left
//   out and counted in report.openSkipped.
// - Two segments that cross (meet in a point inside both) make the region
//   ill-defined: the outcome is crossing, with the two segments and the
//   place in report.
// Every decision on which side of a line a point lies is exact (orient2d),
// so collinear runs, touching holes and thin spikes never give a crossed,
// inverted or missing piece.
// Method: the region is cut into monotone parts by a sweep, those into
// triangles, and triangles are joined across their shared edges while the
// union stays convex and within maxVertices (Hertel and Mehlhorn's method
// with a bound on the vertices), largest joins first. O(n log n) for n
// vertices.
PiecesOutcome CONVEXPIECES(Outline& pieces, const Outline& outline, int32_t maxVertices, PiecesReport& report);

// Facts about one stroke, for reports.
struct StrokeFacts {
  bool closed = false;     // at least two points, the last equal to the first
  bool simple = false;     // closed, at least three distinct corners, and no two of its segments meet
                           // except consecutive ones at their shared point
  double area = 0.0;       // shoelace area of a closed stroke (0 for an open one), never negative
  bool clockwise = false;  // closed and running clockwise on the screen (y down); false for zero area
  Point meets;             // not simple: about where two segments meet (rounded)
};

// Describes stroke; exact in its simplicity test. False (facts unset) when
// memory runs out.
bool DESCRIBESTROKE(StrokeFacts& facts, const Stroke& stroke);

// ---- Showing -----------------------------------------------------------------------

// Replaces shape's vertex list with the strokes, in order: each stroke's
// points as vertices (a closed stroke's first point repeated at its end, as
// stored), in colour, the first vertex of each stroke pen-up. Strokes without
// points are skipped. Origin, angle, scale and the other fields stay; points
// are stored as given (as ADDVERTEX mode 1 stores them). False, leaving the
// shape as it was, when memory runs out or the vertices would number more
// than a Polygon holds (2^31 - 1).
bool OUTLINETOPOLYGON(Polygon& shape, const Outline& outline, uint32_t colour);

}  // namespace kestrum
