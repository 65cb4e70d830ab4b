#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the kind-specific entries of gridquill_f08.f90.

Fortran 2008 cannot be generic over kinds, so each kind and rank of the
generic procedures needs an entry of its own. This script writes them
between the two marker lines of the module:

    /usr/bin/python3 generate_f08.py [--check] [gridquill_f08.f90]

--check writes nothing and exits 1 when the file differs from what this
script would write.
"""
import os
import sys

BEGIN = "  ! ---- Kind-specific entries (written by generate_f08.py) ----\n"
END = "  ! ---- End of the kind-specific entries ----\n"

# (suffix, Fortran type, GQ_DATA_TYPE_*)
VALUES = [("i8", "integer(int8)", "INT8"), ("i16", "integer(int16)", "INT16"),
          ("i32", "integer(int32)", "INT32"), ("i64", "integer(int64)", "INT64"),
          ("r32", "real(real32)", "FLOAT32"), ("r64", "real(real64)", "FLOAT64")]
REALS = [v for v in VALUES if v[0].startswith("r")]
IDS = [v for v in VALUES if v[0] in ("i32", "i64")]
# Cell types are written as VTK writes them: integer(int8) as UInt8 (every
# VTK cell type is below 128).
TYPES = [("i8", "integer(int8)", "UINT8"), ("i32", "integer(int32)", "INT32")]

# The longest line of the module's hand-written code.
WIDTH = 100

STATUS = """    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
"""


def shape(rank):
    return "(:)" if rank == 1 else "(:, :)"


def guarded(indent, condition, statement):
    """`if (condition) statement`, continued on a second line where one line
    would pass the width of the hand-written code."""
    line = f"{indent}if ({condition}) {statement}"
    if len(line) <= WIDTH:
        return line
    return f"{indent}if ({condition}) &\n{indent}  {statement}"


def view_code(var, name, rank, borrowed):
    """Fills the view `var` of the dummy `name`: its address, its count and,
    for a pointer, the addresses of the next value along each dimension, by
    which the worker sees whether the values lie one after the other."""
    lines = []
    if borrowed:
        indent = "      "
        lines.append(f"    if (associated({name})) then")
    else:
        indent = "    "
    lines.append(f"{indent}{var}%n = size({name}, kind=int64)")
    if rank == 2:
        lines.append(f"{indent}{var}%width = size({name}, 1)")
    if borrowed:
        first = ", ".join(f"lbound({name}, {d})" for d in range(1, rank + 1))
        lines.append(guarded(indent, f"{var}%n > 0", f"{var}%data = c_loc({name}({first}))"))
        for d in range(1, rank + 1):
            index = ", ".join(f"lbound({name}, {k})" + (" + 1" if k == d else "")
                              for k in range(1, rank + 1))
            lines.append(guarded(indent, f"size({name}, {d}) > 1",
                                 f"{var}%next({d}) = c_loc({name}({index}))"))
        lines.append("    end if")
    else:
        lines.append(f"{indent}if ({var}%n > 0) {var}%data = c_loc({name})")
    return "\n".join(lines) + "\n"


def dummy(ftype, name, rank, borrowed):
    attributes = "pointer" if borrowed else "target, contiguous"
    return f"    {ftype}, {attributes}, intent(in) :: {name}{shape(rank)}\n"


def array_entry(verb, suffix, ftype, gq_type, rank):
    borrowed = verb == "borrow"
    name = f"array_{verb}_{suffix}_{rank}"
    components = ", components" if rank == 1 else ""
    out = [f"  subroutine {name}(self, name, values, attribute{components}, stat, errmsg)\n",
           "    class(gq_array), intent(inout), target :: self\n",
           "    character(len=*), intent(in) :: name\n",
           dummy(ftype, "values", rank, borrowed),
           "    integer(c_int32_t), intent(in), optional :: attribute\n"]
    if rank == 1:
        out.append("    integer, intent(in), optional :: components\n")
    out += [STATUS, "    type(view) :: v\n", view_code("v", "values", rank, borrowed)]
    width = "components" if rank == 1 else "v%width"
    out += [f"    call array_create(self, 'gq_array%{verb}', name, .{str(borrowed).lower()}., v, "
            f"GQ_DATA_TYPE_{gq_type}, &\n",
            f"      attribute, {width}, stat, errmsg)\n",
            f"  end subroutine {name}\n"]
    return "".join(out)


def points_entry(verb, suffix, ftype, gq_type):
    borrowed = verb == "borrow"
    name = f"piece_{verb}_points_{suffix}"
    return "".join([
        f"  subroutine {name}(self, points, stat, errmsg)\n",
        "    class(gq_piece), intent(inout), target :: self\n",
        dummy(ftype, "points", 2, borrowed), STATUS,
        "    type(view) :: v\n", view_code("v", "points", 2, borrowed),
        f"    call piece_points(self, 'gq_piece%{verb}_points', .{str(borrowed).lower()}., v, &\n",
        f"      GQ_DATA_TYPE_{gq_type}, stat, errmsg)\n",
        f"  end subroutine {name}\n"])


def cells_entry(verb, ids, rank, types):
    borrowed = verb == "borrow"
    name = f"piece_{verb}_cells_{ids[0]}_{rank}_{types[0]}"
    return "".join([
        f"  subroutine {name}(self, connectivity, offsets, types, base, stat, errmsg)\n",
        "    class(gq_piece), intent(inout), target :: self\n",
        dummy(ids[1], "connectivity", rank, borrowed),
        dummy(ids[1], "offsets", 1, borrowed),
        dummy(types[1], "types", 1, borrowed),
        "    integer, intent(in), optional :: base\n", STATUS,
        "    type(view) :: v(3)\n",
        view_code("v(1)", "connectivity", rank, borrowed),
        view_code("v(2)", "offsets", 1, borrowed),
        view_code("v(3)", "types", 1, borrowed),
        f"    call piece_cells(self, 'gq_piece%{verb}_cells', .{str(borrowed).lower()}., v, &\n",
        f"      [GQ_DATA_TYPE_{ids[2]}, GQ_DATA_TYPE_{ids[2]}, GQ_DATA_TYPE_{types[2]}], base, "
        "stat, errmsg)\n",
        f"  end subroutine {name}\n"])


def series_entries(suffix, ftype):
    # The worker takes real64 times.
    def as_real64(name):
        return name if suffix == "r64" else f"real({name}, real64)"

    def head(name, arguments):
        return (f"  subroutine {name}({arguments})\n"
                "    class(gq_series), intent(inout) :: self\n"
                f"    {ftype}, intent(in) :: time\n")

    def piece(many):
        return ("    type(gq_piece), intent(in) :: pieces(:)\n" if many
                else "    type(gq_piece), intent(in) :: piece\n")

    out = []
    for many in (False, True):
        end = "n" if many else "1"
        name = f"series_step_{suffix}_{end}"
        what = "pieces" if many else "piece"
        out.append("".join([
            head(name, f"self, time, file, {what}, part, stat, errmsg"),
            "    character(len=*), intent(in) :: file\n", piece(many),
            "    integer, intent(in), optional :: part\n", STATUS,
            f"    call series_step(self, {as_real64('time')}, file, {pieces_ref(many)}, part, "
            "stat, errmsg)\n",
            f"  end subroutine {name}\n"]))
    for many in (False, True):
        end = "n" if many else "1"
        name = f"series_write_{suffix}_{end}"
        what, part = ("pieces", "parts") if many else ("piece", "part")
        shape_ = "(:)" if many else ""
        out.append("".join([
            head(name, f"self, time, {what}, {part}, stat, errmsg"), piece(many),
            f"    integer, intent(in), optional :: {part}{shape_}\n", STATUS,
            f"    call series_write{'' if many else '_1'}(self, {as_real64('time')}, "
            f"{pieces_ref(many) if many else 'ref_of(piece)'}, {part}, stat, errmsg)\n",
            f"  end subroutine {name}\n"]))
    name = f"series_add_{suffix}"
    out.append("".join([
        head(name, "self, time, file, part, stat, errmsg"),
        "    character(len=*), intent(in) :: file\n",
        "    integer, intent(in), optional :: part\n", STATUS,
        f"    call series_add(self, {as_real64('time')}, file, part, stat, errmsg)\n",
        f"  end subroutine {name}\n"]))
    name = f"series_resume_{suffix}"
    out.append("".join([
        f"  subroutine {name}(self, pvd_file, restart_time, format, rewrite_interval, stat, "
        "errmsg)\n",
        "    class(gq_series), intent(inout), target :: self\n",
        "    character(len=*), intent(in) :: pvd_file\n",
        f"    {ftype}, intent(in) :: restart_time\n",
        "    integer, intent(in), optional :: format\n",
        "    real(real64), intent(in), optional :: rewrite_interval\n", STATUS,
        "    call series_open(self, 'gq_series%resume', pvd_file, .true., "
        f"{as_real64('restart_time')}, &\n",
        "      format, rewrite_interval, stat, errmsg)\n",
        f"  end subroutine {name}\n"]))
    return out


def pieces_ref(many):
    return "refs_of(pieces)" if many else "[ref_of(piece)]"


def entries():
    out = []
    for verb in ("text", "borrow"):
        for suffix, ftype, gq_type in VALUES:
            for rank in (1, 2):
                out.append(array_entry(verb, suffix, ftype, gq_type, rank))
    for verb in ("set", "borrow"):
        for suffix, ftype, gq_type in REALS:
            out.append(points_entry(verb, suffix, ftype, gq_type))
    for verb in ("set", "borrow"):
        for ids in IDS:
            for rank in (1, 2):
                for types in TYPES:
                    out.append(cells_entry(verb, ids, rank, types))
    for suffix, ftype, _ in REALS:
        out += series_entries(suffix, ftype)
    return "\n".join(out)


def main():
    arguments = sys.argv[1:]
    check = "--check" in arguments
    arguments = [a for a in arguments if a != "--check"]
    path = arguments[0] if arguments else os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "gridquill_f08.f90")
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    start, stop = text.find(BEGIN), text.find(END)
    if start < 0 or stop < start:
        sys.exit(f"{path}: the marker lines of the kind-specific entries are missing")
    wanted = text[:start + len(BEGIN)] + "\n" + entries() + "\n" + text[stop:]
    if check:
        if wanted != text:
            sys.exit(f"{path} differs from what generate_f08.py writes: run it again")
        return
    if wanted != text:
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(wanted)


if __name__ == "__main__":
    main()
