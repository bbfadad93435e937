/*
 * Plays a whole remote session against the Windows host under Wine, with the local user played
 * through a DesktopUser on Wine's X display. SessionStory::tell runs fixed steps in order and
 * stops at the first that fails: the service key is pinned before the host starts, the ticket is
 * minted before it is asked for, and later steps reuse its session id. Every frame crosses one
 * ExtensionConnection, whose callback prints or hides it as quiet_ and compact_ are set at that
 * moment. run_session_demo turns the story's outcome into an exit code.
 */
#include "demo_peer/session_demo.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "browser_peer/extension_connection.h"
#include "browser_peer/host_process.h"
#include "common/result.h"
#include "demo_peer/demo_device.h"
#include "demo_peer/demo_output.h"
#include "desktop_user/desktop_user.h"
#include "desktop_user/indicator_layout.h"
#include "native_host/host_errors.h"
#include "native_host/session/local_input_priority.h"
#include "native_host/trusted_web_origin.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar::demo_peer {
namespace {

using namespace std::chrono_literals;
using browser_peer::ExtensionConnection;
using browser_peer::HostProcess;
using desktop_user::DesktopUser;
using desktop_user::WindowGeometry;
using Json = nlohmann::ordered_json;

// Safety limits only: Wine can be slow to start on a busy machine.
constexpr auto WINE_LIMIT = 120s;
// The reply bound handed to the ExtensionConnection for each exchange.
constexpr auto REPLY_LIMIT = 120s;
// Bounds the ticket tool's run, the wait for Notepad's focus and each status poll loop.
constexpr auto CHANGE_LIMIT = 30s;
// The error text compared with reply_error to tell local-priority refusals, which remote_input
// retries, from other errors.
const std::string LOCAL_INPUT_HAS_PRIORITY(
    native_host::command_error_text(native_host::CommandError::LocalInputHasPriority));
// The primary display of the virtual screen.
constexpr double SCREEN_WIDTH = 1920;
// Pointer positions are divided by width - 1 and height - 1, so pixel 1919 maps to x = 1.0 and
// pixel 0 to 0.0.
constexpr double SCREEN_HEIGHT = 1080;
// Only lowercase letters and spaces: type_into_notepad maps just those to key codes.
constexpr char TYPED_TEXT[] = "hi there";
// Passed to the ticket tool as --key-id and pinned in the configuration under the same id, so
// tickets minted here name the pinned key.
constexpr char SERVICE_KEY_ID[] = "demo-issuer";

// A step of the story: done, or why the story cannot go on.
using Step = Result<void, std::string>;

// One pass through the session. setup_ is held by reference, so the setup must outlive the story,
// as it does in run_session_demo.
class SessionStory {
 public:
  explicit SessionStory(const SessionDemoSetup& setup)
      : setup_(setup), user_(desktop_user::wine_x_display(setup.wine_state)) {}

  // Returns an empty Step when every step passed, otherwise the first failure unchanged.
  Step tell() {
    ticket_issuer::MintedTicket minted;
    // minted lives outside the lambdas: mint_ticket fills it, then ask_and_accept and the input
    // steps read it.
    const std::function<Step()> steps[] = {
        [&] { return enrol_service_key(); },
        [&] { return open_notepad(); },
        [&] { return connect(); },
        [&] { return mint_ticket(minted); },
        [&] { return ask_and_accept(minted); },
        [&] { return type_into_notepad(minted.session_id); },
        [&] { return pause_and_resume(minted.session_id); },
        [&] { return emergency_stop(); },
        [&] { return disconnect(); },
    };
    for (const auto& step : steps) {
      if (Step done = step(); !done) return done;
    }
    return {};
  }

 private:
  Step open_notepad() {
    print_caption(
        "The local user has Notepad open on the Windows desktop (Wine, in a virtual X display).");
    // Notepad runs through the same harness and state folder, with no LOCALAPPDATA and no
    // arguments; notepad_ keeps its process handle for the whole story.
    notepad_ = HostProcess::start(browser_peer::wine_host(
        setup_.wine_harness, setup_.wine_state,
        setup_.wine_state + "/prefix/drive_c/windows/notepad.exe", std::nullopt, {}));
    // The window id is kept for Notepad's geometry, focus and screenshot later.
    const std::optional<std::string> window = user_.wait_for_window("Notepad", WINE_LIMIT);
    if (!window) return fail("Notepad did not open");
    notepad_window_ = *window;
    return {};
  }

