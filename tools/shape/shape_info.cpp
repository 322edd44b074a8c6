/*
 * Turns a loaded polygon into a summary of facts and prints that summary either as indented text
 * or as one JSON object. describeShape walks the vertices twice, once for counts, box and colours
 * and once to cut them into strokes for Kestrum's stroke analysis. Both printers work from the
 * filled ShapeInfo alone and do not need the polygon. They write numbers that are not finite
 * differently, and the JSON form passes the file name through an escaper that copes with bytes
 * that are not UTF-8.
 */
#include "shape_info.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_set>

#include "number_text.h"

namespace vexlo_shape {
namespace {

// Bounds may hold infinities (a coordinate too large for a double reads as
// one); JSON has no word for them, so they print as null.
std::string jsonNumber(double value) { return std::isfinite(value) ? shortestText(value) : "null"; }

std::string plainNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return shortestText(value);
}

// Which way a closed stroke runs on the screen (y down).
std::string windingText(const kestrum::StrokeFacts& f) {
  // Written as !(area > 0) so that a NaN area also gives "none"; a test for area <= 0 would let it
  // through to the clockwise flag.
  if (!f.closed || !(f.area > 0)) return "none";
  return f.clockwise ? "clockwise" : "counter-clockwise";
}

}  // namespace

ShapeInfo describeShape(const kestrum::Polygon& shape) {
  ShapeInfo info;
  const int64_t n = shape.vertexCount;
  info.vertices = n;
  // The code below reads v[0], so an empty shape must leave here, with hasBounds false and no
  // colours or stroke facts.
  if (n == 0) return info;
  const kestrum::Vertex* v = shape.vertices;
  info.strokes = 1;
  info.hasBounds = true;
  // The box starts at vertex 0, not at zero; otherwise a shape lying between x 100 and 200 would
  // report a minimum of 0.
  info.minX = info.maxX = v[0].x;
  info.minY = info.maxY = v[0].y;
  // Most shapes use a handful of colours: remember the last one seen so the
  // set is asked only when the colour changes.
  std::unordered_set<uint32_t> seen;
  uint32_t last = v[0].colour;
  seen.insert(last);
  info.colours.push_back(last);
  for (int64_t i = 0; i < n; ++i) {
    const kestrum::Vertex& p = v[i];
    if (p.penUp != 0) {
      ++info.penUps;
      // A pen-up on vertex 0 is counted but starts no further stroke: three vertices with pen-ups
      // on 0 and 2 give penUps 2 and strokes 2.
      if (i > 0) ++info.strokes;
    }
    if (p.x < info.minX) info.minX = p.x;
    if (p.x > info.maxX) info.maxX = p.x;
    if (p.y < info.minY) info.minY = p.y;
    if (p.y > info.maxY) info.maxY = p.y;
    if (p.colour != last) {
      last = p.colour;
      // For colours A, B, A the third vertex changes last back to A, but the set already holds A,
      // so the list stays A, B.
      if (seen.insert(last).second) info.colours.push_back(last);
    }
  }
  // Compares the ends of the whole vertex list, exactly and across strokes; whether a single
  // stroke is closed is in its strokeFacts entry.
  info.closed = n >= 2 && v[n - 1].x == v[0].x && v[n - 1].y == v[0].y;
  kestrum::Stroke stroke;
  // Runs one step past the last vertex so that the final stroke is described too. The i == n test
  // comes first and keeps v[n] from being read. With five vertices and a pen-up on vertex 3,
  // vertices 0 to 2 are described at i = 3 and vertices 3 and 4 at i = 5.
  for (int64_t i = 0; i <= n; ++i) {
    if (i == n || (i > 0 && v[i].penUp != 0)) {
      kestrum::StrokeFacts facts;
      if (!kestrum::DESCRIBESTROKE(facts, stroke)) throw std::bad_alloc();
      info.strokeFacts.push_back(facts);
      // Emptied before the push below, so the pen-up vertex becomes the first point of the next
      // stroke.
      stroke.clear();
    }
    if (i < n) stroke.push_back({v[i].x, v[i].y});
  }
  return info;
}

