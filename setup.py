"""Lets pip build the module. CMake does the work, with the settings that scripts/build gives it for its default
build, so that the compiler cache already holds every object that scripts/build compiled."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

# Keep these as scripts/build has them: any other setting changes the compiler's command line, and the cache misses.
SETTINGS = ["-DCMAKE_BUILD_TYPE=Release", "-DVANTREL_SANITIZERS=", "-DVANTREL_TESTS=OFF"]


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        folder = Path(self.build_temp)
        # Warnings are errors in scripts/build, and so here at first. A newer compiler than ours may warn where ours
        # does not, and that is no reason to refuse a user the module.
        if not self.build_module(folder, warnings_are_errors=True):
            print("Building again with warnings that are not errors.", file=sys.stderr)
            if not self.build_module(folder, warnings_are_errors=False):
                raise RuntimeError("The module could not be built.")

        module = Path(self.get_ext_fullpath(extension.name))
        module.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(next((folder / "python").glob("vantrel2.*.so")), module)
        # Type checkers and editors find the reference of an installed module in a package named after it (PEP 561).
        stubs = module.parent / "vantrel2-stubs"
        stubs.mkdir(exist_ok=True)
        shutil.copy(folder / "python" / "vantrel2.pyi", stubs / "__init__.pyi")

    @staticmethod
    def build_module(folder, warnings_are_errors):
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        source = Path(__file__).resolve().parent
        werror = f"-DVANTREL_WERROR={'ON' if warnings_are_errors else 'OFF'}"
        python = f"-DPython3_EXECUTABLE={sys.executable}"
        subprocess.check_call(["cmake", "-S", source, "-B", folder, *generator, *SETTINGS, werror, python])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count())
        return subprocess.call(["cmake", "--build", folder, "--parallel", jobs]) == 0


setup(ext_modules=[Extension("vantrel2", sources=[])], packages=[], cmdclass={"build_ext": CMakeBuild})
