#!/usr/bin/env python3
"""Writes a fixture: the demo fixture with an "engineering / rendering showcase"
conversation appended, made of the handwritten shapes of showcase.json and, when a
markdown corpus of the chat server is given, one message per case of it.

usage: make_showcase.py DEMO_FIXTURE SHOWCASE_JSON OUT [CORPUS_CASES_JSON]
"""
import json
import sys


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    demo = json.load(open(argv[1], encoding="utf-8"))
    showcase = json.load(open(argv[2], encoding="utf-8"))
    messages = list(showcase["messages"])
    if len(argv) == 5:
        corpus = json.load(open(argv[4], encoding="utf-8"))
        senders = [m["sender"] for m in showcase["messages"]]
        for n, case in enumerate(corpus.get("regular_tests", [])):
            html = case.get("expected_output", "")
            if html.strip():
                messages.append({"sender": senders[n % len(senders)], "content": html})
    count = len(messages)
    for n, message in enumerate(messages):
        demo["messages"].append({
            "sender": message["sender"],
            "stream": showcase["stream"],
            "topic": showcase["topic"],
            "content": message["content"],
            "minutes_ago": 2 * (count - n),
        })
    json.dump(demo, open(argv[3], "w", encoding="utf-8"), ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
