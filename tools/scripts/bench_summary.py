#!/usr/bin/env python3
"""Every aim of ./dev bench in one table: the whole program's rows, as
bench.sh wrote them (tab-separated: figure, program, floor, ratio, aim,
met or missed), and the message path's, read from the micro-benchmarks'
JSON output.

    python3 tools/scripts/bench_summary.py ROWS.tsv BENCH.json
"""
import json
import sys


def message_rows(results):
    # "BM_X/iterations:20" is BM_X.
    by_name = {str(b.get("name", "")).split("/")[0]: b for b in results.get("benchmarks", [])}
    rows = []
    one = by_name.get("BM_PeakMessageWholePath")
    if one and "error_occurred" not in one and one.get("time_unit") == "us":
        us = one["real_time"]
        rows.append(("one peak message, all but painting", f"{us:.1f} µs", "-", "-", "≤ 15 µs",
                     "met" if us <= 15 else "missed"))
        allocs = one.get("allocs/msg")
        if allocs is not None:
            # The channel's own copy of the message is the one allowed.
            rows.append(("allocations per peak message", f"{allocs:.1f}", "-", "-", "≤ 1",
                         "met" if allocs <= 1.0 else "missed"))
    burst = by_name.get("BM_PeakBurst1000ToFrame")
    if burst and "error_occurred" not in burst:
        # Every sample reached the ring, or the benchmark reports an error.
        frame = burst.get("frame ms (worst)")
        if frame is not None:
            rows.append(("burst of 1000: next frame, worst", f"{frame:.1f} ms", "-", "-", "≤ 50 ms",
                         "met" if frame <= 50 else "missed"))
    return rows


def pad(text, width):
    return text + " " * max(0, width - len(text))


def main():
    rows = []
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            rows += [tuple(line.rstrip("\n").split("\t")) for line in f if line.strip()]
    except OSError:
        print("(no figures of the whole program: bench.sh did not finish)")
    try:
        with open(sys.argv[2], encoding="utf-8") as f:
            rows += message_rows(json.load(f))
    except (OSError, ValueError):
        print("(no figures of the message path: the micro-benchmarks did not finish)")
    header = ("figure", "program", "floor", "ratio", "aim", "")
    for r in [header] + rows:
        if len(r) != 6:
            continue
        print(f"  {pad(r[0], 40)} {r[1]:>10} {r[2]:>10} {r[3]:>7}  {pad(r[4], 9)} {r[5]}")
    missed = sum(1 for r in rows if len(r) == 6 and r[5] == "missed")
    print(f"  {len(rows) - missed} of {len(rows)} aims met")


if __name__ == "__main__":
    main()
