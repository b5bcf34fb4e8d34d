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
  VgamixColourCount = 12;
  { The attributes that VgamixSetPalette sets: 1 to this, at most 15. }
  VgamixSetCount = 12;
  { The 6-bit DAC levels of each colour. }
  VgamixColours: array[1..VgamixColourCount] of TVgamixColour = (
    (Red: 63; Green: 23; Blue: 63), (* Caf crme, br–le … la franaise *)
    (Red: 63; Green: 23; Blue:  0), (* ษออป box บ drawing ศออผ ฐฑฒÛ *)
    (Red: 63; Green: 24; Blue:  0), (* end */ and /* start, a*/b/*c**/ /*/ *)
    (Red: 62; Green: 24; Blue:  0), (* say "hello", it's *)
    (Red: 62; Green: 23; Blue:  0), (* C:\DOS\GAMES\ ends with \ *)
    (Red: 62; Green: 22; Blue:  0), (* ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ *)
    (Red: 62; Green: 21; Blue:  0), (* ออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออ *)
    (Red: 62; Green: 20; Blue:  0),
    (Red:  0; Green:  0; Blue:  0), (* black *)
    (Red: 63; Green: 63; Blue: 63), (* white?? and a trigraph ??/ *)
    (Red: 12; Green: 50; Blue: 13), (*    indented, trailing *)
    (Red: 11; Green: 50; Blue: 13) (* เแโ ๓ ๒ ๑ ๖ ๘ ใ ไ ÿnbsp *)
  );
  { The BASIC PALETTE values, 65536 * Blue + 256 * Green + Red. }
  VgamixPaletteValues: array[1..VgamixColourCount] of LongInt = (
    4134719, (* Caf crme, br–le … la franaise *)
       5951, (* ษออป box บ drawing ศออผ ฐฑฒÛ *)
       6207, (* end */ and /* start, a*/b/*c**/ /*/ *)
       6206, (* say "hello", it's *)
       5950, (* C:\DOS\GAMES\ ends with \ *)
       5694, (* ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ *)
       5438, (* ออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออ *)
       5182,
          0, (* black *)
    4144959, (* white?? and a trigraph ??/ *)
     864780, (*    indented, trailing *)
     864779 (* เแโ ๓ ๒ ๑ ๖ ๘ ใ ไ ÿnbsp *)
  );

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
var
  Attribute: Integer;
begin
  for Attribute := 1 to VgamixSetCount do
  begin
    Port[$3C8] := VgamixDacRegisters[Attribute];
    Port[$3C9] := VgamixColours[Attribute].Red;
    Port[$3C9] := VgamixColours[Attribute].Green;
    Port[$3C9] := VgamixColours[Attribute].Blue
  end
end;

end.
