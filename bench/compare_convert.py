#!/usr/bin/env python3
"""Times `tarvek-ifn-cli convert` against objcopy and srec_cat on the same files, whole process
against whole process (hyperfine, no shell), and prints the ratios.

The three programs take turns: each conversion is timed in rounds, every round timing each
program for a few runs, and a program's time is the mean over all its runs. On a machine that is
shared (another build, a virtual machine's host), the load then falls on all three alike instead
of on whichever happened to run during a busy second.

usage: bench/compare_convert.py [--cli PATH] [--runs N] [--rounds N]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

CHIPS = [("XMC1100-T016F0008", 8 * 1024), ("XMC1404-F064X0064", 64 * 1024),
         ("XMC1302-Q040X0200", 200 * 1024)]
BASE = "0x10001000"


def run_times(command, runs, folder):
    """The wall times of `runs` runs of `command`, in seconds."""
    out = os.path.join(folder, "hyperfine.json")
    subprocess.run(["hyperfine", "-N", "--warmup", "2", "--runs", str(runs), "--export-json", out,
                    command], check=True, cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(out) as f:
        return json.load(f)["results"][0]["times"]


def mean_seconds_in_turns(commands, runs, rounds, folder):
    """The mean wall time of each command over `runs` runs, the commands taking turns."""
    times = [[] for _ in commands]
    per_round = max(1, runs // rounds)
    for _ in range(rounds):
        for k, command in enumerate(commands):
            times[k] += run_times(command, per_round, folder)
    return [sum(t) / len(t) for t in times]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "cli", "tarvek-ifn-cli"))
    parser.add_argument("--runs", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=6)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)

    print(f"{'chip':18} {'conversion':12} {'ours ms':>8} {'objcopy':>8} {'srec_cat':>8} "
          f"{'÷objcopy':>9} {'÷srec_cat':>9}")
    worst = 0.0
    writing = []  # binary to text on the largest chip, ÷ objcopy
    with tempfile.TemporaryDirectory() as folder:
        for chip, size in CHIPS:
            data = random.Random(size).randbytes(size)
            with open(os.path.join(folder, "in.bin"), "wb") as f:
                f.write(data)
            subprocess.run(["objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", BASE,
                            "in.bin", "in.hex"], check=True, cwd=folder)
            subprocess.run(["objcopy", "-I", "binary", "-O", "srec", "--change-addresses", BASE,
                            "in.bin", "in.s37"], check=True, cwd=folder)
            cases = [
                ("HEX→bin", f"{cli} convert --chip {chip} in.hex -o out.bin",
                 "objcopy -I ihex -O binary in.hex o.bin",
                 f"srec_cat in.hex -Intel -offset -{BASE} -o o.bin -binary"),
                ("S-rec→bin", f"{cli} convert --chip {chip} in.s37 -o out.bin",
                 "objcopy -I srec -O binary in.s37 o.bin",
                 f"srec_cat in.s37 -Motorola -offset -{BASE} -o o.bin -binary"),
                ("bin→HEX", f"{cli} convert --chip {chip} in.bin -o out.hex",
                 f"objcopy -I binary -O ihex --change-addresses {BASE} in.bin o.hex",
                 f"srec_cat in.bin -binary -offset {BASE} -o o.hex -Intel"),
                ("bin→S-rec", f"{cli} convert --chip {chip} in.bin -o out.s37",
                 f"objcopy -I binary -O srec --change-addresses {BASE} in.bin o.s37",
                 f"srec_cat in.bin -binary -offset {BASE} -o o.s37 -Motorola"),
            ]
            for name, ours, objcopy, srec_cat in cases:
                t = mean_seconds_in_turns((ours, objcopy, srec_cat), args.runs, args.rounds,
                                          folder)
                worst = max(worst, t[0] / t[1])
                if size == CHIPS[-1][1] and name.startswith("bin→"):
                    writing.append(t[0] / t[1])
                print(f"{chip:18} {name:12} {t[0]*1e3:8.2f} {t[1]*1e3:8.2f} {t[2]*1e3:8.2f} "
                      f"{t[0]/t[1]:9.2f} {t[0]/t[2]:9.2f}")
    print(f"worst ratio to objcopy: {worst:.2f}; writing text on the largest chip: "
          f"{' and '.join(f'{r:.2f}' for r in writing)} (goal: at most 1)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
