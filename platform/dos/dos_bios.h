// The BIOS side of the machine's set-up. Internal to platform/dos/.
#pragma once

// Floppy drives the equipment word reports, 1 to 4 (a count outside is
// taken to the nearest).
void DosSetFloppies(int count);
