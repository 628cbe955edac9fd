; EXITCODE.COM N: ends with exit code N (decimal, 0 to 255).
        cpu     8086
        org     100h
        mov     si, 81h
        xor     bx, bx
.next:  lodsb
        cmp     al, ' '
        je      .next
        cmp     al, '0'
        jb      .done
        cmp     al, '9'
        ja      .done
        sub     al, '0'
        xor     ah, ah
        xchg    ax, bx
        mov     cx, 10
        mul     cx
        add     bx, ax
        jmp     .next
.done:  mov     al, bl
        mov     ah, 4Ch
        int     21h
