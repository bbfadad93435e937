#include "native_host/host_paths.h"

namespace tandomar::native_host {

std::string join_below(const os::FileSystem& files, std::string_view base,
                       std::span<const std::string_view> components) {
  const std::string_view separators = files.path_separators();
  const char separator = separators.front();
  std::string path(base);
  for (const std::string_view component : components) {
    if (!path.empty() && separators.find(path.back()) == std::string_view::npos) {
      path += separator;
    }
    path += component;
  }
  return path;
}

std::optional<std::string> parent_folder(const os::FileSystem& files, std::string_view path) {
  const std::size_t last = path.find_last_of(files.path_separators());
  if (last == std::string_view::npos) return std::nullopt;
  return std::string(path.substr(0, last == 0 ? 1 : last));  // "/name" lies in "/"

}

}  // namespace tandomar::native_host
