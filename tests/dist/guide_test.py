#!/usr/bin/env python3
"""The release archive as an author meets it: unpacked with Info-ZIP's unzip into a folder whose path holds
spaces and accented letters, the authors' guide read there, and every command it gives run there, in the
Windows command prompt (cmd under wine), its output compared with the output the guide shows after it.

  guide_test.py --archive ZIP --name NAME --launcher WINE_RUN --work DIR [--folder 'Mes Documents/...']

Also checks what the guide claims about accented letters, by running its three cases through both actions, and
about a word under the double-byte character sets, under each East Asian locale.
"""
import argparse
import html.parser
import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys

failures = []


def failed(message):
    failures.append(message)
    print(f"FAILED: {message}", file=sys.stderr)


class GuideReader(html.parser.HTMLParser):
    """The guide's command blocks with the output block that follows each, its pictures, links and tables."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks = []  # [commands, expected output or None]
        self.images = []
        self.links = []
        self.ids = set()
        self.tables = []  # each a list of rows, each a list of cell texts
        self._pre = None
        self._text = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "pre":
            self._pre = attrs.get("class")
            self._text = []
        elif tag == "img":
            self.images.append(attrs.get("src"))
        elif tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        elif tag == "table":
            self.tables.append([])
        elif tag == "tr":
            self.tables[-1].append([])
        elif tag in ("td", "th"):
            self._text = []

    def handle_endtag(self, tag):
        if tag == "pre":
            text = "".join(self._text).replace("\r\n", "\n").strip("\n")
            if self._pre == "commands":
                self.blocks.append([text, None])
            elif self._pre == "output" and self.blocks and self.blocks[-1][1] is None:
                self.blocks[-1][1] = text
            self._pre = self._text = None
        elif tag in ("td", "th"):
            self.tables[-1][-1].append(re.sub(r"\s+", " ", "".join(self._text)).strip())
            self._text = None

    def handle_data(self, data):
        if self._text is not None:
            self._text.append(data)


def run_in_prompt(launcher, folder, name, commands, display=False, locale=None, encoding="cp1252"):
    """Runs the lines as a batch file in the folder, as typed at a prompt: each must succeed. With display, on a
    screen of its own (scripts/wine-run starts one), so that the plug-in's dialogs can open. `locale` names the
    user's locale wine runs under (its ANSI code page), `encoding` that code page's encoding of the output."""
    lines = ["@echo off"]
    for line in commands.splitlines():
        lines.append(line)
        lines.append(f"if errorlevel 1 (echo guide-test: status %errorlevel% from: {line} & exit /b 1)")
    (folder / name).write_bytes(("\r\n".join(lines) + "\r\n").encode("cp1252"))
    # The commands answer message boxes themselves (--unattended): no display, so none of its chatter either,
    # unless they open dialogs.
    env = dict(os.environ)
    if display:
        env.pop("QUILLET_NO_DISPLAY", None)
    else:
        env.pop("DISPLAY", None)
        env["QUILLET_NO_DISPLAY"] = "1"
    if locale is not None:
        env.update(LC_ALL=locale, LANG=locale)
    done = subprocess.run([launcher, "cmd", "/c", name], cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=240, env=env)
    out = done.stdout.decode(encoding, errors="replace").replace("\r\n", "\n")
    if display:
        # The display ends with the commands, and wine's desktop process, still connected, says so as it goes.
        out = re.sub(r"^X connection to :\d+ broken \(explicit kill or server shutdown\)\.\n", "", out, flags=re.M)
    return done.returncode, out


def check_unpacked_modes(unpacked):
    for path in sorted(unpacked.iterdir()):
        mode = stat.S_IMODE(path.stat().st_mode)
        wanted = 0o755 if path.suffix == ".exe" else 0o644
        if mode != wanted:
            failed(f"{path.name} unpacks as {mode:04o}, not {wanted:04o}")


def write_word_script(folder, name, cases, separator):
    """A JSON file per spelling of a word, as a field and a list's element, and NAME.script, which prints what
    jx_parsobj and jx_parse give for each, one line per file, the two apart by the separator."""
    script = []
    for number, spelt in enumerate(cases):
        (folder / f"{name}-{number}.json").write_bytes(b'{"city":"' + spelt + b'","route":["' + spelt + b'"]}')
        script += [f"load doc{number} {name}-{number}.json", f"jx_parsobj [doc{number}] city own{number}",
                   f"jx_parse [doc{number}] route 0 engine{number}",
                   f'print "[own{number}]{separator}[engine{number}]"']
    (folder / f"{name}.script").write_text("\n".join(script) + "\n")


def check_encoding_table(guide, launcher, unpacked):
    """The guide's table of one accented word through both actions, as the actions give it."""
    table = next((t for t in guide.tables if t and "through jx_parsobj" in t[0]), None)
    if table is None or len(table) != 4:
        failed("the guide has the table of accented letters through both actions, three cases")
        return
    word = "Orléans"
    cases = [  # the JSON's bytes, in the rows' order: UTF-8, the application's code page, escapes
        word.encode("utf-8"),
        word.encode("cp1252"),
        b"Orl\\u00e9ans",
    ]
    write_word_script(unpacked, "accents", cases, "|")
    status, out = run_in_prompt(launcher, unpacked, "accents.bat",
                                "quillet-host.exe --quiet --unattended accents.script")
    got = out.splitlines()
    wanted = [f"{row[1]}|{row[2]}" for row in table[1:]]
    if status != 0 or got != wanted:
        failed(f"the accented word through jx_parsobj|jx_parse is {got} (status {status}), the guide says {wanted}")


