; GAME.EXE: an MZ executable with a header written by hand and one
; relocation: its data segment is found through the relocated word, so the
; text it writes into GAME.TXT is right only when DOS loaded it as an EXE.
        cpu     8086
        org     0
header: db      'MZ'
        dw      file_size % 512         ; bytes in the last page
        dw      (file_size + 511) / 512 ; pages
        dw      1                       ; relocations
        dw      2                       ; header paragraphs
        dw      32                      ; least extra paragraphs (the stack)
        dw      0FFFFh
        dw      image_paragraphs        ; SS, relative to the image
        dw      200h                    ; SP
        dw      0                       ; checksum
        dw      0, 0                    ; CS:IP
        dw      relocations - header
        dw      0                       ; overlay
relocations:
        dw      data_segment - image + 1, 0
        times   32 - ($ - header) db 0

image:
data_segment:
        mov     ax, (data - image) / 16
        mov     ds, ax
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, name - data
        int     21h
        jc      .failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, text_len
        mov     dx, text - data
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.failed:
        mov     ax, 4C01h
        int     21h

        align   16, db 0
data:
name    db      'GAME.TXT', 0
text    db      'loaded as an EXE'
text_len equ    $ - text
        align   16, db 0
image_end:
image_paragraphs equ (image_end - image) / 16
file_size equ   $ - header
