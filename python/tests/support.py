"""What the tests share: the checkout, its examples, and the taxoprobe-tell program the
module is compared with. CTest names the program and the checkout in the environment; run
by hand, they are found from here in the default build directory."""

import os
import pathlib
import subprocess

SOURCE_DIR = pathlib.Path(
    os.environ.get("CORRAX_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2])
)
EXAMPLES = sorted((SOURCE_DIR / "examples").glob("*.kb"))
TELL_PROGRAM = os.environ.get(
    "TAXOPROBE_TELL", str(SOURCE_DIR / "build" / "bin" / "taxoprobe-tell")
)


def run_tell(*args: str) -> subprocess.CompletedProcess:
    """taxoprobe-tell with `args`, its output and errors as text."""
    return subprocess.run(
        [TELL_PROGRAM, *args], capture_output=True, text=True, encoding="utf-8", check=False
    )