  Step connect() {
    print_caption(
        "1. The browser starts the host for the extension, and the two run the handshake.");
    // Started as a browser would: the extension origin with a trailing slash as the only argument,
    // and LOCALAPPDATA set to the folder holding the configuration written in enrol_service_key.
    host_ = HostProcess::start(
        browser_peer::wine_host(setup_.wine_harness, setup_.wine_state, setup_.host_exe,
                                setup_.local_app_data.string(), {extension_origin() + "/"}));
    if (!host_) return fail("the host did not start");
    // The callback reads quiet_ and compact_ at each frame, so flipping them later changes how
    // following frames print.
    connection_.emplace(*host_, REPLY_LIMIT,
                        [this](std::string_view direction, std::string_view payload) {
                          if (!quiet_) print_frame(direction, payload, compact_);
                        });
    if (!connection_->handshake(extension_origin(), native_host::TRUSTED_WEB_ORIGIN)) {
      return fail("the handshake failed");
    }
    return {};
  }

  // Runs tandomar-ticket, showing its command line, and reads what it prints.
  Result<Json, std::string> run_ticket_tool(const std::vector<std::string>& arguments) {
    // Every call names the same key file and key id, so the key printed in enrol_service_key is
    // the one that signs in mint_ticket.
    std::vector<std::string> command = {setup_.ticket_tool, "--key-file",
                                        (setup_.local_app_data / "demo-issuer.key").string(),
                                        "--key-id", SERVICE_KEY_ID};
    command.insert(command.end(), arguments.begin(), arguments.end());
    for (const std::string& part : command) std::cout << part << ' ';
    std::cout << "\n";
    auto tool = HostProcess::start({command, {}});
    if (!tool) return fail("tandomar-ticket did not start");
    tool->close_input();
    // Output is read only after a zero exit. It is parsed without exceptions, so text that is not
    // JSON becomes a discarded value, which enrol_service_key rejects as not an object.
    if (tool->wait_for_exit(CHANGE_LIMIT) != 0)
      return fail("tandomar-ticket failed: " + tool->error_output());
    return Json::parse(tool->unread_output(), nullptr, false);
  }

  // The host takes tickets from the web service's key only: the machine is
  // enrolled with it, as every real deployment should be.
  Step enrol_service_key() {
    print_caption(
        "0. The machine is enrolled: its configuration pins the web service's ticket-signing key "
        "(here: tandomar-ticket's).");
    // The key file goes beside the configuration, made for this run.
    std::filesystem::create_directories(setup_.local_app_data);
    const Result<Json, std::string> printed = run_ticket_tool({"--print-key"});
    if (!printed) return fail(printed.error());
    if (!printed->is_object() || !(*printed)["publicKey"].is_string()) {
      return fail("tandomar-ticket printed no key");
    }
    // Pins the printed public key under SERVICE_KEY_ID; this happens before connect starts the
    // host.
    write_demo_configuration(setup_.local_app_data,
                             {SERVICE_KEY_ID, (*printed)["publicKey"].get<std::string>()});
    return {};
  }

  Step mint_ticket(ticket_issuer::MintedTicket& minted) {
    print_caption(
        "2. The product's web service mints a signed ticket for this device and this requester "
        "(here: tandomar-ticket).");
    // The ticket grants all three permissions, exactly what ask_and_accept then asks for.
    const Result<Json, std::string> printed =
        run_ticket_tool({"--requester-device", REQUESTER_DEVICE_ID, "--requester-fingerprint",
                         REQUESTER_FINGERPRINT, "--target-device", DEVICE_ID,
                         "--target-fingerprint", DEVICE_FINGERPRINT, "--permissions",
                         "VIEW_SCREEN,SEND_POINTER,SEND_KEYBOARD", "--display-id", "primary"});
    if (!printed) return fail(printed.error());
    std::optional<ticket_issuer::MintedTicket> read =
        ticket_issuer::minted_ticket_from_json(*printed);
    if (!read) return fail("tandomar-ticket printed no ticket");
    minted = std::move(*read);
    std::cout << printed->dump(2) << "\n\n";
    return {};
  }

