/*
 * Resolves the host's files below a LOCALAPPDATA folder by joining the host's relative path
 * components, and writes the configuration file there after creating its folders.
 */
#include "host_files/host_files.h"

#include <fstream>

namespace tandomar::host_files {

std::filesystem::path host_file(const std::filesystem::path& local_app_data,
                                const native_host::RelativePath& relative) {
  std::filesystem::path path = local_app_data;
  for (const std::string_view component : relative) path /= component;
  return path;
}

std::filesystem::path write_host_config(const std::filesystem::path& local_app_data,
                                        std::string_view config_json) {
  std::filesystem::path path = host_file(local_app_data, native_host::HOST_CONFIG_RELATIVE_PATH);
  // This overload throws std::filesystem::filesystem_error when the folders cannot be made;
  // folders that already exist are fine.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << config_json;
  return path;
}

}  // namespace tandomar::host_files
