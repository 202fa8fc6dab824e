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

HERE = pathlib.Path(__file__).resolve().parent


def validator_for(root, schemas):
    """A draft-6 validator of `root` that finds the other schemas by their $id: through the
    referencing registry where jsonschema has it (4.18 and later), else a RefResolver (Debian 12's
    4.10)."""
    checker = jsonschema.Draft6Validator.FORMAT_CHECKER
    try:
        from referencing import Registry, Resource
        from referencing.jsonschema import DRAFT6
    except ImportError:
        resolver = jsonschema.RefResolver("", root, store={s["$id"]: s for s in schemas})
        return jsonschema.Draft6Validator(root, resolver=resolver, format_checker=checker)
    registry = Registry().with_resources(
        (s["$id"], Resource.from_contents(s, default_specification=DRAFT6)) for s in schemas)
    return jsonschema.Draft6Validator(root, registry=registry, format_checker=checker)


def main():
    schemas = [json.loads(path.read_text()) for path in HERE.glob("*.json")]
    root = json.loads((HERE / "har.json").read_text())
    validator = validator_for(root, schemas)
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
