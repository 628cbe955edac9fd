// The shell's one menu widget: a box of entries pulled down below a menu
// title, a highlight bar that follows the pointer, the chosen entry on the
// release of the button that opened it.
#pragma once

#include <cstdint>

#include "dos/shortstring.h"

// Opens the menu with its top left at (x, y), its entries taken from text
// at the apostrophe and drawn in colour XOR maxColor, and tracks the pointer
// until the release of the button the press held (button: the press's
// button-state word, 1 left, 2 right). Returns the entry under the pointer,
// 1 for the first, or 0; the screen under the box is left as it was.
uint8_t PullDownMenu(int16_t x, int16_t y, int16_t colour, uint16_t button, const ShortString<80>& text);
