# Sourced by the benchmarks: dialog_preview WINDOW prints "X Y", a pixel inside the
# preview of the colour dialog (bench/peers) in WINDOW, found as the block of its
# starting colour; nothing while the dialog is not drawn yet.
dialog_preview() {
  xwd -id "$1" -silent 2>/dev/null | PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from xwindow import parse_xwd
data = sys.stdin.buffer.read()
if not data:
    sys.exit(0)
image = parse_xwd(data)
width, height = image.size
pixels = image.load()
START, SIDE = (255, 93, 255), 12
for y in range(0, height - SIDE, 4):
    for x in range(0, width - SIDE, 4):
        if all(pixels[x + i, y + j] == START for i in range(SIDE) for j in range(SIDE)):
            print(x + SIDE // 2, y + SIDE // 2)
            sys.exit(0)
' "$(dirname "${BASH_SOURCE[0]}")/../../tests/support"
}
