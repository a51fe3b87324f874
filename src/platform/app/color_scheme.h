// The desktop's light or dark style, as the settings portal tells it
// (org.freedesktop.appearance color-scheme: where GNOME and KDE keep
// "Dark style"), followed by GTK's own widgets and the pages'
// prefers-color-scheme.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// What GTK's dark preference becomes for the portal's value: dark (1),
// light (2), or GTK's own setting for "no preference" (0) and any value a
// later portal may add.
std::optional<bool> dark_for(std::uint32_t portal_value);

// Reads the value at start and follows its changes for as long as it lives.
class ColorSchemeFollower {
 public:
  // Main thread, once GTK has opened its display. Asks the portal without
  // waiting for it; where there is none, GTK's settings stand.
  static std::unique_ptr<ColorSchemeFollower> start();
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

  struct State;

 private:
  ColorSchemeFollower() = default;
  std::shared_ptr<State> state_;
};

}  // namespace platform
