#!/usr/bin/env python3
"""Auto program of a 200 KB image with `tarvek-ifn-cli auto` on 1, 4 and 10 simulated units whose
serial line is emulated at 1,000,000 baud 8N2, against the time the line needs at least.

The bound is what the link cannot go below: every byte of every frame, both ways, at 11 bits a
byte, plus the units' programming time of every program command. The frames are counted by
auto_program_frames, which runs the same job through the link layer against one in-process
unit. The units work in parallel, each on its own line, so the bound is the same for any number
of units.

Measured: from the first unit's start line ("开始自动编程...") to the last unit's success line, as
the companion prints them (the search before it blocks 50 ms per unit by design and is shown
apart), and the companion's CPU time over its whole run.

With --compare-records each unit count also runs with `--records off`, and the table shows the
ratio of the run that keeps its records (every unit's outcome written to records.sqlite as it
ends) to the one that keeps none.

usage: bench/unit_line_rate.py [--build DIR] [--units 1 4 10] [--runs N] [--compare-records]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time

CHIP = "XMC1302-Q040X0200"
FLASH_KB = 200
BYTE_SECONDS = 11e-6
START_LINE = "开始自动编程，执行芯片查空......"
SUCCESS_LINE = " : 编程操作成功！"


def intel_hex(data, base):
    """`data` at `base` as Intel HEX: extended linear address records and 32-byte data lines."""
    def record(kind, address, payload):
        body = bytes([len(payload), (address >> 8) & 0xFF, address & 0xFF, kind]) + payload
        return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + "\n"
    lines, upper = [], None
    for offset in range(0, len(data), 32):
        address = base + offset
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(4, 0, upper.to_bytes(2, "big")))
        lines.append(record(0, address & 0xFFFF, data[offset:offset + 32]))
    lines.append(record(1, 0, b""))
    return "".join(lines)


def start_simulator(sim, units, folder):
    process = subprocess.Popen([sim, "--units", str(units), "--config-dir", folder, "--line-rate",
                                "--flash-kb", str(FLASH_KB)],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    for line in process.stdout:
        if line.strip() == "ready":
            return process
    raise RuntimeError("the simulator did not start")


def run_auto(cli, folder, image, units, records=None):
    """Runs the companion; returns (operation seconds, process seconds, CPU seconds)."""
    began = time.monotonic()
    # The folder holds no flash driver: the job counts as not loaded cleanly, and no driver
    # routine rides along with the commands.
    options = ["--ignore-load-errors"] + (["--records", records] if records else [])
    process = subprocess.Popen([cli, "--app-dir", folder] + options + ["auto", "--chip", CHIP, image],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder)
    first_start = last_success = None
    successes = 0
    for raw in process.stdout:
        line = raw.decode("utf-8", "replace")
        if START_LINE in line and first_start is None:
            first_start = time.monotonic()
        if line.rstrip().endswith(SUCCESS_LINE):
            successes += 1
            last_success = time.monotonic()
    _, status, usage = os.wait4(process.pid, 0)
    ended = time.monotonic()
    if os.waitstatus_to_exitcode(status) != 0 or successes != units:
        raise RuntimeError(f"auto on {units} units: status {status}, {successes} successes")
    return last_success - first_start, ended - began, usage.ru_utime + usage.ru_stime


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--units", type=int, nargs="+", default=[1, 4, 10])
    parser.add_argument("--runs", type=int, default=3,
                        help="runs per unit count; the median operation time is shown")
    parser.add_argument("--compare-records", action="store_true",
                        help="also run without records and show the ratio")
    parser.add_argument("--flash-ms-per-block", type=float, default=4.0,
                        help="the simulator's programming time per program command")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cli = os.path.join(build, "cli", "tarvek-ifn-cli")
    sim = os.path.join(build, "sim", "tool", "tarvek-unit-sim")
    frames = os.path.join(build, "bench", "cli", "auto_program_frames")

    with tempfile.TemporaryDirectory() as folder:
        data = random.Random(200).randbytes(FLASH_KB * 1024)
        image = os.path.join(folder, "image.hex")
        with open(image, "w") as f:
            f.write(intel_hex(data, 0x10001000))
        counted = json.loads(subprocess.run(
            [frames, "--app-dir", folder, "auto", "--chip", CHIP, image], check=True,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout)
        line_bytes = counted["host_bytes"] + counted["unit_bytes"]
        bound = line_bytes * BYTE_SECONDS + \
            counted["program_commands"] * args.flash_ms_per_block / 1000.0
        print(f"auto program of {FLASH_KB} KB on {CHIP}: {counted['host_frames']} commands, "
              f"{counted['host_bytes']} bytes to each unit, {counted['unit_bytes']} back, "
              f"{counted['program_commands']} program commands x {args.flash_ms_per_block:g} ms")
        print(f"line-rate bound: {bound:.3f} s\n")
        compare = f" {'records ÷ none':>14}" if args.compare_records else ""
        print(f"{'units':>5} {'operation s':>11} {'÷ bound':>8} {'process s':>9} "
              f"{'CLI CPU s':>9} {'CPU ÷ wall':>10}{compare}")

        def median(units, records=None):
            results = []
            for _ in range(args.runs):
                simulator = start_simulator(sim, units, folder)
                try:
                    results.append(run_auto(cli, folder, image, units, records))
                finally:
                    simulator.terminate()
                    simulator.wait()
            return sorted(results)[len(results) // 2]

        for units in args.units:
            operation, whole, cpu = median(units)
            ratio = ""
            if args.compare_records:
                without = median(units, "off")[0]
                ratio = f" {operation / without:>14.4f}"
            print(f"{units:>5} {operation:>11.3f} {operation / bound:>8.3f} {whole:>9.3f} "
                  f"{cpu:>9.3f} {cpu / whole:>10.3f}{ratio}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
