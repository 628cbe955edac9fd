// The sticky I/O result, doserror, and the one table that turns host errno
// values into DOS error codes.
#include "dos_errors.h"

#include <cerrno>

#include "dos/dos.h"

namespace dos {

int doserror = 0;

// The sticky I/O result beside doserror, which the programs read directly.
static struct {
    int ioResult = 0;  // the last failure, kept until ioresult() reads it
} errors;

void SetIoResult(int code) {
    if (code != deOk) errors.ioResult = code;
}

int ioresult() {
    int code = errors.ioResult;
    errors.ioResult = deOk;
    return code;
}

struct ErrnoCode {
    int err;
    int code;
};

// Host errors as the programs know them. A name that is missing in an
// existing folder is 2; a folder on the way that is missing is found by the
// path resolver and reported as 3 before the host is ever asked.
static const ErrnoCode errnoTable[] = {
    {ENOENT, deFileNotFound},     {ENOTDIR, dePathNotFound},
    {ENAMETOOLONG, dePathNotFound}, {ELOOP, dePathNotFound},
    {EACCES, deAccessDenied},     {EPERM, deAccessDenied},
    {EROFS, deAccessDenied},      {EEXIST, deAccessDenied},
    {ENOTEMPTY, deAccessDenied},  {EISDIR, deAccessDenied},
    {EBUSY, deAccessDenied},      {ETXTBSY, deAccessDenied},
    {EINVAL, deAccessDenied},     {EMFILE, deTooManyOpen},
    {ENFILE, deTooManyOpen},      {EBADF, deInvalidHandle},
    {EXDEV, deNotSameDevice},     {ENOSPC, deWriteError},
    {EDQUOT, deWriteError},       {EFBIG, deWriteError},
    {ENXIO, deDriveNotReady},     {ENODEV, deDriveNotReady},
    {ENOMEDIUM, deDriveNotReady},
};

int DosCodeFromErrno(int err, int fallback) {
    for (const ErrnoCode& e : errnoTable)
        if (e.err == err) return e.code;
    return fallback;
}

}  // namespace dos
