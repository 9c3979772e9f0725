#!/usr/bin/env python3
"""Turns en.json and ru.json into the typed Translations tree (C++ header and source).

Layout of the JSON files:
  - an object is a section; its keys are lowerCamelCase names, in declaration order;
  - a string is a text; "{name}" inside it inserts a value, making the text a function of
    that value (every value is a QString);
  - an object whose keys are all plural forms ("zero", "one", "few", "many", "other") and that
    has "other" is a plural text, a function of the count "{n}" (and of any other "{name}");
  - in ru.json, null stands for "no Russian text": the English text (or section) is shown.
The two files must have the same shape: every key of en.json present in ru.json (as the same
kind of node, or null), no extra keys, the same inserted values. Any difference fails the build.

The texts themselves are read at run time from the same files (embedded as resources); the
generated code fixes the tree and the place of every text in it.
"""

import argparse
import json
import re
import sys
from pathlib import Path

PLURAL_FORMS = ("zero", "one", "few", "many", "other")
NAME_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
PLACEHOLDER_RE = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    # Qt macros and names every generated class already has.
    "signals", "slots", "emit", "foreach", "forever",
    "root", "locale", "languageCode", "objectName", "parent", "children", "deleteLater",
    "destroyed", "tr", "metaObject", "staticMetaObject", "property", "setProperty", "event",
    "eventFilter", "thread", "sender", "inherits", "connect", "disconnect",
}


class GenError(Exception):
    pass


# ---------------------------------------------------------------------------------- reading

def load_json(path):
    def no_duplicates(pairs):
        seen = {}
        for key, value in pairs:
            if key in seen:
                raise GenError(f"{path}: duplicate key '{key}'")
            seen[key] = value
        return seen

    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f, object_pairs_hook=no_duplicates)
    except (OSError, json.JSONDecodeError) as e:
        raise GenError(f"{path}: {e}")
    if not isinstance(data, dict):
        raise GenError(f"{path}: the root must be an object")
    return data


def placeholders(text):
    names = []
    for name in PLACEHOLDER_RE.findall(text):
        if name not in names:
            names.append(name)
    return names


def is_plural(value):
    return (isinstance(value, dict) and "other" in value
            and all(k in PLURAL_FORMS for k in value))


class Node:
    """One node of the tree: kind is 'section', 'text' or 'plural'."""

    def __init__(self, kind, path, children=None, params=None):
        self.kind = kind
        self.path = path
        self.children = children or {}
        self.params = params or []

    @property
    def name(self):
        return self.path[-1] if self.path else ""

    def dotted(self):
        return ".".join(self.path) or "(root)"


def classify(value, path, file, errors, allow_null=False):
    where = f"{file}: {'.'.join(path) or '(root)'}"
    if value is None:
        if not allow_null:
            errors.append(f"{where}: null is allowed only in the Russian file")
        return None
    if isinstance(value, str):
        return Node("text", path, params=placeholders(value))
    if is_plural(value):
        params = []
        for form, text in value.items():
            if not isinstance(text, str):
                errors.append(f"{where}.{form}: a plural form must be a string")
                continue
            for p in placeholders(text):
                if p != "n" and p not in params:
                    params.append(p)
        return Node("plural", path, params=params)
    if isinstance(value, dict):
        children = {}
        for key, child in value.items():
            if not NAME_RE.match(key) or key in CPP_KEYWORDS:
                errors.append(f"{where}: '{key}' is not a usable name "
                              "(lowerCamelCase letters and digits, not a C++ or Qt word)")
                continue
            node = classify(child, path + [key], file, errors, allow_null)
            children[key] = node
        return Node("section", path, children=children)
    errors.append(f"{where}: expected an object, a string or a plural object, "
                  f"got {type(value).__name__}")
    return None


def kind_label(node):
    if node.kind == "text":
        return "a text with inserted values " + str(node.params) if node.params else "a plain text"
    if node.kind == "plural":
        return "a plural text"
    return "a section"


