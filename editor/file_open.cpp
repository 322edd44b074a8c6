/*
 * Sorts a file by its first bytes, not its extension, into backdrop or working shape, and puts its
 * path in the field the matching prompt would fill before calling the shared loader.
 */
#include "file_open.h"

#include <cstdio>
#include <memory>

#include "backdrop.h"
#include "device/device.h"
#include "file_commands.h"
#include "raster/png.h"

namespace vexlo {

void openShapeFile(EditorState& state, const std::string& name) {
  // Drops are opened outside the command table, so the disarming that the table does for F3 has to
  // happen here.
  state.editLatch = 0;
  state.typedFileName = name;
  loadWorkingShape(state);
}

void openBackdropFile(EditorState& state, const std::string& name) {
  state.editLatch = 0;
  state.bitmapFileName = name;
  loadBackdrop(state);
}

bool looksLikeBitmap(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  uint8_t start[raster::kPngSignatureBytes] = {};
  const size_t got = std::fread(start, 1, sizeof start, file.get());
  // A one-byte file "B" gives got = 1, so the BM test fails before its second byte is compared.
  return (got >= 2 && start[0] == 'B' && start[1] == 'M') || raster::hasPngSignature(start, got);
}

void openDroppedFile(EditorState& state, const std::string& path) {
  if (looksLikeBitmap(path)) {
    openBackdropFile(state, path);
  } else {
    openShapeFile(state, path);
  }
}

void openDroppedFiles(EditorState& state) {
  std::string path;
  while (device::takeDroppedFile(&path)) openDroppedFile(state, path);
}

}  // namespace vexlo
