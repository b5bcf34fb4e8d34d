# Sourced by the benchmarks: readout_probe HEADLESS SCRATCH prints "X Y RRGGBB", a lit
# pixel of the red readout in a window of twice 640 x 480 and its colour. The start-up
# frame is complete once that readout, the last thing drawn, is there.
readout_probe() {
  local headless=$1 scratch=$2
  mkdir -p "$scratch/expected"
  "$headless" --png "$scratch/startup.png" --dir "$scratch/expected" >/dev/null
  /usr/bin/python3 - "$scratch/startup.png" <<'PYTHON'
import sys
from PIL import Image
image = Image.open(sys.argv[1])
for y in range(464, 480):
    for x in range(616, 632):
        if image.getpixel((x, y)) == 13:
            red, green, blue = image.getpalette()[39:42]
            print(2 * x, 2 * y, f"{red:02x}{green:02x}{blue:02x}")
            sys.exit(0)
sys.exit("no readout pixel in the start-up render")
PYTHON
}
