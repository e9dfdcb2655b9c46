#!/usr/bin/env python3
"""kestrune-cli --gitignore against git itself.

Fixture repositories are built from .gitignore files of the kinds real projects have
(C++, Node, Python, Java, editors), nested and negated, with $GIT_DIR/info/exclude and a
user's excludes file. What git leaves out is asked of `git check-ignore --no-index`, walked
top down: an ignored folder is not entered. The program must list exactly the other entries,
in the order of its listing without --gitignore, in both views, reading with one thread and
with 32, from the top of a repository, from a folder inside one and outside any.

    gitignore_oracle.py KESTRUNE_CLI
"""
import os
import subprocess
import sys
import tempfile

CLI = sys.argv[1]

ROOT_IGNORE = r"""# C++ and CMake
/build/
build-*/
*.o
*.obj
*.a
*.so
*.so.*
!libkeep.so
CMakeCache.txt
CMakeFiles/
cmake-build-*/
compile_commands.json
*~
.DS_Store
\#*#
/out
docs/_build/
**/generated/**
!**/generated/keep.txt
trailing\ 
spaces.txt   
\!important
*.log
!important.log
logs/**/debug.log
a/**/b
tmp*/
"""

WEB_IGNORE = """# Node
node_modules/
dist
.cache/
npm-debug.log*
yarn-error.log
*.tsbuildinfo
.env
.env.*
!.env.example
coverage/
/public/build
"""

PY_IGNORE = """\ufeff# Python\r
__pycache__/\r
*.py[cod]\r
*$py.class\r
.venv/\r
venv/\r
*.egg-info/\r
.pytest_cache/\r
build/\r
!build/\r
[!a-m]*.tmp\r
"""

JAVA_IGNORE = """# Java
target/
*.class
*.jar
!gradle/wrapper/gradle-wrapper.jar
.gradle
out/
*.iml
bin/
!src/main/resources/bin/
[abc
"""

JAVA_MAIN_IGNORE = """*.tmp
!keep.tmp
/resources/secret*
"""

USER_IGNORE = """# editors
.vscode/
.idea/
*.swp
*.swo
.*.sw?
Thumbs.db
[Dd]esktop.ini
"""

INFO_EXCLUDE = """local-notes.md
/scratch/
"""

FILES = """
README.md main.cpp main.o libkeep.so libfoo.so libfoo.so.1 CMakeCache.txt compile_commands.json
notes.txt~ .DS_Store #autosave# trailing\x20 spaces.txt !important important.log other.log
local-notes.md Thumbs.db desktop.ini Desktop.ini .main.cpp.swp .vscode/settings.json
build/x.o build/y.txt build-release/z out/result out2/result
src/core/a.cpp src/core/a.o src/core/CMakeFiles/x src/generated/g.cpp src/generated/keep.txt
src/generated/sub/keep.txt docs/_build/index.html docs/index.md
logs/debug.log logs/2024/debug.log logs/2024/info.log a/b a/x/b a/x/y/b/c a/c
tmp1/f tmp-2/f tmpfile scratch/s src/scratch/s
web/package.json web/node_modules/lodash/index.js web/dist/app.js web/src/dist
web/.cache/x web/npm-debug.log.1 web/yarn-error.log web/a.tsbuildinfo web/.env web/.env.local
web/.env.example web/coverage/lcov.info web/public/build/b.js web/public/index.html
web/src/public/build/keep.js web/src/index.ts web/.idea/workspace.xml
py/app.py py/app.pyc py/app.pyo py/x$py.class py/__pycache__/app.cpython-311.pyc
py/.venv/bin/python py/venv/lib/x py/pkg.egg-info/PKG-INFO py/.pytest_cache/v
py/build/lib/app.py py/z.tmp py/b.tmp py/sub/y.tmp
java/pom.xml java/target/classes/A.class java/A.class java/lib.jar
java/gradle/wrapper/gradle-wrapper.jar java/gradle/wrapper/gradle-wrapper.properties
java/.gradle/caches/x java/out/y java/app.iml java/bin/run java/src/main/resources/bin/tool
java/src/main/resources/secret.txt java/src/main/resources/public.txt java/src/main/x.tmp
java/src/main/keep.tmp java/src/main/java/App.java java/src/main/java/resources/secret.txt
java/src/test/resources/secret.txt java/[abc java/.idea/misc.xml
""".split()


