#!/usr/bin/env python3
"""check_layering.py ROOT ROOM_MAP [--format NAME=ROOM[,ROOM...]]...: every
#include in a room's files reaches only its own room or a room it links.

ROOM_MAP has one line per room (cmake/Rooms.cmake writes it from the targets):
    target<TAB>path prefixes<TAB>rooms it links
A prefix ending in "/" takes a folder, any other names one file; a file belongs
to the room of its longest matching prefix. An include is resolved the way the
compiler finds it (quoted: the including file's folder first, then ROOT;
angled: ROOT); one that resolves to no file under ROOT is a standard, system
or generated header and is not ours to check. One that resolves to a file of
the repository outside every room (tests/, tools/) is an error too: product
code may not reach into them. Arrows between rooms must not form a cycle.

Each --format names the rooms of one plug-in format's boundary. No room
outside them may reach one of them, directly or through other rooms (the core
knows no plug-in format), and the rooms of two formats never reach each other.

Exit status 0 when the layering holds, 1 with one line per fault otherwise.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cpp", ".S")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def read_rooms(path):
    rooms = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or not fields[1].split():
                sys.exit("%s:%d: expected target<TAB>prefixes<TAB>links" % (path, number))
            rooms[fields[0]] = {"prefixes": fields[1].split(), "links": set(fields[2].split())}
    return rooms


def arrow_faults(rooms):
    faults = []
    for name, room in rooms.items():
        for link in sorted(room["links"] - rooms.keys()):
            faults.append("room %s links %s, which is not a room" % (name, link))
    # Depth-first search; a link back to a room on the current path is a cycle.
    state = {}

    def visit(name, path):
        state[name] = "open"
        for link in sorted(rooms[name]["links"] & rooms.keys()):
            if state.get(link) == "open":
                cycle = path[path.index(link):] + [link]
                faults.append("the arrows form a cycle: " + " -> ".join(cycle))
            elif link not in state:
                visit(link, path + [link])
        state[name] = "done"

    for name in sorted(rooms):
        if name not in state:
            visit(name, [name])
    return faults


def reach(rooms, start):
    """Every room start reaches through the arrows, itself excluded."""
    seen, todo = set(), [start]
    while todo:
        for link in rooms[todo.pop()]["links"] & rooms.keys():
            if link not in seen:
                seen.add(link)
                todo.append(link)
    seen.discard(start)
    return seen


def format_faults(rooms, formats):
    faults = []
    format_of = {}
    for name, members in formats.items():
        for room in members:
            if room not in rooms:
                faults.append("format %s names %s, which is not a room" % (name, room))
            format_of[room] = name
    for room in sorted(rooms):
        mine = format_of.get(room)
        for reached in sorted(reach(rooms, room)):
            theirs = format_of.get(reached)
            if theirs is None or theirs == mine:
                continue
            if mine is None:
                faults.append("room %s reaches %s, a room of format %s: the core knows no plug-in format"
                              % (room, reached, theirs))
            else:
                faults.append("room %s of format %s reaches %s of format %s: the boundaries never include "
                              "each other" % (room, mine, reached, theirs))
    return faults


def parse_formats(arguments):
    formats = {}
    while arguments:
        if arguments[0] != "--format" or len(arguments) < 2 or "=" not in arguments[1]:
            sys.exit("usage: check_layering.py ROOT ROOM_MAP [--format NAME=ROOM[,ROOM...]]...")
        name, members = arguments[1].split("=", 1)
        formats[name] = [m for m in members.split(",") if m]
        arguments = arguments[2:]
    return formats


def owner(relative, prefixes):
    """The room of a repository path: the one with the longest matching prefix."""
    best, best_length = None, -1
    for prefix, room in prefixes:
        matches = relative.startswith(prefix) if prefix.endswith("/") else relative == prefix
        if matches and len(prefix) > best_length:
            best, best_length = room, len(prefix)
    return best


def room_files(root, rooms):
    faults, files = [], set()
    for name, room in rooms.items():
        for prefix in room["prefixes"]:
            place = os.path.join(root, prefix)
            if prefix.endswith("/") and os.path.isdir(place):
                for folder, _, names in os.walk(place):
                    files.update(os.path.join(folder, n) for n in names if n.endswith(SOURCE_SUFFIXES))
            elif not prefix.endswith("/") and os.path.isfile(place):
                files.add(place)
            else:
                faults.append("room %s names %s, which is not in the tree" % (name, prefix))
    return faults, sorted(files)


def resolve(root, including, quote, spelled):
    candidates = [os.path.join(os.path.dirname(including), spelled)] if quote == '"' else []
    candidates.append(os.path.join(root, spelled))
    for candidate in candidates:
        if os.path.isfile(candidate):
            relative = os.path.relpath(os.path.realpath(candidate), root)
            return None if relative.startswith("..") else relative.replace(os.sep, "/")
    return None


def check(root, rooms, formats=None):
    root = os.path.realpath(root)
    prefixes = [(prefix, name) for name, room in rooms.items() for prefix in room["prefixes"]]
    faults = arrow_faults(rooms) + format_faults(rooms, formats or {})
    missing, files = room_files(root, rooms)
    faults += missing
    checked = 0
    for path in files:
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        room = owner(relative, prefixes)
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                found = INCLUDE.match(line)
                if not found:
                    continue
                target = resolve(root, path, found.group(1), found.group(2))
                if target is None:
                    continue
                checked += 1
                target_room = owner(target, prefixes)
                where = "%s:%d: includes %s" % (relative, number, target)
                if target_room is None:
                    faults.append("%s, which belongs to no room: product code may not reach it" % where)
                elif target_room != room and target_room not in rooms[room]["links"]:
                    faults.append("%s from room %s, which %s does not link (declare the arrow with "
                                  "target_link_libraries if it is meant)" % (where, target_room, room))
    return faults, len(files), checked


def main(arguments):
    if len(arguments) < 3:
        sys.exit("usage: check_layering.py ROOT ROOM_MAP [--format NAME=ROOM[,ROOM...]]...")
    rooms = read_rooms(arguments[2])
    formats = parse_formats(arguments[3:])
    faults, files, checked = check(arguments[1], rooms, formats)
    for fault in faults:
        print(fault)
    print("%d rooms, %d files, %d includes of ours: %s"
          % (len(rooms), files, checked, "%d faults" % len(faults) if faults else "the layering holds"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
