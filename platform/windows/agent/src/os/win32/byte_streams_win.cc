#include "os/win32/windows_headers.h"

#include "os/win32/win32_process_services.h"

namespace tandomar::os {

Result<std::size_t, OsError> Win32StandardInput::read(std::span<char> buffer) {
  DWORD got = 0;
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer.data(), static_cast<DWORD>(buffer.size()),
                &got, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone is the end of input, not a failure.
    if (error == ERROR_BROKEN_PIPE) return std::size_t{0};
    return fail(OsError{error});
  }
  return static_cast<std::size_t>(got);
}

Result<void, OsError> Win32StandardOutput::write_all(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return fail(OsError{GetLastError()});
    }
    if (written == 0) return fail(OsError{ERROR_WRITE_FAULT});
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace tandomar::os
