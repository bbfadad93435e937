/*
 * Fills a caller's buffer with bytes from the system-preferred generator through BCryptGenRandom.
 */
#include "os/win32/windows_headers.h"

#include <bcrypt.h>

#include "os/win32/win32_process_services.h"

namespace tandomar::os {

Result<void, OsError> Win32RandomSource::fill(std::span<unsigned char> buffer) {
  const NTSTATUS status = BCryptGenRandom(nullptr, buffer.data(), static_cast<ULONG>(buffer.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // A negative NTSTATUS is an error; its bits are kept as the OsError code.
  if (status < 0) return fail(OsError{static_cast<std::uint32_t>(status)});
  return {};
}

}  // namespace tandomar::os
