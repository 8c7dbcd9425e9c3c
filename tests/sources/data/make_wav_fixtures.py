#!/usr/bin/env python3
"""Writes the WAV files the sources tests read back, with python's wave module (PCM only).

Sample i of channel c holds ((i * 7919 + c * 104729) mod 2^bits) - 2^(bits-1): every code of the
file differs from its neighbours, so a shifted or swapped sample shows. Run from this folder.
"""
import wave

FIXTURES = [
    # name, channels, bytes per sample, rate, frames
    ("pcm16_3ch.wav", 3, 2, 16384, 8192 + 100),
    ("pcm24_5ch.wav", 5, 3, 65536, 8192),
    ("pcm32_1ch.wav", 1, 4, 32768, 2 * 8192),
    ("pcm16_1ch_8192.wav", 1, 2, 8192, 8192),
    # Not one of the instrument's rates: refused.
    ("pcm16_1ch_44100.wav", 1, 2, 44100, 8192),
]


def sample(i, c, bits):
    return ((i * 7919 + c * 104729) % (1 << bits)) - (1 << (bits - 1))


def write(name, channels, width, rate, frames):
    bits = width * 8
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            data += sample(i, c, bits).to_bytes(width, "little", signed=True)
    with wave.open(name, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes(data))


if __name__ == "__main__":
    for fixture in FIXTURES:
        write(*fixture)
