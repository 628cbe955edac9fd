// The DOS services' side of real DOS programs: telling one from a host
// program, the emulator the machine installed, and the drives looked at by
// DOS path for the file system that shows them to the emulator.
#include "dos/dos_emulator.h"

#include <fcntl.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos_drives.h"
#include "dos_exec.h"

namespace dos {


static struct {
    DosEmulator emulator = nullptr;  // the machine's, for real DOS programs (none: they cannot run)
} emulation;

void DosSetEmulator(DosEmulator e) { emulation.emulator = e; }
DosEmulator DosInstalledEmulator() { return emulation.emulator; }

bool IsDosProgram(int dirFd, const char* host, std::string_view dosName) {
    int fd = openat(dirFd, host, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char head[4] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'))) return true;
    bool elf = n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    bool script = n >= 2 && head[0] == '#' && head[1] == '!';
    size_t dot = dosName.rfind('.');
    return !elf && !script && n > 0 && dot != std::string_view::npos && dosName.substr(dot) == ".COM";
}

int ExportLookUp(std::string_view dosPath, std::string& host, struct stat& st) {
    Located at;
    if (int err = Locate(dosPath, at)) return err;
    if (at.isRoot) {
        host = DriveFolder(at.path.drive);
        return stat(host.c_str(), &st) == 0 ? deOk : dePathNotFound;
    }
    if (!at.entry) {
        host = JoinHost(at.dir.path, HostNameForNew(at.name));
        return deFileNotFound;
    }
    host = JoinHost(at.dir.path, at.entry->host);
    if (fstatat(at.dir.fd, at.entry->host.c_str(), &st, 0) != 0) return deFileNotFound;
    return deOk;
}

int ExportList(std::string_view dosDir, const std::function<void(const char*, const struct stat&)>& visit) {
    DosPath p;
    if (int err = ParseDosPath(dosDir, false, p)) return err;
    std::string folder;
    if (int err = ResolveHostDir(p, p.parts.size(), folder)) return err;
    return VisitDosNames(folder, [&](int dirFd, const NameView& v) {
        struct stat st;
        if (v.st) st = *v.st;
        else if (fstatat(dirFd, v.host, &st, 0) != 0) return;
        visit(v.name, st);
    });
}

bool IsExactDosName(std::string_view name) { return IsPlainDosName(name); }

}  // namespace dos
