#!/usr/bin/env python3
"""Turns Unicode's emoji-test.txt into the picker's emoji data (JSON).

Only fully-qualified emoji are kept. Groups map onto the picker's categories in
this order: smileys ("Smileys & Emotion" and "People & Body"), animals, food,
activities, travel, objects, symbols, flags; "Component" is left out. An emoji
with one skin tone (the same modifier throughout) becomes a tone variant of the
emoji without it; mixed tones are left out.

Output: {"categories": [{"id": ..., "emoji": [{"e": text, "n": name, "t": [{"e": ..., "n": ...}]}]}]}
with "t" present only when the emoji has tone variants (light to dark).
"""

import argparse
import json
import re
import sys

CATEGORY_OF_GROUP = {
    "Smileys & Emotion": "smileys",
    "People & Body": "smileys",
    "Animals & Nature": "animals",
    "Food & Drink": "food",
    "Activities": "activities",
    "Travel & Places": "travel",
    "Objects": "objects",
    "Symbols": "symbols",
    "Flags": "flags",
}
CATEGORY_ORDER = ["smileys", "animals", "food", "activities", "travel", "objects", "symbols", "flags"]
TONES = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF}
LINE_RE = re.compile(r"^([0-9A-Fa-f ]+?)\s*;\s*([a-z-]+)\s*#\s*(\S+)\s+E\d+\.\d+\s+(.+?)\s*$")


def parse(lines):
    categories = {cid: [] for cid in CATEGORY_ORDER}
    by_sequence = {}
    pending_tones = []
    category = None
    for raw in lines:
        line = raw.rstrip("\n")
        if line.startswith("# group:"):
            category = CATEGORY_OF_GROUP.get(line[len("# group:"):].strip())
            continue
        if not line or line.startswith("#") or category is None:
            continue
        m = LINE_RE.match(line)
        if not m or m.group(2) != "fully-qualified":
            continue
        points = [int(p, 16) for p in m.group(1).split()]
        text = "".join(chr(p) for p in points)
        name = m.group(4)
        tones = [p for p in points if p in TONES]
        if tones:
            if len(set(tones)) == 1:
                base = tuple(p for p in points if p not in TONES)
                pending_tones.append((base, {"e": text, "n": name}))
            continue
        entry = {"e": text, "n": name}
        categories[category].append(entry)
        by_sequence[tuple(points)] = entry
    for base, tone in pending_tones:
        entry = by_sequence.get(base)
        if entry is None:
            # The base may carry a variation selector the toned form lacks.
            entry = by_sequence.get(base[:1] + (0xFE0F,) + base[1:])
        if entry is not None:
            entry.setdefault("t", []).append(tone)
    return {"categories": [{"id": cid, "emoji": categories[cid]} for cid in CATEGORY_ORDER if categories[cid]]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()
    try:
        with open(args.input, encoding="utf-8") as f:
            data = parse(f)
    except OSError as e:
        print(f"gen_emoji_data: {e}", file=sys.stderr)
        return 1
    if not data["categories"]:
        print("gen_emoji_data: no emoji found", file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, separators=(",", ":"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
