#!/usr/bin/env python3
"""What a line tells, through the real kestrune-cli: each document form read back by a real
parser on a tree of awful names, the line styles beside tree's, escapes and NUL-ended lines.

    line_forms_test.py KESTRUNE-CLI
"""
import csv
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import xml.etree.ElementTree as ElementTree

PROGRAM = None

# Names that break naive quoting in one form or another; a stray byte; Cyrillic.
AWFUL = [
    b'quote"d', b"apos'trophe", b"<tag>", b"a&b", b"new\nline", b"tab\tname",
    b"back\\slash", b"com,ma", b"semi;colon", b"ctl\x01x", b"bad\xffname",
    "Кириллица".encode(), b"sp ace", b"%41", b"#hash", b"q?mark",
]


def make_tree(top):
    """The fixture: every awful name as a file, one as a folder holding another, an empty
    folder, and a folder link that is never entered."""
    os.makedirs(os.path.join(top, b"dir<&>\"'"))
    os.makedirs(os.path.join(top, b"empty"))
    for name in AWFUL:
        with open(os.path.join(top, name), "wb") as f:
            f.write(b"x" * len(name))
    inner = os.path.join(top, b"dir<&>\"'", "Папка".encode())
    os.makedirs(inner)
    with open(os.path.join(inner, b"deep\nfile"), "wb"):
        pass
    os.symlink(b"empty", os.path.join(top, b"link"))


def expected_entries(top):
    """(path below the top as bytes, kind) of every entry, links not followed."""
    found = set()
    for folder, dirs, files in os.walk(top):
        below = os.path.relpath(folder, top)
        for name in dirs + files:
            path = os.path.normpath(os.path.join(below, name))
            full = os.path.join(top, path)
            kind = "link" if os.path.islink(full) else ("directory" if os.path.isdir(full) else "file")
            found.add((path, kind))
    return found


def shown(path):
    """A path's bytes as every form shows them: UTF-8, each stray byte U+FFFD."""
    return path.decode("utf-8", "replace")


def unescape(text):
    """The bytes of a C-style escaped name."""
    out = bytearray()
    i = 0
    data = text.encode()
    simple = {ord("n"): 10, ord("t"): 9, ord("r"): 13, ord("a"): 7, ord("b"): 8, ord("f"): 12,
              ord("v"): 11, ord("\\"): 92}
    while i < len(data):
        if data[i] == 92:
            if data[i + 1] in simple:
                out.append(simple[data[i + 1]])
                i += 2
            else:
                out.append(int(data[i + 1:i + 4], 8))
                i += 4
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


