#!/usr/bin/python3
"""Prints, as JSON, the menus that an application shows right now, read through the accessibility
tree (AT-SPI): for each menu its entries with role, name, sensitivity, selection and place on the
screen. The application is named by its program name (argument 1). With "dialogs" as argument 2,
the dialogs it shows instead: for each its role, its title, the texts of its labels and the names
of its buttons, in the tree's order."""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ENTRY_ROLES = {"menu item", "check menu item", "radio menu item", "separator", "menu"}


def entry(node):
    states = node.get_state_set()
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return {
        "role": node.get_role_name(),
        "name": node.get_name(),
        "sensitive": states.contains(Atspi.StateType.SENSITIVE),
        "selected": states.contains(Atspi.StateType.SELECTED),
        "rect": [extents.x, extents.y, extents.width, extents.height],
    }


def menus_of(application):
    found = []
    for i in range(application.get_child_count()):
        window = application.get_child_at_index(i)
        if window is None or window.get_role_name() != "window":
            continue
        for j in range(window.get_child_count()):
            menu = window.get_child_at_index(j)
            if menu is None or menu.get_role_name() != "menu":
                continue
            if not menu.get_state_set().contains(Atspi.StateType.SHOWING):
                continue
            items = [menu.get_child_at_index(k) for k in range(menu.get_child_count())]
            found.append([entry(item) for item in items if item is not None and item.get_role_name() in ENTRY_ROLES])
    return found


DIALOG_ROLES = {"dialog", "alert", "file chooser"}
# The chooser's lists of files and places hold no button or label of the dialog's own.
SKIPPED_ROLES = {"table", "tree table", "list", "list box", "menu", "popup menu"}


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(node, labels, buttons):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None or not showing(child):
            continue
        role = child.get_role_name()
        if role in SKIPPED_ROLES:
            continue
        if role == "push button":
            buttons.append(child.get_name())
        elif role == "label" and child.get_name():
            labels.append(child.get_name())
        walk(child, labels, buttons)


def dialogs_of(application):
    found = []
    for i in range(application.get_child_count()):
        window = application.get_child_at_index(i)
        if window is None or window.get_role_name() not in DIALOG_ROLES or not showing(window):
            continue
        labels, buttons = [], []
        walk(window, labels, buttons)
        found.append({"role": window.get_role_name(), "title": window.get_name(), "labels": labels, "buttons": buttons})
    return found


def main():
    name = sys.argv[1]
    read = dialogs_of if sys.argv[2:] == ["dialogs"] else menus_of
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_name() == name:
            found.extend(read(application))
    json.dump(found, sys.stdout)


if __name__ == "__main__":
    main()
