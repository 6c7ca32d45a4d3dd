"""pip install, judged by ccache, mypy and jedi."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from support import run

ROOT = Path(__file__).resolve().parents[2]
USER = """
import vantrel2

http = vantrel2.Http()
reveal_type(http.QuickGetStr("https://example.com/"))
count: int = http.QuickGetStr("https://example.com/")
"""

# Builds as CMake does, except that with warnings as errors the compiler finds one.
NEW_COMPILER = """#!/usr/bin/python3
import sys
from pathlib import Path

if sys.argv[1] == "-S":
    folder = Path(sys.argv[sys.argv.index("-B") + 1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "werror").write_text(str("-DVANTREL_WERROR=ON" in sys.argv))
else:
    folder = Path(sys.argv[2])
    if (folder / "werror").read_text() == "True":
        sys.exit("error: a warning that older compilers do not give [-Werror]")
    (folder / "python").mkdir(exist_ok=True)
    (folder / "python" / "vantrel2.abi3.so").write_bytes(b"module")
    (folder / "python" / "vantrel2.pyi").write_text("def f() -> int: ...")
"""


def fresh_environment(folder):
    """The interpreter of a new virtual environment that sees the system's packages, and settings to run it with."""
    run(sys.executable, "-m", "venv", "--system-site-packages", folder)
    unwanted = ("PYTHONPATH", "LD_PRELOAD")
    return folder / "bin" / "python", {name: value for name, value in os.environ.items() if name not in unwanted}


def install(python):
    return [python, "-m", "pip", "install", "-v", "--no-build-isolation", "--no-deps", "--no-index", "--no-cache-dir"]


@pytest.mark.timeout(1200)
def test_pip_reuses_the_cache_and_editors_find_the_types(tmp_path):
    # What a user runs first. The release tests run on that very build, which must not be rebuilt under them.
    if Path(os.environ.get("VANTREL_BUILD", "")).name != "release":
        run(ROOT / "scripts" / "build")
    source, environment = tmp_path / "source", tmp_path / "environment"
    source.mkdir()
    for part in "CMakeLists.txt", "cmake", "pyproject.toml", "setup.py", "src", "tools":
        copy = shutil.copytree if (ROOT / part).is_dir() else shutil.copy
        copy(ROOT / part, source / part)
    python, settings = fresh_environment(environment)
    statistics = tmp_path / "ccache.log"
    settings["CCACHE_STATSLOG"] = str(statistics)
    run(*install(python), source, env=settings)
    # A compile that ccache finds by its preprocessed text instead of its manifest is still a hit, and no compile.
    counters = statistics.read_text().split()
    assert "direct_cache_hit" in counters and "cache_miss" not in counters

    # The checkers keep their caches here rather than in the working directory and the home folder.
    settings["XDG_CACHE_HOME"] = str(tmp_path / "cache")
    (tmp_path / "user.py").write_text(USER)
    command = [python, "-m", "mypy", "--no-error-summary", "--cache-dir", tmp_path / "cache", tmp_path / "user.py"]
    checked = subprocess.run(command, env=settings, capture_output=True, text=True).stdout
    assert 'Revealed type is "builtins.str"' in checked and '(expression has type "str", variable has type "int")' in checked

    completion = "import jedi\nscript = jedi.Script('import vantrel2\\nvantrel2.Http().QuickGetStr(\"u\").upp')\n"
    completion += "print(*[item.name for item in script.complete(2, 36)])"
    assert run(python, "-c", completion, env=settings).split() == [b"upper"]


def test_a_new_warning_does_not_fail_an_install(tmp_path):
    source, tools = tmp_path / "source", tmp_path / "tools"
    for folder in source, tools:
        folder.mkdir()
    for part in "pyproject.toml", "setup.py":
        shutil.copy(ROOT / part, source / part)
    (tools / "cmake").write_text(NEW_COMPILER)
    (tools / "cmake").chmod(0o755)
    python, settings = fresh_environment(tmp_path / "environment")
    settings["PATH"] = f"{tools}:{settings['PATH']}"
    run(*install(python), source, env=settings)
    where = run(python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))").decode().strip()
    assert (Path(where) / "vantrel2-stubs" / "__init__.pyi").read_text() == "def f() -> int: ..."
    assert [path.read_bytes() for path in Path(where).glob("vantrel2.*.so")] == [b"module"]
