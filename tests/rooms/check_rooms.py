#!/usr/bin/env python3
"""Checks that the arrows between the rooms of our components run one way.

The report runner's rooms are stages of a report's way from the request to the page; each is a static
library that may include and link only the rooms below it. The components' other rooms sit below the
runner (none includes it) and the lookup below the data session that shows it. And no two files anywhere
include each other.

    check_rooms.py SOURCE_DIR

Prints every arrow that runs the wrong way, with the file or CMakeLists.txt it is in; exits 1 if there are
any.
"""
import os
import re
import sys

# The runner's rooms from the bottom up, with their libraries; "" is the runner itself, on top.
RUNNER_ROOMS = ["report", "pages", "rows", "pdf", "output", "production", "preview", ""]
RUNNER_LIBRARIES = {
    "suite_report": "report",
    "suite_report_pages": "pages",
    "suite_report_rows": "rows",
    "suite_report_pdf": "pdf",
    "suite_report_output": "output",
    "suite_report_production": "production",
    "suite_report_preview": "preview",
    "suite_report_runner": "",
}
# Rooms of our components that none of whose files may include the runner, and what else each must not include.
BELOW_THE_RUNNER = {
    "jobs": ["suite/lookup", "suite/data_session", "suite/odbc", "suite/platform"],
    "odbc": ["suite/lookup", "suite/data_session"],
    "platform": ["suite/lookup", "suite/data_session"],
    "lookup": ["suite/data_session", "suite/utility", "suite/toolbar", "suite/login"],
    "data_session": ["suite/toolbar", "suite/login"],
    "utility": ["suite/data_session", "suite/lookup"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.DOTALL)


def sources(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp", ".c")):
                yield os.path.relpath(os.path.join(base, name), root)


def resolve(root, path, include):
    """The repository path an include names: beside the file first, else from the top."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), include))
    return beside if os.path.exists(os.path.join(root, beside)) else include


def runner_room(path):
    prefix = "suite/report_runner/"
    if not path.startswith(prefix):
        return None
    rest = path[len(prefix):]
    return rest.split("/", 1)[0] if "/" in rest else ""


def main(root):
    wrong = []
    includes = {}
    for folder in ("app", "bench", "catalog", "components", "fuzz", "runtime", "session", "report_window",
                   "suite", "tests"):
        for path in sources(root, folder):
            with open(os.path.join(root, path), encoding="utf-8") as f:
                includes[path] = {resolve(root, path, i) for i in INCLUDE.findall(f.read())}

    for path, included in sorted(includes.items()):
        room = runner_room(path)
        for target in sorted(included):
            target_room = runner_room(target)
            if room is not None and target_room is not None and \
                    RUNNER_ROOMS.index(target_room) > RUNNER_ROOMS.index(room):
                wrong.append(f"{path} includes {target}: the {room or 'runner'} room is below the "
                             f"{target_room or 'runner'} room")
            parts = path.split("/")
            if len(parts) > 2 and parts[0] == "suite" and parts[1] in BELOW_THE_RUNNER:
                for above in ["suite/report_runner"] + BELOW_THE_RUNNER[parts[1]]:
                    if target.startswith(above + "/"):
                        wrong.append(f"{path} includes {target}: suite/{parts[1]} is below {above}")
            if target in includes and path in includes[target] and path < target:
                wrong.append(f"{path} and {target} include each other")

    for base, _, names in os.walk(os.path.join(root, "suite", "report_runner")):
        if "CMakeLists.txt" not in names:
            continue
        cmake = os.path.relpath(os.path.join(base, "CMakeLists.txt"), root)
        with open(os.path.join(root, cmake), encoding="utf-8") as f:
            text = re.sub(r"#.*", "", f.read())
        for target, arguments in LINK.findall(text):
            if target not in RUNNER_LIBRARIES:
                continue
            room = RUNNER_LIBRARIES[target]
            for library in arguments.split():
                if library in RUNNER_LIBRARIES and \
                        RUNNER_ROOMS.index(RUNNER_LIBRARIES[library]) >= RUNNER_ROOMS.index(room):
                    wrong.append(f"{cmake}: {target} links {library}, which is not below it")

    for line in wrong:
        print(line)
    print(f"{len(includes)} files read: {len(wrong)} arrows the wrong way")
    return 1 if wrong else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
