#!/usr/bin/env python3
"""Synthesises the notification sounds: a soft "pop" and a rising "whoop".

16-bit mono PCM at 44.1 kHz. The output depends on nothing but this script.
Usage: make_sounds.py OUT_DIR
"""

import math
import os
import struct
import sys
import wave

RATE = 44100


def envelope(i, n, fade_in, fade_out):
    """Raised-cosine fade in and out, so the sound starts and ends without a click."""
    a = 1.0
    if i < fade_in:
        a = 0.5 - 0.5 * math.cos(math.pi * i / fade_in)
    left = n - 1 - i
    if left < fade_out:
        a *= 0.5 - 0.5 * math.cos(math.pi * left / fade_out)
    return a


def pop():
    """~120 ms: a short falling tone with a quick exponential decay."""
    n = int(RATE * 0.120)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 520.0 + 380.0 * math.exp(-t * 60.0)
        phase += 2.0 * math.pi * freq / RATE
        tone = math.sin(phase) + 0.25 * math.sin(2.0 * phase)
        amp = 0.55 * math.exp(-t * 28.0)
        out.append(tone * amp * envelope(i, n, int(RATE * 0.004), int(RATE * 0.030)))
    return out


def whoop():
    """~350 ms: a tone gliding up an octave and a half, swelling then fading."""
    n = int(RATE * 0.350)
    out = []
    phase = 0.0
    for i in range(n):
        x = i / (n - 1)
        freq = 330.0 * (2.0 ** (1.5 * x * x * (3.0 - 2.0 * x)))
        phase += 2.0 * math.pi * freq / RATE
        tone = math.sin(phase) + 0.15 * math.sin(3.0 * phase)
        if x < 0.36:
            amp = 0.45 * math.sin(0.5 * math.pi * x / 0.36)
        else:
            amp = 0.45 * (1.0 - 0.4 * (x - 0.36))
        out.append(tone * amp * envelope(i, n, int(RATE * 0.020), int(RATE * 0.080)))
    return out


def write_wav(path, samples):
    frames = b"".join(
        struct.pack("<h", max(-32767, min(32767, int(round(s * 32767.0))))) for s in samples)
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sounds.py OUT_DIR")
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    write_wav(os.path.join(out_dir, "pop.wav"), pop())
    write_wav(os.path.join(out_dir, "whoop.wav"), whoop())


if __name__ == "__main__":
    main()