def run(*arguments, cwd=None, check=True):
    result = subprocess.run([PROGRAM, *arguments], cwd=cwd, capture_output=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{arguments}: {result.returncode} {result.stderr.decode()}")
    return result


class Forms(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp().encode()
        self.top = os.path.join(self.dir, b"top")
        make_tree(self.top)
        self.expected = {(shown(p), k) for p, k in expected_entries(self.top)}

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, form, *more):
        out = os.path.join(self.dir, b"out." + form.encode())
        run("--format=" + form, "-o", out, *more, "top", cwd=self.dir)
        with open(out, "rb") as f:
            return f.read()

    def test_json_is_one_document_with_every_name(self):
        document = json.loads(self.write("json").decode("utf-8"))
        self.assertEqual(len(document), 2)
        root, report = document
        self.assertEqual((root["type"], root["name"]), ("directory", "top"))
        found = set()

        def walk(items, below):
            for item in items:
                path = os.path.join(below, item["name"]) if below else item["name"]
                found.add((path, item["type"]))
                walk(item.get("contents", []), path)
        walk(root["contents"], "")
        self.assertEqual(found, self.expected)
        folders = sum(1 for _, k in self.expected if k == "directory")
        self.assertEqual(report, {"type": "report", "directories": folders,
                                  "files": len(self.expected) - folders})

    def test_json_escaped_names_are_lossless(self):
        document = json.loads(self.write("json", "--escape").decode("utf-8"))
        names = set()

        def walk(items):
            for item in items:
                names.add(unescape(item["name"]))
                walk(item.get("contents", []))
        walk(document[0]["contents"])
        self.assertTrue(set(AWFUL) <= names)

    def test_sizes_and_dates_are_fields_when_asked(self):
        plain = json.loads(self.write("json").decode("utf-8"))
        self.assertNotIn("size", plain[0]["contents"][0])
        document = json.loads(self.write("json", "--size", "--date").decode("utf-8"))
        files = [item for item in document[0]["contents"] if item["type"] == "file"]
        self.assertTrue(files)
        for item in files:
            if "\ufffd" not in item["name"]:
                self.assertEqual(item["size"], len(item["name"].encode()))
            self.assertRegex(item["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        root = ElementTree.fromstring(self.write("xml", "-s"))
        sizes = [e.get("size") for e in root.iter("file")]
        self.assertTrue(sizes and all(size is not None for size in sizes))

    def test_xml_is_well_formed_with_every_name(self):
        data = self.write("xml")
        root = ElementTree.fromstring(data)
        self.assertEqual(root.tag, "tree")
        found = set()

        def walk(element, below):
            for child in element:
                if child.tag == "report":
                    continue
                path = os.path.join(below, child.get("name")) if below is not None else ""
                if below is not None:
                    found.add((path, child.tag))
                walk(child, path)
        walk(root, None)
        # A control character other than tab, LF and CR has no place in XML: U+FFFD.
        expected = {(p.replace("\x01", "\ufffd"), k) for p, k in self.expected}
        self.assertEqual(found, expected)
        if shutil.which("xmllint"):
            subprocess.run(["xmllint", "--noout", "-"], input=data, check=True)

    def test_html_lists_every_entry_with_its_link(self):
        page = self.write("html").decode("utf-8")
        parser = PageReader()
        parser.feed(page)
        parser.close()
        self.assertEqual(parser.open, [])
        found = {(text, href) for text, href in parser.links}
        # Each link leads to the entry: its bytes, percent-encoded, below the start folder.
        for path, kind in expected_entries(self.top):
            href = urllib.parse.quote(path) + ("/" if kind == "directory" else "")
            name = shown(os.path.basename(path))
            self.assertIn((name.replace("\x01", "\ufffd"), href), found)
        self.assertIn(("top", "./"), found)

    def test_html_base_begins_every_link(self):
        page = self.write("html", "--base=http://example.org/a&b").decode("utf-8")
        parser = PageReader()
        parser.feed(page)
        hrefs = [href for _, href in parser.links]
        self.assertTrue(all(h.startswith("http://example.org/a&b/") for h in hrefs), hrefs)

    def test_csv_has_a_row_per_entry_that_a_spreadsheet_reads(self):
        data = self.write("csv")
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        rows = list(csv.reader(data.decode("utf-8-sig").splitlines(keepends=True)))
        self.assertEqual(rows[0], ["path", "type", "size", "modified"])
        found = {(os.path.relpath(r[0], "top"), r[1]) for r in rows[1:]}
        self.assertEqual(found, self.expected)
        for path, kind, size, modified in rows[1:]:
            self.assertRegex(modified, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            if kind == "file" and not path.endswith("deep\nfile"):
                self.assertEqual(int(size), len(os.path.basename(path).encode()) if "\ufffd" not in path else 8)

    def test_csv_flat_files_only_lists_files(self):
        rows = list(csv.reader(self.write("csv", "--flat", "--files-only")
                               .decode("utf-8-sig").splitlines(keepends=True)))
        self.assertTrue(all(r[1] == "file" for r in rows[1:]))
        # The link leads to a folder: a folder's line, left out as in the flat list.
        self.assertEqual(len(rows) - 1, sum(1 for _, k in self.expected if k == "file"))

    def test_forms_refuse_what_they_cannot_show(self):
        for arguments in (["--format=json", "--flat"], ["--format=xml", "--dos"],
                          ["--format=html", "--prefix=>"], ["--format=csv", "--style=ascii"],
                          ["--format=json", "--flat", "-0"], ["--base=http://x"],
                          ["--format=yaml"], ["--style=fancy"], ["-0"], ["--color=sometimes"],
                          ["--style=unicode", "-o", "x.txt"], ["--format=json", "--du"],
                          ["--format=xml", "-F"], ["--format=html", "--report"]):
            result = run(*arguments, "top", cwd=self.dir, check=False)
            self.assertEqual(result.returncode, 2, arguments)
            self.assertTrue(result.stderr.startswith(b"kestrune-cli: "), result.stderr)


class PageReader(html.parser.HTMLParser):
    """The links of a page, with a check that its lists nest properly."""

    def __init__(self):
        super().__init__()
        self.open = []
        self.links = []
        self.href = None
        self.text = ""

    def handle_starttag(self, tag, attrs):
        if tag in ("ul", "li", "a", "html", "body", "head", "title", "h1", "p"):
            self.open.append(tag)
        if tag == "a":
            self.href = dict(attrs)["href"]
            self.text = ""

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            raise AssertionError(f"</{tag}> closes {self.open[-1:]}")
        self.open.pop()
        if tag == "a":
            self.links.append((self.text, self.href))

    def handle_data(self, data):
        self.text += data


class Lines(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp().encode()
        top = os.path.join(self.dir, b"top")
        for path in (b"a/b/c", b"a/d", b"e/f"):
            os.makedirs(os.path.join(top, path))
        for path in (b"a/b/c/x", b"a/y", b"z", b"e/f/w"):
            open(os.path.join(top, path), "wb").close()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def lines(self, *arguments):
        return run("-o", "-", "--prefix=", "--utf8", "--lf", *arguments, "top",
                   cwd=self.dir).stdout.decode().split("\n")

    @unittest.skipUnless(shutil.which("tree"), "tree is not installed")
    def test_styles_draw_as_tree_draws(self):
        for style, charset in (("ascii", ["--charset=ascii"]), ("unicode", [])):
            ours = self.lines("--style=" + style, "--sort=none")[1:]
            theirs = subprocess.run(["tree", "-a", "-U", "--noreport", *charset, "top"],
                                    cwd=self.dir, capture_output=True, env={"LC_ALL": "C.UTF-8"},
                                    check=True).stdout.decode().split("\n")[1:]
            self.assertEqual(ours, theirs, style)

    def test_windows_style_draws_as_tree_slash_a(self):
        ours = self.lines("--style=windows", "--sort=name", "--no-files")
        self.assertEqual(ours, ["top/", "+---a", "|   +---b", "|   |   \\---c", "|   \\---d",
                                "\\---e", "    \\---f", ""])

    def test_unicode_lines_in_dos_866_use_its_box_characters(self):
        data = run("-o", "-", "--dos", "--style=unicode", "--sort=name", "--no-files", "top",
                   cwd=self.dir).stdout
        self.assertEqual(data.decode("cp866").split("\r\n")[1:3], ["├── a", "│\xa0\xa0 ├── b"])


class Escapes(unittest.TestCase):
    NAMES = [b"a?b", b"a\xffb", b"a\xfeb", b"a\nb", b"a\\nb", b"a\\b", "aéb".encode(),
             "aжb".encode()]

    def setUp(self):
        self.dir = tempfile.mkdtemp().encode()
        os.makedirs(os.path.join(self.dir, b"top"))
        for name in self.NAMES:
            open(os.path.join(self.dir, b"top", name), "wb").close()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_escaped_names_never_meet(self):
        for encoding in ([], ["--utf8"], ["--dos"]):
            out = run("-o", "-", "--flat", "--files-only", "--escape", *encoding, "top",
                      cwd=self.dir).stdout
            lines = out.split(b"\r\n")[:-1]
            self.assertEqual(len(set(lines)), len(self.NAMES), (encoding, lines))
            # 8-bit lines: what the code page has stands as its byte.
            codec = {"": "cp1251", "--utf8": "utf-8", "--dos": "cp866"}["".join(encoding)]
            names = {unescape(line[len(b"top/"):].decode(codec)) for line in lines}
            self.assertEqual(names, set(self.NAMES), encoding)

    def test_escapes_as_written(self):
        out = run("-o", "-", "--flat", "--files-only", "--escape", "--utf8", "--lf",
                  "--sort=name", "top", cwd=self.dir).stdout.decode()
        self.assertIn("top/a\\nb\n", out)
        self.assertIn("top/a\\\\nb\n", out)
        self.assertIn("top/a\\377b\n", out)
        self.assertIn("top/aéb\n", out)

    def test_a_start_folder_is_escaped_once(self):
        os.rename(os.path.join(self.dir, b"top"), os.path.join(self.dir, b"t\\op"))
        out = run("-o", "-", "--flat", "--escape", "--utf8", "--lf", "t\\op", cwd=self.dir).stdout
        self.assertTrue(all(line.startswith(b"t\\\\op/") for line in out.split(b"\n")[:-1]), out)

    def test_null_ended_lines_carry_names_byte_for_byte(self):
        out = run("-o", "-", "--flat", "--files-only", "-0", "top", cwd=self.dir).stdout
        self.assertTrue(out.endswith(b"\0"))
        self.assertEqual(set(out.split(b"\0")[:-1]), {b"top/" + n for n in self.NAMES})
        listed = subprocess.run(["xargs", "-0", "ls", "-d", "--"], input=out, cwd=self.dir,
                                capture_output=True)
        self.assertEqual(listed.returncode, 0, listed.stderr)


class Colours(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp().encode()
        top = os.path.join(self.dir, b"top")
        os.makedirs(os.path.join(top, b"folder"))
        for name in (b"run", b"pack.tar", b"plain"):
            open(os.path.join(top, name), "wb").close()
        os.chmod(os.path.join(top, b"run"), 0o755)
        os.symlink(b"plain", os.path.join(top, b"link"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def on_terminal(self, *arguments, env=None):
        """Standard output of a run whose listing goes to a terminal."""
        import pty
        leader, follower = pty.openpty()
        environment = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "LS_COLORS")}
        environment.update(env or {})
        result = subprocess.run([PROGRAM, "-o", "-", "--sort=name", *arguments, "top"],
                                cwd=self.dir, stdout=follower, stderr=subprocess.PIPE,
                                env=environment)
        os.close(follower)
        out = b""
        while True:
            try:
                piece = os.read(leader, 65536)
            except OSError:
                break
            if not piece:
                break
            out += piece
        os.close(leader)
        self.assertEqual(result.returncode, 0, result.stderr)
        return out.decode().replace("\r\n", "\n")

    def test_kinds_take_the_colours_of_ls(self):
        out = self.on_terminal()
        self.assertIn("\033[01;34mfolder\033[0m", out)
        self.assertIn("\033[01;36mlink\033[0m", out)
        self.assertIn("\033[01;32mrun\033[0m", out)
        self.assertIn("\033[01;31mpack.tar\033[0m", out)
        self.assertIn("--->plain\n", out)
        mine = self.on_terminal(env={"LS_COLORS": "di=35:*.TAR=33:ex=4;32"})
        self.assertIn("\033[35mfolder\033[0m", mine)
        self.assertIn("\033[33mpack.tar\033[0m", mine)
        self.assertIn("\033[4;32mrun\033[0m", mine)

    def test_colour_only_where_it_is_wanted(self):
        self.assertNotIn("\033", self.on_terminal(env={"NO_COLOR": "1"}))
        self.assertNotIn("\033", self.on_terminal("--color=never"))
        self.assertIn("\033", self.on_terminal("--color=always", env={"NO_COLOR": "1"}))
        piped = run("-o", "-", "top", cwd=self.dir).stdout
        self.assertNotIn(b"\033", piped)
        self.assertIn(b"\033[01;34m", run("-o", "-", "--color", "top", cwd=self.dir).stdout)
        # A terminal shows UTF-8, so its lines may be drawn with box characters.
        self.assertIn("└── ", self.on_terminal("--style=unicode"))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
