"""The instructions a Vyn script takes, counted under valgrind (callgrind):
unlike timings, the count does not vary from run to run."""
import re
import subprocess
from pathlib import Path


def instructions(vyn, script: Path):
    """Runs the script with `vyn` in the script's directory; answers its
    instruction count, or raises with the end of valgrind's report."""
    res = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", vyn, str(script)],
                         cwd=script.parent, capture_output=True, text=True)
    match = re.search(r"refs:\s+([\d,]+)", res.stderr)
    if res.returncode or not match:
        raise RuntimeError(f"{vyn} {script.name} failed: {res.stderr[-400:]}")
    return int(match.group(1).replace(",", ""))
