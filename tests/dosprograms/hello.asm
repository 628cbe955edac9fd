; HELLO.COM: says hello and writes HELLO.TXT in the current directory of the
; current drive and in that of D:, so a test sees where both are.
        cpu     8086
        org     100h
        mov     dx, greeting
        mov     ah, 9
        int     21h
        mov     dx, here
        call    write_file
        mov     dx, on_d
        call    write_file
        mov     ax, 4C00h
        int     21h

; Creates the file named at DX and writes the greeting into it; a failure
; ends the program with exit code 1.
write_file:
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, greeting_len
        mov     dx, greeting
        int     21h
        mov     ah, 3Eh
        int     21h
        ret
.failed:
        mov     ax, 4C01h
        int     21h

greeting     db 'Hello from DOS', 13, 10
greeting_len equ $ - greeting
             db '$'
here         db 'HELLO.TXT', 0
on_d         db 'D:HELLO.TXT', 0
