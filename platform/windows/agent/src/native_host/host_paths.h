#ifndef TANDOMAR_NATIVE_HOST_HOST_PATHS_H_
#define TANDOMAR_NATIVE_HOST_HOST_PATHS_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/environment.h"
#include "os/file_system.h"

// Where the host keeps its files below the user's local application-data
// folder. The components are joined with the platform's separator: a
// backslash on Windows, a slash on Linux.
namespace tandomar::native_host {

using RelativePath = std::array<std::string_view, 3>;

inline constexpr RelativePath HOST_CONFIG_RELATIVE_PATH = {"Tandomar Dedarud", "native-host",
                                                           "native-host-config.json"};
inline constexpr RelativePath SESSION_NOTIFICATION_RELATIVE_PATH = {
    "Tandomar Dedarud", "native-host", "vscode-session-notification.json"};

// The folder LOCALAPPDATA names, or nullopt when it names none: unset,
// empty or relative. A relative folder would be looked up below whatever
// folder the browser started the host in.
std::optional<std::string> local_app_data_folder(os::Environment& environment,
                                                 const os::FileSystem& files);

// Whether `path` starts from a root rather than from the current folder:
// "/" on POSIX; on Windows a drive ("C:\") or a server ("\\server\share").
bool is_absolute_path(os::PathSyntax syntax, std::string_view path);

// `base` and the components with exactly one separator between each two.
std::string join_below(const os::FileSystem& files, std::string_view base,
                       std::span<const std::string_view> components);

// The folder that holds `path`, if the path names one.
std::optional<std::string> parent_folder(const os::FileSystem& files, std::string_view path);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_HOST_PATHS_H_
