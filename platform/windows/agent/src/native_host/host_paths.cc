/*
 * Reads the local application-data folder from the environment and builds or splits paths below
 * it, using the file system's path syntax to decide which characters separate components. On
 * Windows both backslash and slash are read as separators while backslash is the one written;
 * POSIX knows only slash. A folder that is not absolute is refused, so later joins never resolve
 * against the current folder.
 */
#include "native_host/host_paths.h"

namespace tandomar::native_host {
namespace {

// The separators a path may use; the first is the one the host writes.
std::string_view separators(os::PathSyntax syntax) {
  return syntax == os::PathSyntax::Windows ? "\\/" : "/";
}

bool is_separator(os::PathSyntax syntax, char c) {
  return separators(syntax).find(c) != std::string_view::npos;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> local_app_data_folder(os::Environment& environment,
                                                 const os::FileSystem& files) {
  std::optional<std::string> folder = environment.get("LOCALAPPDATA");
  if (!folder || !is_absolute_path(files.path_syntax(), *folder)) return std::nullopt;
  return folder;
}

bool is_absolute_path(os::PathSyntax syntax, std::string_view path) {
  if (syntax == os::PathSyntax::Posix) return path.starts_with('/');
  // A drive needs the separator after the colon: "C:x" is relative to that drive's current folder,
  // so it fails here.
  const bool drive = path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' &&
                     is_separator(syntax, path[2]);
  // Exactly two leading separators mark a server: "\\server" passes, while "\\\x" and a lone "\x"
  // do not.
  const bool server = path.size() >= 3 && is_separator(syntax, path[0]) &&
                      is_separator(syntax, path[1]) && !is_separator(syntax, path[2]);
  return drive || server;
}

std::string join_below(const os::FileSystem& files, std::string_view base,
                       std::span<const std::string_view> components) {
  const os::PathSyntax syntax = files.path_syntax();
  std::string path(base);
  for (const std::string_view component : components) {
    // A separator is added only when the path does not already end in one, so "C:\Users" and
    // "C:\Users\" both join "a" into "C:\Users\a"; an empty base gets no leading separator.
    if (!path.empty() && !is_separator(syntax, path.back())) path += separators(syntax).front();
    path += component;
  }
  return path;
}

std::optional<std::string> parent_folder(const os::FileSystem& files, std::string_view path) {
  const std::size_t last = path.find_last_of(separators(files.path_syntax()));
  // A bare name with no separator names no folder.
  if (last == std::string_view::npos) return std::nullopt;
  return std::string(path.substr(0, last == 0 ? 1 : last));  // "/name" lies in "/"
}

}  // namespace tandomar::native_host
