; TAIL.COM: writes its command tail, exactly as DOS hands it over (the count
; byte, then the bytes up to the CR), into TAIL.TXT in the current directory.
        cpu     8086
        org     100h
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, name
        int     21h
        jc      .failed
        mov     bx, ax
        mov     cl, [80h]
        xor     ch, ch
        inc     cx                      ; the count byte too
        mov     dx, 80h
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.failed:
        mov     ax, 4C01h
        int     21h
name    db 'TAIL.TXT', 0
