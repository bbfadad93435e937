#ifndef TANDOMAR_OS_WIN32_WIDE_TEXT_WIN_H_
#define TANDOMAR_OS_WIN32_WIDE_TEXT_WIN_H_

#include <optional>
#include <string>
#include <string_view>

namespace tandomar::os {

// Windows text is UTF-16 that may hold unpaired surrogates; the host works in
// UTF-8. These conversions use WTF-8, which extends UTF-8 to unpaired
// surrogates, so that any Windows text (an environment value, a path)
// survives the round trip unchanged.
std::string wtf8_from_wide(std::wstring_view wide);
std::wstring wide_from_wtf8(std::string_view text);

// Strict UTF-16 to UTF-8, for names that must be real text: nothing for
// text with an unpaired surrogate.
std::optional<std::string> utf8_from_wide(std::wstring_view wide);

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_WIN32_WIDE_TEXT_WIN_H_
