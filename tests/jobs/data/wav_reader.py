#!/usr/bin/env python3
"""Reads a WAV file of the instrument's own flavour, written from the layout table alone:
RIFF/WAVE, a 40-byte extensible format chunk, the channel description chunk "adch"
(per channel: f64 full scale, f64 sensitivity, 20 UTF-16 unit characters) and interleaved
little-endian integer samples. Prints one JSON object; exits 1 with a message on anything wrong.

  wav_reader.py FILE            header, channels and the codes of every channel
  wav_reader.py FILE --peak     adds the frequency of the largest spectrum line of channel 1
"""
import json
import struct
import sys

PCM_GUID = bytes([0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def read(path):
    with open(path, "rb") as f:
        b = f.read()
    if len(b) < 76:
        fail("shorter than the smallest header")
    if b[0:4] != b"RIFF" or b[8:12] != b"WAVE":
        fail("not RIFF/WAVE")
    chunk_size = struct.unpack_from("<I", b, 4)[0]
    if chunk_size != len(b) - 8:
        fail("chunkSize %d, file holds %d after it" % (chunk_size, len(b) - 8))
    if b[12:16] != b"fmt ":
        fail("no fmt chunk at 12")
    (size1, tag, n, rate, avg, align, bits, cb, valid, mask) = struct.unpack_from("<IHHIIHHHHI", b, 16)
    if size1 != 40 or tag != 0xFFFE or cb != 22:
        fail("format chunk is not the extensible one: size %d tag %#x cbSize %d" % (size1, tag, cb))
    if b[44:60] != PCM_GUID:
        fail("sub-format is not PCM")
    if bits not in (16, 24) or valid != bits:
        fail("bits %d valid %d" % (bits, valid))
    width = bits // 8
    if align != n * width or avg != rate * align or mask != 0:
        fail("block align %d, bytes per second %d, mask %d disagree" % (align, avg, mask))
    if b[60:64] != b"adch":
        fail("no adch chunk at 60")
    adch = struct.unpack_from("<I", b, 64)[0]
    if adch != 56 * n:
        fail("adch size %d for %d channels" % (adch, n))
    channels = []
    for i in range(n):
        base = 68 + 56 * i
        scale, sens = struct.unpack_from("<dd", b, base)
        units = struct.unpack_from("<20H", b, base + 16)
        if 0 not in units:
            fail("unit of channel %d not terminated" % i)
        end = units.index(0)
        if any(units[end:]):
            fail("unit of channel %d not zero-filled" % i)
        unit = bytes(b[base + 16: base + 16 + 2 * end]).decode("utf-16-le")
        channels.append({"scale": scale, "sensitivity": sens, "unit": unit})
    d = 68 + 56 * n
    if b[d:d + 4] != b"data":
        fail("no data chunk at %d" % d)
    size2 = struct.unpack_from("<I", b, d + 4)[0]
    if size2 != len(b) - d - 8 or size2 % align:
        fail("data size %d, file holds %d" % (size2, len(b) - d - 8))
    frames = size2 // align
    codes = [[] for _ in range(n)]
    p = d + 8
    for _ in range(frames):
        for c in range(n):
            codes[c].append(int.from_bytes(b[p:p + width], "little", signed=True))
            p += width
    return {"size": len(b), "chunkSize": chunk_size, "channels": n, "rate": rate, "bits": bits,
            "dataSize": size2, "frames": frames, "info": channels, "codes": codes}


def main():
    result = read(sys.argv[1])
    if "--peak" in sys.argv:
        import numpy
        x = numpy.array(result["codes"][0], dtype=float)
        spectrum = numpy.abs(numpy.fft.rfft(x * numpy.hanning(len(x))))
        k = int(numpy.argmax(spectrum))
        # Parabolic interpolation of the log magnitudes around the peak line.
        if 0 < k < len(spectrum) - 1:
            a, m, c = numpy.log(spectrum[k - 1:k + 2])
            k = k + 0.5 * (a - c) / (a - 2 * m + c)
        result["peak"] = k * result["rate"] / len(x)
        del result["codes"]
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