def compare(en, ru, ru_raw, errors):
    """Checks that the Russian node has the shape of the English one."""
    where = en.dotted()
    if ru is None:
        return  # null in ru.json: the English text is shown
    if en.kind != ru.kind:
        errors.append(f"{where}: English has {kind_label(en)}, Russian has {kind_label(ru)}")
        return
    if en.kind == "text" and sorted(en.params) != sorted(ru.params):
        errors.append(f"{where}: inserted values differ: English {en.params}, Russian {ru.params}")
    if en.kind == "plural" and sorted(en.params) != sorted(ru.params):
        errors.append(f"{where}: inserted values differ: English {en.params}, Russian {ru.params}")
    if en.kind == "section":
        for key, child in en.children.items():
            if key not in ru_raw:
                errors.append(f"{where}.{key}: missing in the Russian file "
                              "(give the Russian text, or null to show the English one)")
                continue
            if child is not None:
                compare(child, ru.children.get(key), ru_raw[key], errors)
        for key in ru_raw:
            if key not in en.children:
                errors.append(f"{where}.{key}: present in the Russian file only")


# ---------------------------------------------------------------------------------- writing

def class_name(path):
    return "Translations" + "".join(p[0].upper() + p[1:] for p in path)


def sections_depth_first(node):
    """Sections in the order their classes must be declared (children before parents)."""
    out = []
    for child in node.children.values():
        if child.kind == "section":
            out.extend(sections_depth_first(child))
    out.append(node)
    return out


def params_decl(names):
    return ", ".join(f"const QString& {n}" for n in names)


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_header(root, out):
    lines = [
        "// Generated by app/i18n/gen_translations.py from en.json and ru.json. Do not edit.",
        "#pragma once",
        "",
        "#include \"i18n/app_locale.h\"",
        "#include \"i18n/translation_source.h\"",
        "",
        "#include <QObject>",
        "#include <QString>",
        "",
        "class Translations;",
        "",
    ]
    for node in sections_depth_first(root):
        is_root = not node.path
        cls = class_name(node.path)
        sections = [c for c in node.children.values() if c.kind == "section"]
        lines.append(f"class {cls} : public QObject {{")
        lines.append("  Q_OBJECT")
        if is_root:
            lines.append("  Q_PROPERTY(QString languageCode READ languageCode CONSTANT)")
        for s in sections:
            lines.append(f"  Q_PROPERTY({class_name(s.path)}* {s.name} READ section_{s.name} CONSTANT)")
        for c in node.children.values():
            if c.kind == "text" and not c.params:
                lines.append(f"  Q_PROPERTY(QString {c.name} MEMBER {c.name} CONSTANT)")
        lines.append("")
        lines.append(" public:")
        if is_root:
            lines.append(f"  {cls}(AppLocale locale, const TranslationSource& source);")
            lines.append("  AppLocale locale() const { return locale_; }")
            lines.append("  QString languageCode() const { return AppLocaleUtils::languageCode(locale_); }")
        else:
            lines.append(f"  {cls}(const Translations& root, const TranslationSource& source);")
            lines.append("  const Translations& root;")
        lines.append(f"  Q_DISABLE_COPY_MOVE({cls})")
        if node.children:
            lines.append("")
        for c in node.children.values():
            if c.kind == "section":
                lines.append(f"  {class_name(c.path)} {c.name};")
            elif c.kind == "text" and not c.params:
                lines.append(f"  QString {c.name};")
            elif c.kind == "text":
                lines.append(f"  Q_INVOKABLE QString {c.name}({params_decl(c.params)}) const;")
            else:
                args = ", ".join(["qint64 n"] + [f"const QString& {p}" for p in c.params])
                lines.append(f"  Q_INVOKABLE QString {c.name}({args}) const;")
        private = []
        if is_root:
            private.append("  AppLocale locale_;")
        for s in sections:
            private.append(f"  {class_name(s.path)}* section_{s.name}() const "
                           f"{{ return const_cast<{class_name(s.path)}*>(&{s.name}); }}")
        for c in node.children.values():
            if c.kind == "text" and c.params:
                private.append(f"  QString {c.name}_;")
            elif c.kind == "plural":
                private.append(f"  PluralForms {c.name}_;")
        if private:
            lines.append("")
            lines.append(" private:")
            lines.extend(private)
        lines.append("};")
        lines.append("")
    out.write("\n".join(lines))


