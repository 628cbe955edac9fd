// The drives as a FUSE file system of DOS names (see drive_export.h).
#include "drive_export.h"

bool DriveExportStart(const std::string&, std::string& reason) {
    reason = "not built yet";
    return false;
}
void DriveExportStop() {}
bool DriveExportClear(const std::string&) { return true; }
