#include "os/consent_dialog.h"

namespace tandomar::os {
namespace {

// Linux has no desktop to ask on: no box is shown, which is never a Yes.
class PosixConsentDialog final : public ConsentDialog {
 public:
  std::int32_t show_message_box(std::string_view, std::string_view, std::uint32_t,
                                std::chrono::milliseconds) override {
    return 0;
  }
};

}  // namespace

ConsentDialog& system_consent_dialog() {
  static PosixConsentDialog& dialog = *new PosixConsentDialog();
  return dialog;
}

}  // namespace tandomar::os