std::string infoText(const std::string& name, const ShapeInfo& info) {
  std::string out = name + ":\n";
  out += "  vertices: " + std::to_string(info.vertices) + "\n";
  out += "  strokes: " + std::to_string(info.strokes) + "\n";
  out += std::string("  closed: ") + (info.closed ? "yes" : "no") + "\n";
  out += "  bounds: ";
  if (info.hasBounds) {
    out += "x " + plainNumber(info.minX) + " to " + plainNumber(info.maxX) + ", y " + plainNumber(info.minY) + " to " +
           plainNumber(info.maxY);
  } else {
    out += "none";
  }
  out += "\n  colours:";
  if (info.colours.empty()) out += " none";
  for (uint32_t c : info.colours) {
    out += ' ';
    out += colourText(c);
  }
  out += "\n  pen-up vertices: " + std::to_string(info.penUps) + "\n";
  for (size_t i = 0; i < info.strokeFacts.size(); ++i) {
    const kestrum::StrokeFacts& f = info.strokeFacts[i];
    out += "  stroke " + std::to_string(i + 1) + ": ";
    if (!f.closed) {
      out += "open\n";
      continue;
    }
    out += f.simple ? "closed, simple" : "closed, not simple";
    // The meeting place is printed only when both coordinates are finite; the "not simple" verdict
    // stands without it.
    if (!f.simple && std::isfinite(f.meets.x) && std::isfinite(f.meets.y))
      out += " (meets itself at " + plainNumber(f.meets.x) + ", " + plainNumber(f.meets.y) + ")";
    out += ", area " + plainNumber(f.area) + ", " + windingText(f) + "\n";
  }
  return out;
}

std::string infoJsonObject(const std::string& name, const ShapeInfo& info) {
  std::string out = "{\"file\": " + jsonString(name);
  out += ", \"vertices\": " + std::to_string(info.vertices);
  out += ", \"strokes\": " + std::to_string(info.strokes);
  out += std::string(", \"closed\": ") + (info.closed ? "true" : "false");
  out += ", \"bounds\": ";
  if (info.hasBounds) {
    out += "{\"minX\": " + jsonNumber(info.minX) + ", \"minY\": " + jsonNumber(info.minY) +
           ", \"maxX\": " + jsonNumber(info.maxX) + ", \"maxY\": " + jsonNumber(info.maxY) + "}";
  } else {
    out += "null";
  }
  out += ", \"colours\": [";
  for (size_t i = 0; i < info.colours.size(); ++i) out += (i ? ", \"" : "\"") + colourText(info.colours[i]) + "\"";
  out += "], \"penUps\": " + std::to_string(info.penUps) + ", \"strokeFacts\": [";
  for (size_t i = 0; i < info.strokeFacts.size(); ++i) {
    const kestrum::StrokeFacts& f = info.strokeFacts[i];
    out += i ? ", " : "";
    out += std::string("{\"closed\": ") + (f.closed ? "true" : "false") + ", \"simple\": " + (f.simple ? "true" : "false") +
           ", \"area\": " + jsonNumber(f.area) + ", \"winding\": \"" + windingText(f) + "\"}";
  }
  out += "]}";
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at
// text[i] (no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
size_t utf8Length(const std::string& text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // shorter forms
    if (c == 0xED) high = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;   // shorter forms
    if (c == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // The length test must come first, since it keeps the reads of the following bytes inside the
  // text: a lone C3 at the end leaves 1 byte where 2 are needed and gives 0.
  if (text.size() - i < n || at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and fall into the control byte
    // branch without this cast.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t n = utf8Length(text, i);
      if (n == 0) {
        // i is not moved on here, so one bad byte costs one replacement: a text ending in the
        // cut-off pair E2 82 gets two of them.
        out += "\\ufffd";
      } else {
        out.append(text, i, n);
        // The loop's own ++i steps over the last byte of the sequence.
        i += n - 1;
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace vexlo_shape
