// Placeholder until the mouse driver's function 9 lands with the driver.
#include "platform/mousedriver.h"
void MouseDriverSetShapeSource(const uint16_t*) {}
