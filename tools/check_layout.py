#!/usr/bin/env python3
"""Checks that inside each layer a domain folder includes only its own folder and the folders
below it. The order of the folders is the layering of the domains; files at a layer's top (its
face) may include any folder."""
import os
import re
import sys

LAYERS = {
    'core/src': ['base', 'url', 'shell', 'apps', 'links', 'network', 'bridge', 'windows',
                 'reminders', 'records', 'desktop', 'updates'],
    'framework/src': ['base', 'shell', 'network', 'windows', 'application', 'desktop'],
    'plugins/app-host/src': ['host', 'apps', 'records', 'network', 'windows', 'links',
                             'reminders', 'bridge', 'desktop', 'launcher', 'updates'],
}
# Test folders whose headers stand on one include path with the layers' own: the app-host tests
# include the framework's and the core's test support.
TEST_INCLUDE_PATHS = ['framework/tests', 'plugins/app-host/tests', 'core/tests']
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = path.split('/')
    return parts[0] if len(parts) > 1 else ''


def check_layer(root, layer, order):
    problems = []
    rank = {name: i for i, name in enumerate(order)}
    base = os.path.join(root, layer)
    for dirpath, _, files in os.walk(base):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), base)
            own = folder_of(rel)
            if own and own not in rank:
                problems.append(f'{layer}/{rel}: folder "{own}" has no place in the layer order')
                continue
            text = open(os.path.join(dirpath, name), encoding='utf-8').read()
            for target in INCLUDE.findall(text):
                other = folder_of(target)
                # A header that this layer does not hold comes from a layer below.
                if not os.path.exists(os.path.join(base, target)):
                    continue
                if not own or other == own or other not in rank:
                    continue
                if rank[other] > rank[own]:
                    problems.append(f'{layer}/{rel}: includes "{target}" from a higher folder')
    return problems


def shared_paths(root):
    # The same include path in two layers (or test folders) would make an include name the wrong
    # header.
    seen = {}
    problems = []
    for layer in [*LAYERS, *TEST_INCLUDE_PATHS]:
        base = os.path.join(root, layer)
        for dirpath, _, files in os.walk(base):
            for name in files:
                if name.endswith('.h'):
                    rel = os.path.relpath(os.path.join(dirpath, name), base)
                    if rel in seen:
                        problems.append(f'{layer}/{rel}: also in {seen[rel]}')
                    seen[rel] = layer
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    problems = []
    for layer, order in LAYERS.items():
        problems += check_layer(root, layer, order)
    problems += shared_paths(root)
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
