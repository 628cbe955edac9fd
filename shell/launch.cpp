// Running a program file from the shell: the command-tail box, then the
// child on the text screen with graphics closed, the pause, and graphics,
// desktop, drive bar and mouse back. desktopRedrawn is the answer.
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "shell/shell.h"

// The DOS utility directory with its closing backslash.
static ShortString<80> UtilityDir() {
    ShortString<80> dir = desktop.dosPath;
    if (dir.empty() || dir[dir.size() - 1] != '\\') dir.append('\\');
    return dir;
}

static void RunChild(std::string_view program, std::string_view extension, std::string_view tail) {
    ShortString<255> cmdTail;
    if (extension == "EXE" || extension == "COM") {
        cmdTail = " ";
        cmdTail.append(tail);
        dos::exec(program, cmdTail);
    } else if (extension == "BAT") {
        ShortString<80> interpreter = UtilityDir();
        interpreter.append("COMMAND.COM");
        cmdTail = "/C ";
        cmdTail.append(program);
        cmdTail.append(' ');
        cmdTail.append(tail);
        dos::exec(interpreter, cmdTail);
    }
    // A child that cannot be started is not reported: the pause follows.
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
