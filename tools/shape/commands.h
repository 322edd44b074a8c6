// The subcommands, each given its already parsed arguments. Each throws
// ToolError for what it reports as an error; main prints it.
#pragma once

#include <string>
#include <vector>

#include "render_options.h"
#include "svg_import.h"

namespace vexlo_shape {

void runInfo(const std::vector<std::string>& files, bool json);
void runRender(const std::string& file, const std::string& output, const RenderOptions& options);
// format: "svg" or "json".
void runExport(const std::string& file, const std::string& format, const std::string& output);
void runNormalize(const std::vector<std::string>& files, bool inPlace);
void runImport(const std::string& svgFile, const std::string& output, const SvgImportOptions& options);

}  // namespace vexlo_shape
