#!/usr/bin/env python3
"""Prints the benchmarks measured beside a floor (ratio and goal_ratio counters) as a short table."""
import json
import sys


def main(paths):
    runs = []
    for path in paths:
        try:
            with open(path) as f:
                runs += json.load(f).get("benchmarks", [])
        except (OSError, ValueError):
            pass
    rows = [r for r in runs if "ratio" in r and r.get("run_type") != "aggregate"]
    if not rows:
        return
    print()
    print(f"{'figure':58} {'subject ms':>11} {'floor ms':>10} {'ratio':>8} {'goal':>6}  met")
    for r in rows:
        goal = r.get("goal_ratio", 0)
        met = "-" if not goal else ("yes" if r["ratio"] <= goal else "NO")
        goal_text = f"{goal:6.2f}" if goal else "     -"
        print(f"{r['name'][:58]:58} {r.get('subject_ms', 0):11.2f} {r.get('floor_ms', 0):10.3f} "
              f"{r['ratio']:8.2f} {goal_text}  {met}")


if __name__ == "__main__":
    main(sys.argv[1:])
