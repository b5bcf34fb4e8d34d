' Colours saved with vgamix, in the order they were saved, for SCREEN 12.
' PALETTE gives attributes 1 to 15 the first 15 of them; attribute 0, the
' background, is left alone. The DATA below vgamixColours holds every
' colour's PALETTE value, the count first:
'   RESTORE vgamixColours: READ count%: FOR i% = 1 TO count%: READ value&: ...
SCREEN 12
vgamixColours:
DATA 0
