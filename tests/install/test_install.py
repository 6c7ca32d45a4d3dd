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


@pytest.mark.skipif(
    Path(os.environ.get("VANTREL_BUILD", "")).name != "release",
    reason="pip builds what scripts/build builds by default, and only that build leaves its objects in the cache",
)
def test_pip_reuses_the_cache_and_editors_find_the_types(tmp_path):
    source, environment = tmp_path / "source", tmp_path / "environment"
    source.mkdir()
    for part in "CMakeLists.txt", "cmake", "pyproject.toml", "setup.py", "src", "tools":
        copy = shutil.copytree if (ROOT / part).is_dir() else shutil.copy
        copy(ROOT / part, source / part)
    run(sys.executable, "-m", "venv", "--system-site-packages", environment)
    python, statistics = environment / "bin" / "python", tmp_path / "ccache.log"
    settings = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    settings["CCACHE_STATSLOG"] = str(statistics)
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-deps", "--no-index", source, env=settings)
    # A compile that ccache finds by its preprocessed text instead of its manifest is still a hit, and no compile.
    counters = statistics.read_text().split()
    assert "direct_cache_hit" in counters and "cache_miss" not in counters

    (tmp_path / "user.py").write_text(USER)
    command = [python, "-m", "mypy", "--no-error-summary", tmp_path / "user.py"]
    checked = subprocess.run(command, env=settings, capture_output=True, text=True).stdout
    assert 'Revealed type is "builtins.str"' in checked and '(expression has type "str", variable has type "int")' in checked

    completion = "import jedi\nscript = jedi.Script('import vantrel2\\nvantrel2.Http().QuickGetStr(\"u\").upp')\n"
    completion += "print(*[item.name for item in script.complete(2, 36)])"
    assert run(python, "-c", completion, env=settings).split() == [b"upper"]
