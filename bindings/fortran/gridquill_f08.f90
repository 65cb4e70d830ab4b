! SPDX-License-Identifier: BSD-3-Clause
! gridquill_f08: gridquill in the terms of Fortran 2008, over the bind(c)
! module gridquill (gridquill.f90), which it uses and which stays usable.
!
!   use gridquill_f08
!   type(gq_piece) :: piece
!   call piece%borrow_points(xyz)        ! real(real64), target :: xyz(3, n)
!   call piece%borrow_cells(cells, offsets, types, base=1)
!   call gq_write_vtu('mesh.vtu', piece)
!   call piece%destroy()
!
! Build: compile gridquill.f90, then this file (Fortran 2008), with the
! program, and link against libgridquill, e.g.
!   gfortran -std=f2008 gridquill.f90 gridquill_f08.f90 main.f90 -L<libdir> \
!     -lgridquill -Wl,-rpath,<libdir>
!
! Types
! - gq_piece: one piece of a grid. It owns the records of its points and
!   cells (set_points or borrow_points, set_cells or borrow_cells; the counts
!   come from the shapes) and refers to the result arrays added to it.
! - gq_array: a named result array for add_point_data or add_cell_data; one
!   array may serve several pieces.
! - gq_series: a time series. write_step writes one .vtu file and rewrites
!   the .pvd file that lists every step so far, so that the collection is
!   whole after each step; add lists a file written otherwise.
! gq_write_vtu(file, piece) or gq_write_vtu(file, pieces) writes one file.
!
! Values (generic procedures; the file's data type follows the kind)
! - Result arrays: integer(int8, int16, int32, int64) or real(real32,
!   real64), rank 1 (one component per tuple, or `components`) or rank 2
!   (values(k, n): n tuples of k components).
! - Points: real(real32 or real64), shape (3, n).
! - Connectivity: integer(int32 or int64), rank 1, or rank 2 as cells(k, n);
!   offsets of the same kind; types integer(int8 or int32).
! - set_* and %text convert the values to text during the call and take any
!   array, sections included.
! - borrow_* and %borrow keep the address of the values and write their raw
!   bytes at every write. The actual argument must be a contiguous TARGET
!   (or a contiguous pointer), which the compiler checks, so that no
!   temporary copy is ever borrowed. The values must stay allocated until
!   the last write; they may change between writes, not during one.
! - base (set_cells, borrow_cells): 0, the default, writes the point numbers
!   as given, as VTK counts them from 0; 1 takes them as 1-based and writes
!   each less one. That shift works on a copy: set_cells makes it for the
!   call; borrow_cells keeps it with the piece (memory for the connectivity
!   once more) and writes that copy, so later changes to the caller's array
!   are not seen until borrow_cells is called again. With base=1 a point
!   number below 1 is an error.
! - Names and file names are character(len=*): trailing blanks are dropped
!   and the terminating NUL that C needs is added here. A name that holds a
!   NUL character is an error.
! - Files are written in the machine's own byte order, the order of the raw
!   appended values.
!
! Errors
! Every procedure takes the optional arguments stat and errmsg. With stat
! present, a failure sets stat to 1 (0 on success) and errmsg, if present,
! to the reason, truncated or padded to its length (unchanged on success).
! Without stat, a failure writes "gridquill: <reason>" to the error unit and
! stops the program with ERROR STOP. Failures of the library carry its
! message (include/gridquill.h). A failed call leaves its object as it was;
! the one exception is a write_step or add whose .pvd could not be written
! (its .vtu was): the step stays listed, and the next write_step or add
! writes the .pvd again.
!
! Lifetimes and copies
! - Call destroy for every array, piece and series. Destroying twice, or
!   destroying one never made, does nothing; a made one may be made again
!   (set_cells on a piece with cells, %text on an array in use), which frees
!   the old record once the new one is in place.
! - The types have finalizers only as a backstop: gfortran 12, for one, runs
!   them when an allocatable is deallocated but not when a local variable
!   goes out of scope.
! - A handle is never copied. Assigning a variable of these types where
!   either side holds a record stops the program (scalars and rank-1
!   arrays); pass them as arguments instead. Do not put them in array or
!   structure constructors either, since a compiler that finalizes the
!   constructed copy would free the records: several pieces go to
!   gq_write_vtu as an array variable, type(gq_piece) :: pieces(2).
! - A piece refers to its result arrays without owning them: destroy an
!   array after the last write of the pieces it was added to. Destroying a
!   piece leaves its result arrays alone.
module gridquill_f08
  use, intrinsic :: iso_c_binding, only: c_bool, c_char, c_float, c_int32_t, c_int64_t, &
    c_ptr, c_null_ptr, c_null_char, c_loc, c_associated, c_f_pointer
  use, intrinsic :: iso_fortran_env, only: int8, int16, int32, int64, real32, real64, &
    error_unit
  use gridquill, only: GQ_DATA_TYPE_INT8, GQ_DATA_TYPE_INT16, GQ_DATA_TYPE_INT32, &
    GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_FLOAT32, GQ_DATA_TYPE_FLOAT64, &
    GQ_DATA_ATTRIBUTE_NONE, GQ_DATA_ATTRIBUTE_SCALARS, GQ_DATA_ATTRIBUTE_VECTORS, &
    GQ_DATA_ATTRIBUTE_NORMALS, GQ_DATA_ATTRIBUTE_TENSORS, GQ_DATA_ATTRIBUTE_TCOORDS, &
    GQ_BYTE_ORDER_LITTLE_ENDIAN, GQ_BYTE_ORDER_BIG_ENDIAN, &
    createPiece, deletePiece, setPieceNrPoints, setPieceNrCells, setPiecePointDataArray, &
    setPieceCellsConnectivityDataArray, setPieceCellsOffsetDataArray, &
    setPieceCellsTypesDataArray, addPiecePointResultDataArray, addPieceCellResultDataArray, &
    createPvdItem, deletePvdItem, deleteDataArray, createTextDataArray, &
    createAppendedDataArray, writeVtuFile, writePvdFile, gq_last_error
  implicit none
  private

  ! The roles of a result array (its attribute argument).
  public :: GQ_DATA_ATTRIBUTE_NONE, GQ_DATA_ATTRIBUTE_SCALARS, GQ_DATA_ATTRIBUTE_VECTORS, &
    GQ_DATA_ATTRIBUTE_NORMALS, GQ_DATA_ATTRIBUTE_TENSORS, GQ_DATA_ATTRIBUTE_TCOORDS
  public :: gq_write_vtu, assignment(=)

  ! A result array: call %text or %borrow, then add it to pieces.
  type, public :: gq_array
    private
    type(c_ptr) :: handle = c_null_ptr
    ! The 0-based copy of a 1-based connectivity that a borrowed record reads.
    ! Allocatable rather than pointer: its storage keeps its address through
    ! move_alloc, and gfortran 12 finalizes such types correctly.
    integer(int32), allocatable :: copy32(:)
    integer(int64), allocatable :: copy64(:)
  contains
    procedure, private :: array_text_i8_1, array_text_i8_2, array_text_i16_1
    procedure, private :: array_text_i16_2, array_text_i32_1, array_text_i32_2
    procedure, private :: array_text_i64_1, array_text_i64_2, array_text_r32_1
    procedure, private :: array_text_r32_2, array_text_r64_1, array_text_r64_2
    generic :: text => array_text_i8_1, array_text_i8_2, array_text_i16_1, &
      array_text_i16_2, array_text_i32_1, array_text_i32_2, array_text_i64_1, &
      array_text_i64_2, array_text_r32_1, array_text_r32_2, array_text_r64_1, &
      array_text_r64_2
    procedure, private :: array_borrow_i8_1, array_borrow_i8_2, array_borrow_i16_1
    procedure, private :: array_borrow_i16_2, array_borrow_i32_1, array_borrow_i32_2
    procedure, private :: array_borrow_i64_1, array_borrow_i64_2, array_borrow_r32_1
    procedure, private :: array_borrow_r32_2, array_borrow_r64_1, array_borrow_r64_2
    generic :: borrow => array_borrow_i8_1, array_borrow_i8_2, array_borrow_i16_1, &
      array_borrow_i16_2, array_borrow_i32_1, array_borrow_i32_2, array_borrow_i64_1, &
      array_borrow_i64_2, array_borrow_r32_1, array_borrow_r32_2, array_borrow_r64_1, &
      array_borrow_r64_2
    procedure :: destroy => array_destroy
    procedure, private :: array_assign
    generic :: assignment(=) => array_assign
    final :: array_final, array_final_1
  end type gq_array

  ! A piece of a grid: points and cells, then any result arrays.
  type, public :: gq_piece
    private
    type(c_ptr) :: handle = c_null_ptr
    type(gq_array) :: points, connectivity, offsets, types
  contains
    procedure, private :: piece_set_points_r32, piece_set_points_r64
    generic :: set_points => piece_set_points_r32, piece_set_points_r64
    procedure, private :: piece_borrow_points_r32, piece_borrow_points_r64
    generic :: borrow_points => piece_borrow_points_r32, piece_borrow_points_r64
    procedure, private :: piece_set_cells_i32_1_i8, piece_set_cells_i32_1_i32, piece_set_cells_i32_2_i8
    procedure, private :: piece_set_cells_i32_2_i32, piece_set_cells_i64_1_i8, piece_set_cells_i64_1_i32
    procedure, private :: piece_set_cells_i64_2_i8, piece_set_cells_i64_2_i32
    generic :: set_cells => piece_set_cells_i32_1_i8, piece_set_cells_i32_1_i32, &
      piece_set_cells_i32_2_i8, piece_set_cells_i32_2_i32, piece_set_cells_i64_1_i8, &
      piece_set_cells_i64_1_i32, piece_set_cells_i64_2_i8, piece_set_cells_i64_2_i32
    procedure, private :: piece_borrow_cells_i32_1_i8, piece_borrow_cells_i32_1_i32, piece_borrow_cells_i32_2_i8
    procedure, private :: piece_borrow_cells_i32_2_i32, piece_borrow_cells_i64_1_i8, piece_borrow_cells_i64_1_i32
    procedure, private :: piece_borrow_cells_i64_2_i8, piece_borrow_cells_i64_2_i32
    generic :: borrow_cells => piece_borrow_cells_i32_1_i8, piece_borrow_cells_i32_1_i32, &
      piece_borrow_cells_i32_2_i8, piece_borrow_cells_i32_2_i32, &
      piece_borrow_cells_i64_1_i8, piece_borrow_cells_i64_1_i32, &
      piece_borrow_cells_i64_2_i8, piece_borrow_cells_i64_2_i32
    procedure :: add_point_data => piece_add_point_data
    procedure :: add_cell_data => piece_add_cell_data
    procedure :: destroy => piece_destroy
    procedure, private :: piece_assign
    generic :: assignment(=) => piece_assign
    final :: piece_final, piece_final_1
  end type gq_piece

  ! A time series: create with the .pvd file's name, then write_step.
  type, public :: gq_series
    private
    character(len=:), allocatable :: pvd_file
    ! Where the listed files lie: the .pvd file's directory with its '/'.
    character(len=:), allocatable :: directory
    type(c_ptr), allocatable :: items(:)
    integer :: count = 0
  contains
    procedure :: create => series_create
    procedure, private :: series_step_r32_1, series_step_r32_n, series_step_r64_1
    procedure, private :: series_step_r64_n
    generic :: write_step => series_step_r32_1, series_step_r32_n, series_step_r64_1, &
      series_step_r64_n
    procedure, private :: series_add_r32, series_add_r64
    generic :: add => series_add_r32, series_add_r64
    procedure :: destroy => series_destroy
    procedure, private :: series_assign
    generic :: assignment(=) => series_assign
    final :: series_final, series_final_1
  end type gq_series

  interface gq_write_vtu
    module procedure write_vtu_1, write_vtu_n
  end interface gq_write_vtu

  ! Whole-array assignment: a scalar defined assignment does not cover it.
  interface assignment(=)
    module procedure array_assign_1, piece_assign_1, series_assign_1
  end interface

  ! The first failure of a call, which is the one reported.
  type :: failure
    character(len=:), allocatable :: message
  end type failure

contains

  ! ---- Kind-specific entries -------------------------------------------
  ! Fortran 2008 has no generic programming over kinds: each entry below
  ! finds the address, count and data type of its arguments and hands them
  ! to one worker.

  subroutine array_text_i8_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int8), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT8, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i8_1

  subroutine array_text_i8_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int8), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    width = 0
    width = size(values, 1)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT8, &
      attribute, width, stat, errmsg)
  end subroutine array_text_i8_2

  subroutine array_text_i16_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int16), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT16, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i16_1

  subroutine array_text_i16_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int16), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    width = 0
    width = size(values, 1)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT16, &
      attribute, width, stat, errmsg)
  end subroutine array_text_i16_2

  subroutine array_text_i32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int32), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT32, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i32_1

  subroutine array_text_i32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int32), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    width = 0
    width = size(values, 1)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT32, &
      attribute, width, stat, errmsg)
  end subroutine array_text_i32_2

  subroutine array_text_i64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int64), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT64, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i64_1

  subroutine array_text_i64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int64), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    width = 0
    width = size(values, 1)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_INT64, &
      attribute, width, stat, errmsg)
  end subroutine array_text_i64_2

  subroutine array_text_r32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real32), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_FLOAT32, &
      attribute, components, stat, errmsg)
  end subroutine array_text_r32_1

  subroutine array_text_r32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real32), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    width = 0
    width = size(values, 1)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_FLOAT32, &
      attribute, width, stat, errmsg)
  end subroutine array_text_r32_2

  subroutine array_text_r64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real64), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_FLOAT64, &
      attribute, components, stat, errmsg)
  end subroutine array_text_r64_1

  subroutine array_text_r64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real64), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(values, kind=int64)
    if (n > 0) data = c_loc(values)
    width = 0
    width = size(values, 1)
    call array_create(self, 'gq_array%text', name, .false., data, n, GQ_DATA_TYPE_FLOAT64, &
      attribute, width, stat, errmsg)
  end subroutine array_text_r64_2

  subroutine array_borrow_i8_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int8), pointer, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT8, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i8_1

  subroutine array_borrow_i8_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int8), pointer, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    width = 0
    if (n >= 0) width = size(values, 1)
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT8, &
      attribute, width, stat, errmsg)
  end subroutine array_borrow_i8_2

  subroutine array_borrow_i16_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int16), pointer, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT16, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i16_1

  subroutine array_borrow_i16_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int16), pointer, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    width = 0
    if (n >= 0) width = size(values, 1)
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT16, &
      attribute, width, stat, errmsg)
  end subroutine array_borrow_i16_2

  subroutine array_borrow_i32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int32), pointer, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT32, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i32_1

  subroutine array_borrow_i32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int32), pointer, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    width = 0
    if (n >= 0) width = size(values, 1)
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT32, &
      attribute, width, stat, errmsg)
  end subroutine array_borrow_i32_2

  subroutine array_borrow_i64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int64), pointer, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT64, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i64_1

  subroutine array_borrow_i64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    integer(int64), pointer, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    width = 0
    if (n >= 0) width = size(values, 1)
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_INT64, &
      attribute, width, stat, errmsg)
  end subroutine array_borrow_i64_2

  subroutine array_borrow_r32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real32), pointer, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_FLOAT32, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_r32_1

  subroutine array_borrow_r32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real32), pointer, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    width = 0
    if (n >= 0) width = size(values, 1)
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_FLOAT32, &
      attribute, width, stat, errmsg)
  end subroutine array_borrow_r32_2

  subroutine array_borrow_r64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real64), pointer, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_FLOAT64, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_r64_1

  subroutine array_borrow_r64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: name
    real(real64), pointer, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(values)) then
      n = size(values, kind=int64)
      if (n > 0) data = c_loc(values)
    end if
    width = 0
    if (n >= 0) width = size(values, 1)
    call array_create(self, 'gq_array%borrow', name, .true., data, n, GQ_DATA_TYPE_FLOAT64, &
      attribute, width, stat, errmsg)
  end subroutine array_borrow_r64_2

  subroutine piece_set_points_r32(self, points, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    real(real32), target, contiguous, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(points, kind=int64)
    if (n > 0) data = c_loc(points)
    width = 0
    width = size(points, 1)
    call piece_points(self, 'gq_piece%set_points', .false., data, n, width, &
      GQ_DATA_TYPE_FLOAT32, stat, errmsg)
  end subroutine piece_set_points_r32

  subroutine piece_set_points_r64(self, points, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    real(real64), target, contiguous, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = size(points, kind=int64)
    if (n > 0) data = c_loc(points)
    width = 0
    width = size(points, 1)
    call piece_points(self, 'gq_piece%set_points', .false., data, n, width, &
      GQ_DATA_TYPE_FLOAT64, stat, errmsg)
  end subroutine piece_set_points_r64

  subroutine piece_borrow_points_r32(self, points, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    real(real32), pointer, contiguous, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(points)) then
      n = size(points, kind=int64)
      if (n > 0) data = c_loc(points)
    end if
    width = 0
    if (n >= 0) width = size(points, 1)
    call piece_points(self, 'gq_piece%borrow_points', .true., data, n, width, &
      GQ_DATA_TYPE_FLOAT32, stat, errmsg)
  end subroutine piece_borrow_points_r32

  subroutine piece_borrow_points_r64(self, points, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    real(real64), pointer, contiguous, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data
    integer(int64) :: n
    integer :: width
    data = c_null_ptr
    n = -1
    if (associated(points)) then
      n = size(points, kind=int64)
      if (n > 0) data = c_loc(points)
    end if
    width = 0
    if (n >= 0) width = size(points, 1)
    call piece_points(self, 'gq_piece%borrow_points', .true., data, n, width, &
      GQ_DATA_TYPE_FLOAT64, stat, errmsg)
  end subroutine piece_borrow_points_r64

  subroutine piece_set_cells_i32_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_set_cells_i32_1_i8

  subroutine piece_set_cells_i32_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i32_1_i32

  subroutine piece_set_cells_i32_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_set_cells_i32_2_i8

  subroutine piece_set_cells_i32_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i32_2_i32

  subroutine piece_set_cells_i64_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_set_cells_i64_1_i8

  subroutine piece_set_cells_i64_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i64_1_i32

  subroutine piece_set_cells_i64_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_set_cells_i64_2_i8

  subroutine piece_set_cells_i64_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = size(connectivity, kind=int64)
    if (n(1) > 0) data(1) = c_loc(connectivity)
    data(2) = c_null_ptr
    n(2) = size(offsets, kind=int64)
    if (n(2) > 0) data(2) = c_loc(offsets)
    data(3) = c_null_ptr
    n(3) = size(types, kind=int64)
    if (n(3) > 0) data(3) = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i64_2_i32

  subroutine piece_borrow_cells_i32_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), pointer, contiguous, intent(in) :: connectivity(:)
    integer(int32), pointer, contiguous, intent(in) :: offsets(:)
    integer(int8), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_1_i8

  subroutine piece_borrow_cells_i32_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), pointer, contiguous, intent(in) :: connectivity(:)
    integer(int32), pointer, contiguous, intent(in) :: offsets(:)
    integer(int32), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_1_i32

  subroutine piece_borrow_cells_i32_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), pointer, contiguous, intent(in) :: connectivity(:, :)
    integer(int32), pointer, contiguous, intent(in) :: offsets(:)
    integer(int8), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_2_i8

  subroutine piece_borrow_cells_i32_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int32), pointer, contiguous, intent(in) :: connectivity(:, :)
    integer(int32), pointer, contiguous, intent(in) :: offsets(:)
    integer(int32), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_2_i32

  subroutine piece_borrow_cells_i64_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), pointer, contiguous, intent(in) :: connectivity(:)
    integer(int64), pointer, contiguous, intent(in) :: offsets(:)
    integer(int8), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i64_1_i8

  subroutine piece_borrow_cells_i64_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), pointer, contiguous, intent(in) :: connectivity(:)
    integer(int64), pointer, contiguous, intent(in) :: offsets(:)
    integer(int32), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_borrow_cells_i64_1_i32

  subroutine piece_borrow_cells_i64_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), pointer, contiguous, intent(in) :: connectivity(:, :)
    integer(int64), pointer, contiguous, intent(in) :: offsets(:)
    integer(int8), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i64_2_i8

  subroutine piece_borrow_cells_i64_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer(int64), pointer, contiguous, intent(in) :: connectivity(:, :)
    integer(int64), pointer, contiguous, intent(in) :: offsets(:)
    integer(int32), pointer, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(c_ptr) :: data(3)
    integer(int64) :: n(3)
    data(1) = c_null_ptr
    n(1) = -1
    if (associated(connectivity)) then
      n(1) = size(connectivity, kind=int64)
      if (n(1) > 0) data(1) = c_loc(connectivity)
    end if
    data(2) = c_null_ptr
    n(2) = -1
    if (associated(offsets)) then
      n(2) = size(offsets, kind=int64)
      if (n(2) > 0) data(2) = c_loc(offsets)
    end if
    data(3) = c_null_ptr
    n(3) = -1
    if (associated(types)) then
      n(3) = size(types, kind=int64)
      if (n(3) > 0) data(3) = c_loc(types)
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., data, n, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_borrow_cells_i64_2_i32

  subroutine series_step_r32_1(self, time, file, piece, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real32), intent(in) :: time
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: piece
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, real(time, real64), file, [piece%handle], part, &
      stat, errmsg)
  end subroutine series_step_r32_1

  subroutine series_step_r32_n(self, time, file, pieces, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real32), intent(in) :: time
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, real(time, real64), file, handles_of(pieces), part, &
      stat, errmsg)
  end subroutine series_step_r32_n

  subroutine series_step_r64_1(self, time, file, piece, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: piece
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, real(time, real64), file, [piece%handle], part, &
      stat, errmsg)
  end subroutine series_step_r64_1

  subroutine series_step_r64_n(self, time, file, pieces, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, real(time, real64), file, handles_of(pieces), part, &
      stat, errmsg)
  end subroutine series_step_r64_n

  subroutine series_add_r32(self, time, file, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real32), intent(in) :: time
    character(len=*), intent(in) :: file
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_add(self, real(time, real64), file, part, stat, errmsg)
  end subroutine series_add_r32

  subroutine series_add_r64(self, time, file, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_add(self, real(time, real64), file, part, stat, errmsg)
  end subroutine series_add_r64

  ! ---- Writing -----------------------------------------------------------

  subroutine write_vtu_1(file, piece, stat, errmsg)
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: piece
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call write_pieces('gq_write_vtu', file, [piece%handle], e)
    call finish(e, stat, errmsg)
  end subroutine write_vtu_1

  subroutine write_vtu_n(file, pieces, stat, errmsg)
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call write_pieces('gq_write_vtu', file, handles_of(pieces), e)
    call finish(e, stat, errmsg)
  end subroutine write_vtu_n

  function handles_of(pieces) result(handles)
    type(gq_piece), intent(in) :: pieces(:)
    type(c_ptr) :: handles(size(pieces))
    integer :: i
    do i = 1, size(pieces)
      handles(i) = pieces(i)%handle
    end do
  end function handles_of

  subroutine write_pieces(where, file, handles, e)
    character(len=*), intent(in) :: where, file
    type(c_ptr), intent(in) :: handles(:)
    type(failure), intent(inout) :: e
    character(kind=c_char, len=:), allocatable :: c_file
    integer :: i

    if (size(handles) == 0) call fail(e, where // ': no pieces to write')
    do i = 1, size(handles)
      if (.not. c_associated(handles(i))) then
        call fail(e, where // ': piece ' // text_of(int(i, int64)) // &
          ' has neither points nor cells')
      end if
    end do
    call c_text(file, 'the file name', where, c_file, e)
    if (failed(e)) return
    call check(writeVtuFile(handles, size(handles, kind=c_int64_t), native_byte_order(), &
      c_file), e)
  end subroutine write_pieces

  ! The raw values are the machine's, so the file declares the machine's order.
  integer(c_int32_t) function native_byte_order()
    if (transfer(1_int32, 0_int8) == 1_int8) then
      native_byte_order = GQ_BYTE_ORDER_LITTLE_ENDIAN
    else
      native_byte_order = GQ_BYTE_ORDER_BIG_ENDIAN
    end if
  end function native_byte_order

  ! ---- Arrays ------------------------------------------------------------

  subroutine array_create(self, where, name, appended, data, n, data_type, attribute, &
      components, stat, errmsg)
    class(gq_array), intent(inout) :: self
    character(len=*), intent(in) :: where, name
    logical, intent(in) :: appended
    type(c_ptr), intent(in) :: data
    integer(int64), intent(in) :: n
    integer(c_int32_t), intent(in) :: data_type
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(gq_array) :: made
    type(failure) :: e
    integer(c_int32_t) :: role
    integer :: width

    role = GQ_DATA_ATTRIBUTE_NONE
    if (present(attribute)) role = attribute
    width = 1
    if (present(components)) width = components
    call array_make(made, where, name, appended, data, n, data_type, role, width, e)
    if (failed(e)) then
      call release_array(made)
    else
      call release_array(self)
      call move_array(made, self)
    end if
    call finish(e, stat, errmsg)
  end subroutine array_create

  ! Makes the record of an empty array from n values at data; n is -1 for a
  ! pointer that is not associated.
  subroutine array_make(array, where, name, appended, data, n, data_type, attribute, &
      components, e)
    type(gq_array), intent(inout) :: array
    character(len=*), intent(in) :: where, name
    logical, intent(in) :: appended
    type(c_ptr), intent(in) :: data
    integer(int64), intent(in) :: n
    integer(c_int32_t), intent(in) :: data_type, attribute
    integer, intent(in) :: components
    type(failure), intent(inout) :: e
    character(kind=c_char, len=:), allocatable :: c_name

    if (n < 0) then
      call fail(e, where // ': the values of "' // trim(name) // '" are not associated')
    else if (n == 0) then
      call fail(e, where // ': no values for "' // trim(name) // '"')
    else if (components < 1) then
      call fail(e, where // ': "' // trim(name) // '" cannot have ' // &
        text_of(int(components, int64)) // ' components')
    else if (mod(n, int(components, int64)) /= 0) then
      call fail(e, where // ': the ' // text_of(n) // ' values of "' // trim(name) // &
        '" do not make tuples of ' // text_of(int(components, int64)))
    end if
    call c_text(name, 'the name', where, c_name, e)
    if (failed(e)) return
    if (appended) then
      call check(createAppendedDataArray(data, n, c_name, data_type, attribute, &
        int(components, c_int32_t), array%handle), e)
    else
      call check(createTextDataArray(data, n, c_name, data_type, attribute, &
        int(components, c_int32_t), array%handle), e)
    end if
  end subroutine array_make

  ! The connectivity record of an empty array; with base 1 the record is
  ! made from a 0-based copy, which a borrowed record keeps in the array.
  subroutine connectivity_make(array, where, appended, data, n, data_type, base, e)
    type(gq_array), intent(inout), target :: array
    character(len=*), intent(in) :: where
    logical, intent(in) :: appended
    type(c_ptr), intent(in) :: data
    integer(int64), intent(in) :: n
    integer(c_int32_t), intent(in) :: data_type
    integer, intent(in) :: base
    type(failure), intent(inout) :: e
    integer(int32), pointer :: given32(:)
    integer(int64), pointer :: given64(:)
    integer(int64) :: lowest
    integer :: status

    if (base == 0 .or. n <= 0) then
      call array_make(array, where, 'connectivity', appended, data, n, data_type, &
        GQ_DATA_ATTRIBUTE_NONE, 1, e)
      return
    end if
    status = 0
    if (data_type == GQ_DATA_TYPE_INT32) then
      call c_f_pointer(data, given32, [n])
      lowest = minval(given32)
      if (lowest >= 1) allocate (array%copy32(n), stat=status)
      if (lowest >= 1 .and. status == 0) array%copy32(:) = given32 - 1
    else
      call c_f_pointer(data, given64, [n])
      lowest = minval(given64)
      if (lowest >= 1) allocate (array%copy64(n), stat=status)
      if (lowest >= 1 .and. status == 0) array%copy64(:) = given64 - 1
    end if
    if (lowest < 1) then
      call fail(e, where // ': base=1, but the connectivity holds ' // text_of(lowest))
    else if (status /= 0) then
      call fail(e, where // ': no memory for the 0-based copy of the connectivity')
    else if (data_type == GQ_DATA_TYPE_INT32) then
      call array_make(array, where, 'connectivity', appended, c_loc(array%copy32), n, &
        data_type, GQ_DATA_ATTRIBUTE_NONE, 1, e)
    else
      call array_make(array, where, 'connectivity', appended, c_loc(array%copy64), n, &
        data_type, GQ_DATA_ATTRIBUTE_NONE, 1, e)
    end if
    ! A text record has its values already; the copy is only for borrowing.
    if (.not. appended) call drop_copies(array)
  end subroutine connectivity_make

  subroutine drop_copies(array)
    type(gq_array), intent(inout) :: array
    if (allocated(array%copy32)) deallocate (array%copy32)
    if (allocated(array%copy64)) deallocate (array%copy64)
  end subroutine drop_copies

  ! Moves the record and copies of one array into an empty one; the
  ! copies keep their addresses, which the record refers to.
  subroutine move_array(from, to)
    type(gq_array), intent(inout) :: from, to
    to%handle = from%handle
    from%handle = c_null_ptr
    if (allocated(from%copy32)) call move_alloc(from%copy32, to%copy32)
    if (allocated(from%copy64)) call move_alloc(from%copy64, to%copy64)
  end subroutine move_array

  subroutine release_array(array)
    type(gq_array), intent(inout) :: array
    logical(c_bool) :: ignored
    if (c_associated(array%handle)) ignored = deleteDataArray(array%handle)
    array%handle = c_null_ptr
    call drop_copies(array)
  end subroutine release_array

  subroutine array_destroy(self, stat, errmsg)
    class(gq_array), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call release_array(self)
    call finish(e, stat, errmsg)
  end subroutine array_destroy

  subroutine array_final(self)
    type(gq_array), intent(inout) :: self
    call release_array(self)
  end subroutine array_final

  subroutine array_final_1(self)
    type(gq_array), intent(inout) :: self(:)
    integer :: i
    do i = 1, size(self)
      call release_array(self(i))
    end do
  end subroutine array_final_1

  subroutine array_assign(lhs, rhs)
    class(gq_array), intent(inout) :: lhs
    class(gq_array), intent(in) :: rhs
    if (c_associated(lhs%handle) .or. c_associated(rhs%handle)) call refuse_copy('gq_array')
  end subroutine array_assign

  subroutine array_assign_1(lhs, rhs)
    type(gq_array), intent(inout) :: lhs(:)
    type(gq_array), intent(in) :: rhs(:)
    integer :: i
    do i = 1, size(lhs)
      if (c_associated(lhs(i)%handle)) call refuse_copy('gq_array')
    end do
    do i = 1, size(rhs)
      if (c_associated(rhs(i)%handle)) call refuse_copy('gq_array')
    end do
  end subroutine array_assign_1

  ! ---- Pieces ------------------------------------------------------------

  subroutine piece_points(self, where, appended, data, n, width, data_type, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    character(len=*), intent(in) :: where
    logical, intent(in) :: appended
    type(c_ptr), intent(in) :: data
    integer(int64), intent(in) :: n
    integer, intent(in) :: width
    integer(c_int32_t), intent(in) :: data_type
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(gq_array) :: made
    type(failure) :: e

    if (n >= 0 .and. width /= 3) then
      call fail(e, where // ': points must be (3, n), not (' // text_of(int(width, int64)) // &
        ', n)')
    end if
    if (.not. failed(e)) then
      call array_make(made, where, 'points', appended, data, n, data_type, &
        GQ_DATA_ATTRIBUTE_NONE, 3, e)
    end if
    if (.not. failed(e)) call ensure_piece(self, e)
    if (.not. failed(e)) call check(setPieceNrPoints(self%handle, n/3), e)
    if (.not. failed(e)) call check(setPiecePointDataArray(self%handle, made%handle), e)
    if (failed(e)) then
      call release_array(made)
    else
      call release_array(self%points)
      call move_array(made, self%points)
    end if
    call finish(e, stat, errmsg)
  end subroutine piece_points

  ! data, n and types: of the connectivity, the offsets and the cell types.
  subroutine piece_cells(self, where, appended, data, n, types, base, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    character(len=*), intent(in) :: where
    logical, intent(in) :: appended
    type(c_ptr), intent(in) :: data(3)
    integer(int64), intent(in) :: n(3)
    integer(c_int32_t), intent(in) :: types(3)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(gq_array) :: made(3)
    type(failure) :: e
    integer :: numbering, i

    numbering = 0
    if (present(base)) numbering = base
    if (numbering /= 0 .and. numbering /= 1) then
      call fail(e, where // ': base must be 0 or 1, not ' // text_of(int(numbering, int64)))
    else if (n(2) > 0 .and. n(3) > 0 .and. n(2) /= n(3)) then
      call fail(e, where // ': ' // text_of(n(2)) // ' offsets but ' // text_of(n(3)) // &
        ' types; both count the cells')
    end if
    if (.not. failed(e)) then
      call connectivity_make(made(1), where, appended, data(1), n(1), types(1), numbering, e)
    end if
    if (.not. failed(e)) then
      call array_make(made(2), where, 'offsets', appended, data(2), n(2), types(2), &
        GQ_DATA_ATTRIBUTE_NONE, 1, e)
    end if
    if (.not. failed(e)) then
      call array_make(made(3), where, 'types', appended, data(3), n(3), types(3), &
        GQ_DATA_ATTRIBUTE_NONE, 1, e)
    end if
    if (.not. failed(e)) call ensure_piece(self, e)
    if (.not. failed(e)) call check(setPieceNrCells(self%handle, n(3)), e)
    if (.not. failed(e)) then
      call check(setPieceCellsConnectivityDataArray(self%handle, made(1)%handle), e)
    end if
    if (.not. failed(e)) call check(setPieceCellsOffsetDataArray(self%handle, made(2)%handle), e)
    if (.not. failed(e)) call check(setPieceCellsTypesDataArray(self%handle, made(3)%handle), e)
    if (failed(e)) then
      do i = 1, 3
        call release_array(made(i))
      end do
    else
      call release_array(self%connectivity)
      call release_array(self%offsets)
      call release_array(self%types)
      call move_array(made(1), self%connectivity)
      call move_array(made(2), self%offsets)
      call move_array(made(3), self%types)
    end if
    call finish(e, stat, errmsg)
  end subroutine piece_cells

  subroutine ensure_piece(self, e)
    class(gq_piece), intent(inout) :: self
    type(failure), intent(inout) :: e
    if (.not. c_associated(self%handle)) call check(createPiece(self%handle), e)
  end subroutine ensure_piece

  subroutine piece_add_point_data(self, array, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    type(gq_array), intent(in) :: array
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    if (.not. c_associated(array%handle)) then
      call fail(e, 'gq_piece%add_point_data: the array has no values yet (text or borrow)')
    end if
    if (.not. failed(e)) call ensure_piece(self, e)
    if (.not. failed(e)) call check(addPiecePointResultDataArray(self%handle, array%handle), e)
    call finish(e, stat, errmsg)
  end subroutine piece_add_point_data

  subroutine piece_add_cell_data(self, array, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    type(gq_array), intent(in) :: array
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    if (.not. c_associated(array%handle)) then
      call fail(e, 'gq_piece%add_cell_data: the array has no values yet (text or borrow)')
    end if
    if (.not. failed(e)) call ensure_piece(self, e)
    if (.not. failed(e)) call check(addPieceCellResultDataArray(self%handle, array%handle), e)
    call finish(e, stat, errmsg)
  end subroutine piece_add_cell_data

  subroutine release_piece(piece)
    type(gq_piece), intent(inout) :: piece
    logical(c_bool) :: ignored
    if (c_associated(piece%handle)) ignored = deletePiece(piece%handle)
    piece%handle = c_null_ptr
    call release_array(piece%points)
    call release_array(piece%connectivity)
    call release_array(piece%offsets)
    call release_array(piece%types)
  end subroutine release_piece

  subroutine piece_destroy(self, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call release_piece(self)
    call finish(e, stat, errmsg)
  end subroutine piece_destroy

  subroutine piece_final(self)
    type(gq_piece), intent(inout) :: self
    call release_piece(self)
  end subroutine piece_final

  subroutine piece_final_1(self)
    type(gq_piece), intent(inout) :: self(:)
    integer :: i
    do i = 1, size(self)
      call release_piece(self(i))
    end do
  end subroutine piece_final_1

  subroutine piece_assign(lhs, rhs)
    class(gq_piece), intent(inout) :: lhs
    class(gq_piece), intent(in) :: rhs
    if (c_associated(lhs%handle) .or. c_associated(rhs%handle)) call refuse_copy('gq_piece')
  end subroutine piece_assign

  subroutine piece_assign_1(lhs, rhs)
    type(gq_piece), intent(inout) :: lhs(:)
    type(gq_piece), intent(in) :: rhs(:)
    integer :: i
    do i = 1, size(lhs)
      if (c_associated(lhs(i)%handle)) call refuse_copy('gq_piece')
    end do
    do i = 1, size(rhs)
      if (c_associated(rhs(i)%handle)) call refuse_copy('gq_piece')
    end do
  end subroutine piece_assign_1

  ! ---- Time series -------------------------------------------------------

  subroutine series_create(self, pvd_file, stat, errmsg)
    class(gq_series), intent(inout) :: self
    character(len=*), intent(in) :: pvd_file
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    character(kind=c_char, len=:), allocatable :: c_file
    integer :: slash

    call c_text(pvd_file, 'the file name', 'gq_series%create', c_file, e)
    if (.not. failed(e) .and. len_trim(pvd_file) == 0) then
      call fail(e, 'gq_series%create: no file name is given')
    end if
    if (.not. failed(e)) then
      call release_series(self)
      self%pvd_file = trim(pvd_file)
      slash = index(self%pvd_file, '/', back=.true.)
      self%directory = self%pvd_file(1:slash)
      allocate (self%items(8))
      self%count = 0
    end if
    call finish(e, stat, errmsg)
  end subroutine series_create

  ! file is named relative to the .pvd file, as the collection lists it.
  subroutine series_step(self, time, file, handles, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    type(c_ptr), intent(in) :: handles(:)
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    character(len=:), allocatable :: path

    call series_ready(self, 'gq_series%write_step', time, e)
    if (.not. failed(e)) then
      path = trim(file)
      ! A relative name is where the collection will look for it.
      if (len(path) > 0) then
        if (path(1:1) /= '/') path = self%directory // path
      end if
      call write_pieces('gq_series%write_step', path, handles, e)
    end if
    if (.not. failed(e)) call series_list(self, 'gq_series%write_step', time, file, part, e)
    call finish(e, stat, errmsg)
  end subroutine series_step

  subroutine series_add(self, time, file, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call series_ready(self, 'gq_series%add', time, e)
    if (.not. failed(e)) call series_list(self, 'gq_series%add', time, file, part, e)
    call finish(e, stat, errmsg)
  end subroutine series_add

  subroutine series_ready(self, where, time, e)
    class(gq_series), intent(in) :: self
    character(len=*), intent(in) :: where
    real(real64), intent(in) :: time
    type(failure), intent(inout) :: e
    if (.not. allocated(self%pvd_file)) then
      call fail(e, where // ': the series has no .pvd file yet (create)')
    else if (.not. (abs(time) <= huge(0.0_c_float))) then
      ! The collection holds 32-bit time steps.
      call fail(e, where // ': the time does not fit a 32-bit real')
    end if
  end subroutine series_ready

  ! Adds an entry and writes the whole collection again.
  subroutine series_list(self, where, time, file, part, e)
    class(gq_series), intent(inout) :: self
    character(len=*), intent(in) :: where, file
    real(real64), intent(in) :: time
    integer, intent(in), optional :: part
    type(failure), intent(inout) :: e
    character(kind=c_char, len=:), allocatable :: c_name, c_pvd
    type(c_ptr), allocatable :: grown(:)
    type(c_ptr) :: item
    integer(c_int32_t) :: number

    number = 0
    if (present(part)) number = int(part, c_int32_t)
    call c_text(file, 'the file name', where, c_name, e)
    if (failed(e)) return
    item = c_null_ptr
    call check(createPvdItem(real(time, c_float), number, c_name, item), e)
    if (failed(e)) return
    if (self%count == size(self%items)) then
      allocate (grown(2*size(self%items)))
      grown(1:self%count) = self%items(1:self%count)
      call move_alloc(grown, self%items)
    end if
    self%count = self%count + 1
    self%items(self%count) = item
    call c_text(self%pvd_file, 'the file name', where, c_pvd, e)
    call check(writePvdFile(self%items, int(self%count, c_int64_t), native_byte_order(), &
      c_pvd), e)
  end subroutine series_list

  subroutine release_series(series)
    type(gq_series), intent(inout) :: series
    logical(c_bool) :: ignored
    integer :: i
    do i = 1, series%count
      ignored = deletePvdItem(series%items(i))
    end do
    series%count = 0
    if (allocated(series%items)) deallocate (series%items)
    if (allocated(series%pvd_file)) deallocate (series%pvd_file)
    if (allocated(series%directory)) deallocate (series%directory)
  end subroutine release_series

  subroutine series_destroy(self, stat, errmsg)
    class(gq_series), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call release_series(self)
    call finish(e, stat, errmsg)
  end subroutine series_destroy

  subroutine series_final(self)
    type(gq_series), intent(inout) :: self
    call release_series(self)
  end subroutine series_final

  subroutine series_final_1(self)
    type(gq_series), intent(inout) :: self(:)
    integer :: i
    do i = 1, size(self)
      call release_series(self(i))
    end do
  end subroutine series_final_1

  subroutine series_assign(lhs, rhs)
    class(gq_series), intent(inout) :: lhs
    class(gq_series), intent(in) :: rhs
    if (allocated(lhs%pvd_file) .or. allocated(rhs%pvd_file)) call refuse_copy('gq_series')
  end subroutine series_assign

  subroutine series_assign_1(lhs, rhs)
    type(gq_series), intent(inout) :: lhs(:)
    type(gq_series), intent(in) :: rhs(:)
    integer :: i
    do i = 1, size(lhs)
      if (allocated(lhs(i)%pvd_file)) call refuse_copy('gq_series')
    end do
    do i = 1, size(rhs)
      if (allocated(rhs(i)%pvd_file)) call refuse_copy('gq_series')
    end do
  end subroutine series_assign_1

  ! ---- Failures ----------------------------------------------------------

  subroutine fail(e, message)
    type(failure), intent(inout) :: e
    character(len=*), intent(in) :: message
    if (.not. allocated(e%message)) e%message = message
  end subroutine fail

  ! Takes the library's message when a call of it failed.
  subroutine check(ok, e)
    logical(c_bool), intent(in) :: ok
    type(failure), intent(inout) :: e
    if (.not. ok) call fail(e, gq_last_error())
  end subroutine check

  logical function failed(e)
    type(failure), intent(in) :: e
    failed = allocated(e%message)
  end function failed

  ! Reports a call's outcome as stat and errmsg, or stops on a failure
  ! when the caller did not ask for stat.
  subroutine finish(e, stat, errmsg)
    type(failure), intent(in) :: e
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    if (present(stat)) stat = 0
    if (.not. failed(e)) return
    if (present(stat)) then
      stat = 1
      if (present(errmsg)) errmsg = e%message
      return
    end if
    write (error_unit, '(a)') 'gridquill: ' // e%message
    error stop 1
  end subroutine finish

  subroutine refuse_copy(type_name)
    character(len=*), intent(in) :: type_name
    write (error_unit, '(a)') 'gridquill: a ' // type_name // ' cannot be assigned, ' // &
      'since two variables would free one record; pass it as an argument'
    error stop 1
  end subroutine refuse_copy

  ! ---- Texts -------------------------------------------------------------

  ! text without its trailing blanks and with a NUL, as the library takes it.
  subroutine c_text(text, what, where, c, e)
    character(len=*), intent(in) :: text, what, where
    character(kind=c_char, len=:), allocatable, intent(out) :: c
    type(failure), intent(inout) :: e
    if (index(text, c_null_char) > 0) then
      call fail(e, where // ': ' // what // ' holds a NUL character')
    end if
    c = trim(text) // c_null_char
  end subroutine c_text

  function text_of(number) result(text)
    integer(int64), intent(in) :: number
    character(len=:), allocatable :: text
    character(len=24) :: buffer
    write (buffer, '(i0)') number
    text = trim(buffer)
  end function text_of

end module gridquill_f08
