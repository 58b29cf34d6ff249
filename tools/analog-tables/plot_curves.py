#!/usr/bin/python3
"""Plots the curve families the Analog table checks record.

    plot_curves.py CURVES_DIR OUTPUT_DIR

reads <band>_<rate>.csv (first line: frequencies; then one labelled curve a
line, in dB) and writes <band>_<rate>.png.
"""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

TITLES = {"hp": "HP", "lp": "LP", "hf": "HF", "hmf": "HMF", "lmf": "LMF", "lf": "LF"}
ITEMS = {
    "hf": ["3.3 kHz", "4.7 kHz", "6.8 kHz", "10 kHz", "15 kHz"],
    "lf": ["33 Hz", "56 Hz", "100 Hz", "180 Hz", "330 Hz"],
    "hmf": ["1.5 kHz", "1.8 kHz", "2.2 kHz", "2.7 kHz", "3.3 kHz", "3.9 kHz", "4.7 kHz", "5.6 kHz", "6.8 kHz", "8.2 kHz"],
    "lmf": ["220 Hz", "270 Hz", "330 Hz", "390 Hz", "470 Hz", "560 Hz", "680 Hz", "820 Hz", "1.0 kHz", "1.2 kHz"],
}
FIXED = {
    "hp": ["out", "29 Hz", "49 Hz", "82 Hz", "153 Hz", "278 Hz"],
    "lp": ["4.0 kHz", "5.9 kHz", "8.9 kHz", "13.2 kHz", "21.5 kHz", "out"],
}


def read(path):
    with open(path) as f:
        rows = list(csv.reader(f))
    hz = [float(v) for v in rows[0][1:]]
    return hz, [(r[0], [float(v) for v in r[1:]]) for r in rows[1:]]


def style(ax, low, high):
    ax.set_xscale("log")
    ax.set_xlim(10, 24000)
    ax.set_ylim(low, high)
    ax.grid(True, which="both", alpha=0.3)


def plot(path, out):
    band, rate = os.path.basename(path)[:-4].split("_")
    hz, curves = read(path)
    title = f"{TITLES[band]} at {int(rate) / 1000:g} kHz"
    if band in FIXED:
        fig, ax = plt.subplots(figsize=(8, 4.5))
        for (label, db), name in zip(curves, FIXED[band]):
            ax.plot(hz, db, label=name)
        style(ax, -60 if band == "hp" else -45, 3)
        ax.legend(fontsize=8)
        ax.set_xlabel("Hz")
        ax.set_ylabel("dB")
        ax.set_title(title)
    else:
        items = ITEMS[band]
        cols = 5
        rows = (len(items) + cols - 1) // cols
        fig, axes = plt.subplots(rows, cols, figsize=(16, 3.6 * rows), sharey=True, squeeze=False)
        cmap = plt.get_cmap("coolwarm")
        for label, db in curves:
            parts = label.split()
            item, knob = int(parts[1]), int(parts[3])
            ax = axes[item // cols][item % cols]
            ax.plot(hz, db, color=cmap((knob + 10) / 20), linewidth=1)
        for i, name in enumerate(items):
            ax = axes[i // cols][i % cols]
            style(ax, -21, 19)
            ax.set_title(f"{TITLES[band]} Freq {name}", fontsize=9)
        fig.suptitle(f"{title}: knob -10 (blue) to +10 (red) in steps of 2")
    fig.tight_layout()
    fig.savefig(os.path.join(out, f"{band}_{rate}.png"), dpi=80)
    plt.close(fig)


def main():
    source, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(source)):
        if name.endswith(".csv"):
            plot(os.path.join(source, name), out)


if __name__ == "__main__":
    main()
