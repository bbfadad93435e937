#ifndef TANDOMAR_TOOLS_HOST_FILES_HOST_FILES_H_
#define TANDOMAR_TOOLS_HOST_FILES_HOST_FILES_H_

#include <filesystem>
#include <string_view>

#include "native_host/host_paths.h"

// The host's files below a LOCALAPPDATA folder on this machine, for the
// programs that set one up for a host they start: the tests, the
// benchmarks and the demo. The host's own paths name where they lie.
namespace tandomar::host_files {

// The file `relative` (HOST_CONFIG_RELATIVE_PATH, say) below `local_app_data`.
std::filesystem::path host_file(const std::filesystem::path& local_app_data,
                                const native_host::RelativePath& relative);

// Makes the host's folder below `local_app_data` and writes `config_json`
// as its configuration. Returns the configuration file's path.
std::filesystem::path write_host_config(const std::filesystem::path& local_app_data,
                                        std::string_view config_json);

}  // namespace tandomar::host_files

#endif  // TANDOMAR_TOOLS_HOST_FILES_HOST_FILES_H_