  Step ask_and_accept(const ticket_issuer::MintedTicket& minted) {
    print_caption(
        "3. The extension asks for a session with that ticket. The host verifies it, then asks the "
        "local user and waits.");
    using native_protocol::PermissionName;
    // send_command does not wait: the host replies only after the local user answers, and
    // receive_reply reads that reply once the dialog has been answered.
    connection_->send_command(
        ticket_issuer::session_start_json(ticket_issuer::session_start_request(
            minted, REQUESTER_NAME,
            {PermissionName::ViewScreen, PermissionName::SendPointer, PermissionName::SendKeyboard},
            ticket_issuer::unix_milliseconds_now() + 300'000)));
    const std::optional<std::string> dialog =
        user_.wait_for_window(desktop_user::CONSENT_TITLE, WINE_LIMIT);
    if (!dialog) return fail("no consent dialog");
    picture(*dialog, "consent-dialog.png");
    print_caption(
        "4. The local user reads who asks for what and until when, and presses Y for Yes. Only "
        "then "
        "does the session start.");
    // Yes is given by the key "y" in the dialog; without it the host sends no session-start reply.
    if (!user_.answer_consent(*dialog, "y")) return fail("could not answer the dialog");
    if (!succeeded(connection_->receive_reply())) return fail("the session did not start");
    const std::optional<std::string> indicator =
        user_.wait_for_window(desktop_user::INDICATOR_TITLE, WINE_LIMIT);
    if (!indicator) return fail("no indicator");
    indicator_ = *indicator;
    std::cout << "The indicator stays on top while the session runs.\n";
    picture(indicator_, "indicator.png");
    return {};
  }

  Step type_into_notepad(const std::string& session_id) {
    print_caption(std::string("5. The remote requester clicks into Notepad and types \"") +
                  TYPED_TEXT +
                  "\". Each control message becomes Windows input on the primary display.");
    const std::optional<WindowGeometry> notepad = user_.geometry(notepad_window_);
    if (!notepad) return fail("Notepad has no geometry");
    // Window centre over screen size: a window at x = 100 with width 600 gives (100 + 300) / 1919
    // ≈ 0.208.
    const double x = (notepad->x + notepad->width / 2.0) / (SCREEN_WIDTH - 1);
    const double y = (notepad->y + notepad->height / 2.0) / (SCREEN_HEIGHT - 1);
    // Each input frame is printed on one line with the status shortened, until compact_ is reset
    // below.
    compact_ = true;
    // Move with no button, press, release: a click at Notepad's centre, each message retried
    // through remote_input.
    for (const int buttons : {0, 1, 0}) {
      if (!succeeded(remote_input(
              session_id, {{"type", "pointer"}, {"x", x}, {"y", y}, {"buttons", buttons}}))) {
        return fail("the pointer was refused");
      }
    }
    // Wine hands the focus to the clicked window a moment later than
    // Windows would; keys typed before would go to the window before.
    if (!user_.wait_for_focus(notepad_window_, CHANGE_LIMIT))
      return fail("the click did not focus Notepad");
    for (const char letter : std::string(TYPED_TEXT)) {
      // "Key" plus the uppercase letter, e.g. 'h' - 'a' + 'A' = 'H' gives "KeyH"; a space gives
      // "Space".
      const std::string code =
          letter == ' ' ? "Space" : std::string("Key") + static_cast<char>(letter - 'a' + 'A');
      // Each key goes down, then up, so no key stays held.
      for (const bool down : {true, false}) {
        if (!succeeded(remote_input(
                session_id,
                {{"type", "key-transition"}, {"code", code}, {"down", down}, {"modifiers", 0}}))) {
          return fail("a key was refused");
        }
      }
    }
    compact_ = false;
    std::cout << "\n";
    picture(notepad_window_, "remote-typing.png");
    return {};
  }

  Step pause_and_resume(const std::string& session_id) {
    // Without a window manager, Wine lets a window activated later cover a
    // top-most one in X's stacking order; Windows keeps the indicator on top.
    const std::optional<WindowGeometry> indicator = user_.geometry(indicator_);
    if (!indicator || !user_.raise(indicator_)) return fail("the indicator cannot be reached");
    // The same point is clicked again for Resume input.
    const desktop_user::ScreenPoint button = desktop_user::pause_button(*indicator);
    print_caption(
        "6. The local user clicks \"Pause input\" in the indicator. Remote input stops and "
        "everything "
        "held is let go; the next status says so.");
    if (!user_.click(button.x, button.y)) return fail("could not click Pause input");
    if (Step paused =
            wait_for_status([](const Json& status) { return status.value("paused", false); },
                            "the session never paused");
        !paused) {
      return paused;
    }
    picture(indicator_, "indicator-paused.png");
    std::cout << "Input from the remote side is refused while paused:\n\n";
    // Sent once through control, not remote_input, so a local-priority refusal is not retried; any
    // error in the reply counts as refused.
    const std::optional<Json> refused = connection_->control(
        session_id, {{"type", "pointer"}, {"x", 0.5}, {"y", 0.5}, {"buttons", 0}});
    if (!refused || browser_peer::reply_error(*refused).empty())
      return fail("paused input was not refused");

    print_caption("7. The local user clicks \"Resume input\"; remote input may flow again.");
    if (!user_.click(button.x, button.y)) return fail("could not click Resume input");
    return wait_for_status([](const Json& status) { return !status.value("paused", true); },
                           "the session never resumed");
  }

  Step emergency_stop() {
    print_caption(
        "8. The local user presses Ctrl+Alt+Shift+F12, the emergency stop: the session ends and "
        "the "
        "indicator closes.");
    // The indicator is focused first so the shortcut is pressed into a Wine window.
    if (!user_.focus(indicator_) || !user_.press("ctrl+alt+shift+F12")) {
      return fail("could not press the shortcut");
    }
    // The end shows as connected turning false in the status.
    if (Step ended =
            wait_for_status([](const Json& status) { return !status.value("connected", true); },
                            "the session never ended");
        !ended) {
      return ended;
    }
    if (!user_.wait_until_gone(desktop_user::INDICATOR_TITLE, WINE_LIMIT))
      return fail("the indicator stayed");
    return {};
  }

  Step disconnect() {
    print_caption("9. The browser closes the connection, and the host exits.");
    // Closing the host's input is the browser closing the connection; a clean exit here means
    // status 0, unlike the protocol run, which ends on a fatal error.
    host_->close_input();
    const std::optional<int> status = host_->wait_for_exit(WINE_LIMIT);
    std::cout << "The host exited with status " << (status ? std::to_string(*status) : "?")
              << ".\n";
    if (status != 0) return fail("the host did not exit cleanly");
    return {};
  }

  // Asks for the status until `done` holds for it; only the last exchange is
  // shown, since the change takes effect within the host's next loop turn.
  Step wait_for_status(const std::function<bool(const Json&)>& done, const char* failure) {
    // One deadline for the whole loop; polls continue until it passes.
    const auto deadline = std::chrono::steady_clock::now() + CHANGE_LIMIT;
    for (;;) {
      // quiet_ hides each poll's frames; only the last reply is printed, by hand below.
      quiet_ = true;
      const std::optional<Json> reply = connection_->ask({{"type", "status"}});
      quiet_ = false;
      if (!reply) return fail("no reply to status");
      // The last reply is printed whether the change showed or the deadline passed, and done is
      // checked again to tell the two apart.
      if (done((*reply)["status"]) || std::chrono::steady_clock::now() >= deadline) {
        std::cout
            << "The extension asks for the status until it shows the change; the last answer:\n\n";
        print_frame("host -> browser", reply->dump());
        if (!done((*reply)["status"])) return fail(failure);
        return {};
      }
      // Polls every 100 ms, so at most about 300 asks within CHANGE_LIMIT's 30 s.
      std::this_thread::sleep_for(100ms);
    }
  }

  // One control message of the remote side's input. While the local user
  // uses their own mouse or keyboard the host holds remote input back, and
  // a browser side sends it again once they are quiet. (Under Wine the
  // pointer's jumps can also read as the local user's now and then.)
  std::optional<Json> remote_input(const std::string& session_id, const Json& message) {
    // At most three sends: attempts 0 and 1 retry only on the local-priority error, sleeping
    // LOCAL_INPUT_PRIORITY plus 100 ms; attempt 2's reply is returned whatever it says.
    for (int attempt = 0;; ++attempt) {
      std::optional<Json> reply = connection_->control(session_id, message);
      if (!reply || browser_peer::reply_error(*reply) != LOCAL_INPUT_HAS_PRIORITY || attempt == 2) {
        return reply;
      }
      std::this_thread::sleep_for(native_host::LOCAL_INPUT_PRIORITY + 100ms);
    }
  }

  // Success needs a reply with an empty error text; no reply counts as failure.
  static bool succeeded(const std::optional<Json>& reply) {
    return reply && browser_peer::reply_error(*reply).empty();
  }

  // A failed screenshot only drops the printed path; it never fails the step.
  void picture(const std::string& window, const std::string& name) {
    const std::filesystem::path path = setup_.pictures / name;
    // Let Wine finish drawing what just changed.
    std::this_thread::sleep_for(1s);
    if (user_.screenshot(window, path.string()))
      std::cout << "(what the local user sees: " << path.string() << ")\n\n";
  }

  const SessionDemoSetup& setup_;
  // Drives Wine's X display named by the setup's state folder.
  DesktopUser user_;
  std::unique_ptr<HostProcess> notepad_;
  std::unique_ptr<HostProcess> host_;
  std::optional<ExtensionConnection> connection_;
  std::string notepad_window_;
  std::string indicator_;
  // Set only during status polls, so their frames are not printed.
  bool quiet_ = false;
  // Set only while remote input is typed, for one-line frames.
  bool compact_ = false;
};

}  // namespace

// The pictures folder is made before the story, since several steps save screenshots there.
int run_session_demo(const SessionDemoSetup& setup) {
  std::filesystem::create_directories(setup.pictures);
  SessionStory story(setup);
  if (const Step told = story.tell(); !told) {
    std::cout << "\nThe demo stopped: " << told.error() << ".\n";
    return 1;
  }
  std::cout << "\nThe whole session, from the local user's Yes to the emergency stop, is above; "
               "the pictures are in "
            << setup.pictures.string() << ".\n";
  return 0;
}

}  // namespace tandomar::demo_peer
