# cmake -DIN=file -DOUT=file.cpp -P embed.cmake: the launcher's bytes as the
# array the runner writes out for each run.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from launcher.asm at the build; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char kLauncherCom[] = {${bytes}};\n"
  "extern const size_t kLauncherComSize = sizeof kLauncherCom;\n")