def write_source(root, out):
    lines = [
        "// Generated by app/i18n/gen_translations.py from en.json and ru.json. Do not edit.",
        "#include \"i18n/translations.h\"",
        "",
    ]
    for node in sections_depth_first(root):
        is_root = not node.path
        cls = class_name(node.path)
        inits = []
        if is_root:
            lines.append(f"{cls}::{cls}(AppLocale locale, const TranslationSource& source)")
        else:
            lines.append(f"{cls}::{cls}(const Translations& root, const TranslationSource& source)")
            inits.append("root(root)")
        this_root = "*this" if is_root else "root"
        for c in node.children.values():
            path = cpp_string(".".join(c.path))
            if c.kind == "section":
                inits.append(f"{c.name}({this_root}, source)")
            elif c.kind == "text" and not c.params:
                inits.append(f"{c.name}(source.text(u{path}))")
        if is_root:
            inits.append("locale_(locale)")
        for c in node.children.values():
            path = cpp_string(".".join(c.path))
            if c.kind == "text" and c.params:
                inits.append(f"{c.name}_(source.text(u{path}))")
            elif c.kind == "plural":
                inits.append(f"{c.name}_(source.plural(u{path}))")
        if inits:
            lines.append("    : " + ",\n      ".join(inits) + " {}")
        else:
            lines.append("{}")
        lines.append("")
        locale = "locale_" if is_root else "root.locale()"
        for c in node.children.values():
            if c.kind == "text" and c.params:
                args = ", ".join(f"{{u\"{p}\", {p}}}" for p in c.params)
                lines.append(f"QString {cls}::{c.name}({params_decl(c.params)}) const {{")
                lines.append(f"  return fillTemplate({c.name}_, {{{args}}});")
                lines.append("}")
                lines.append("")
            elif c.kind == "plural":
                params = ", ".join(["qint64 n"] + [f"const QString& {p}" for p in c.params])
                args = ", ".join(["{u\"n\", QString::number(n)}"] + [f"{{u\"{p}\", {p}}}" for p in c.params])
                lines.append(f"QString {cls}::{c.name}({params}) const {{")
                lines.append(f"  return fillTemplate({c.name}_.pick({locale}, n), {{{args}}});")
                lines.append("}")
                lines.append("")
    out.write("\n".join(lines))


def write_if_changed(path, text):
    path = Path(path)
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


class Buffer:
    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)

    def text(self):
        return "".join(self.parts) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--en", required=True)
    parser.add_argument("--ru", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args(argv)

    try:
        en_raw = load_json(args.en)
        ru_raw = load_json(args.ru)
    except GenError as e:
        print(f"gen_translations: {e}", file=sys.stderr)
        return 1

    errors = []
    en = classify(en_raw, [], args.en, errors)
    ru = classify(ru_raw, [], args.ru, errors, allow_null=True)
    if not errors:
        compare(en, ru, ru_raw, errors)
    if not errors:
        names = {}
        for node in sections_depth_first(en):
            cls = class_name(node.path)
            if cls in names:
                errors.append(f"{node.dotted()}: class {cls} also made by {names[cls]}")
            names[cls] = node.dotted()
    if errors:
        print("gen_translations: the translation files do not match:", file=sys.stderr)
        for e in errors:
            print(f"  {e}", file=sys.stderr)
        return 1

    out_dir = Path(args.out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    header, source = Buffer(), Buffer()
    write_header(en, header)
    write_source(en, source)
    write_if_changed(out_dir / "translations.h", header.text())
    write_if_changed(out_dir / "translations.cpp", source.text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
