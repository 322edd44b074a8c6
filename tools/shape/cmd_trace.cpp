// vexlo-shape trace: the outline of a sprite's solid pixels as a shape file,
// laid over the sprite as the editor shows it as the backdrop (or with the
// picture's top-left corner on the origin), simplified when asked, in one
// file or one file per island.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "kestrum/geometry.h"
#include "kestrum/shape_file.h"
#include "number_text.h"
#include "output.h"
#include "outline_options.h"
#include "render_options.h"
#include "shape_info.h"
#include "spare_memory.h"
#include "sprite_image.h"
#include "tool_error.h"
#include "trace_islands.h"

namespace vexlo_shape {
namespace {

struct TracePlan {
  kestrum::TraceSettings settings;
  bool backdropRule = false;  // neither --threshold nor --key: clear as the editor's backdrop
  double tolerance = 0;
  bool centre = true;
  uint32_t colour = 0xFFFFFFFF;
};

// What one traced vertex may cost at the peak, from linking through
// simplifying to the file's text: a boundary larger than the spare memory
// divided by this is refused before it is built.
constexpr size_t kBytesPerTracedVertex = 128;

// Every option checked before the picture is read, so wrong usage costs
// nothing and writes nothing.
TracePlan planTrace(const TraceArgs& args) {
  TracePlan plan;
  plan.settings.maxVertices = spareMemoryBytes() / kBytesPerTracedVertex;
  if (!args.threshold.empty()) {
    int alpha = -1;
    const auto r = std::from_chars(args.threshold.data(), args.threshold.data() + args.threshold.size(), alpha);
    if (r.ec != std::errc() || r.ptr != args.threshold.data() + args.threshold.size() || alpha < 0 || alpha > 255)
      throw ToolError("--threshold " + args.threshold, "expected a whole number from 0 to 255", kExitUsage);
    plan.settings.rule = kestrum::SolidRule::alpha;
    plan.settings.alphaThreshold = static_cast<uint32_t>(alpha);
  } else if (!args.key.empty()) {
    plan.settings.rule = kestrum::SolidRule::notKeyColour;
    plan.settings.keyColour = parseRgb(args.key, "--key") & 0x00FFFFFFu;
  } else {
    plan.backdropRule = true;
    plan.settings.rule = kestrum::SolidRule::notKeyColour;
    plan.settings.keyColour = raster::kMaskRgb;
  }
  if (!args.tolerance.empty()) plan.tolerance = parseDistance(args.tolerance, "--tolerance");
  if (!args.minArea.empty()) plan.settings.minArea = parseDistance(args.minArea, "--min-area");
  if (!args.origin.empty()) {
    if (args.origin == "corner") plan.centre = false;
    else if (args.origin != "centre" && args.origin != "center")
      throw ToolError("--origin " + args.origin, "expected centre or corner", kExitUsage);
  }
  if (!args.colour.empty()) plan.colour = parseRgb(args.colour, "--colour");
  if (args.each && args.output == "-")
    throw ToolError("-o -", "--each writes one file per island and needs a file name to number", kExitUsage);
  if (args.json && args.output == "-")
    throw ToolError("-o -", "--json prints its report on standard output; give -o a file", kExitUsage);
  return plan;
}

std::string ruleText(const TracePlan& plan) {
  if (plan.backdropRule) return "as the editor's backdrop shows it: not FF00FF, and in a PNG alpha 128 or more";
  if (plan.settings.rule == kestrum::SolidRule::alpha)
    return "alpha " + std::to_string(plan.settings.alphaThreshold) + " or more";
  char key[8];
  std::snprintf(key, sizeof key, "%06X", static_cast<unsigned>(plan.settings.keyColour));
  return std::string("any colour but ") + key;
}

bool anySolid(const raster::Image& image, const kestrum::TraceSettings& settings) {
  for (raster::Colour c : image.pixels) {
    if (settings.rule == kestrum::SolidRule::alpha ? (c >> 24) >= settings.alphaThreshold
                                                   : (c & 0x00FFFFFFu) != (settings.keyColour & 0x00FFFFFFu))
      return true;
  }
  return false;
}

size_t vertexCount(const kestrum::Outline& o) {
  size_t n = 0;
  for (const kestrum::Stroke& s : o.strokes) n += s.size();
  return n;
}

// The bytes the editor would save for the outline's strokes in one colour.
std::string shapeBytes(const kestrum::Outline& outline, uint32_t colour, const std::string& input) {
  kestrum::Polygon shape;
  if (!kestrum::OUTLINETOPOLYGON(shape, outline, colour))
    throw ToolError(input, "the outline has more vertices than a shape holds, or memory ran out", kExitFileError);
  std::string bytes = kestrum::WRITEPOLYGON(shape);
  if (bytes.empty() && shape.vertexCount > 0) throw ToolError(input, "not enough memory", kExitFileError);
  return bytes;
}

struct Written {
  std::string name;
  size_t strokes, vertices;
};

}  // namespace

void runTrace(const TraceArgs& args) {
  const TracePlan plan = planTrace(args);
  raster::Image sprite = readSprite(args.input, plan.backdropRule);
  const int32_t width = sprite.width, height = sprite.height;

  // Traced with the picture's corner on the origin, so corners are whole
  // numbers while islands are sorted out; moved into place at the end.
  kestrum::Outline outline;
  switch (kestrum::TRACEIMAGE(outline, sprite, plan.settings)) {
    case kestrum::TraceOutcome::traced: break;
    case kestrum::TraceOutcome::noMemory: throw ToolError(args.input, "not enough memory for the outline", kExitFileError);
    case kestrum::TraceOutcome::badImage: throw ToolError(args.input, "the picture has an impossible size", kExitFileError);
  }
  const bool solid = !outline.strokes.empty() || anySolid(sprite, plan.settings);
  sprite = raster::Image{};  // the picture is no longer needed; its memory goes back now
  const size_t tracedVertices = vertexCount(outline);

  Islands islands;
  if (args.each || args.json) islands = findIslands(outline);
  if (!args.each) islands.islandOf.assign(outline.strokes.size(), 0);

  if (plan.tolerance > 0) {
    if (kestrum::SIMPLIFYOUTLINE(outline, plan.tolerance) != kestrum::SimplifyOutcome::simplified)
      throw ToolError(args.input, "not enough memory to simplify the outline", kExitFileError);
  }
  const kestrum::Point origin = plan.centre ? kestrum::BACKDROPORIGIN(width, height) : kestrum::Point{};
  for (kestrum::Stroke& s : outline.strokes) {
    for (kestrum::Point& p : s) {
      p.x += origin.x;
      p.y += origin.y;
    }
  }

  if (outline.strokes.empty()) {
    std::fprintf(stderr, "vexlo-shape: %s: warning: %s; the outline is empty\n", args.input.c_str(),
                 solid ? "every island encloses less than --min-area" : ("no solid pixels (" + ruleText(plan) + ")").c_str());
  }

  std::vector<Written> written;
  if (args.each) {
    // Every file's bytes are made before the first is written.
    std::vector<kestrum::Outline> parts(islands.count);
    for (size_t i = 0; i < outline.strokes.size(); ++i)
      parts[islands.islandOf[i]].strokes.push_back(std::move(outline.strokes[i]));
    outline.strokes.clear();
    std::vector<std::string> files;
    for (size_t k = 0; k < parts.size(); ++k) {
      files.push_back(shapeBytes(parts[k], plan.colour, args.input));
      written.push_back({numberedName(args.output, k + 1), parts[k].strokes.size(), vertexCount(parts[k])});
    }
    for (size_t k = 0; k < files.size(); ++k)
      writeOutput(written[k].name, [&](OutputSink& out) { out.put(files[k]); });
  } else {
    const std::string bytes = shapeBytes(outline, plan.colour, args.input);
    written.push_back({args.output, outline.strokes.size(), vertexCount(outline)});
    writeOutput(args.output, [&](OutputSink& out) { out.put(bytes); });
  }

  if (args.json) {
    size_t holes = 0;
    for (bool h : islands.hole) holes += h;
    std::string report = "{\"file\": " + jsonString(args.input) + ", \"width\": " + std::to_string(width) +
                         ", \"height\": " + std::to_string(height) + ", \"solid\": " + jsonString(ruleText(plan)) +
                         ", \"origin\": {\"x\": " + shortestText(origin.x) + ", \"y\": " + shortestText(origin.y) +
                         "}, \"islands\": " + std::to_string(islands.count) + ", \"holes\": " + std::to_string(holes) +
                         ", \"tracedVertices\": " + std::to_string(tracedVertices) + ", \"outputs\": [";
    for (size_t k = 0; k < written.size(); ++k) {
      report += (k ? ", " : "") + std::string("{\"file\": ") + jsonString(written[k].name) +
                ", \"strokes\": " + std::to_string(written[k].strokes) +
                ", \"vertices\": " + std::to_string(written[k].vertices) + "}";
    }
    report += "]}\n";
    writeOutput("-", [&](OutputSink& out) { out.put(report); });
  }
}

}  // namespace vexlo_shape
