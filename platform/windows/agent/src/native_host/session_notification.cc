/*
 * Writes a small JSON note about an upcoming session to a fixed file under the user's local
 * application data folder. write_session_notification reads the wall clock once and uses that
 * reading both to check the note's expiry window and as createdAt. It then resolves and creates
 * the target folder, and encodes and writes the body in place. Each failure maps to its own
 * CommandError, and nothing is written until every check has passed.
 */
#include "native_host/session_notification.h"

#include <nlohmann/json.hpp>

#include "common/saturating.h"
#include "native_host/host_paths.h"
#include "native_host/wall_clock.h"
#include "native_protocol/display_text.h"
#include "native_protocol/text_encodings.h"

namespace tandomar::native_host {
namespace {

bool is_valid_note(const native_protocol::SessionNotificationCommand& note, std::uint64_t now_ms) {
  // The expiry must lie strictly in the future and at most MAX_NOTIFICATION_AHEAD_MS ahead: at
  // now_ms 1000, an expires_at of 1000 fails, 301000 passes and 301001 fails. saturating_add keeps
  // the bound from wrapping near the top of the range.
  return native_protocol::parse_uuid_text(note.session_id).has_value() &&
         native_protocol::is_valid_display_name(note.requester_name) && now_ms < note.expires_at &&
         note.expires_at <= saturating_add(now_ms, MAX_NOTIFICATION_AHEAD_MS);
}

}  // namespace

Result<std::string, CommandError> encode_session_notification(
    const native_protocol::SessionNotificationCommand& note, std::uint64_t created_at_ms) {
  // ordered_json keeps insertion order, so the fields always appear in the order assigned below.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["schemaVersion"] = 1;
  json["sessionId"] = note.session_id;
  json["requesterName"] = note.requester_name;
  json["expiresAt"] = note.expires_at;
  json["createdAt"] = created_at_ms;
  // dump throws type_error on strings that are not valid UTF-8; that case becomes an error result
  // instead of an exception.
  try {
    return json.dump();
  } catch (const nlohmann::ordered_json::type_error&) {
    return fail(CommandError::NotificationEncodingFailed);
  }
}

Result<void, CommandError> write_session_notification(
    const native_protocol::SessionNotificationCommand& note, os::WallClock& clock,
    os::Environment& environment, os::FileSystem& files) {
  const Result<std::uint64_t, ClockError> now_ms = read_wall_clock(clock);
  if (!now_ms) return fail(command_error_for(now_ms.error()));
  // The same now_ms used here becomes createdAt, so the file never records a different instant
  // from the one validated.
  if (!is_valid_note(note, *now_ms)) return fail(CommandError::NotificationInvalid);

  const std::optional<std::string> local_app_data = local_app_data_folder(environment, files);
  if (!local_app_data) return fail(CommandError::NotificationLocalAppDataUnavailable);
  const std::string path = join_below(files, *local_app_data, SESSION_NOTIFICATION_RELATIVE_PATH);
  const std::optional<std::string> folder = parent_folder(files, path);
  if (!folder) return fail(CommandError::NotificationPathInvalid);
  if (!files.create_directories(*folder)) {
    return fail(CommandError::NotificationDirectoryUnavailable);
  }

  const Result<std::string, CommandError> body = encode_session_notification(note, *now_ms);
  if (!body) return fail(body.error());
  // The size limit is checked on the encoded body, because escaping can make it longer than the
  // raw fields.
  if (body->empty() || body->size() > MAX_SESSION_NOTIFICATION_BYTES) {
    return fail(CommandError::NotificationTooLarge);
  }
  if (!files.write_file_in_place(path, *body)) {
    return fail(CommandError::NotificationWriteFailed);
  }
  return {};
}

}  // namespace tandomar::native_host
