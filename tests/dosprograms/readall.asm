; READALL.COM FILE: reads the file to its end in blocks of 32 KiB, for the
; benchmark of reading through the shell's drives; exit code 0, or 2 when
; it cannot be opened.
        cpu     8086
        org     100h
%include "firstword.inc"
        FIRST_WORD
        mov     ax, 3D00h
        int     21h
        jc      .missing
        mov     bx, ax
.read:  mov     ah, 3Fh
        mov     cx, 8000h
        mov     dx, buf
        int     21h
        jc      .missing
        or      ax, ax
        jnz     .read
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.missing:
        mov     ax, 4C02h
        int     21h
buf:
