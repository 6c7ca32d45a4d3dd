"""Lets pip build the module. CMake does the work."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        folder = Path(self.build_temp)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        source = Path(__file__).resolve().parent
        subprocess.check_call(["cmake", "-S", source, "-B", folder, *generator, f"-DPython3_EXECUTABLE={sys.executable}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count())
        subprocess.check_call(["cmake", "--build", folder, "--parallel", jobs])

        destination = Path(self.get_ext_fullpath(extension.name)).parent
        destination.mkdir(parents=True, exist_ok=True)
        for built in (folder / "python").iterdir():
            shutil.copy(built, destination)


setup(ext_modules=[Extension("vantrel2", sources=[])], packages=[], cmdclass={"build_ext": CMakeBuild})
