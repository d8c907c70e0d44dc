"""The playground's folder is assembled by cmake/web_site.cmake without
emptying it: a build replaces only what an earlier build put there, and a
folder that holds anything else (a web root with pages of its own, a hidden
file, a link out of it) is refused with every file in it as it was."""

import json
import os
import subprocess
import sys
import tempfile

SOURCE_DIR = os.environ["SOURCE_DIR"]
SCRIPT = os.path.join(SOURCE_DIR, "cmake", "web_site.cmake")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def inputs(work, examples):
    """A set of inputs: two page files, the module and `examples`."""
    page = os.path.join(work, "page")
    files = []
    for name in ("index.html", "style.css", "warblet-core.wasm"):
        write(os.path.join(page, name), f"the build's {name}\n")
        files.append(os.path.join(page, name))
    example_files = []
    for name in examples:
        write(os.path.join(page, "ex", name), f"tune {name}\n")
        example_files.append(os.path.join(page, "ex", name))
    index = os.path.join(page, "index.json")
    write(index, "[" + ", ".join(f'"{n}"' for n in examples) + "]\n")
    listing = os.path.join(work, "inputs.cmake")
    write(listing, f'set(site_files "{";".join(files)}")\n'
                   f'set(site_examples "{";".join(example_files)}")\n'
                   f'set(site_examples_index "{index}")\n')
    return listing


def assemble(site, listing):
    return subprocess.run(
        ["cmake", f"-DSITE={site}", f"-DINPUTS={listing}", "-P", SCRIPT],
        capture_output=True, text=True, timeout=60)


def tree(site):
    found = set()
    for folder, dirs, files in os.walk(site):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), site))
    return found


SITE_FILES = {".warblet-site", "files.json", "index.html", "style.css",
              "warblet-core.wasm",
              "examples", "examples/index.json"}


def fresh_and_rebuilt(work):
    site = os.path.join(work, "site")
    run = assemble(site, inputs(work, ["a.txt", "b.txt"]))
    check(run.returncode == 0, f"a new folder is assembled: {run.stderr}")
    check(tree(site) == SITE_FILES | {"examples/a.txt", "examples/b.txt"},
          f"a new folder holds the site: {sorted(tree(site))}")
    check(read(os.path.join(site, "examples", "index.json")) ==
          '["a.txt", "b.txt"]\n', "the examples' index is copied")
    # The service worker's list: every file of the page, no folder.
    listed = json.loads(read(os.path.join(site, "files.json")))
    check(sorted(listed) == sorted(SITE_FILES - {".warblet-site", "examples"} |
                                   {"examples/a.txt", "examples/b.txt"}),
          f"files.json lists the page's files: {listed}")
    # An example taken out of the sources goes from the folder too.
    run = assemble(site, inputs(work, ["b.txt"]))
    check(run.returncode == 0, f"the build's own folder is rebuilt: {run.stderr}")
    check(tree(site) == SITE_FILES | {"examples/b.txt"},
          f"a rebuilt folder holds only the new site: {sorted(tree(site))}")


def refused(work, label, plant):
    """A folder that holds the site and what `plant` puts there: refused,
    and left exactly as it was."""
    site = os.path.join(work, "site")
    listing = inputs(work, ["a.txt"])
    check(assemble(site, listing).returncode == 0, f"{label}: first build")
    planted = plant(site)
    before = {p: (read(os.path.join(site, p))
                  if os.path.isfile(os.path.join(site, p)) else None)
              for p in tree(site)}
    run = assemble(site, listing)
    check(run.returncode != 0, f"{label}: a folder with other files is refused")
    check("did not put there" in run.stderr and planted in run.stderr,
          f"{label}: the refusal names what is there: {run.stderr!r}")
    after = {p: (read(os.path.join(site, p))
                 if os.path.isfile(os.path.join(site, p)) else None)
             for p in tree(site)}
    check(before == after, f"{label}: the refused folder is left as it was")


def web_root(site):
    write(os.path.join(site, "about.html"), "a page of the site's own\n")
    return "about.html"


def hidden_file(site):
    write(os.path.join(site, ".htaccess"), "Options -Indexes\n")
    return ".htaccess"


def own_example(site):
    write(os.path.join(site, "examples", "mine.txt"), "a tune of my own\n")
    return "examples/mine.txt"


def link_out(site):
    outside = os.path.join(os.path.dirname(site), "outside")
    write(os.path.join(outside, "keep.txt"), "outside the folder\n")
    os.symlink(outside, os.path.join(site, "more"))
    return "more"


def web_root_first(work):
    """A web root with pages of its own, before any build: refused, and its
    own index.html is not overwritten."""
    site = os.path.join(work, "site")
    write(os.path.join(site, "index.html"), "the site's own front page\n")
    write(os.path.join(site, "news.html"), "news\n")
    run = assemble(site, inputs(work, ["a.txt"]))
    check(run.returncode != 0, "a web root of other pages is refused")
    check(read(os.path.join(site, "index.html")) == "the site's own front page\n",
          "the web root's index.html is kept")
    check(tree(site) == {"index.html", "news.html"},
          f"nothing is added to a refused folder: {sorted(tree(site))}")


def assembled_before_the_list(work):
    """A folder that an older build assembled (the module and the page's
    names, no list of them) is the build's own."""
    site = os.path.join(work, "site")
    for name in ("index.html", "warblet-core.wasm", "examples/a.txt",
                 "examples/index.json"):
        write(os.path.join(site, name), "old\n")
    run = assemble(site, inputs(work, ["a.txt"]))
    check(run.returncode == 0, f"an older build's folder is rebuilt: {run.stderr}")
    check(read(os.path.join(site, "index.html")) == "the build's index.html\n",
          "an older build's page is replaced")
    check(tree(site) == SITE_FILES | {"examples/a.txt"},
          f"an older build's folder holds the new site: {sorted(tree(site))}")


def main():
    cases = [fresh_and_rebuilt, web_root_first, assembled_before_the_list]
    cases += [lambda work, label=label, plant=plant: refused(work, label, plant)
              for label, plant in (("a web root", web_root),
                                   ("a hidden file", hidden_file),
                                   ("a tune of one's own", own_example),
                                   ("a link out of the folder", link_out))]
    for case in cases:
        with tempfile.TemporaryDirectory() as work:
            case(work)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


main()
