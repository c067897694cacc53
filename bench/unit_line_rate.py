#!/usr/bin/env python3
"""Auto program of a 200 KB image with `tarvek-ifn-cli auto` on 1, 4 and 10 simulated units whose
serial line is emulated at 1,000,000 baud 8N2, against the time the line needs at least: the full
sequence (every block read back) and the verify by chip checksum (`--verify checksum`) side by side.

The bound is what the link cannot go below: every byte of every frame, both ways, at 11 bits a
byte, plus the units' programming time of every program command, plus (for the verify by
checksum) the time a unit reads the programmed range from its chip at the simulator's chip-read
rate. The frames are counted by
auto_program_frames, which runs the same job through the link layer against one in-process
unit. The units work in parallel, each on its own line, so the bound is the same for any number
of units.

Measured: from the first unit's start line ("开始自动编程...") to the last unit's success line, as
the companion prints them (the search before it blocks 50 ms per unit by design and is shown
apart), and the companion's CPU time over its whole run.

With --compare-records the full sequence also runs with `--records off`, and a last column shows
the ratio of the run that keeps its records (every unit's outcome written to records.sqlite as it
ends) to the one that keeps none.

usage: bench/unit_line_rate.py [--build DIR] [--units 1 4 10] [--runs N] [--chip-read-kbps KB]
                               [--compare-records]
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


SEQUENCES = {"full": [], "checksum": ["--verify", "checksum"]}


def start_simulator(sim, units, folder, chip_read_kbps):
    process = subprocess.Popen([sim, "--units", str(units), "--config-dir", folder, "--line-rate",
                                "--flash-kb", str(FLASH_KB),
                                "--chip-read-kbps", str(chip_read_kbps)],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    for line in process.stdout:
        if line.strip() == "ready":
            return process
    raise RuntimeError("the simulator did not start")


def run_auto(cli, folder, image, units, sequence, extra=()):
    """Runs the companion; returns (operation seconds, process seconds, CPU seconds)."""
    began = time.monotonic()
    process = subprocess.Popen([cli, "--app-dir", folder, *extra, "auto", *SEQUENCES[sequence],
                                "--chip", CHIP, image],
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
    parser.add_argument("--compare-records", action="store_true",
                        help="also run the full sequence without records and show the ratio")
    parser.add_argument("--units", type=int, nargs="+", default=[1, 4, 10])
    parser.add_argument("--runs", type=int, default=3,
                        help="runs per unit count; the median operation time is shown")
    parser.add_argument("--flash-ms-per-block", type=float, default=4.0,
                        help="the simulator's programming time per program command")
    parser.add_argument("--chip-read-kbps", type=int, default=100,
                        help="the simulator's chip-read rate for the read-checksums command")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cli = os.path.join(build, "cli", "tarvek-ifn-cli")
    sim = os.path.join(build, "sim", "tool", "tarvek-unit-sim")
    frames = os.path.join(build, "bench", "cli", "auto_program_frames")
    demo_files = os.path.join(build, "tests", "sim", "tarvek-demo-files")

    with tempfile.TemporaryDirectory() as folder:
        # Every catalogue chip needs the flash driver: the demonstration driver and firmware (dummy
        # content) make the job load cleanly, and its routines ride along in the commands.
        subprocess.run([demo_files, folder], check=True, stdout=subprocess.DEVNULL)
        data = random.Random(200).randbytes(FLASH_KB * 1024)
        image = os.path.join(folder, "image.hex")
        with open(image, "w") as f:
            f.write(intel_hex(data, 0x10001000))
        bounds = {}
        for sequence, options in SEQUENCES.items():
            counted = json.loads(subprocess.run(
                [frames, "--app-dir", folder, "auto", *options, "--chip", CHIP, image],
                check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout)
            line_bytes = counted["host_bytes"] + counted["unit_bytes"]
            chip_read = counted["chip_read_bytes"] / (args.chip_read_kbps * 1024.0)
            bounds[sequence] = line_bytes * BYTE_SECONDS + \
                counted["program_commands"] * args.flash_ms_per_block / 1000.0 + chip_read
            print(f"{sequence}: auto program of {FLASH_KB} KB on {CHIP}: "
                  f"{counted['host_frames']} commands, {counted['host_bytes']} bytes to each unit, "
                  f"{counted['unit_bytes']} back, {counted['program_commands']} program commands x "
                  f"{args.flash_ms_per_block:g} ms, {counted['chip_read_bytes']} bytes read from "
                  f"the chip at {args.chip_read_kbps} KB/s ({chip_read:.3f} s); "
                  f"line-rate bound {bounds[sequence]:.3f} s")
        print(f"bound of the checksum sequence ÷ the full one's: "
              f"{bounds['checksum'] / bounds['full']:.3f}\n")
        print(f"{'units':>5} {'sequence':>8} {'operation s':>11} {'÷ bound':>8} {'process s':>9} "
              f"{'CLI CPU s':>9} {'CPU ÷ wall':>10}")
        def median(units, sequence, extra=()):
            results = []
            for _ in range(args.runs):
                simulator = start_simulator(sim, units, folder, args.chip_read_kbps)
                try:
                    results.append(run_auto(cli, folder, image, units, sequence, extra))
                finally:
                    simulator.terminate()
                    simulator.wait()
            return sorted(results)[len(results) // 2]

        for units in args.units:
            for sequence in SEQUENCES:
                operation, whole, cpu = median(units, sequence)
                ratio = ""
                if args.compare_records and sequence == "full":
                    without = median(units, sequence, ("--records", "off"))[0]
                    ratio = f"  records ÷ none {operation / without:.4f}"
                print(f"{units:>5} {sequence:>8} {operation:>11.3f} "
                      f"{operation / bounds[sequence]:>8.3f} {whole:>9.3f} {cpu:>9.3f} "
                      f"{cpu / whole:>10.3f}{ratio}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
