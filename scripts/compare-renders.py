#!/usr/bin/env python3
"""scripts/compare-renders.py A B [--tolerance T] [--settle FRAMES] [--recording TAKE.wav]

Compares two renders sample for sample: 32-bit float WAV files (any chunks
beside fmt and data are skipped) or raw interleaved float32. Prints one line:
"identical (N samples)" or how many samples differ and by how much. Exits 0
when they are identical, or when every difference is at most T times A's
peak; with --recording, A's first channel must also differ from the mono
recording TAKE in more than half its frames (the plug-in did something).
With --settle, differences in the first FRAMES frames are named but pass: a
host that reopens a session may start processing before it has handed the
plug-in its saved state, and the plug-in then glides to it.
"""
import argparse
import struct
import sys


def samples(path):
    """(channels, samples) of a float WAV file, or (None, samples) of a raw one."""
    raw = open(path, 'rb').read()
    if raw[:4] != b'RIFF':
        return None, struct.unpack('<%df' % (len(raw) // 4), raw[:len(raw) // 4 * 4])
    pos, fmt = 12, None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack('<I', raw[pos + 4:pos + 8])[0]
        if tag == b'fmt ':
            fmt = struct.unpack('<HHIIHH', raw[pos + 8:pos + 24])
        if tag == b'data':
            if fmt is None or fmt[0] != 3 or fmt[5] != 32:
                sys.exit(path + ': not 32-bit float')
            body = raw[pos + 8:pos + 8 + size]
            return fmt[1], struct.unpack('<%df' % (len(body) // 4), body)
        pos += 8 + size + (size & 1)
    sys.exit(path + ': no data chunk')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('a')
    parser.add_argument('b')
    parser.add_argument('--tolerance', type=float, default=0.0)
    parser.add_argument('--settle', type=int, default=0)
    parser.add_argument('--recording')
    args = parser.parse_args()
    channels, a = samples(args.a)
    _, b = samples(args.b)
    if len(a) != len(b):
        print('lengths differ: %d and %d samples' % (len(a), len(b)))
        return 1
    step = channels or 1
    where = [i for i, (x, y) in enumerate(zip(a, b)) if x != y]
    settling = [i for i in where if i // step < args.settle]
    where = [i for i in where if i // step >= args.settle]
    differ = [abs(a[i] - b[i]) for i in where]
    peak = max((abs(x) for x in a), default=0.0)
    ok = True
    if not differ:
        line = 'identical (%d samples)' % len(a)
        if settling:
            line = ('identical from frame %d on (%d samples); %d samples differ while the second process '
                    'settled, frames %d to %d' % (args.settle, len(a) - args.settle * step, len(settling),
                                                  settling[0] // step, settling[-1] // step))
    else:
        worst = max(differ)
        ok = worst <= args.tolerance * peak
        line = '%d of %d samples differ, at most by %.3g (peak %.3g), frames %d to %d' % (
            len(differ), len(a), worst, peak, where[0] // step, where[-1] // step)
    if args.recording:
        _, take = samples(args.recording)
        first = a[0::channels or 1]
        changed = sum(1 for x, y in zip(first, take) if x != y)
        line += '; its first channel differs from the recording in %d of %d frames' % (changed, len(first))
        ok = ok and changed > len(first) // 2
    print(line)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
