// Key texts for the keys typed on the page, from the browser's keyboard
// events: `code` names the physical key ("KeyN", "Digit1", "ArrowUp") and
// `key` what it gives in the user's layout ("n", "é", "Escape").
//
// As in the window: printable characters give their code in the PC character
// set, the control keys Escape (27), Enter (13), Backspace (8) and Tab (9)
// their character codes, the navigation and function keys their PC scan
// codes, and Alt with a letter or a digit the scan code of the key at that
// position, whatever the layout prints on it. Nothing with Ctrl.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pixmar::platform {

std::optional<std::uint8_t> keyTextForBrowserKey(std::string_view code, std::string_view key,
                                                 bool alt, bool ctrl);

}  // namespace pixmar::platform
