{ Colours saved with vgamix, in the order they were saved, for a program that
  runs in VGA mode 12h: VgamixSetPalette gives attributes 1 to VgamixSetCount
  the first colours. One source for Turbo Pascal and for Free Pascal (-Mtp);
  on Linux, Port needs the unit ports and the right to the ports (ioperm). }
unit VgaColrs;

interface

{$IFDEF UNIX}
uses ports;
{$ENDIF}

type
  TVgamixColour = record
    Red, Green, Blue: Byte; { 6-bit DAC levels, 0 to 63 }
  end;

const
  VgamixColourCount = 0;
  { The attributes that VgamixSetPalette sets: 1 to this, at most 15. }
  VgamixSetCount = 0;
  { No colour is saved: Pascal has no array of no entries, so the arrays of
    the colours are left out. }

  { In mode 12h the BIOS points the 16 attributes at these DAC registers: 0 to 5
    at 0 to 5, 6 at 20, 7 at 7 and 8 to 15 at 56 to 63. Code that writes the DAC
    itself writes the register an attribute points at: registers 6 and 8 to 15
    show on no attribute, so writing those changes nothing on the screen. }
  VgamixDacRegisters: array[0..15] of Byte = (0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63);

{ Gives attributes 1 to VgamixSetCount the first colours, each written to the
  DAC register its attribute points at: the register to port $3C8, then red,
  green and blue to port $3C9. }
procedure VgamixSetPalette;

implementation

procedure VgamixSetPalette;
begin
end;

end.
