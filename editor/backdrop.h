// The bitmap backdrop: a picture to trace over, fixed to the screen.
#pragma once

#include <string>

#include "editor_state.h"

namespace vexlo {

// Draws the backdrop centred on (320, 240) at its own size, mask colour
// transparent, while it is switched on.
void drawBackdrop(const EditorState& state);

// Loads the bitmap named by bitmapFileName as the new backdrop and shows it.
// A file that starts with PNG's signature is read as a PNG picture
// (raster::loadPngInto: alpha below 128 becomes the mask colour), with its
// IHDR's size and raster::checkPngFile in place of the BMP checks below; any
// other as a BMP file.
// Its size comes from the header's width and height (byte offsets 18 and
// 22); the image is one column and one row larger, left in the mask colour.
// A missing file, a size of 0 or less or above 16,384 (raster::kMaxBitmapSide),
// a file whose headers promise more than it holds (raster::checkBmpFile) or a
// file that is no readable bitmap changes nothing. When memory runs out for a
// file that passed those checks, the message line says so
// (reportOutOfMemory) and nothing else changes. A top-down bitmap (negative
// height) is shown upright at its real size. Never throws.
void loadBackdrop(EditorState& state);

// Loads a bitmap into a new image by the same steps, replacing image (which
// is released first, also when the file is missing). On any failure, running
// out of memory included, image is left empty (0 x 0). The size is not kept
// anywhere else. Never throws.
void LOAD_BMPSPRITE(const std::string& fileName, raster::Image& image);

}  // namespace vexlo
