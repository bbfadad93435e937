#ifndef TANDOMAR_NATIVE_HOST_SESSION_LOCAL_CONSENT_H_
#define TANDOMAR_NATIVE_HOST_SESSION_LOCAL_CONSENT_H_

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "native_protocol/permission_name.h"
#include "os/consent_dialog.h"

// What the local user is asked before a remote session may start, and how
// the answer is read. Nothing starts without an explicit Yes.
namespace tandomar::native_host {

inline constexpr std::string_view CONSENT_CAPTION =
    "Tandomar Dedarud \u2014 Local consent required";
// MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND | MB_TOPMOST:
// two buttons, a warning icon, brought to the front and kept above other
// windows. The box takes the keyboard focus from whatever the local user
// was typing into, so No is its default button: a Return or a Space meant
// for another window must not let a remote session in.
inline constexpr std::uint32_t CONSENT_DIALOG_STYLE =
    0x00000004 | 0x00000030 | 0x00000100 | 0x00010000 | 0x00040000;
static_assert(CONSENT_DIALOG_STYLE == 0x00050134);
// Yes cannot be chosen for this long after the box appears: a "y", a
// Return or a click that was meant for another window must not consent.
inline constexpr std::chrono::milliseconds CONSENT_YES_DELAY{1000};
// IDYES: the only answer that lets a session start.
inline constexpr std::int32_t CONSENT_ANSWER_YES = 6;

// What the dialog spells out.
struct ConsentFacts {
  std::string_view requester_name;          // exactly as received
  std::string_view requester_identity_hex;  // 64 lowercase hex digits
  std::string_view permissions_text;        // see permissions_text()
  std::string_view input_mapping_text;      // the primary display, or no input
  std::uint64_t lease_expiry_seconds = 0;   // since 1970, shown as digits
};

// The permission names in the order given, joined by ", ".
std::string permissions_text(std::span<const native_protocol::PermissionName> permissions);

// Seven lines joined by CR LF, without a final line break: requester,
// identity, permissions, input mapping, expiry, an empty line, the question.
std::string format_consent_text(const ConsentFacts& facts);

// Shows the modal dialog and blocks until the local user answers. True only
// for Yes: No, closing the box and a box that could not be shown all refuse.
bool ask_local_consent(os::ConsentDialog& dialog, std::string_view consent_text);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_LOCAL_CONSENT_H_
