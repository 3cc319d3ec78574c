#pragma once
// The content type of a page file by its extension: one table for the
// embedded pages and the development bridge, so both serve them alike.

#include <filesystem>
#include <string>

namespace lumavane::tools {

std::string mime_for(const std::filesystem::path& path);

}  // namespace lumavane::tools
