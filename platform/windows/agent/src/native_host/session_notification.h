#ifndef TANDOMAR_NATIVE_HOST_SESSION_NOTIFICATION_H_
#define TANDOMAR_NATIVE_HOST_SESSION_NOTIFICATION_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "native_host/host_errors.h"
#include "native_protocol/messages.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/file_system.h"

// A short note for the companion editor extension: which session is coming,
// from whom, and until when the note is valid. It does not touch the
// session slot.
namespace tandomar::native_host {

inline constexpr std::size_t MAX_SESSION_NOTIFICATION_BYTES = 4096;
inline constexpr std::uint64_t MAX_NOTIFICATION_AHEAD_MS = 300000;

// The file body: {"schemaVersion":1,"sessionId":…,"requesterName":…,
// "expiresAt":…,"createdAt":…}, compact, no trailing line break.
Result<std::string, CommandError> encode_session_notification(
    const native_protocol::SessionNotificationCommand& note, std::uint64_t created_at_ms);

// Validates the note against the clock and rewrites the notification file
// in place.
Result<void, CommandError> write_session_notification(
    const native_protocol::SessionNotificationCommand& note, os::WallClock& clock,
    os::Environment& environment, os::FileSystem& files);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_NOTIFICATION_H_
