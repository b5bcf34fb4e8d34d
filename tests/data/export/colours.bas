' Colours saved with vgamix, in the order they were saved, for SCREEN 12.
' PALETTE gives attributes 1 to 15 the first 15 of them; attribute 0, the
' background, is left alone. The DATA below vgamixColours holds every
' colour's PALETTE value, the count first:
'   RESTORE vgamixColours: READ count%: FOR i% = 1 TO count%: READ value&: ...
SCREEN 12
PALETTE 1, 4134719 ' Caf crme, br–le … la franaise
PALETTE 2, 5951 ' ษออป box บ drawing ศออผ ฐฑฒÛ
PALETTE 3, 6207 ' end */ and /* start, a*/b/*c**/ /*/
PALETTE 4, 6206 ' say "hello", it's
PALETTE 5, 5950 ' C:\DOS\GAMES\ ends with \
PALETTE 6, 5694 ' ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ
PALETTE 7, 5438 ' ออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออ
PALETTE 8, 5182
PALETTE 9, 0 ' black
PALETTE 10, 4144959 ' white?? and a trigraph ??/
PALETTE 11, 864780 '    indented, trailing
PALETTE 12, 864779 ' เแโ ๓ ๒ ๑ ๖ ๘ ใ ไ ÿnbsp
vgamixColours:
DATA 12
DATA 4134719, 5951, 6207, 6206, 5950, 5694, 5438, 5182
DATA 0, 4144959, 864780, 864779
