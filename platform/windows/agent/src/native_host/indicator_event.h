#ifndef TANDOMAR_NATIVE_HOST_INDICATOR_EVENT_H_
#define TANDOMAR_NATIVE_HOST_INDICATOR_EVENT_H_

#include <cstdint>

namespace tandomar::native_host {

// What the local user did in the session indicator.
enum class IndicatorEvent : std::uint8_t { Resume = 0, Pause = 1, Stop = 2 };

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_INDICATOR_EVENT_H_
