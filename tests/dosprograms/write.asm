; WRITE.COM PATH: creates the file PATH and writes a line into it. The exit
; code is 0, or the DOS error code of the create or the write.
        cpu     8086
        org     100h
%include "firstword.inc"
        FIRST_WORD
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, line_len
        mov     dx, line
        int     21h
        jc      .failed
        cmp     ax, line_len
        mov     al, 101                 ; a short write: the disk is full
        jne     .failed
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.failed:
        mov     ah, 4Ch
        int     21h
line     db 'written by a DOS program', 13, 10
line_len equ $ - line
