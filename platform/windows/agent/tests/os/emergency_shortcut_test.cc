/*
 * Tests EmergencyShortcut, which is fed one low-level keyboard hook record at a time and returns
 * true from on_key when Ctrl+Alt+Shift+F12 is completed by the local user. Helpers build recorded
 * sequences from local and injected key events, and stops_for replays them through a fresh
 * recogniser to count the firings. The cases pin down that injected events neither press nor
 * release keys, that either side's modifiers or the generic codes count, and that a held F12 fires
 * once per press.
 */
#include "os/emergency_shortcut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "os/win32_input_constants.h"

namespace tandomar::os {
namespace {

using Shortcut = EmergencyShortcut;

// One record of a low-level keyboard hook.
struct KeyEvent {
  // Virtual-key code, whether it is a press or a release, and whether the event was injected
  // rather than typed locally.
  std::uint16_t virtual_key;
  bool down;
  bool injected;
};

KeyEvent local_down(std::uint16_t key) { return {key, true, false}; }
KeyEvent local_up(std::uint16_t key) { return {key, false, false}; }
KeyEvent injected_down(std::uint16_t key) { return {key, true, true}; }
KeyEvent injected_up(std::uint16_t key) { return {key, false, true}; }

// Concatenates the sequences in order, so cases can be built from prepared pieces.
std::vector<KeyEvent> joined(std::initializer_list<std::vector<KeyEvent>> parts) {
  std::vector<KeyEvent> all;
  for (const std::vector<KeyEvent>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The local user's left-hand Ctrl, Alt and Shift going down, then `after`.
std::vector<KeyEvent> local_modifiers_then(std::initializer_list<KeyEvent> after) {
  return joined(
      {{local_down(KEY_LEFT_CONTROL), local_down(KEY_LEFT_ALT), local_down(KEY_LEFT_SHIFT)},
       after});
}

// The local user's whole Ctrl+Alt+Shift+F12, every key let go again.
std::vector<KeyEvent> local_shortcut() {
  // After the full press the keys are released in reverse order, so the next sequence starts with
  // nothing held.
  return local_modifiers_then({local_down(KEY_F12), local_up(KEY_F12), local_up(KEY_LEFT_SHIFT),
                               local_up(KEY_LEFT_ALT), local_up(KEY_LEFT_CONTROL)});
}

// How many times the recogniser fires for the recorded events.
int stops_for(const std::vector<KeyEvent>& events) {
  // A new recogniser for each sequence, so no held-key state leaks between cases.
  Shortcut shortcut;
  int stops = 0;
  for (const KeyEvent& event : events) {
    // Counts each event for which on_key returns true; a count of 1 means exactly one firing.
    if (shortcut.on_key(event.virtual_key, event.down, event.injected)) ++stops;
  }
  return stops;
}

TEST(EmergencyShortcutTest, FiresOnlyForTheLocalUsersOwnKeyPresses) {
  struct Case {
    std::string label;
    std::vector<KeyEvent> events;
    int stops;
  };
  // Auto-repeat sends F12 down three times yet must fire once, while a real release and press of
  // F12 fires again; F12 already held before the modifiers must not fire; and releasing left Ctrl
  // while right Ctrl is still down leaves Ctrl held.
  const Case cases[] = {
      {"the local user's shortcut", local_shortcut(), 1},
      {"right-hand modifiers",
       {local_down(KEY_RIGHT_SHIFT), local_down(KEY_RIGHT_CONTROL), local_down(KEY_RIGHT_ALT),
        local_down(KEY_F12)},
       1},
      {"generic modifier codes",
       {local_down(KEY_CONTROL), local_down(KEY_ALT), local_down(KEY_SHIFT), local_down(KEY_F12)},
       1},
      {"while the remote side holds the Windows key",
       joined({{injected_down(KEY_LEFT_WINDOWS)}, local_shortcut()}), 1},
      {"the remote side's own Ctrl+Alt+Shift+F12",
       {injected_down(KEY_LEFT_CONTROL), injected_down(KEY_LEFT_ALT), injected_down(KEY_LEFT_SHIFT),
        injected_down(KEY_F12)},
       0},
      {"injected modifiers with a local F12",
       {injected_down(KEY_LEFT_CONTROL), injected_down(KEY_LEFT_ALT), injected_down(KEY_LEFT_SHIFT),
        local_down(KEY_F12)},
       0},
      {"local modifiers with an injected F12", local_modifiers_then({injected_down(KEY_F12)}), 0},
      {"an injected release does not let go of a local modifier",
       local_modifiers_then({injected_up(KEY_LEFT_SHIFT), local_down(KEY_F12)}), 1},
      {"auto-repeat of a held F12",
       local_modifiers_then({local_down(KEY_F12), local_down(KEY_F12), local_down(KEY_F12)}), 1},
      {"F12 pressed twice with the modifiers held",
       local_modifiers_then({local_down(KEY_F12), local_up(KEY_F12), local_down(KEY_F12)}), 2},
      {"F12 held before the modifiers",
       {local_down(KEY_F12), local_down(KEY_LEFT_CONTROL), local_down(KEY_LEFT_ALT),
        local_down(KEY_LEFT_SHIFT), local_down(KEY_F12)},
       0},
      {"a modifier missing",
       {local_down(KEY_LEFT_CONTROL), local_down(KEY_LEFT_SHIFT), local_down(KEY_F12)},
       0},
      {"a modifier let go before F12",
       local_modifiers_then({local_up(KEY_LEFT_ALT), local_down(KEY_F12)}), 0},
      {"one side let go while the other side still holds",
       {local_down(KEY_LEFT_CONTROL), local_down(KEY_RIGHT_CONTROL), local_up(KEY_LEFT_CONTROL),
        local_down(KEY_LEFT_ALT), local_down(KEY_LEFT_SHIFT), local_down(KEY_F12)},
       1},
      {"the shortcut twice in a row", joined({local_shortcut(), local_shortcut()}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(stops_for(c.events), c.stops);
  }
}

}  // namespace
}  // namespace tandomar::os
