// Keys read from a terminal: the bytes a terminal sends for a key turned
// back into the key (a PC character code, or kTermExtended | scan code),
// for a program whose console is the terminal it runs in. Internal to
// platform/.
#pragma once

#include <cstddef>
#include <string_view>

// A key typed: a character code (PC set), or kTermExtended | scan code.
constexpr int kTermExtended = 0x100;

// The key the bytes begin with, and in used how many bytes it took; -1
// when they are the start of a key that needs more bytes (a lone Esc is
// Esc once no more come). Bytes that make no key give 0 and use one.
int TermDecodeKey(std::string_view bytes, size_t& used);
// Waits for one key on the terminal fd (raw mode while it waits); -1 at the
// end of input or when stop() says so (checked every 50 ms).
int TermReadKey(int fd, bool (*stop)());
