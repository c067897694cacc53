#!/usr/bin/env python3
"""Checks tarvek-ifn-cli --json output with Python's own JSON reader: every line one object, the
unit objects with the published fields and types, one summary object last. Prints what is wrong
and exits 1; exits 0 when all is well."""
import json
import re
import sys

ISO = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
RESULTS = {"succeeded", "failed", "timed out", "hung up", "not found"}
FIELDS = {"unit": int, "port": str, "unit_identity": str, "operation": str, "result": str,
          "text": str, "time_start": str, "time_end": str, "job": str}


def main(path, expected_units):
    problems = []
    lines = open(path, encoding="utf-8").read().splitlines()
    objects = []
    for n, line in enumerate(lines, 1):
        try:
            objects.append(json.loads(line))
        except ValueError as error:
            problems.append(f"line {n} is no JSON ({error}): {line!r}")
    if problems:
        return problems
    if not objects or objects[-1].get("summary") is not True:
        return ["the last object is not the summary"]
    summary, units = objects[-1], objects[:-1]
    if not isinstance(summary.get("exit_status"), int):
        problems.append("the summary has no exit_status")
    if len(units) != expected_units:
        problems.append(f"{len(units)} unit objects, expected {expected_units}")
    for obj in units:
        for name, kind in FIELDS.items():
            if not isinstance(obj.get(name), kind):
                problems.append(f"{obj}: {name} missing or not {kind.__name__}")
        if "serial" not in obj or not (obj["serial"] is None or isinstance(obj["serial"], int)):
            problems.append(f"{obj}: serial is neither a number nor null")
        if obj.get("result") not in RESULTS:
            problems.append(f"{obj}: result {obj.get('result')!r}")
        if not 1 <= obj.get("unit", 0) <= 10:
            problems.append(f"{obj}: unit out of 1-10")
        for name in ("time_start", "time_end"):
            if not ISO.match(str(obj.get(name))):
                problems.append(f"{obj}: {name} is not ISO 8601 with an offset")
    return problems


if __name__ == "__main__":
    found = main(sys.argv[1], int(sys.argv[2]))
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)
