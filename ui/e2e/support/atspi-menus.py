#!/usr/bin/python3
"""Prints, as JSON, the menus that an application shows right now, read through the accessibility
tree (AT-SPI): for each menu its entries with role, name, sensitivity, selection and place on the
screen. The application is named by its program name (argument 1)."""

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


def main():
    name = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    menus = []
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_name() == name:
            menus.extend(menus_of(application))
    json.dump(menus, sys.stdout)


if __name__ == "__main__":
    main()
