// Placeholder until the mouse driver lands; weak, so the driver's own
// definition replaces it.
#include "platform/mousedriver.h"
__attribute__((weak)) void MouseDriverSetShapeSource(const uint16_t*) {}
