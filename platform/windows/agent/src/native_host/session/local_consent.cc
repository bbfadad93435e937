#include "native_host/session/local_consent.h"

namespace tandomar::native_host {

std::string permissions_text(std::span<const native_protocol::PermissionName> permissions) {
  std::string text;
  for (const native_protocol::PermissionName permission : permissions) {
    if (!text.empty()) text += ", ";
    text += native_protocol::permission_wire_name(permission);
  }
  return text;
}

std::string format_consent_text(const ConsentFacts& facts) {
  std::string text = "Requester: ";
  text += facts.requester_name;
  text += "\r\nRequester identity: ";
  text += facts.requester_identity_hex;
  text += "\r\nPermissions: ";
  text += facts.permissions_text;
  text += "\r\nInput mapping: ";
  text += facts.input_mapping_text;
  text += "\r\nExpires: ";
  text += std::to_string(facts.lease_expiry_seconds);
  text +=
      " UTC\r\n\r\nAllow this visible session? You can Pause or Stop at any time. "
      "Ctrl+Alt+Shift+F12 is the emergency Stop shortcut.";
  return text;
}

bool ask_local_consent(os::ConsentDialog& dialog, std::string_view consent_text) {
  return dialog.show_message_box(consent_text, CONSENT_CAPTION, CONSENT_DIALOG_STYLE,
                                 CONSENT_YES_DELAY) == CONSENT_ANSWER_YES;
}

}  // namespace tandomar::native_host
