#!/usr/bin/python3
# Writes the bitmap player's disabled-picture fixture: player/9x7/frame.bmp (24-bit, bottom-up) and
# player_disabled.txt, the expected softened picture computed with numpy: per colour the integer
# mean of the 5 x 5 box clipped to the picture, and (230, 230, 230) where all three means exceed 250.
import struct
import numpy as np

W, H = 9, 7
rng = np.random.default_rng(1208)
img = rng.integers(0, 256, size=(H, W, 3), dtype=np.int64)
img[0:4, 5:9] = rng.integers(248, 256, size=(4, 4, 3))   # a near-white corner
img[4:7, 0:3] = 255                                        # a white block

out = np.zeros_like(img)
for y in range(H):
    for x in range(W):
        box = img[max(0, y - 2):min(H, y + 3), max(0, x - 2):min(W, x + 3)]
        mean = box.reshape(-1, 3).sum(axis=0) // (box.shape[0] * box.shape[1])
        out[y, x] = (230, 230, 230) if (mean > 250).all() else mean

row = (W * 3 + 3) & ~3
pixels = b''
for y in range(H - 1, -1, -1):
    line = b''.join(bytes((int(b), int(g), int(r))) for r, g, b in img[y])
    pixels += line + b'\0' * (row - len(line))
header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
with open('player/9x7/frame.bmp', 'wb') as f:
    f.write(header + info + pixels)
with open('player_disabled.txt', 'w') as f:
    f.write('# r g b per pixel, rows top to bottom; written by make_disabled_picture.py\n')
    for y in range(H):
        f.write(' '.join('%d,%d,%d' % tuple(int(v) for v in out[y, x]) for x in range(W)) + '\n')
