// vexlo-shape: the command line around shape files. This file only wires
// the arguments (CLI11) to the subcommands and turns failures into one line
// on standard error and an exit status.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "tool_error.h"

namespace {

using namespace vexlo_shape;

// CLI11's messages may span lines; the tool's errors are one line each.
std::string oneLine(std::string text) {
  // Each break becomes one space, so a carriage return with a line feed gives two; the loop after
  // this one drops spaces left at the end, as when the message closes with a line break.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void report(const std::string& where, const std::string& reason) {
  if (where.empty()) std::fprintf(stderr, "vexlo-shape: %s\n", oneLine(reason).c_str());
  else std::fprintf(stderr, "vexlo-shape: %s: %s\n", where.c_str(), oneLine(reason).c_str());
}

}  // namespace

// Works in three steps: describe the subcommands to CLI11, with their options bound to local
// variables; parse, which fills those variables; then hand them to the run function of the
// subcommand that was given. CLI11 keeps references to the bound variables, so they have to stay
// alive until parsing is over. Render and import take their numbers as text and convert them after
// parsing, so a bad one is reported as a ToolError in the tool's own words.
int main(int argc, char** argv) {
  CLI::App app{"Shape files of Vexlo and Kestrum: facts, pictures, SVG and JSON, canonical bytes, SVG import, outlines of sprites, simplifying, convex pieces and physics bodies.",
               "vexlo-shape"};
  // CLI11 answers this flag, like --help, by throwing out of parse; the handler below tells such
  // requests from real errors by their exit code of 0.
  app.set_version_flag("--version", std::string(VEXLO_VERSION));
  // Exactly one subcommand is needed, which is why the chain of parsed() tests below finds one
  // match and needs no final else.
  app.require_subcommand(1);

  // Shape files are checked strictly unless --lenient asks to read anything
  // as the editor does; each subcommand that reads them takes the flag.
  bool lenient = false;
  const char* lenientHelp = "Read any bytes as the editor loads them, instead of refusing what is not a shape file";

  std::vector<std::string> infoFiles;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand("info", "Vertex and stroke counts, closure, bounds, colours, pen-up count");
  info->add_option("FILE", infoFiles, "Shape files (- for standard input)")->required();
  info->add_flag("--json", infoJson, "One JSON document for all files");
  // The same variable serves each subcommand that has this flag; since only one subcommand is
  // accepted in a run, they cannot overwrite each other's choice.
  info->add_flag("--lenient", lenient, lenientHelp);

  // Size, origin and scale are held as text, where empty means not given, so the defaults in
  // RenderOptions stay in force unless the user sets a value.
  std::string renderFile, renderOut = "", sizeText, originText, backgroundText = "black";
  // The angle starts as 0 rather than empty because it is parsed on every render.
  std::string scaleText, angleText = "0";
  RenderOptions renderOptions;
  CLI::App* render = app.add_subcommand("render", "Draw a shape as the editor does, into a PNG");
  render->add_option("FILE", renderFile, "Shape file (- for standard input)")->required();
  render->add_option("-o,--output", renderOut, "PNG file to write (- for standard output)")->required();
  render->add_option("--size", sizeText, "Image size WxH, each side 1 to 16384 (default 640x480)");
  CLI::Option* fit = render->add_flag("--fit", renderOptions.fit, "Scale and centre the shape to fill the image");
  CLI::Option* scale = render->add_option("--scale", scaleText, "Scale from shape units to pixels (default 1)");
  render->add_option("--angle", angleText, "Rotation in degrees, clockwise (default 0)");
  CLI::Option* origin =
      render->add_option("--origin", originText, "Pixel of the shape's origin X,Y (default: the image's middle)");
  render->add_option("--background", backgroundText, "black, white or RRGGBB (default black)");
  render->add_flag("--markers", renderOptions.markers, "Red vertex markers, as the editor draws them");
  render->add_flag("--lenient", lenient, lenientHelp);
  // --fit works out both the scale and the position, so CLI11 refuses it beside either option that
  // would set one by hand.
  fit->excludes(scale);
  fit->excludes(origin);

  ExportArgs exportArgs;
  CLI::App* exporter = app.add_subcommand("export", "Write a shape as SVG or JSON, or as a physics body of convex pieces");
  exporter->add_option("FILE", exportArgs.input, "Shape file (- for standard input)")->required();
  // IsMember refuses an unknown format while parsing, before runExport is called.
  exporter->add_option("--to", exportArgs.format, "svg, json, box2d (C++ header), box2d-json, matter or godot")
      ->required()
      ->check(CLI::IsMember({"svg", "json", "box2d", "box2d-json", "matter", "godot"}));
  exporter->add_option("-o,--output", exportArgs.output, "Output file (default - : standard output)");
  exporter->add_option("--max-vertices", exportArgs.maxVertices, "Bodies: at most N corners a piece (default 8)");
  // Both spellings name one option and fill the same variable.
  exporter->add_option("--pixels-per-metre,--pixels-per-meter", exportArgs.pixelsPerMetre,
                       "Box2D: shape units in a metre (default 32)");
  exporter->add_option("--godot-version", exportArgs.godotVersion, "Godot: 4 (default) or 3");
  exporter->add_option("--name", exportArgs.name, "Bodies: the body's name (default: the file's name)");
  exporter->add_flag("--lenient", lenient, lenientHelp);

  std::vector<std::string> normalizeFiles;
  bool inPlace = false;
  CLI::App* normalize = app.add_subcommand("normalize", "Write shape files in the bytes the editor saves");
  normalize->add_option("FILE", normalizeFiles, "Shape files (- for standard input)")->required();
  normalize->add_flag("--in-place", inPlace, "Replace each file safely instead of printing");
  normalize->add_flag("--lenient", lenient, lenientHelp);

  std::string importFile, importOut, toleranceText, colourText, importScaleText, importId;
  ImportControl importControl;
  CLI::App* import = app.add_subcommand("import", "Make a shape file from an SVG document");
  import->add_option("IN", importFile, "SVG file (- for standard input)")->required();
  import->add_option("-o,--output", importOut, "Shape file to write (- for standard output)")->required();
  import->add_option("--tolerance", toleranceText, "Largest error of flattened curves, in user units (default 0.25)");
  import->add_option("--colour", colourText, "RRGGBB for pattern paints, which have no one colour (default FFFFFF)");
  CLI::Option* importFit = import->add_flag("--fit", importControl.placement.fit,
                                            "Scale and centre the drawing to fill the editor's home view");
  CLI::Option* importScale =
      import->add_option("--scale", importScaleText, "Multiply every coordinate by S (after --centre)");
  CLI::Option* importCentre =
      import->add_flag("--centre,--center", importControl.placement.centre, "Put the drawing's centre on the origin");
  import->add_option("--id", importId, "Import only the element of this id and its content");
  import->add_flag("--strict", importControl.strict, "Fail (exit 1, nothing written) on any skipped or warned element");
  // --fit chooses scale and place, so neither may be given with it; --scale and --centre may still
  // be combined.
  importFit->excludes(importScale);
  importFit->excludes(importCentre);

  // trace and simplify take an option's value as given only when it is not
  // empty, so an empty one is refused here.
  const auto notEmpty = [](const std::string& value) { return value.empty() ? std::string("empty value") : ""; };
  TraceArgs traceArgs;
  CLI::App* trace = app.add_subcommand("trace", "Outline a sprite's solid pixels (PNG or BMP) as a shape file");
  trace->add_option("IN", traceArgs.input, "PNG or BMP picture (- for standard input)")->required();
  trace->add_option("-o,--output", traceArgs.output, "Shape file to write (- for standard output)")->required();
  CLI::Option* threshold =
      trace->add_option("--threshold", traceArgs.threshold, "Solid where alpha is A (0 to 255) or more")
          ->check(notEmpty);
  CLI::Option* key = trace->add_option("--key", traceArgs.key, "Solid where the colour is not RRGGBB")->check(notEmpty);
  // The two are rival rules for which pixels are solid, one by alpha and one by colour, so at most
  // one may be given.
  threshold->excludes(key);
  trace->add_option("--tolerance", traceArgs.tolerance, "Simplify to within T pixels (default 0: the exact boundary)")
      ->check(notEmpty);
  trace->add_option("--min-area", traceArgs.minArea, "Leave out islands and holes of fewer pixels than PX")
      ->check(notEmpty);
  trace->add_option("--origin", traceArgs.origin, "centre: on the sprite as the editor's backdrop (default); corner")
      ->check(notEmpty);
  trace->add_option("--colour", traceArgs.colour, "RRGGBB of the outline (default FFFFFF)")->check(notEmpty);
  trace->add_flag("--each", traceArgs.each, "One file per island with its holes: OUT-1.ext, OUT-2.ext, ...");
  trace->add_flag("--json", traceArgs.json, "A report of what was traced on standard output");

  SimplifyArgs simplifyArgs;
  CLI::App* simplify = app.add_subcommand("simplify", "Fewer vertices within a distance, without new crossings");
  simplify->add_option("IN", simplifyArgs.input, "Shape file (- for standard input)")->required();
  simplify->add_option("--tolerance", simplifyArgs.tolerance, "Largest distance from the original, in shape units")
      ->required()
      ->check(notEmpty);
  simplify->add_option("-o,--output", simplifyArgs.output, "Shape file to write (default - : standard output)");
  simplify->add_flag("--json", simplifyArgs.json, "A report of the vertex counts on standard output");
  simplify->add_flag("--lenient", lenient, lenientHelp);

  PiecesArgs piecesArgs;
  CLI::App* pieces = app.add_subcommand("pieces", "Cut a shape's region into convex pieces, one closed stroke each");
  pieces->add_option("IN", piecesArgs.input, "Shape file (- for standard input)")->required();
  pieces->add_option("--max-vertices", piecesArgs.maxVertices, "At most N corners a piece, 3 or more (default 8)")
      ->check(notEmpty);
  pieces->add_option("-o,--output", piecesArgs.output, "Shape file to write (default - : standard output)");
  pieces->add_option("--colour", piecesArgs.colour, "RRGGBB of the pieces (default FFFFFF)")->check(notEmpty);
  pieces->add_flag("--lenient", lenient, lenientHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A help or version request arrives as a ParseError with exit code 0; app.exit prints its text
    // and returns that code, so the run counts as a success.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // CLI11 calls a misspelt subcommand a missing one; say what was wrong.
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-') {
      report("", std::string("unknown subcommand \"") + argv[1] +
                     "\"; expected info, render, export, normalize, import, trace, simplify or pieces");
      return kExitUsage;
    }
    report("", e.what());
    return kExitUsage;
  }

  // Worked out after parsing, since lenient holds its final value only then; import and trace have
  // no such flag and are not passed the result.
  const Reading reading = lenient ? Reading::lenient : Reading::strict;
  try {
    if (info->parsed()) {
      runInfo(infoFiles, infoJson, reading);
    } else if (render->parsed()) {
      if (!sizeText.empty()) parseSize(sizeText, renderOptions);
      if (!originText.empty()) parseOrigin(originText, renderOptions);
      if (!scaleText.empty()) {
        renderOptions.scale = parseFinite(scaleText, "--scale");
        // parseFinite has already refused NaN and infinities, so this test is enough to leave only
        // positive scales.
        if (renderOptions.scale <= 0) throw ToolError("--scale " + scaleText, "must be above 0", kExitUsage);
      }
      renderOptions.angleDegrees = parseFinite(angleText, "--angle");
      renderOptions.background = parseBackground(backgroundText);
      runRender(renderFile, renderOut, renderOptions, reading);
    } else if (exporter->parsed()) {
      runExport(exportArgs, reading);
    } else if (normalize->parsed()) {
      // The names are checked before any work starts: with a.poly followed by -, the run is
      // refused while a.poly is still untouched. Without --in-place the dash stays a valid name
      // for standard input.
      if (inPlace) {
        for (const std::string& name : normalizeFiles)
          if (name == "-") throw ToolError("-", "--in-place needs files, not standard input", kExitUsage);
      }
      runNormalize(normalizeFiles, inPlace, reading);
    } else if (import->parsed()) {
      // Starts from the defaults of SvgImportOptions; tolerance and fallback colour are replaced
      // only when their text is not empty.
      SvgImportOptions options;
      if (!toleranceText.empty()) {
        options.tolerance = parseFinite(toleranceText, "--tolerance");
        // Zero is refused as well as negatives, because straight segments cannot follow a curve
        // with no error at all.
        if (options.tolerance <= 0) throw ToolError("--tolerance " + toleranceText, "must be above 0", kExitUsage);
      }
      // parseRgb adds full alpha, so FF8000 becomes 0xFFFF8000.
      if (!colourText.empty()) options.fallbackColour = parseRgb(colourText, "--colour");
      if (!importScaleText.empty()) {
        importControl.placement.scale = parseFinite(importScaleText, "--scale");
        if (importControl.placement.scale <= 0)
          throw ToolError("--scale " + importScaleText, "must be above 0", kExitUsage);
      }
      options.onlyId = importId;
      runImport(importFile, importOut, options, importControl);
    } else if (trace->parsed()) {
      // The arguments go on as they were parsed; no value is converted in this function, unlike
      // those of render and import.
      runTrace(traceArgs);
    } else if (simplify->parsed()) {
      runSimplify(simplifyArgs, reading);
    } else if (pieces->parsed()) {
      runPieces(piecesArgs, reading);
    }
  } catch (const ToolError& e) {
    // ToolError brings the name at fault, the reason and the exit status, so file errors and usage
    // errors found after parsing share one handler.
    report(e.where, e.what());
    return e.exitStatus;
  } catch (const std::bad_alloc&) {
    // Counts as a file failure rather than a usage one: the command line itself was understood.
    report("", "not enough memory");
    return kExitFileError;
  }
  // Reached only when the run function returned without throwing.
  return 0;
}
