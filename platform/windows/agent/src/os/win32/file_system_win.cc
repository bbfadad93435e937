#include "os/win32/windows_headers.h"

#include "os/read_at_most.h"
#include "os/win32/wide_text_win.h"
#include "os/win32/win32_process_services.h"

namespace tandomar::os {
namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OsError last_error() { return OsError{GetLastError()}; }

// Closes a handle on every path out of a function.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes now and reports the outcome, which matters after writing.
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

bool is_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder above `path`, or an empty text when there is none.
std::wstring parent_of(std::wstring path) {
  while (!path.empty() && is_separator(path.back())) path.pop_back();
  while (!path.empty() && !is_separator(path.back())) path.pop_back();
  while (!path.empty() && is_separator(path.back())) path.pop_back();
  return path;
}

Result<void, OsError> create_directory_chain(const std::wstring& path, int depth) {
  constexpr int MAX_DEPTH = 512;  // Deeper than any valid Windows path.
  if (path.empty() || depth > MAX_DEPTH) return fail(OsError{ERROR_PATH_NOT_FOUND});
  if (CreateDirectoryW(path.c_str(), nullptr) || is_directory(path)) return {};
  if (GetLastError() != ERROR_PATH_NOT_FOUND) return fail(last_error());
  const Result<void, OsError> parent = create_directory_chain(parent_of(path), depth + 1);
  if (!parent) return parent;
  if (CreateDirectoryW(path.c_str(), nullptr) || is_directory(path)) return {};
  return fail(last_error());
}

}  // namespace

Result<FileMetadata, OsError> Win32FileSystem::metadata(const std::string& path) {
  // Opening the entry itself follows links; backup semantics allow folders.
  ScopedHandle entry(CreateFileW(wide_from_wtf8(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry.valid()) return fail(last_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.get(), &info)) return fail(last_error());
  const bool is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return FileMetadata{!is_directory, size};
}

Result<std::string, ReadFileError> Win32FileSystem::read_file(const std::string& path,
                                                              std::size_t max_bytes) {
  ScopedHandle file(CreateFileW(wide_from_wtf8(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(ReadFileError{last_error()});
  return read_at_most(max_bytes, [&file](std::span<char> buffer) -> Result<std::size_t, OsError> {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return fail(last_error());
    }
    return static_cast<std::size_t>(got);
  });
}

Result<void, OsError> Win32FileSystem::create_directories(const std::string& path) {
  return create_directory_chain(wide_from_wtf8(path), 0);
}

Result<void, OsError> Win32FileSystem::write_file_in_place(const std::string& path,
                                                           std::string_view content) {
  // OPEN_ALWAYS and an explicit truncation, unlike CREATE_ALWAYS, also work
  // on an existing file that someone marked hidden.
  ScopedHandle file(CreateFileW(wide_from_wtf8(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(last_error());
  if (!SetEndOfFile(file.get())) return fail(last_error());
  while (!content.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                   nullptr)) {
      return fail(last_error());
    }
    if (written == 0) return fail(OsError{ERROR_WRITE_FAULT});
    content.remove_prefix(written);
  }
  if (!file.close()) return fail(last_error());
  return {};
}

}  // namespace tandomar::os
