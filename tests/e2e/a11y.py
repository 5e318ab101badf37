"""What a screen reader sees of the running program, read through AT-SPI with pyatspi.

  a11y.py tree             prints the program's accessible tree, one object a line:
                           indentation, role, 'name', states, and [actions]
  a11y.py press ROLE NAME  performs the first action of the first object of that role and name
  a11y.py events FILE      writes the events a screen reader listens to into FILE, one a line:
                           event type, then the source's role and 'name'; "ready" comes first
"""
import sys

import pyatspi

PROGRAM = "brenvik"
STATES = [
    (pyatspi.STATE_ENABLED, "enabled"),
    (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_SELECTED, "selected"),
    (pyatspi.STATE_SHOWING, "showing"),
]


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            return app
    return None


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def describe(node):
    states = node.getState()
    shown = [name for state, name in STATES if states.contains(state)]
    line = f"{node.getRoleName()} '{node.name}' {','.join(shown)}"
    names = actions(node)
    return line + (f" [{','.join(names)}]" if names else "")


def walk(node, depth=0):
    yield depth, node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def tree():
    app = program()
    if app is None:
        sys.exit(f"{PROGRAM} is not on the accessibility bus")
    for depth, node in walk(app):
        print("  " * depth + describe(node))


def press(role, name):
    app = program()
    if app is None:
        sys.exit(f"{PROGRAM} is not on the accessibility bus")
    for _, node in walk(app):
        if node.getRoleName() == role and node.name == name:
            node.queryAction().doAction(0)
            return
    sys.exit(f"no {role} '{name}'")


def events(path):
    out = open(path, "w", buffering=1)

    def record(event):
        try:
            source = event.source
            if source.getApplication().name != PROGRAM:
                return
            detail = f" {event.detail1}" if event.type.startswith("object:state-changed") else ""
            out.write(f"{event.type}{detail} {source.getRoleName()} '{source.name}'\n")
        except Exception as error:  # the source may be gone by the time we ask
            out.write(f"{event.type} <{error}>\n")

    for kind in ["focus:", "object:state-changed:focused", "object:state-changed:selected",
                 "object:state-changed:showing", "object:children-changed"]:
        pyatspi.Registry.registerEventListener(record, kind)
    out.write("ready\n")
    pyatspi.Registry.start()


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "tree":
        tree()
    elif command == "press" and len(sys.argv) == 4:
        press(sys.argv[2], sys.argv[3])
    elif command == "events" and len(sys.argv) == 3:
        events(sys.argv[2])
    else:
        sys.exit(__doc__)