def check_version_and_checksum(guide_text, version, archive_name):
    """The guide names its version, and how to check the download against SHA256SUMS, with the archive's name."""
    if f"<title>Quillet {version}:" not in guide_text or f"<h1>Quillet {version}:" not in guide_text:
        failed(f"the guide's title names the version {version}")
    for wanted in (f"certutil -hashfile {archive_name} SHA256", f"Get-FileHash {archive_name}", "SHA256SUMS"):
        if wanted not in guide_text:
            failed(f"the guide says how to check the download: {wanted}")


# What an edit line prints when it opened the action's dialog and answered it.
DIALOG_SHOWN = re.compile(r"^edit (jx_\w+): the dialog \"[^\"]*\" shows$", re.MULTILINE)


def check_double_byte_table(guide, launcher, unpacked, work):
    """The guide's table of one word under the double-byte character sets, through both actions, under each of
    the four East Asian locales. A cell that is the word says the action gives it; any other cell (other signs,
    ? signs) says it does not."""
    table = next((t for t in guide.tables if t and "double-byte" in t[0][0]), None)
    if table is None or len(table) != 4:
        failed("the guide has the table of a word under double-byte character sets, three cases")
        return
    word = "東京"
    # The release in a folder whose path every one of these character sets can name.
    folder = work / "double-byte"
    shutil.copytree(unpacked, folder)
    for locale, encoding in (("ja_JP.UTF-8", "cp932"), ("zh_CN.UTF-8", "gbk"), ("ko_KR.UTF-8", "cp949"),
                             ("zh_TW.UTF-8", "cp950")):
        cases = [word.encode("utf-8"), word.encode(encoding), b"\\u6771\\u4eac"]
        # Split at a sign below 0x40, which no second byte of these character sets is.
        write_word_script(folder, "word", cases, ";")
        status, out = run_in_prompt(launcher, folder, "word.bat", "quillet-host.exe --quiet --unattended word.script",
                                    locale=locale, encoding=encoding)
        got = [line.split(";") for line in out.splitlines()]
        if status != 0 or len(got) != 3 or any(len(row) != 2 for row in got):
            failed(f"the word under {locale}: {out!r} (status {status})")
            continue
        for row, given in zip(table[1:], got):
            for cell, value in zip(row[1:], given):
                right = value == word if cell == word else value != word and ("?" in value or cell[0] != "?")
                if not right:
                    failed(f"under {locale}, '{row[0]}' gives {value!r}, the guide says {cell!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--archive", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--folder", default="Mes Documents/Éditions Ångström")
    args = parser.parse_args()

    work = pathlib.Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    downloads = work / args.folder
    downloads.mkdir(parents=True)
    # Info-ZIP's unzip, as most Unix users unpack, under a strict umask: the modes must come from the archive.
    os.umask(0o077)
    subprocess.run(["unzip", "-q", os.path.abspath(args.archive)], cwd=downloads, check=True)
    os.umask(0o022)
    unpacked = downloads / args.name
    check_unpacked_modes(unpacked)

    names = sorted(p.name for p in unpacked.iterdir())
    if "README.md" in names:
        failed("the developers' README is not in the archive")
    for shipped in ("GUIDE.html", "demo.script", "book.script", "data.json", "quillet-host.exe"):
        if shipped not in names:
            failed(f"the archive holds {shipped}")

    guide = GuideReader()
    guide_text = (unpacked / "GUIDE.html").read_bytes().decode("utf-8")
    guide.feed(guide_text)
    check_version_and_checksum(guide_text, args.version, pathlib.Path(args.archive).name)
    for image in guide.images:
        if image not in names:
            failed(f"the guide's picture {image} is beside it")
    for link in guide.links:
        if link.startswith("#") and link[1:] not in guide.ids:
            failed(f"the guide's link {link} leads to a part of it")
        elif not link.startswith("#"):
            failed(f"the guide's link {link} stays inside the guide")
    if len(guide.images) != 3:
        failed(f"the guide shows the three dialogs: {guide.images}")
    if not guide.blocks:
        failed("the guide gives commands")

    dialogs_seen = set()
    for number, (commands, expected) in enumerate(guide.blocks, 1):
        opens_dialogs = "dialogs.script" in commands
        status, out = run_in_prompt(args.launcher, unpacked, f"guide-{number}.bat", commands, opens_dialogs)
        if opens_dialogs:
            dialogs_seen.update(DIALOG_SHOWN.findall(out))
        if status != 0:
            failed(f"the guide's commands {commands!r} end with status {status}:\n{out}")
        elif expected is not None and out.rstrip("\n") != expected:
            failed(f"the guide's commands {commands!r} print:\n{out}\nnot what the guide shows:\n{expected}")

    if dialogs_seen != {"jx_parse", "jx_stringfy", "jx_parsobj"}:
        failed(f"the guide's commands open the dialog of each action under wine, not only {sorted(dialogs_seen)}")

    check_encoding_table(guide, args.launcher, unpacked)
    check_double_byte_table(guide, args.launcher, unpacked, work)

    if failures:
        sys.exit(f"{len(failures)} failure(s)")
    print(f"the guide's {len(guide.blocks)} command blocks ran in {unpacked}")


if __name__ == "__main__":
    main()
