#pragma once
// PNG images carried inside the program (drawn by icons/draw_icons.py).

#include <string_view>

// The 72 x 72 black lightning bolt of the notification area, and the same
// bolt in white for dark panels.
std::string_view tray_icon_png();
std::string_view tray_icon_light_png();
// The 128 x 128 application icon, the default icon of every window.
std::string_view app_icon_png();
