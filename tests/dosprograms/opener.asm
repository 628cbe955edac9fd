; OPENER.COM: copies the file its tail names (the first word) into
; OPENED.TXT in the current directory; exit code 2 when it cannot open it.
        cpu     8086
        org     100h
%include "firstword.inc"
        FIRST_WORD
        mov     ax, 3D00h
        int     21h
        jc      .missing
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 4096
        mov     dx, buf
        int     21h
        mov     [count], ax
        mov     ah, 3Eh
        int     21h
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, name
        int     21h
        jc      .missing
        mov     bx, ax
        mov     ah, 40h
        mov     cx, [count]
        mov     dx, buf
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.missing:
        mov     ax, 4C02h
        int     21h
name    db 'OPENED.TXT', 0
count   dw 0
buf:
