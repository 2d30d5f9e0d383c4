#pragma once
// The application icon: a desk globe on a wooden stand, in the five sizes the
// window, the task list and the desktop's launchers pick from.

#include <QIcon>

#include <array>

namespace ardvane {

// The square sizes, in pixels, of the icon's pictures, smallest first.
inline constexpr std::array<int, 5> kApplicationIconSizes = {16, 32, 48, 128, 256};

// Returns the application icon with one 32-bit picture (alpha included) per
// size in kApplicationIconSizes. Needs a QGuiApplication.
QIcon ApplicationIcon();

} // namespace ardvane
