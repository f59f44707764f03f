#!/usr/bin/env python3
"""Random damage of par2-made sets, with par2 as the oracle.

Each case makes an archive (m.rar, m.r00, ...) of random sizes, protects it with par2 c at
a random slice size and redundancy, damages a copy at random (volumes deleted, overwritten
in places, truncated, grown, renamed, grown and renamed; recovery files damaged or
deleted), and judges it four ways, which must give one answer:

- the archive row and the summary of the first check,
- repair --dry-run,
- repair, then rename (the originals' bytes back under their names, and the next list says
  "md5 ok"): a volume renamed whole is known by its content and read where it is, and
  rename gives it its name back, as par2 r does in its repair,
- par2 r, given every file of the folder, on a copy of its own: wherever it repairs the
  set, repair must too.

Usage: par2-property.py CLI. FERNHOLLOW_PROPERTY_SEED=N replays the case of seed N alone;
FERNHOLLOW_PROPERTY_CASES=N runs N cases (default 24) from FERNHOLLOW_PROPERTY_FIRST
(default 1). Exit 0 when all agree, 1 with the failing seeds printed, 77 without par2.
"""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile


def run(args, cwd=None):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True, errors="replace")
    return done.returncode, done.stdout, done.stderr


def make_case(rng, folder):
    """The originals and the par2 set; returns {name: bytes}."""
    count = rng.randint(2, 6)
    volume = rng.randint(10, 80) * 1000
    names = ["m.rar"] + ["m.r%02d" % i for i in range(count - 1)]
    originals = {}
    for i, name in enumerate(names):
        size = volume if i + 1 < count else rng.randint(1, volume)
        data = rng.randbytes(size)
        if rng.random() < 0.2:  # runs of one byte: slices alike, CRCs alike
            cut = rng.randint(0, size)
            data = data[:cut] + bytes(size - cut)
        originals[name] = data
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    slice_size = rng.choice([4096, 8192, 12288, 16384, 32768])
    redundancy = rng.choice([5, 10, 20, 35, 60])
    files = rng.randint(1, 3)
    for n in (files, 1):  # more recovery files than blocks is refused
        status, _, err = run(["par2", "c", "-q", "-q", "-s%d" % slice_size, "-r%d" % redundancy,
                              "-n%d" % n, "m.par2"] + names, cwd=folder)
        if status == 0:
            files = n
            break
    if status != 0:
        raise RuntimeError("par2 c failed: " + err)
    # Older than a check by more than a coarse time step, so that results are kept.
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (1700000000, 1700000000))
    return originals, "-s%d -r%d -n%d, %d volumes of %d" % (slice_size, redundancy, files,
                                                            count, volume)


def damage(rng, folder, originals):
    """Damages the folder; returns what was done, one line each."""
    done = []
    volumes = sorted(originals)
    recovery = sorted(n for n in os.listdir(folder) if n.startswith("m.vol"))
    for _ in range(rng.randint(1, 3)):
        kind = rng.choice(["delete", "overwrite", "truncate", "grow", "rename", "grow+rename",
                           "recovery", "recovery", "delete recovery"])
        if kind.endswith("recovery"):
            if not recovery:
                continue
            name = rng.choice(recovery)
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                continue
            if kind == "delete recovery":
                os.remove(path)
            else:
                data = bytearray(open(path, "rb").read())
                for _ in range(rng.randint(1, 4)):
                    at = rng.randrange(len(data))
                    data[at] ^= 0x5A
                open(path, "wb").write(data)
            done.append("%s %s" % (kind, name))
            continue
        present = [v for v in volumes if os.path.exists(os.path.join(folder, v))]
        if not present:
            continue
        name = rng.choice(present)
        path = os.path.join(folder, name)
        data = bytearray(open(path, "rb").read())
        if kind == "delete":
            os.remove(path)
        elif kind == "overwrite":
            for _ in range(rng.randint(1, 3)):
                if not data:
                    break
                at = rng.randrange(len(data))
                length = min(rng.randint(1, 100), len(data) - at)
                data[at:at + length] = rng.randbytes(length)
            open(path, "wb").write(data)
        elif kind == "truncate":
            open(path, "wb").write(data[:rng.randint(0, len(data))])
        else:
            if "grow" in kind:
                data += rng.randbytes(rng.randint(1, 5000))
                open(path, "wb").write(data)
            if "rename" in kind:
                os.rename(path, os.path.join(folder, "dl-%d.bin" % rng.randint(0, 99999)))
        done.append("%s %s" % (kind, name))
    return done


