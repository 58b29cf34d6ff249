#!/usr/bin/python3
"""Two-tone WAV files for the lv2apply check, and the tones' levels in one.

    tones.py make OUT.wav                 50 Hz + 5 kHz, -20 dBFS each, stereo, 2 s
    tones.py gains IN.wav OUT.wav         the gain of each tone from IN to OUT, dB

32-bit float WAV (lv2apply writes its output in the input's format). Run
by Debian's python3, which has the python3-numpy that scripts/setup.sh installs. The
levels are measured after the first 0.5 s (the plug-in glides its settings in
and crossfades modes), over a whole number of periods of both tones.
"""
import struct
import sys

import numpy as np

RATE = 48000
TONES = (50.0, 5000.0)
AMPLITUDE = 0.1  # -20 dBFS


def write(path, frames):
    data = frames.astype("<f4").tobytes()
    channels = frames.shape[1]
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read(path):
    blob = open(path, "rb").read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, channels, fmt_tag, bits, data = 12, None, None, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt_tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if fmt_tag == 0xFFFE:
                fmt_tag = struct.unpack("<H", body[24:26])[0]
            if rate != RATE:
                sys.exit(f"{path}: rate {rate}, expected {RATE}")
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt_tag != 3 or bits != 32 or data is None:
        sys.exit(f"{path}: not 32-bit float WAV (format {fmt_tag}, {bits} bits)")
    return np.frombuffer(data, dtype="<f4").reshape(-1, channels).astype(np.float64)


def tone_level(x, freq):
    n = np.arange(len(x))
    c = np.cos(2 * np.pi * freq * n / RATE)
    s = np.sin(2 * np.pi * freq * n / RATE)
    return np.hypot(np.dot(x, c), np.dot(x, s)) * 2 / len(x)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        n = np.arange(2 * RATE)
        mono = sum(AMPLITUDE * np.sin(2 * np.pi * f * n / RATE) for f in TONES)
        write(sys.argv[2], np.stack([mono, mono], axis=1))
    elif len(sys.argv) == 4 and sys.argv[1] == "gains":
        x, y = read(sys.argv[2]), read(sys.argv[3])
        if x.shape != y.shape:
            sys.exit(f"output shape {y.shape}, input {x.shape}")
        if not np.all(np.isfinite(y)):
            sys.exit("the output holds non-finite samples")
        start, length = RATE // 2, RATE  # 1 s: 50 and 5000 periods
        for freq in TONES:
            gains = [20 * np.log10(tone_level(y[start:start + length, c], freq) /
                                   tone_level(x[start:start + length, c], freq)) for c in range(x.shape[1])]
            print(f"{freq:g} " + " ".join(f"{g:.3f}" for g in gains))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
