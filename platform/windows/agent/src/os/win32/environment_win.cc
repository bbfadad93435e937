#include "os/win32/windows_headers.h"

#include "os/win32/wide_text_win.h"
#include "os/win32/win32_process_services.h"

namespace tandomar::os {

std::optional<std::string> Win32Environment::get(std::string_view name) {
  const std::wstring wide_name = wide_from_wtf8(name);
  std::wstring value(128, L'\0');
  for (;;) {
    // A set but empty variable also returns 0; only the error code tells
    // it apart from an unset one.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return wtf8_from_wide(value);
    }
    value.resize(length);  // Too small: `length` is the size needed.
  }
}

}  // namespace tandomar::os
