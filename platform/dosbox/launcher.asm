; LAUNCH.COM: starts one DOS program for the shell, inside DOSBox, so that
; the program gets its command tail byte for byte (DOSBox's own command line
; would rewrite >, <, | and %) and the shell gets its exit code back.
;
; Y:\RUN.DAT, written by the shell, holds lines ending in LF:
;   the program's path, its tail (a blank, then the text), the current
;   drive's letter, then "X:\PATH" for the current directory of each drive.
; Y:\EXIT.DAT gets the exit code in decimal, 255 for a program ended by
; Ctrl-C or a critical error, or "E" and the DOS error code when the program
; could not be started.
        cpu     8086
        org     100h

start:  mov     sp, stack_top
        ; Keep only what the launcher uses, so the program gets the rest.
        mov     bx, stack_top + 15
        mov     cl, 4
        shr     bx, cl
        mov     ah, 4Ah
        int     21h
        mov     ax, 3D00h               ; open RUN.DAT for reading
        mov     dx, run_name
        int     21h
        jc      failed
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, BUF_SIZE - 1
        mov     dx, buf
        int     21h
        jc      failed
        mov     si, ax
        mov     byte [buf + si], 0
        mov     ah, 3Eh
        int     21h

        ; Cut the buffer into lines: each LF becomes a NUL, each start is kept.
        mov     si, buf
        mov     di, lines
        xor     dx, dx                  ; lines found
.line:  cmp     byte [si], 0
        je      .cut
        cmp     dx, MAX_LINES
        je      .cut
        mov     [di], si
        add     di, 2
        inc     dx
.scan:  lodsb
        or      al, al
        jz      .last
        cmp     al, 10
        jne     .scan
        mov     byte [si - 1], 0
        jmp     .line
.last:  dec     si
.cut:   cmp     dx, 3
        jb      bad_data
        mov     [line_count], dx

        ; The tail as DOS keeps it: a count, the text, a CR.
        mov     si, [lines + 2]
        mov     di, tail + 1
        xor     cx, cx
.tail:  lodsb
        or      al, al
        jz      .tailend
        cmp     cx, 126
        je      bad_data
        stosb
        inc     cx
        jmp     .tail
.tailend:
        mov     byte [di], 13
        mov     [tail], cl

        ; The current directory of each drive, then the current drive.
        mov     bx, 3
.dirs:  cmp     bx, [line_count]
        jae     .drive
        push    bx
        shl     bx, 1
        mov     dx, [lines + bx]
        mov     ah, 3Bh
        int     21h
        pop     bx
        inc     bx
        jmp     .dirs
.drive: mov     si, [lines + 4]
        mov     dl, [si]
        and     dl, 0DFh
        sub     dl, 'A'
        mov     ah, 0Eh
        int     21h

        ; The two file control blocks DOS fills from the tail's first words.
        mov     si, tail + 1
        mov     di, fcb1
        mov     ax, 2901h
        int     21h
        mov     di, fcb2
        mov     ax, 2901h
        int     21h

        mov     [block + 4], cs
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     [saved_sp], sp
        mov     [saved_ss], ss
        mov     dx, [lines]
        mov     bx, block
        mov     ax, 4B00h
        int     21h
        ; Exec keeps only CS and IP.
        cli
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        jc      failed

        mov     ah, 4Dh
        int     21h
        cmp     ah, 1                   ; Ctrl-C, or a critical error
        je      .broken
        cmp     ah, 2
        jne     .code
.broken:
        mov     al, 255
.code:  xor     ah, ah
        mov     [code], al
        mov     di, text
        call    decimal
        jmp     finish

bad_data:
        mov     ax, 13                  ; invalid data
failed: mov     byte [code], 255
        mov     di, text
        mov     byte [di], 'E'
        inc     di
        call    decimal

finish: mov     [text_end], di
        mov     ah, 3Ch                 ; create EXIT.DAT
        xor     cx, cx
        mov     dx, exit_name
        int     21h
        jc      .quit
        mov     bx, ax
        mov     cx, [text_end]
        sub     cx, text
        mov     dx, text
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.quit:  mov     al, [code]
        mov     ah, 4Ch
        int     21h

; AX in decimal at DI; DI ends after the digits.
decimal:
        mov     bx, 10
        xor     cx, cx
.div:   xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .div
.put:   pop     ax
        add     al, '0'
        stosb
        loop    .put
        ret

run_name   db 'Y:\RUN.DAT', 0
exit_name  db 'Y:\EXIT.DAT', 0
block      dw 0                         ; the launcher's environment
           dw tail, 0
           dw fcb1, 0
           dw fcb2, 0

BUF_SIZE   equ 1536
MAX_LINES  equ 32

        section .bss
saved_sp   resw 1
saved_ss   resw 1
line_count resw 1
text_end   resw 1
code       resb 1
lines      resw MAX_LINES
tail       resb 128
fcb1       resb 37
fcb2       resb 37
text       resb 8
buf        resb BUF_SIZE
           resb 512
stack_top:
