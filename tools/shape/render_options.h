// The view `vexlo-shape render` draws through, and the reading of its
// option values. The defaults are the editor's home view: a 640 x 480
// screen, the shape's origin in its middle, scale 1, angle 0, black.
#pragma once

#include <cstdint>
#include <string>

namespace vexlo_shape {

inline constexpr int kMaxRenderSide = 16384;

struct RenderOptions {
  int width = 640;
  int height = 480;
  bool fit = false;             // scale and centre the shape's box to fill the image
  double scale = 1.0;
  double angleDegrees = 0.0;    // positive turns clockwise on the image, as in the editor
  double originX = 320.0;       // image pixel of the shape's origin
  double originY = 240.0;
  bool originGiven = false;     // --origin given; otherwise the image's middle
  uint32_t background = 0xFF000000;
  bool markers = false;         // the editor's red vertex markers
};

// "WxH" with each side 1..16384. Throws ToolError (exit 2) otherwise.
void parseSize(const std::string& text, RenderOptions& options);
// "X,Y", two finite numbers. Throws ToolError (exit 2) otherwise.
void parseOrigin(const std::string& text, RenderOptions& options);
// black, white or RRGGBB (hex). Throws ToolError (exit 2) otherwise.
uint32_t parseBackground(const std::string& text);
// RRGGBB (hex) as an opaque colour. Throws ToolError (exit 2) otherwise.
uint32_t parseRgb(const std::string& text, const std::string& option);
// A finite number; what names the option in the message.
double parseFinite(const std::string& text, const std::string& what);

}  // namespace vexlo_shape