def make_tree(top):
    for relative in FILES:
        path = os.path.join(top, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("x")
    for relative, text in [
        (".gitignore", ROOT_IGNORE), ("web/.gitignore", WEB_IGNORE), ("py/.gitignore", PY_IGNORE),
        ("java/.gitignore", JAVA_IGNORE), ("java/src/main/.gitignore", JAVA_MAIN_IGNORE),
    ]:
        with open(os.path.join(top, relative), "w", newline="") as f:
            f.write(text)
    os.makedirs(os.path.join(top, "emptydir"))
    os.symlink("src", os.path.join(top, "link-to-src"))


def walk(top):
    """Every entry below `top` ("/"-separated paths relative to it), folders top down."""
    found = []
    for folder, dirs, files in os.walk(top):
        below = os.path.relpath(folder, top)
        for name in dirs + files:
            found.append(name if below == "." else below + "/" + name)
    return found


def ignored_by_git(repo, paths, env):
    """The paths (relative to `repo`) that git check-ignore --no-index says are ignored."""
    out = subprocess.run(["git", "-C", repo, "check-ignore", "--no-index", "--stdin", "-z", "-v", "-n"],
                         input="\0".join(paths) + "\0", capture_output=True, text=True, env=env)
    fields = out.stdout.split("\0")
    ignored = set()
    for i in range(0, len(fields) - 1, 4):
        source, pattern, path = fields[i], fields[i + 2], fields[i + 3]
        if source and not pattern.startswith("!"):
            ignored.add(path)
    return ignored


def run_cli(args, env):
    out = subprocess.run([CLI, "--utf8", "--lf", "-o", "-"] + args, capture_output=True, env=env)
    return out.returncode, out.stdout.decode(), out.stderr.decode()


def tree_lines(entries, is_folder):
    """The tree view of `entries` (paths relative to the start, in listing order)."""
    lines = []
    for i, path in enumerate(entries):
        parts = path.split("/")
        line = ""
        for depth in range(1, len(parts) + 1):
            # Whether the entry at `depth` on this path has a later sibling.
            own = "/".join(parts[:depth])
            later = next_sibling(entries, own)
            if depth < len(parts):
                line += "|   " if later else "    "
            else:
                line += ("|---" if later else "`---") + ("" if is_folder(path) else ">") + parts[-1]
        lines.append(line)
    return lines


def next_sibling(entries, own):
    parent = own.rsplit("/", 1)[0] if "/" in own else ""
    index = entries.index(own)
    for p in entries[index + 1:]:
        p_parent = p.rsplit("/", 1)[0] if "/" in p else ""
        if p_parent == parent:
            return True
        if not (p.startswith(parent + "/") if parent else True):
            return False
    return False


def check(start, repo, env, failures):
    """Compares the listings of `start` (below `repo`, or outside any when repo is None)."""
    code, plain, _ = run_cli(["--flat", start, "255"], env)
    prefix = start.rstrip("/") + "/"
    order = [line[len(prefix):] for line in plain.splitlines()[1:]]
    if repo is None:
        # Outside a repository only the .gitignore files at and below the start folder count;
        # git is asked in a copy made a repository, without the user's excludes file.
        shadow_env = dict(env, HOME=env["HOME"] + "/nobody")
        subprocess.run(["git", "init", "-q", start], check=True, env=shadow_env)
        ignored = ignored_by_git(start, order, shadow_env)
        subprocess.run(["rm", "-rf", os.path.join(start, ".git")], check=True)
        below = ""
    else:
        below = os.path.relpath(start, repo)
        below = "" if below == "." else below + "/"
        ignored = ignored_by_git(repo, [below + p for p in order], env)
    expected = []
    left_out = []
    for p in order:
        parts = p.split("/")
        if ".git" in parts or any(below + "/".join(parts[:k]) in ignored for k in range(1, len(parts) + 1)):
            continue
        expected.append(p)
    for jobs in ("1", "32"):
        code, out, err = run_cli(["--gitignore", "-j", jobs, "--flat", start, "255"], env)
        got = [line[len(prefix):] for line in out.splitlines()[1:]]
        if code != 0 or got != expected:
            failures.append(f"flat -j {jobs} from {start}: exit {code} {err}\n"
                            f"  missing {sorted(set(expected) - set(got))}\n"
                            f"  extra {sorted(set(got) - set(expected))}\n"
                            f"  same entries in another order: {sorted(got) == sorted(expected)}")
        code, out, err = run_cli(["--gitignore", "-j", jobs, start, "255"], env)
        # A link to a folder is shown as a folder.
        want = tree_lines(expected, lambda p: os.path.isdir(os.path.join(start, p)))
        if code != 0 or out.splitlines()[1:] != want:
            failures.append(f"tree -j {jobs} from {start}: exit {code} {err}")
    return len(expected), len(order)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.makedirs(os.path.join(home, "nobody"))
        with open(os.path.join(home, "editors.ignore"), "w") as f:
            f.write(USER_IGNORE)
        with open(os.path.join(home, ".gitconfig"), "w") as f:
            f.write('[user]\n\tname = x\n\temail = x@example.org\n[core]\n\t# the editors\n'
                    '\texcludesFile = "~/editors.ignore" ; here\n')
        env = {"PATH": os.environ["PATH"], "HOME": home, "GIT_CONFIG_NOSYSTEM": "1",
               "LC_ALL": "C"}
        repo = os.path.join(tmp, "repo")
        make_tree(repo)
        subprocess.run(["git", "init", "-q", repo], check=True, env=env)
        with open(os.path.join(repo, ".git", "info", "exclude"), "a") as f:
            f.write(INFO_EXCLUDE)
        for start in (repo, os.path.join(repo, "java"), os.path.join(repo, "java", "src"),
                      os.path.join(repo, "web")):
            kept, total = check(start, repo, env, failures)
            print(f"{start}: {kept} of {total} entries listed")
            if kept == total or kept == 0:
                failures.append(f"{start}: the fixture leaves nothing out, or everything")
        # A worktree: its ".git" is a file, and info/exclude is the main repository's.
        subprocess.run(["git", "-C", repo, "commit", "-q", "--allow-empty", "-m", "start"],
                       check=True, env=env)
        worktree = os.path.join(tmp, "worktree")
        subprocess.run(["git", "-C", repo, "worktree", "add", "-q", worktree], check=True, env=env)
        make_tree(worktree)
        kept, total = check(worktree, worktree, env, failures)
        print(f"{worktree}: {kept} of {total} entries listed")
        outside = os.path.join(tmp, "outside")
        make_tree(outside)
        kept, total = check(outside, None, env, failures)
        print(f"{outside}: {kept} of {total} entries listed")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
