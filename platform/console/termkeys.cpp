// Decoding the keys a terminal sends: the CSI and SS3 forms of the cursor,
// editing and function keys, UTF-8 text as PC characters, control codes as
// themselves (DEL as Backspace).
#include "console/termkeys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/pcchars.h"

struct KeyForm {
    const char* bytes;  // after the Esc
    int scan;
};
static const KeyForm kForms[] = {
    {"[A", 72}, {"[B", 80}, {"[D", 75}, {"[C", 77}, {"OA", 72}, {"OB", 80}, {"OD", 75}, {"OC", 77},
    {"[H", 71}, {"[F", 79}, {"OH", 71}, {"OF", 79}, {"[1~", 71}, {"[4~", 79}, {"[7~", 71}, {"[8~", 79},
    {"[5~", 73}, {"[6~", 81}, {"[2~", 82}, {"[3~", 83},
    {"OP", 59}, {"OQ", 60}, {"OR", 61}, {"OS", 62}, {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62},
    {"[15~", 63}, {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},
    {"[23~", 133}, {"[24~", 134},
};

int TermDecodeKey(std::string_view b, size_t& used) {
    used = 0;
    if (b.empty()) return -1;
    unsigned char c = static_cast<unsigned char>(b[0]);
    if (c == 0x1B) {
        std::string_view rest = b.substr(1);
        if (rest.empty()) return -1;
        bool partial = false;
        for (const KeyForm& f : kForms) {
            std::string_view form(f.bytes);
            if (rest.substr(0, form.size()) == form) {
                used = 1 + form.size();
                return kTermExtended | f.scan;
            }
            if (form.substr(0, rest.size()) == rest) partial = true;
        }
        if (partial) return -1;
        // A sequence of no key we know: skip it whole (CSI up to its final
        // byte, SS3 and one byte); Esc before anything else is Esc.
        if (rest[0] == '[') {
            size_t i = 1;
            while (i < rest.size() && (rest[i] < 0x40 || rest[i] > 0x7E)) i++;
            if (i >= rest.size()) return -1;
            used = 2 + i;
            return 0;
        }
        if (rest[0] == 'O') {
            used = rest.size() >= 2 ? 3 : 0;
            return used ? 0 : -1;
        }
        used = 1;
        return 27;
    }
    if (c == 0x7F) {
        used = 1;
        return 8;
    }
    if (c < 0x80) {
        used = 1;
        return c;
    }
    int more = c >= 0xF8 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more == 0) {  // not a lead byte
        used = 1;
        return 0;
    }
    if (b.size() < size_t(1 + more)) return -1;
    uint32_t u = c & (0x3Fu >> more);
    for (int i = 1; i <= more; i++) {
        unsigned char d = static_cast<unsigned char>(b[size_t(i)]);
        if ((d & 0xC0) != 0x80) {
            used = 1;
            return 0;
        }
        u = u << 6 | (d & 0x3F);
    }
    used = size_t(1 + more);
    uint8_t pc = PcFromUnicode(u);
    return pc == '?' && u != '?' ? 0 : pc;
}

int TermReadKey(int fd, bool (*stop)()) {
    termios saved;
    bool raw = tcgetattr(fd, &saved) == 0;
    if (raw) {
        termios t = saved;
        t.c_lflag &= tcflag_t(~(ICANON | ECHO));
        t.c_iflag &= tcflag_t(~(ICRNL | IXON));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    static std::string bytes;  // keys typed ahead stay for the next read
    int key = -1;
    for (;;) {
        size_t used = 0;
        int k = bytes.empty() ? -1 : TermDecodeKey(bytes, used);
        if (k > 0) {
            key = k;
            bytes.erase(0, used);
            break;
        }
        if (k == 0) {
            bytes.erase(0, used);
            continue;
        }
        pollfd p = {fd, POLLIN, 0};
        // The rest of a key comes at once; a lone Esc is Esc after a moment.
        int n = poll(&p, 1, bytes.empty() ? 50 : 30);
        if (n == 0 && !bytes.empty()) {
            if (bytes[0] == 0x1B) {
                key = 27;
                bytes.erase(0, 1);
                break;
            }
            bytes.clear();
            continue;
        }
        if (n == 0 || (n < 0 && errno == EINTR)) {
            if (stop && stop()) break;
            continue;
        }
        char buf[32];
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buf, size_t(got));
    }
    if (raw) tcsetattr(fd, TCSANOW, &saved);
    return key;
}
