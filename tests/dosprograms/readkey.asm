; READKEY.COM: waits for a key and writes it into KEY.TXT in the current
; directory of D: (so the folder the desk shows stays as it was).
        cpu     8086
        org     100h
        mov     dx, prompt
        mov     ah, 9
        int     21h
        mov     ah, 8
        int     21h
        mov     [key], al
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, name
        int     21h
        jc      .failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 1
        mov     dx, key
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.failed:
        mov     ax, 4C01h
        int     21h
prompt  db 'Press a key$'
name    db 'D:KEY.TXT', 0
key     db 0
