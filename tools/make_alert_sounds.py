#!/usr/bin/env python3
"""Writes the two alert sounds shipped in resources/: beep.wav (a short
high tone) and BonkNoise.wav (a low knock with a falling pitch).
Run: tools/make_alert_sounds.py [folder]  (default: resources)."""
import math
import os
import struct
import sys
import wave

RATE = 22050


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples))


def beep():
    n = int(RATE * 0.25)
    out = []
    for i in range(n):
        t = i / RATE
        fade = min(1.0, i / 200.0, (n - i) / 400.0)
        out.append(0.5 * fade * math.sin(2 * math.pi * 880.0 * t))
    return out


def bonk():
    n = int(RATE * 0.35)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 90.0 + 160.0 * math.exp(-t * 18.0)
        phase += 2 * math.pi * freq / RATE
        env = math.exp(-t * 11.0) * min(1.0, i / 40.0)
        out.append(0.8 * env * (math.sin(phase) + 0.3 * math.sin(2.0 * phase)))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources"
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "beep.wav"), beep())
    write(os.path.join(folder, "BonkNoise.wav"), bonk())


if __name__ == "__main__":
    main()
