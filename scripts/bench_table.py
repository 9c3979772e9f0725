#!/usr/bin/env python3
"""Prints the benchmarks measured beside a floor (ratio and goal_ratio counters) as a short
table, then the memory figures (lines "home_memory: key=value ..." and "program_memory: ...")."""
import json
import sys


def read_memory(path):
    lines = {}
    try:
        with open(path) as f:
            for line in f:
                name, _, rest = line.partition(": ")
                if name in ("home_memory", "program_memory", "program_memory_conversations", "program_startup"):
                    lines[name] = dict(p.split("=", 1) for p in rest.split() if "=" in p)
    except OSError:
        pass
    return lines


def main(paths):
    runs = []
    memory = {}
    for path in paths:
        try:
            with open(path) as f:
                runs += json.load(f).get("benchmarks", [])
        except ValueError:
            memory.update(read_memory(path))
        except OSError:
            pass
    rows = [r for r in runs if "ratio" in r and r.get("run_type") != "aggregate"]
    print()
    if rows:
        print(f"{'figure':58} {'subject ms':>11} {'floor ms':>10} {'ratio':>8} {'goal':>6}  met")
        for r in rows:
            goal = r.get("goal_ratio", 0)
            met = "-" if not goal else ("OK" if r["ratio"] <= goal else "NO")
            goal_text = f"{goal:6.2f}" if goal else "     -"
            print(f"{r['name'][:58]:58} {r.get('subject_ms', 0):11.2f} {r.get('floor_ms', 0):10.3f} "
                  f"{r['ratio']:8.2f} {goal_text}  {met}")
            # The row's conditions, where it states them, and its page faults, where it counts them.
            if r.get("label"):
                print(f"  {r['label'][:56]}")
            if "subject_page_faults" in r:
                print(f"{'  page faults':58} {r['subject_page_faults']:11.0f} {r.get('floor_page_faults', 0):10.0f}")
            # A scroll with a goal: no frame over 16.7 ms, beside the floor's frames in the same run.
            if goal and "frames_over_16.7ms" in r:
                over = int(r["frames_over_16.7ms"])
                subject = f"{over} / {r.get('worst_ms', 0):.1f}"
                floor = (f"{int(r['floor_frames_over_16.7ms'])} / {r.get('floor_worst_ms', 0):.1f}"
                         if "floor_frames_over_16.7ms" in r else "-")
                print(f"{'  frames over 16.7 ms / worst frame ms':58} {subject:>11} {floor:>10} {'':8} "
                      f"{0:6d}  {'OK' if over == 0 else 'NO'}")
    home = memory.get("home_memory")
    program = memory.get("program_memory")
    if home or program:
        print()
        # own: the process's anonymous pages and JS heap, which no other process changes.
        print(f"{'memory (MB)':40} {'own':>7} {'RSS':>7} {'PSS':>7} {'USS':>7} {'peak':>7} {'goal':>6}  met")
    if home:
        rss = float(home["rss_mb"])
        goal = float(home.get("goal_rss_mb", 0))
        print(f"{'home harness, 5,000 chats (goal: RSS)':40} {float(home.get('own_mb', 0)):7.1f} "
              f"{rss:7.1f} {float(home.get('pss_mb', 0)):7.1f} "
              f"{float(home.get('uss_mb', 0)):7.1f} {float(home['peak_rss_mb']):7.1f} {goal:6.0f}  "
              f"{'OK' if rss <= goal else 'NO'}")
        ratio = float(home["peak_to_steady"])
        ratio_goal = float(home.get("goal_peak_to_steady", 0))
        print(f"{'home peak / steady':40} {'':7} {ratio:7.2f} {'':7} {'':7} {'':7} {ratio_goal:6.2f}  "
              f"{'OK' if ratio <= ratio_goal else 'NO'}")
    if program:
        print(f"{'real program under Xvfb (same history)':40} {float(program.get('own_mb', 0)):7.1f} "
              f"{float(program['rss_mb']):7.1f} "
              f"{float(program['pss_mb']):7.1f} {float(program['uss_mb']):7.1f} {float(program['peak_rss_mb']):7.1f} "
              f"{'-':>6}  -")
    walked = memory.get("program_memory_conversations")
    if walked:
        # The verdict is on the program's own memory: a shared library's pages count in
        # PSS and USS by what else on the machine maps them.
        own = float(walked["own_mb"])
        goal = float(walked["goal_own_mb"])
        print(f"{'  after five conversations (goal: own)':40} {own:7.1f} {float(walked['rss_mb']):7.1f} "
              f"{float(walked['pss_mb']):7.1f} {float(walked['uss_mb']):7.1f} {float(walked['peak_rss_mb']):7.1f} "
              f"{goal:6.0f}  {'OK' if own <= goal else 'NO'}")
        if "gl_libraries_pss_mb" in walked:
            # Mesa's software rasterizer under Xvfb; a desktop's graphics driver takes its place.
            print(f"{'    of which the GL libraries (Xvfb)':40} {'':7} {'':7} "
                  f"{float(walked['gl_libraries_pss_mb']):7.1f} {'':7} {'':7} {'-':>6}  -")
    startup = memory.get("program_startup")
    if startup:
        after = float(startup["listed_after_splash_ms"])
        worst = float(startup["worst_listed_after_splash_ms"])
        goal = float(startup["goal_after_splash_ms"])
        launches = int(startup["launches"])
        splash_first = int(startup["first_frames_splash"])
        print()
        print(f"{'start-up (real program, Xvfb)':40} {'splash end':>11} {'listed':>8} {'after':>7} {'goal':>6}  met")
        print(f"{'launch to listed chats (median ms)':40} {float(startup['splash_end_ms']):11.0f} "
              f"{float(startup['listed_ms']):8.0f} {after:7.0f} {goal:6.0f}  {'OK' if worst <= goal else 'NO'}")
        print(f"{'  worst launch, listed after the splash':40} {'':11} {'':8} {worst:7.0f} {goal:6.0f}")
        if "rows_drawn_ms" in startup:
            rows_worst = float(startup["worst_rows_after_splash_ms"])
            rows_goal = float(startup["goal_rows_after_splash_ms"])
            print(f"{'launch to rows drawn, splash 3 s (median)':40} {float(startup['splash_over_ms']):11.0f} "
                  f"{float(startup['rows_drawn_ms']):8.0f} {float(startup['rows_after_splash_ms']):7.0f} "
                  f"{rows_goal:6.0f}  {'OK' if rows_worst <= rows_goal else 'NO'}")
            print(f"{'  worst launch, rows after the splash 3 s':40} {'':11} {'':8} {rows_worst:7.0f} {rows_goal:6.0f}")
        print(f"{'first frame shows the splash (launches)':40} {splash_first:>11}/{launches:<7} {'':7} {'all':>6}  "
              f"{'OK' if splash_first == launches else 'NO'}")


if __name__ == "__main__":
    main(sys.argv[1:])
