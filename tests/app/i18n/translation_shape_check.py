#!/usr/bin/env python3
"""Runs the translations generator on pairs of small files: mismatched pairs must fail the
build with a message naming the place, matching pairs (nulls included) must generate."""

import contextlib
import importlib.util
import io
import json
import sys
import tempfile
from pathlib import Path

spec = importlib.util.spec_from_file_location("gen_translations", sys.argv[1])
generator = importlib.util.module_from_spec(spec)
spec.loader.exec_module(generator)

EN = {
    "section": {"plain": "Text", "inserted": "Version {version}", "count": {"one": "{n} day", "other": "{n} days"},
               "sub": {"title": "Title"}},
    "rootText": "Root",
}

DELETE = object()


def with_ru(**changes):
    ru = json.loads(json.dumps(EN))
    for path, value in changes.items():
        *parents, key = path.split("__")
        node = ru
        for p in parents:
            node = node[p]
        if value is DELETE:
            del node[key]
        else:
            node[key] = value
    return ru


MISMATCHED = [
    ("missing key", with_ru(section__plain=DELETE), "section.plain: missing"),
    ("missing section", with_ru(section__sub=DELETE), "section.sub: missing"),
    ("extra key", with_ru(section__extra="Лишний"), "section.extra: present in the Russian file only"),
    ("plain against plural", with_ru(section__plain={"one": "x", "other": "y"}), "section.plain: English has a plain text"),
    ("plural against plain", with_ru(section__count="дни"), "section.count: English has a plural text"),
    ("plain against inserted", with_ru(section__inserted="Версия"), "section.inserted: inserted values differ"),
    ("other inserted name", with_ru(section__inserted="Версия {name}"), "section.inserted: inserted values differ"),
    ("section against text", with_ru(section__sub="Заголовок"), "section.sub: English has a section"),
    ("plural without other", with_ru(section__count={"one": "{n} день"}), "section.count: English has a plural text"),
]


class Result:
    def __init__(self, returncode, stderr):
        self.returncode = returncode
        self.stderr = stderr


def run(en, ru, out):
    with tempfile.TemporaryDirectory() as d:
        en_path, ru_path = Path(d, "en.json"), Path(d, "ru.json")
        en_path.write_text(json.dumps(en, ensure_ascii=False), encoding="utf-8")
        ru_path.write_text(json.dumps(ru, ensure_ascii=False), encoding="utf-8")
        stderr = io.StringIO()
        with contextlib.redirect_stderr(stderr):
            code = generator.main(["--en", str(en_path), "--ru", str(ru_path), "--out-dir", str(Path(out, "gen"))])
        return Result(code, stderr.getvalue())


def main():
    failures = []
    with tempfile.TemporaryDirectory() as out:
        for name, ru, expected in MISMATCHED:
            result = run(EN, ru, out)
            if result.returncode != 1 or expected not in result.stderr:
                failures.append(f"{name}: exit {result.returncode}, stderr: {result.stderr.strip()}")

        ok = run(EN, with_ru(section__plain=None, section__sub=None), out)
        if ok.returncode != 0:
            failures.append(f"matching files failed: {ok.stderr.strip()}")
        elif "QString plain;" not in Path(out, "gen", "translations.h").read_text(encoding="utf-8"):
            failures.append("matching files: no field for section.plain")

        for en, ru, what in [({"a": None}, {"a": None}, "null in the English file"),
                             ({"delete": "x"}, {"delete": "y"}, "a C++ keyword as a name")]:
            if run(en, ru, out).returncode != 1:
                failures.append(f"{what} was accepted")

    for f in failures:
        print(f"FAIL {f}")
    print(f"{len(MISMATCHED) + 3 - len(failures)} of {len(MISMATCHED) + 3} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
