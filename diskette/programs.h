// The entries of the system diskette's programs, each called by its host
// main (*_main.cpp) through DosRun, so it runs on the machine it
// inherits: the same drives, names and current directories as the shell.
#pragma once

void CommandMain();   // COMMAND.COM
void ChkdskMain();    // CHKDSK.COM
void LabelMain();     // LABEL.COM
void FormatMain();    // FORMAT.COM
void DiskcopyMain();  // DISKCOPY.COM
void UndeleteMain();  // UNDELETE.COM
