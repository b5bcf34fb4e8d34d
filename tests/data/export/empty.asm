; Colours saved with vgamix, in the order they were saved, for a program that
; runs in VGA mode 12h: %include this file, set the mode, then
;         call vgamix_set_palette
; The routine is 16-bit code and reads its tables through DS.
%if __BITS__ != 16
%error "vgamix_set_palette is 16-bit code: include it where BITS 16 holds"
%endif

vgamix_colour_count equ 0
; The attributes that vgamix_set_palette sets: 1 to this, at most 15.
vgamix_set_count equ 0

; The 6-bit DAC levels of each colour, in the order the DAC takes them: red,
; green, blue.
vgamix_colours:

; In mode 12h the BIOS points the 16 attributes at these DAC registers: 0 to 5
; at 0 to 5, 6 at 20, 7 at 7 and 8 to 15 at 56 to 63. Code that writes the DAC
; itself writes the register an attribute points at: registers 6 and 8 to 15
; show on no attribute, so writing those changes nothing on the screen.
vgamix_dac_registers:
        db 0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63

; Gives attributes 1 to vgamix_set_count the first colours, each written to the
; DAC register its attribute points at: the register to port 3C8h, then red,
; green and blue to port 3C9h. Keeps every register and the flags.
vgamix_set_palette:
        pushf
        push ax
        push bx
        push dx
        push si
        mov si, vgamix_colours
        mov bx, 1
.attribute:
        cmp bx, vgamix_set_count
        ja .done
        mov al, [vgamix_dac_registers + bx]
        mov dx, 0x3C8
        out dx, al
        inc dx
        mov al, [si]
        out dx, al
        mov al, [si + 1]
        out dx, al
        mov al, [si + 2]
        out dx, al
        add si, 3
        inc bx
        jmp .attribute
.done:
        pop si
        pop dx
        pop bx
        pop ax
        popf
        ret