def restored(folder, originals):
    for name, data in originals.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            return False
    return True


def held_whole(folder, originals):
    """Every original is the whole of some file of the folder, whatever it is called: a
    volume renamed whole is known by its content, and nothing of it is lost."""
    held = set()
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            held.add(open(path, "rb").read())
    return all(data in held for data in originals.values())


def judge(cli, seed, work):
    rng = random.Random(seed)
    base = os.path.join(work, "case-%d" % seed)
    ours, theirs = os.path.join(base, "ours"), os.path.join(base, "par2")
    os.makedirs(ours)
    originals, options = make_case(rng, ours)
    damages = damage(rng, ours, originals)
    shutil.copytree(ours, theirs)
    problems = []

    # par2 r, given every file of the folder.
    status, _, _ = run(["par2", "r", "-q", "-q", "m.par2"] + sorted(os.listdir(theirs)),
                       cwd=theirs)
    par2_ok = status == 0 and restored(theirs, originals)

    # The first check: the archive row and the summary.
    status, out, err = run([cli, "check", "--format", "json", "--existing", ours])
    rows = json.loads(out) if out.strip().startswith("[") else []
    archive = [r for r in rows if r["type"] == "rar info" and r["name"] == "m"]
    complete = bool(archive) and archive[0]["status"].startswith("complete")
    anything_lost = not held_whole(ours, originals)
    # The archive's lines of the summary: its title, then lines indented under it.
    lines, group = [], False
    for line in err.splitlines():
        if not line.startswith("  "):
            group = line.startswith("m: ")
        if group:
            lines.append(line)
    said = "\n".join(lines)
    summary_rebuilds = ("can rebuild" in said and ", not " not in said and
                        "no PAR set here" not in said)

    # The dry run.
    status, out, _ = run([cli, "repair", "--dry-run", "--format", "json", ours])
    plans = json.loads(out) if out.strip().startswith("[") else []
    can = bool(plans) and all(p["can_rebuild"] for p in plans)

    # The repair, rename, and the next list.
    status, _, err = run([cli, "repair", "--format", "json", ours])
    run([cli, "rename", ours])
    repair_ok = restored(ours, originals)
    if status == 0 and not repair_ok:
        problems.append("repair said good but the originals are not back")
    if repair_ok:
        _, out, _ = run([cli, "list", "--existing", "--format", "json", ours])
        listed = {r["name"]: r["status"] for r in json.loads(out)} if out.strip() else {}
        stale = [n for n in originals if listed.get(n) != "md5 ok"]
        if stale:
            problems.append("after the repair, list does not say md5 ok for " + ", ".join(stale))

    if can != repair_ok:
        problems.append("the dry run says %s, the repair %s" %
                        ("can rebuild" if can else "cannot", "restored" if repair_ok else "did not"))
    if anything_lost and complete != can:
        problems.append("the first check's row says %s, the dry run %s" %
                        ("complete" if complete else "not complete", "can" if can else "cannot"))
    if anything_lost and summary_rebuilds != can:
        problems.append("the first check's summary says %s, the dry run %s" %
                        ("rebuildable" if summary_rebuilds else "not", "can" if can else "cannot"))
    if par2_ok and not repair_ok:
        problems.append("par2 r repairs the set, repair does not")
    if not problems:
        shutil.rmtree(base)
    return problems, options, damages


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("par2") is None:
        print("par2 is not installed: skipped")
        return 77
    cli = sys.argv[1]
    if "FERNHOLLOW_PROPERTY_SEED" in os.environ:
        seeds = [int(os.environ["FERNHOLLOW_PROPERTY_SEED"])]
    else:
        first = int(os.environ.get("FERNHOLLOW_PROPERTY_FIRST", "1"))
        seeds = range(first, first + int(os.environ.get("FERNHOLLOW_PROPERTY_CASES", "24")))
    failed = []
    with tempfile.TemporaryDirectory() as work:
        for seed in seeds:
            problems, options, damages = judge(cli, seed, work)
            if problems:
                failed.append(seed)
                print("FAIL: seed %d (%s; %s):" % (seed, options, "; ".join(damages)))
                for problem in problems:
                    print("  " + problem)
    if failed:
        print("replay one with FERNHOLLOW_PROPERTY_SEED=N; failing seeds: " +
              " ".join(map(str, failed)))
        return 1
    print("%d cases agree" % len(seeds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
