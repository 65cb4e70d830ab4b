# SPDX-License-Identifier: BSD-3-Clause
"""`pip install .`: builds the gridquill library and its high-level library
with CMake and puts them into the package as libgridquill.so.0 and
libgridquill_hl.so.0, the first place the package looks for them (see
bindings/python/gridquill/_native.py). Everything else is declared in
pyproject.toml.

The CMake build goes to build-pip/ beside this file, away from a build/ of
one's own. It runs as many jobs as the processors pip may run on, or
CMAKE_BUILD_PARALLEL_LEVEL where that is set.
"""
import glob
import os
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

ROOT = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(ROOT, "build-pip")
# CMake target -> (file pattern in the build tree, name in the package)
LIBRARIES = {
    "gridquill": ("libgridquill.so.*.*.*", "libgridquill.so.0"),
    "gridquill_hl": (os.path.join("src", "hl", "libgridquill_hl.so.*.*.*"),
                     "libgridquill_hl.so.0"),
}


def build_jobs():
    """CMake's own variable when set, else the processors this process may
    use (not all of the machine's, under taskset or a container's limit)."""
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "").strip()
    if jobs.isdigit() and int(jobs) > 0:
        return int(jobs)
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:
        return os.cpu_count() or 1


class BuildWithLibrary(build_py):
    """The Python files as usual, then the library built and copied in."""

    def run(self):
        super().run()
        if not sys.platform.startswith("linux"):
            raise RuntimeError("the gridquill package is built for Linux only")
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("building gridquill needs CMake 3.21 or newer (Debian: cmake)")
        build = os.path.join(WORK, "cmake")
        subprocess.check_call([
            cmake, "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_SHARED_LIBS=ON", "-DGRIDQUILL_BUILD_TESTS=OFF",
            "-DGRIDQUILL_BUILD_EXAMPLES=OFF", "-DGRIDQUILL_INSTALL=OFF"])
        jobs = build_jobs()
        print("gridquill: building the libraries with %d jobs" % jobs, flush=True)
        subprocess.check_call([cmake, "--build", build, "--parallel", str(jobs), "--target"]
                              + list(LIBRARIES))
        for pattern, soname in LIBRARIES.values():
            # The file itself under its SONAME: a wheel holds no symbolic links.
            built = [path for path in glob.glob(os.path.join(build, pattern))
                     if not os.path.islink(path)]
            if len(built) != 1:
                raise RuntimeError("expected one %s in %s, found %r" % (pattern, build, built))
            self.copy_file(built[0], os.path.join(self.build_lib, "gridquill", soname))


try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel: pip then installs without one
    bdist_wheel = None
else:
    class PlatformWheel(bdist_wheel):
        """The library is loaded with ctypes, not as an extension: any Python 3
        on this platform can use the wheel."""

        def get_tag(self):
            return ("py3", "none") + tuple(super().get_tag()[2:])


class BinaryDistribution(Distribution):
    """The package holds a compiled library: its wheel is for this platform."""

    def has_ext_modules(self):
        return True


os.makedirs(WORK, exist_ok=True)
setup(
    cmdclass=dict({"build_py": BuildWithLibrary},
                  **({"bdist_wheel": PlatformWheel} if bdist_wheel else {})),
    distclass=BinaryDistribution,
    zip_safe=False,
    options={"build": {"build_base": os.path.relpath(WORK, ROOT)},
             "egg_info": {"egg_base": os.path.relpath(WORK, ROOT)}},
)
