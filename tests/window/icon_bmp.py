# SPDX-License-Identifier: MIT
# True (status 0) when the window's _NET_WM_ICON, as xprop prints it, is the picture of the
# game's icon BMP: icon_bmp.py ICON.bmp XPROP_OUTPUT
import struct, sys
bmp = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", bmp, 10)
width, height, _, bits = struct.unpack_from("<iiHH", bmp, 18)
assert bits == 32 and height > 0, "expected a 32-bit bottom-up BMP"
rows = []
for y in range(height):
    row = []
    for x in range(width):
        b, g, r, a = bmp[offset + (y * width + x) * 4: offset + (y * width + x) * 4 + 4]
        row.append(a << 24 | r << 16 | g << 8 | b)
    rows.append(row)
expected = [width, height] + [v for row in reversed(rows) for v in row]
text = open(sys.argv[2]).read()
if "=" not in text:
    print(f"the window has no icon: {text.strip()}")
    sys.exit(1)
shown = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
if shown[:len(expected)] != expected:
    print(f"the window's icon ({shown[0]} x {shown[1]}) is not {sys.argv[1]} ({width} x {height})")
    sys.exit(1)
