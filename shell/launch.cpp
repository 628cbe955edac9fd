// Running a program file from the shell: the command-tail box, then the
// child on the text screen with graphics closed, the pause, and graphics,
// desktop, drive bar and mouse back. desktopRedrawn is the answer.
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "shell/shell.h"

// The utility directory with its closing backslash; an empty dosPath gives
// "\", the root of the current drive. The program's path is kept whole: a
// long dosPath cut short could name another program.
ShortString<255> UtilityProgram(std::string_view program) {
    ShortString<255> path = desktop.dosPath;
    if (path.empty() || path[path.size() - 1] != '\\') path.append('\\');
    path.append(program);
    return path;
}

// A command tail that does not fit is not cut, which would hand the child
// other words than were typed: such a child is not started.
static bool Fits(size_t head, std::string_view tail) {
    return head + tail.size() <= size_t(ShortString<255>::capacity());
}

// A program named with another extension (through RUN) is started too
// when the host can run it ("HELLO.SH"), since the user named it; the DOS
// services say on the text screen why a child cannot be started.
static void RunChild(std::string_view program, std::string_view extension, std::string_view tail) {
    ShortString<255> cmdTail;
    if (extension != "BAT" && Fits(1, tail)) {
        cmdTail = " ";
        cmdTail.append(tail);
        dos::exec(program, cmdTail);
    } else if (extension == "BAT" && Fits(3 + program.size() + 1, tail)) {  // "/C ", the file, a blank
        const ShortString<255> interpreter = UtilityProgram("COMMAND.COM");
        cmdTail = "/C ";
        cmdTail.append(program);
        cmdTail.append(' ');
        cmdTail.append(tail);
        dos::exec(interpreter, cmdTail);
    }
}

void LaunchProgram(std::string_view program, std::string_view extension) {
    ShortString<255> tail;
    MouseHide();
    const DeskBox& box = kFirstPromptBox;
    getimage(box.left, box.top, box.right, box.bottom, desktop.saveUnder2);
    MouseShow();
    OpenDialog(box.left, box.top, box.right, box.bottom, desktop.iconColor, desktop.foregroundColor, "ENTER COMMAND TAIL:");
    EditLine(15, 30, tail);
    ResetViewport();
    if (!tail.empty() && tail[0] == kCancelValue[0]) {
        MouseHide();
        putimage(box.left, box.top, desktop.saveUnder2, COPY_PUT);
        MouseShow();
        desktop.desktopRedrawn = true;
        return;
    }
    closegraph();
    RunChild(program, extension, tail);
    dos::write("  ");
    dos::write("press return to continue.");
    dos::readln();
    StartGraphics();
    DrawDesktop();
    DrawDriveBar();
    desktop.desktopRedrawn = false;
    MouseStart(desktop.graphDriver);
}
