#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks a Yomitan dictionary zip against the format's published rules
(those of Yomitan's JSON schemas for the index, term bank v3 and structured
content, written out here as checks of our own) and against the entries it
must hold.

    check_yomitan.py ZIP EXPECTED

EXPECTED is a JSON file: {"title": ..., "description": ..., "keys": [...],
"entries": [{"key": ..., "reading": ..., "lines": [...]}, ...]}, the entries
in file order. Prints every problem found, and exits 1 if there is one.
"""
import json
import re
import sys
import urllib.parse
import zipfile

problems = []


def problem(where, text):
    if len(problems) < 50:
        problems.append(f"{where}: {text}")


LANGUAGE = re.compile(r"^[a-z]{2,3}$")
INDEX_TYPES = {
    "title": str, "revision": str, "minimumYomitanVersion": str, "sequenced": bool,
    "format": int, "version": int, "author": str, "isUpdatable": bool, "indexUrl": str,
    "downloadUrl": str, "url": str, "description": str, "attribution": str,
    "sourceLanguage": str, "targetLanguage": str, "frequencyMode": str, "tagMeta": dict,
}


def check_index(index):
    if not isinstance(index, dict):
        return problem("index.json", "not an object")
    for name in ("title", "revision"):
        if name not in index:
            problem("index.json", f"no {name}")
    if "format" not in index and "version" not in index:
        problem("index.json", "neither format nor version")
    for name, value in index.items():
        kind = INDEX_TYPES.get(name)
        if kind is None:
            problem("index.json", f"unknown property {name}")
        elif not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
            problem("index.json", f"{name} is not a {kind.__name__}")
    for name in ("format", "version"):
        if name in index and index[name] not in (1, 2, 3):
            problem("index.json", f"{name} {index[name]} is not 1, 2 or 3")
    for name in ("sourceLanguage", "targetLanguage"):
        if name in index and not LANGUAGE.match(str(index[name])):
            problem("index.json", f"{name} is no ISO language code")
    if index.get("isUpdatable") is not None and (
            index["isUpdatable"] is not True or "indexUrl" not in index or "downloadUrl" not in index):
        problem("index.json", "isUpdatable without its URLs")


# Structured content: the tags and the properties each may have.
DATA = "data"
TAG_PROPERTIES = {
    ("br",): {"tag", DATA},
    ("ruby", "rt", "rp", "table", "thead", "tbody", "tfoot", "tr"): {"tag", "content", DATA, "lang"},
    ("td", "th"): {"tag", "content", DATA, "colSpan", "rowSpan", "style", "lang"},
    ("span", "div", "ol", "ul", "li", "details", "summary"):
        {"tag", "content", DATA, "style", "title", "open", "lang"},
    ("a",): {"tag", "content", "href", "lang"},
}
STYLE_ENUMS = {
    "fontStyle": {"normal", "italic"}, "fontWeight": {"normal", "bold"},
    "verticalAlign": {"baseline", "sub", "super", "text-top", "text-bottom", "middle", "top", "bottom"},
    "textAlign": {"start", "end", "left", "right", "center", "justify", "justify-all", "match-parent"},
}
STYLE_PROPERTIES = {
    "fontStyle", "fontWeight", "fontSize", "color", "background", "backgroundColor",
    "textDecorationLine", "textDecorationStyle", "textDecorationColor", "borderColor",
    "borderStyle", "borderRadius", "borderWidth", "clipPath", "verticalAlign", "textAlign",
    "textEmphasis", "textShadow", "margin", "marginTop", "marginLeft", "marginRight",
    "marginBottom", "padding", "paddingTop", "paddingLeft", "paddingRight", "paddingBottom",
    "wordBreak", "whiteSpace", "cursor", "listStyleType",
}
HREF = re.compile(r"^(?:https?:|\?)")


def check_content(where, content, links):
    if isinstance(content, str):
        return
    if isinstance(content, list):
        for item in content:
            check_content(where, item, links)
        return
    if not isinstance(content, dict):
        return problem(where, f"content that is neither text, list nor element: {content!r}")
    tag = content.get("tag")
    allowed = next((props for tags, props in TAG_PROPERTIES.items() if tag in tags), None)
    if allowed is None:
        return problem(where, f"an element with the tag {tag!r}, which the format has not")
    for name in content:
        if name not in allowed:
            problem(where, f"<{tag}> with the property {name}")
    if DATA in content and not (isinstance(content[DATA], dict) and
                                all(isinstance(v, str) for v in content[DATA].values())):
        problem(where, f"<{tag}> data that is not an object of strings")
    style = content.get("style")
    if style is not None:
        if not isinstance(style, dict):
            problem(where, f"<{tag}> style that is no object")
        else:
            for name, value in style.items():
                if name not in STYLE_PROPERTIES:
                    problem(where, f"style property {name}")
                elif name in STYLE_ENUMS and value not in STYLE_ENUMS[name]:
                    problem(where, f"style {name}: {value!r}")
    if tag == "a":
        href = content.get("href")
        if not isinstance(href, str) or not HREF.match(href):
            problem(where, f"a link whose href is no URL or query: {href!r}")
        else:
            links.append((href, content.get("content")))
    if "content" in content:
        check_content(where, content["content"], links)


def text_of(content):
    if isinstance(content, str):
        return content
    if isinstance(content, list):
        return "".join(text_of(item) for item in content)
    return text_of(content.get("content", "")) if isinstance(content, dict) else ""


def check_term(where, term, keys):
    """The rules for one term; returns its key, reading, lines and sequence."""
    if not isinstance(term, list) or len(term) != 8:
        problem(where, "a term that is not an array of eight items")
        return None
    expression, reading, definition_tags, rules, score, glossary, sequence, term_tags = term
    kinds = [(expression, str, "the term"), (reading, str, "the reading"), (rules, str, "the rules"),
             (term_tags, str, "the term tags"), (glossary, list, "the glossary")]
    for value, kind, name in kinds:
        if not isinstance(value, kind):
            problem(where, f"{name} is not a {kind.__name__}")
    if definition_tags is not None and not isinstance(definition_tags, str):
        problem(where, "the definition tags are neither text nor null")
    if isinstance(score, bool) or not isinstance(score, (int, float)):
        problem(where, "the score is no number")
    if isinstance(sequence, bool) or not isinstance(sequence, int):
        problem(where, "the sequence is no integer")
    lines = []
    links = []
    for item in glossary if isinstance(glossary, list) else []:
        if isinstance(item, str):
            lines.append(item)
            continue
        if isinstance(item, list):
            # A deinflection: [uninflected term, [rules]].
            continue
        if not isinstance(item, dict) or item.get("type") not in ("text", "image", "structured-content"):
            problem(where, f"a definition of no known type: {item!r}"[:200])
            continue
        required = {"text": "text", "image": "path", "structured-content": "content"}[item["type"]]
        if required not in item:
            problem(where, f"a {item['type']} definition without its {required}")
        if item["type"] == "structured-content":
            if set(item) != {"type", "content"}:
                problem(where, f"structured content with {sorted(set(item) - {'type', 'content'})}")
            check_content(where, item.get("content"), links)
            blocks = item.get("content")
            lines.extend(text_of(block) for block in (blocks if isinstance(blocks, list) else [blocks]))
    for href, content in links:
        query = urllib.parse.parse_qs(href[1:]) if href.startswith("?") else {}
        target = query.get("query", [None])[0]
        if target != text_of(content):
            problem(where, f"a link to {target!r} that shows {text_of(content)!r}")
        if target not in keys:
            problem(where, f"a link to {target!r}, which is no key")
        if query.get("wildcards") != ["off"]:
            problem(where, f"a link without wildcards=off: {href}")
    return expression, reading, lines, sequence


def main():
    archive_name, expected_name = sys.argv[1], sys.argv[2]
    with open(expected_name, encoding="utf-8") as f:
        expected = json.load(f)
    keys = set(expected["keys"])
    with zipfile.ZipFile(archive_name) as archive:
        bad = archive.testzip()
        if bad is not None:
            problem(archive_name, f"{bad} does not inflate to its CRC")
        infos = archive.infolist()
        names = [info.filename for info in infos]
        banks = sorted((n for n in names if n.startswith("term_bank_")),
                       key=lambda n: int(re.sub(r"\D", "", n) or 0))
        if "index.json" not in names:
            problem(archive_name, "no index.json")
        if [f"term_bank_{i}.json" for i in range(1, len(banks) + 1)] != banks:
            problem(archive_name, f"the term banks are not numbered 1 to N: {banks}")
        others = set(names) - set(banks) - {"index.json"}
        if others:
            problem(archive_name, f"files beside the banks and the index: {sorted(others)}")
        for info in infos:
            if info.date_time != (1980, 1, 1, 0, 0, 0):
                problem(info.filename, f"not the fixed time: {info.date_time}")
            if info.compress_type != zipfile.ZIP_DEFLATED:
                problem(info.filename, "not deflated")
        index = json.loads(archive.read("index.json")) if "index.json" in names else {}
        check_index(index)
        if index.get("format") != 3 or index.get("sourceLanguage") != "ja" or index.get("sequenced") is not True:
            problem("index.json", "not format 3, sourceLanguage ja, sequenced")
        if index.get("title") != expected["title"]:
            problem("index.json", f"the title {index.get('title')!r}, not {expected['title']!r}")
        if index.get("description", "") != expected["description"]:
            problem("index.json", "not the description of the preamble")
        got = []
        for bank in banks:
            terms = json.loads(archive.read(bank))
            if not isinstance(terms, list):
                problem(bank, "not an array")
                continue
            if len(terms) > 10000:
                problem(bank, f"{len(terms)} terms, more than 10,000")
            for i, term in enumerate(terms):
                checked = check_term(f"{bank}[{i}]", term, keys)
                if checked:
                    got.append(checked)
    sequences = [term[3] for term in got]
    if sequences != list(range(1, len(got) + 1)):
        problem(archive_name, "the sequence numbers do not run 1, 2, 3... in file order")
    entries = expected["entries"]
    if len(got) != len(entries):
        problem(archive_name, f"{len(got)} terms for {len(entries)} entries")
    for (expression, reading, lines, _), entry in zip(got, entries):
        if (expression, reading, lines) != (entry["key"], entry["reading"], entry["lines"]):
            problem(archive_name, f"the term {expression!r} holds {lines!r}"[:300] +
                    f", not {entry['lines']!r}"[:300])
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
