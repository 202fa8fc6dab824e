#!/usr/bin/env python3
"""Checks HAR files against the HAR 1.2 JSON schema kept beside this script (har-schema 2.0.0).

    validate.py FILE...

Exits 0 when every file is valid, 1 with the first problems of each other file on standard error. Formats
(date-time, ipv4, ipv6) are checked too: the schema's serverIPAddress needs them to tell v4 from v6.
"""
import json
import pathlib
import sys

import jsonschema
from referencing import Registry, Resource
from referencing.jsonschema import DRAFT6

HERE = pathlib.Path(__file__).resolve().parent


def main():
    resources = []
    for path in HERE.glob("*.json"):
        schema = json.loads(path.read_text())
        resources.append((schema["$id"], Resource.from_contents(schema, default_specification=DRAFT6)))
    registry = Registry().with_resources(resources)
    root = json.loads((HERE / "har.json").read_text())
    validator = jsonschema.Draft6Validator(root, registry=registry, format_checker=jsonschema.Draft6Validator.FORMAT_CHECKER)
    invalid = 0
    for name in sys.argv[1:]:
        document = json.loads(pathlib.Path(name).read_text(encoding="utf-8"))
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors[:10]:
            print(f"{name}: {'/'.join(map(str, error.absolute_path))}: {error.message}", file=sys.stderr)
        invalid += bool(errors)
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.exit(main())
