#ifndef TANDOMAR_OS_WIN32_WINDOWS_HEADERS_H_
#define TANDOMAR_OS_WIN32_WINDOWS_HEADERS_H_

// One place that decides how <windows.h> is included: wide APIs only, no
// min/max macros, nothing rarely used.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>

#endif  // TANDOMAR_OS_WIN32_WINDOWS_HEADERS_H_
