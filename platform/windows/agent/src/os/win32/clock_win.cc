#include "os/win32/windows_headers.h"

#include "os/win32/win32_process_services.h"

namespace tandomar::os {

std::int64_t Win32WallClock::now_file_time() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(ticks);
}

std::chrono::nanoseconds Win32MonotonicClock::now() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER counter{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const __int128 nanoseconds =
      static_cast<__int128>(counter.QuadPart) * 1'000'000'000 / frequency.QuadPart;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

}  // namespace tandomar::os
