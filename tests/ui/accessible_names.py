"""The accessible tree of the real window as a screen reader reads it through AT-SPI: every
control that takes input is named, each with the name it must have, and no name is new
visible text (a field is named by its label, whose text the window shows).

Usage: accessible_names.py TITLE   (the window's caption; the window must be up or coming)
"""
import sys
import time

import pyatspi

# (role, name) of every control that a screen reader offers, in any order.
EXPECTED = sorted([
    ("text", "Папка, с которой начинать строить дерево:"),
    ("push button", "Выбрать папку"),
    ("text", "Уровень погружения в дерево:"),
    ("check box", "Выводить названия файлов"),
    ("text", "Префикс, обозначающий файл:"),
    ("panel", "Кодировка"),
    ("radio button", "Windows 1251"),
    ("radio button", "DOS 866"),
    ("check box", "Имена папок заглавными буквами"),
    ("check box", "Имена файлов строчными буквами"),
    ("check box", "Выводить только названия файлов"),
    ("panel", "Вид результата"),
    ("radio button", "Дерево"),
    ("radio button", "Плоский список"),
    ("text", "Файл, в который поместить результат:"),
    ("push button", "Выбрать файл"),
    ("push button", "Построить дерево"),
    ("push button", "Прервать"),
    ("push button", "Открыть результат"),
])
CONTROL_ROLES = {"text", "push button", "check box", "radio button", "panel"}


def find_application(title, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == title:
                return application
        time.sleep(0.2)
    return None


def walk(node, controls, labels):
    role = node.getRoleName()
    if role in CONTROL_ROLES:
        controls.append((role, node.name))
    elif role == "label":
        labels.add(node.name)
    for child in node:
        if child is not None:
            walk(child, controls, labels)


def read_controls(application, seconds):
    """(controls, labels) of the application's tree, once it holds every expected control
    or the time is up: the application is on the bus before its window is shown."""
    deadline = time.time() + seconds
    while True:
        controls, labels = [], set()
        walk(application, controls, labels)
        if len(controls) >= len(EXPECTED) or time.time() >= deadline:
            return controls, labels
        time.sleep(0.2)


def main():
    title = sys.argv[1]
    application = find_application(title, 30)
    if application is None:
        print(f"accessible_names: no application \"{title}\" on the accessibility bus")
        return 1
    controls, labels = read_controls(application, 30)
    failures = []
    for role, name in controls:
        print(f"accessible_names: {role}: {name!r}")
        if not name.strip():
            failures.append(f"a {role} without a name")
    if sorted(controls) != EXPECTED:
        missing = [c for c in EXPECTED if c not in controls]
        extra = [c for c in controls if c not in EXPECTED]
        failures.append(f"missing {missing}, unexpected {extra}")
    # A field's name is the text of its label, shown in the window.
    for role, name in controls:
        if role == "text" and name not in labels:
            failures.append(f"the field named {name!r} has no label showing that text")
    for failure in failures:
        print(f"accessible_names: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
