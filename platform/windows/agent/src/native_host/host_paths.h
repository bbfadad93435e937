#ifndef TANDOMAR_NATIVE_HOST_HOST_PATHS_H_
#define TANDOMAR_NATIVE_HOST_HOST_PATHS_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/file_system.h"

// Where the host keeps its files below the user's local application-data
// folder. The components are joined with the platform's separator: a
// backslash on Windows, a slash on Linux.
namespace tandomar::native_host {

using RelativePath = std::array<std::string_view, 3>;

inline constexpr RelativePath HOST_CONFIG_RELATIVE_PATH = {
    "Tandomar Dedarud", "native-host", "native-host-config.json"};
inline constexpr RelativePath SESSION_NOTIFICATION_RELATIVE_PATH = {
    "Tandomar Dedarud", "native-host", "vscode-session-notification.json"};

// `base` and the components with exactly one separator between each two.
std::string join_below(const os::FileSystem& files, std::string_view base,
                       std::span<const std::string_view> components);

// The folder that holds `path`, if the path names one.
std::optional<std::string> parent_folder(const os::FileSystem& files, std::string_view path);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_HOST_PATHS_H_
