#ifndef TANDOMAR_NATIVE_HOST_INDICATOR_EVENT_H_
#define TANDOMAR_NATIVE_HOST_INDICATOR_EVENT_H_

#include "os/indicator_window.h"

namespace tandomar::native_host {

using os::IndicatorEvent;

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_INDICATOR_EVENT_H_
