/*
 * Tests the text of the local consent dialog and the asking itself. permissions_text joins
 * permission names in the order given, format_consent_text lays ConsentFacts out as fixed CRLF
 * lines followed by a closing question, and ask_local_consent shows one box through a scripted
 * dialog. Only a yes answer from that box counts as consent.
 */
#include "native_host/session/local_consent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/scripted_consent_dialog.h"

namespace tandomar::native_host {
namespace {

using native_protocol::PermissionName;

// A 64-digit hex identity, placed into the text as given.
constexpr char IDENTITY_HEX[] = "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f";
// The fixed question closes every consent text, after one empty line.
constexpr char QUESTION[] =
    "Allow this visible session? You can Pause or Stop at any time. "
    "Ctrl+Alt+Shift+F12 is the emergency Stop shortcut.";

TEST(PermissionsTextTest, NamesInTheGivenOrderJoinedByCommaSpace) {
  struct Case {
    std::vector<PermissionName> permissions;
    const char* expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{PermissionName::ViewScreen}, "VIEW_SCREEN"},
      {{PermissionName::ViewScreen, PermissionName::SendPointer}, "VIEW_SCREEN, SEND_POINTER"},
      // Page order, not bit order.
      {{PermissionName::SendKeyboard, PermissionName::ViewScreen, PermissionName::ReverseShare},
       "SEND_KEYBOARD, VIEW_SCREEN, REVERSE_SHARE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(permissions_text(c.permissions), c.expected);
  }
}

// Each expected text ends with the question and no trailing CRLF. Any extra or missing line break
// makes the exact comparison fail.
TEST(ConsentTextTest, SevenLinesJoinedByCrLfExactly) {
  struct Case {
    const char* label;
    ConsentFacts facts;
    std::string expected;
  };
  const Case cases[] = {
      {"view only",
       {"Alex from Support", IDENTITY_HEX, "VIEW_SCREEN", "No operating-system input", 1767225600},
       std::string("Requester: Alex from Support\r\n"
                   "Requester identity: ") +
           IDENTITY_HEX +
           "\r\n"
           "Permissions: VIEW_SCREEN\r\n"
           "Input mapping: No operating-system input\r\n"
           "Expires: 1767225600 UTC\r\n"
           "\r\n" +
           QUESTION},
      {"pointer on a named display",
       {"Alex from Support", IDENTITY_HEX, "VIEW_SCREEN, SEND_POINTER", "DELL U2720Q", 1767225600},
       std::string("Requester: Alex from Support\r\n"
                   "Requester identity: ") +
           IDENTITY_HEX +
           "\r\n"
           "Permissions: VIEW_SCREEN, SEND_POINTER\r\n"
           "Input mapping: DELL U2720Q\r\n"
           "Expires: 1767225600 UTC\r\n"
           "\r\n" +
           QUESTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(format_consent_text(c.facts), c.expected);
  }
}

TEST(ConsentTextTest, RequesterAsReceivedAndExpiryAsPlainDigits) {
  struct Case {
    const char* label;
    std::string requester;
    std::uint64_t expiry;
    const char* expires_line;
  };
  // The zero expiry and the largest 64-bit expiry must both print as plain decimal digits.
  const Case cases[] = {
      // Spaces, markup, quotes, backslashes and other scripts are shown as
      // they came: the dialog is plain text and nothing may be hidden.
      {"untrimmed and unescaped", "  <b>\"Al\\ex\"</b> & Zo\xC3\xAB \xE6\x97\xA5  ", 1767225600,
       "Expires: 1767225600 UTC"},
      {"empty name, epoch", "", 0, "Expires: 0 UTC"},
      {"largest expiry", "Alex", std::numeric_limits<std::uint64_t>::max(),
       "Expires: 18446744073709551615 UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = format_consent_text(
        {c.requester, IDENTITY_HEX, "VIEW_SCREEN", "No operating-system input", c.expiry});
    EXPECT_TRUE(text.starts_with("Requester: " + c.requester + "\r\nRequester identity: ")) << text;
    EXPECT_NE(text.find(std::string("\r\n") + c.expires_line + "\r\n\r\n"), std::string::npos)
        << text;
  }
}

// The dialog answer codes decide consent: only 6 consents, and 0, meaning no box could be shown,
// is a refusal like the others. Each ask must show exactly one box, with the text unchanged and a
// fixed caption and style.
TEST(AskLocalConsentTest, OnlyYesConsentsAndTheBoxIsShownExactlyAsDesigned) {
  struct Case {
    const char* label;
    std::int32_t answer;
    bool consents;
  };
  const Case cases[] = {
      {"IDYES", 6, true},
      {"IDNO", 7, false},
      {"IDCANCEL (Escape, Alt+F4)", 2, false},
      {"IDOK", 1, false},
      {"no box could be shown", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ScriptedConsentDialog dialog;
    dialog.answers = {c.answer};
    EXPECT_EQ(ask_local_consent(dialog, "Requester: Alex\r\n\r\nAllow?"), c.consents);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, "Requester: Alex\r\n\r\nAllow?");
    EXPECT_EQ(dialog.shown[0].caption, "Tandomar Dedarud \xE2\x80\x94 Local consent required");
    EXPECT_EQ(dialog.shown[0].style, 0x00050134u);
  }
}

}  // namespace
}  // namespace tandomar::native_host
