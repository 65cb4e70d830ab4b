! SPDX-License-Identifier: BSD-3-Clause
! gridquill_f08: gridquill in the terms of Fortran 2008, over the high-level
! library gridquill_hl (bind(c) interfaces in gridquill_hl.f90), whose
! checks refuse a mesh that readers would crash on or misread.
!
!   use gridquill_f08
!   type(gq_piece) :: piece
!   call piece%borrow_points(xyz)        ! real(real64), target :: xyz(3, n)
!   call piece%borrow_cells(cells, offsets, types, base=1)
!   call gq_write_vtu('mesh.vtu', piece)
!   call piece%destroy()
!
! Build: compile gridquill.f90, gridquill_hl.f90, then this file (Fortran
! 2008), with the program, and link against libgridquill_hl and
! libgridquill, e.g.
!   gfortran -std=f2008 gridquill.f90 gridquill_hl.f90 gridquill_f08.f90 \
!     main.f90 -L<libdir> -lgridquill_hl -lgridquill -Wl,-rpath,<libdir>
! The kind-specific entries are written by generate_f08.py beside this file.
!
! Types
! - gq_piece: one piece of a grid: its points and cells (set_points or
!   borrow_points, set_cells or borrow_cells; the counts come from the
!   shapes: the points from the coordinates, the cells from the offsets,
!   as in every face) and the result arrays added to it.
! - gq_array: a named result array for add_point_data or add_cell_data; one
!   array may serve several pieces.
! - gq_series: a time series (create or resume, then write_step or add,
!   flush, destroy); see "Time series" below.
! gq_write_vtu(file, piece [, piece2, ..., piece16]) or
! gq_write_vtu(file, pieces) writes one file of those pieces; format=
! GQ_FORMAT_APPENDED (the default: raw bytes at the end of the file) or
! GQ_FORMAT_TEXT (every value as text).
!
! Values (generic procedures; the file's data type follows the kind)
! - Result arrays: integer(int8, int16, int32, int64) or real(real32,
!   real64), rank 1 (one component per tuple, or `components`) or rank 2
!   (values(k, n): n tuples of k components).
! - Points: real(real32 or real64), shape (3, n).
! - Connectivity: integer(int32 or int64), rank 1, or rank 2 as cells(k, n);
!   offsets of the same kind; types integer(int8 or int32), int8 written
!   as UInt8, as VTK writes cell types.
! - set_* and %text copy the values during the call and take any array,
!   sections included.
! - borrow_* and %borrow keep the address of the values and read them at
!   every write. The actual argument must be a TARGET or a POINTER (the
!   compiler checks that no temporary copy can be borrowed), and its values
!   must lie one after the other: a strided section, or a pointer to one,
!   is refused ("not contiguous"); copy it with %text instead. The values
!   must stay allocated until the last write; they may change between
!   writes, not during one.
! - base (set_cells, borrow_cells): 0, the default, takes the point numbers
!   as VTK counts them, from 0; 1 takes them as 1-based and writes each
!   less one. That shift works on a copy kept with the piece, so with
!   borrow_cells and base=1 later changes to the caller's connectivity are
!   not seen until borrow_cells is called again. A point number below 1
!   with base=1 is refused; 1-based numbers without base=1 are refused by
!   the library's checks at the write (the last point number is too large).
! - Names and file names are character(len=*): trailing blanks are dropped
!   and the terminating NUL that C needs is added here. A name that holds a
!   NUL character is an error.
! - Points and cells may be empty (zero-size arrays), as the partition of a
!   parallel run that holds nothing is: a series step lists no entry for
!   such a piece, and gq_write_vtu refuses it (a file needs cells). Empty
!   result arrays are an error.
! - Files are written in the machine's own byte order.
!
! Checks. Every write runs the library's checks over all pieces first
! (counts, point numbers, offsets, cell types and their node counts,
! components, names, values that are not finite in text or in points,
! points too small for text) and refuses with a message that names the
! piece, the array and the first index at fault, followed by the rule's
! identifier in brackets (" [node-count]"), writing nothing. Text keeps six
! decimals of a real value (1.234e-9 is written 0.000000): write small
! values with GQ_FORMAT_APPENDED, or scale them.
!
! Threads of the checks. The checks of one call read an array of 2**19
! values or more on a few threads of the library's own, which end before
! the call returns: by default as many as the processors the process may
! run on, at most four, so a rank bound to one core starts none. The host
! bounds them: call gq_set_threads(1) before the time loop of an OpenMP or
! MPI code, or set GRIDQUILL_THREADS=1 in the environment.
!   call gq_set_threads(threads [, previous] [, this_thread] [, stat, errmsg])
! sets the count for every call of the process (the environment's is then
! not read), or with this_thread=.true. the calling thread's own default,
! used where the process has none; 1 starts no thread, more than 64 count
! as 64, 0 clears the setting; previous receives the setting replaced (0
! for none), to put back later.
!
! Errors
! Every procedure takes the optional arguments stat and errmsg. With stat
! present, a failure sets stat to 1 (0 on success) and errmsg, if present,
! to the reason, truncated or padded to its length (unchanged on success).
! Without stat, a failure writes "gridquill: <reason>" to the error unit and
! stops the program with ERROR STOP. Failures of the library carry its
! message (include/gridquill_hl.h). A failed call leaves its object as it
! was.
!
! Lifetimes and copies
! - Call destroy for every array, piece and series. Destroying twice, or
!   destroying one never made, does nothing; a made one may be made again
!   (set_cells on a piece with cells, %text on an array in use), which lets
!   go of the old values once the new ones are in place.
! - A piece keeps what it refers to: an array added to it, or replaced or
!   destroyed afterwards, stays with the piece (the copied values of %text,
!   or the address of borrowed ones) until the piece is destroyed; arrays
!   and pieces count their users. Destroying a piece leaves the arrays
!   added to it to their other users.
! - A variable of these types is a handle to a record held by this module.
!   Copies the compiler makes (array and structure constructors, such as
!   gq_write_vtu(file, [p1, p2]), and function results) are handles to the
!   same record. Only the variable that made a record (its first set_*,
!   borrow*, %text or create) frees it when finalized; a copy's finalizer
!   does nothing. So a record whose variable was moved by reallocation (an
!   allocatable array grown by assignment) is freed by destroy only, never
!   by a finalizer; move_alloc keeps the variables where they are.
!   Destroying through any handle frees the record, and any other handle to
!   it then fails cleanly ("was destroyed") instead of reading freed memory.
! - The finalizers are only a backstop: gfortran 12, for one, runs them when
!   an allocatable is deallocated but not when a local variable goes out of
!   scope.
! - Threads (OpenMP or others): each thread may make, change, write and
!   destroy its own arrays, pieces and series while others do theirs; the
!   tables of records that every handle reaches are kept under a lock of
!   the high-level library. An array may be added to pieces of several
!   threads, and arrays and pieces that no thread changes may be written by
!   several threads at once. Changing or destroying an object while another
!   thread uses it is not allowed. A series is used by one thread at a time:
!   threads that share one take turns (the host's !$omp critical).
! - Assigning a variable of these types where either side holds a record
!   stops the program (scalars and rank-1 arrays): two variables that both
!   think they made a record would free it twice. Pass them as arguments.
!
! Time series
! - create(pvd_file) starts a new collection; resume(pvd_file, restart_time)
!   continues one after a restart: the entries before restart_time (as the
!   32-bit floats the file holds) are kept and the later ones dropped, and
!   new steps never overwrite a kept step's file. A missing file starts a
!   new series, so the first run and a restart make the same call; an empty
!   or unreadable one is refused and left alone.
! - write_step(time, piece [, part]) and write_step(time, pieces [, parts])
!   write step files named by the library (<stem>-<step>-<part>.vtu beside
!   the .pvd); write_step(time, file, piece [, part]) writes the named file
!   (relative to the .pvd's directory) and lists it; add(time, file [,
!   part]) lists a file written otherwise.
! - The same (time, part) again replaces its entry, unless refuse_repeats
!   was called: then such a step fails and writes nothing, for a solver that
!   must stop loudly when its time no longer advances. A time that differs
!   from a listed time but is the same 32-bit float is refused, and nothing
!   is written.
! - The .pvd is rewritten after a step unless the last rewrite was less than
!   rewrite_interval seconds ago (create and resume take it; 1 s unless
!   given), and always by flush and destroy: the file on disk is always a
!   whole collection.
module gridquill_f08
  use, intrinsic :: iso_c_binding, only: c_bool, c_char, c_double, c_float, c_int32_t, &
    c_int64_t, c_intptr_t, c_size_t, c_ptr, c_null_ptr, c_null_char, c_loc, c_associated, &
    c_f_pointer
  use, intrinsic :: iso_fortran_env, only: int8, int16, int32, int64, real32, real64, &
    error_unit
  use gridquill, only: GQ_DATA_TYPE_INT8, GQ_DATA_TYPE_UINT8, GQ_DATA_TYPE_INT16, &
    GQ_DATA_TYPE_UINT16, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_UINT32, GQ_DATA_TYPE_INT64, &
    GQ_DATA_TYPE_FLOAT32, GQ_DATA_TYPE_FLOAT64, &
    GQ_DATA_ATTRIBUTE_NONE, GQ_DATA_ATTRIBUTE_SCALARS, GQ_DATA_ATTRIBUTE_VECTORS, &
    GQ_DATA_ATTRIBUTE_NORMALS, GQ_DATA_ATTRIBUTE_TENSORS, GQ_DATA_ATTRIBUTE_TCOORDS, &
    GQ_BYTE_ORDER_LITTLE_ENDIAN, GQ_BYTE_ORDER_BIG_ENDIAN
  use gridquill_hl, only: GQHL_FORMAT_APPENDED, GQHL_FORMAT_TEXT, gqhl_array, gqhl_field, &
    gqhl_mesh, gqhl_write_options, gqhlGetLastErrorMessage, gqhlWriteVtu, gqhlSeriesCreate, &
    gqhlSeriesResume, gqhlSeriesSetRewriteInterval, gqhlSeriesWrite, gqhlSeriesAdd, &
    gqhlSeriesStepFileName, gqhlSeriesFlush, gqhlSeriesSize, gqhlSeriesEntry, &
    gqhlSeriesErrorMessage, gqhlSeriesClose, gqhlFaceLock, gqhlFaceUnlock, &
    gqhl_problem, gqhlGetLastRefusal, gqhlSetThreads, GQHL_THREADS_PROCESS, &
    GQHL_THREADS_THREAD_DEFAULT, gqhlSeriesSetRepeats, gqhlSeriesGetLastRefusal, &
    GQHL_REPEATS_REPLACE, GQHL_REPEATS_REFUSED
  implicit none
  private

  ! The roles of a result array (its attribute argument).
  public :: GQ_DATA_ATTRIBUTE_NONE, GQ_DATA_ATTRIBUTE_SCALARS, GQ_DATA_ATTRIBUTE_VECTORS, &
    GQ_DATA_ATTRIBUTE_NORMALS, GQ_DATA_ATTRIBUTE_TENSORS, GQ_DATA_ATTRIBUTE_TCOORDS
  ! How a file holds its values (the format argument of writes and series).
  integer, parameter, public :: GQ_FORMAT_APPENDED = GQHL_FORMAT_APPENDED
  integer, parameter, public :: GQ_FORMAT_TEXT = GQHL_FORMAT_TEXT
  public :: gq_write_vtu, gq_set_threads, assignment(=)

  ! A result array: call %text or %borrow, then add it to pieces.
  type, public :: gq_array
    private
    integer :: slot = 0
    integer(int64) :: serial = 0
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
    integer :: slot = 0
    integer(int64) :: serial = 0
  contains
    procedure, private :: piece_set_points_r32, piece_set_points_r64
    generic :: set_points => piece_set_points_r32, piece_set_points_r64
    procedure, private :: piece_borrow_points_r32, piece_borrow_points_r64
    generic :: borrow_points => piece_borrow_points_r32, piece_borrow_points_r64
    procedure, private :: piece_set_cells_i32_1_i8, piece_set_cells_i32_1_i32
    procedure, private :: piece_set_cells_i32_2_i8, piece_set_cells_i32_2_i32
    procedure, private :: piece_set_cells_i64_1_i8, piece_set_cells_i64_1_i32
    procedure, private :: piece_set_cells_i64_2_i8, piece_set_cells_i64_2_i32
    generic :: set_cells => piece_set_cells_i32_1_i8, piece_set_cells_i32_1_i32, &
      piece_set_cells_i32_2_i8, piece_set_cells_i32_2_i32, piece_set_cells_i64_1_i8, &
      piece_set_cells_i64_1_i32, piece_set_cells_i64_2_i8, piece_set_cells_i64_2_i32
    procedure, private :: piece_borrow_cells_i32_1_i8, piece_borrow_cells_i32_1_i32
    procedure, private :: piece_borrow_cells_i32_2_i8, piece_borrow_cells_i32_2_i32
    procedure, private :: piece_borrow_cells_i64_1_i8, piece_borrow_cells_i64_1_i32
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

  ! An entry a series closed with, kept for size and entry after destroy.
  type :: series_closed_entry
    real(real64) :: time = 0
    integer :: part = 0
    character(len=:), allocatable :: file
  end type series_closed_entry

  ! A time series: create or resume with the .pvd file's name, then
  ! write_step.
  type, public :: gq_series
    private
    type(c_ptr) :: handle = c_null_ptr
    ! The address of the variable that opened the handle: only it closes
    ! the handle when finalized.
    integer(c_intptr_t) :: owner = 0
    ! Where the listed files lie: the .pvd file's directory with its '/'.
    character(len=:), allocatable :: directory
    ! The format of the step files, for those written under a given name.
    integer :: format = GQ_FORMAT_APPENDED
    ! The entries at destroy: still readable then, as in the other faces.
    type(series_closed_entry), allocatable :: closed(:)
  contains
    procedure :: create => series_create
    procedure, private :: series_resume_r32, series_resume_r64
    generic :: resume => series_resume_r32, series_resume_r64
    procedure, private :: series_step_r32_1, series_step_r32_n, series_step_r64_1
    procedure, private :: series_step_r64_n, series_write_r32_1, series_write_r32_n
    procedure, private :: series_write_r64_1, series_write_r64_n
    generic :: write_step => series_step_r32_1, series_step_r32_n, series_step_r64_1, &
      series_step_r64_n, series_write_r32_1, series_write_r32_n, series_write_r64_1, &
      series_write_r64_n
    procedure, private :: series_add_r32, series_add_r64
    generic :: add => series_add_r32, series_add_r64
    procedure :: refuse_repeats => series_refuse_repeats
    procedure :: flush => series_flush
    procedure :: size => series_size
    procedure :: entry => series_entry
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

  ! The most pieces of the gq_write_vtu(file, p1, p2, ...) form.
  integer, parameter :: max_listed_pieces = 16

  ! The first failure of a call, which is the one reported.
  type :: failure
    character(len=:), allocatable :: message
  end type failure

  ! What a kind-specific entry found of its values: n is -1 for a pointer
  ! that is not associated; next(d) is the address of the value after the
  ! first one along dimension d, for borrowed values only.
  type :: view
    type(c_ptr) :: data = c_null_ptr
    type(c_ptr) :: next(2) = c_null_ptr
    integer(int64) :: n = -1
    integer :: width = 1
  end type view

  ! The values of one array: borrowed (data) or copied (copy), and the
  ! number of handles and pieces that use them.
  type :: values_record
    integer(int64) :: serial = 0
    integer :: users = 0
    integer(c_intptr_t) :: owner = 0
    character(len=:), allocatable :: name
    character(kind=c_char), allocatable :: c_name(:)
    type(c_ptr) :: data = c_null_ptr
    integer(int8), allocatable :: copy(:)
    integer(int64) :: n = 0
    integer(c_int32_t) :: data_type = 0, attribute = 0, components = 1
  end type values_record

  ! A piece: the slots of its points, connectivity, offsets and types (0
  ! when not set) and of its result arrays, each of which it uses.
  type :: piece_record
    integer(int64) :: serial = 0
    integer(c_intptr_t) :: owner = 0
    integer :: parts(4) = 0
    integer, allocatable :: point_fields(:), cell_fields(:)
    integer :: nr_point_fields = 0, nr_cell_fields = 0
  end type piece_record

  ! The records are allocated one by one, so that growing a table never
  ! moves the values a view points at.
  type :: values_box
    type(values_record), pointer :: r => null()
  end type values_box
  type :: piece_box
    type(piece_record), pointer :: r => null()
  end type piece_box

  ! A piece as a write names it.
  type :: piece_ref
    integer :: slot = 0
    integer(int64) :: serial = 0
  end type piece_ref

  ! The views of one write, kept in place until the library returns.
  type :: field_list
    type(gqhl_field), allocatable :: point(:), cell(:)
  end type field_list
  type :: mesh_set
    type(gqhl_mesh), allocatable :: meshes(:)
    type(field_list), allocatable :: fields(:)
  end type mesh_set

  ! For the modules of gridquill's companion libraries (gridquill_mpi),
  ! which hand pieces to the C calls that take the high-level library's
  ! views: gq_mesh_views_of fills a gq_mesh_views with the views of some
  ! pieces, which stay valid while it and the pieces are left alone.
  public :: gq_mesh_views_of
  type, public :: gq_mesh_views
    private
    type(mesh_set) :: set
  end type gq_mesh_views

  type(values_box), allocatable, save :: values_table(:)
  type(piece_box), allocatable, save :: piece_table(:)
  ! Never reused, so that a handle to a freed record never finds another.
  integer(int64), save :: last_serial = 0

  interface
    pure function c_strlen(text) bind(c, name='strlen') result(length)
      import :: c_ptr, c_size_t
      type(c_ptr), value, intent(in) :: text
      integer(c_size_t) :: length
    end function c_strlen
  end interface

contains

  ! ---- Kind-specific entries (written by generate_f08.py) ----

  subroutine array_text_i8_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int8), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT8, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i8_1

  subroutine array_text_i8_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int8), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    v%width = size(values, 1)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT8, &
      attribute, v%width, stat, errmsg)
  end subroutine array_text_i8_2

  subroutine array_text_i16_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int16), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT16, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i16_1

  subroutine array_text_i16_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int16), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    v%width = size(values, 1)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT16, &
      attribute, v%width, stat, errmsg)
  end subroutine array_text_i16_2

  subroutine array_text_i32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int32), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT32, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i32_1

  subroutine array_text_i32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int32), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    v%width = size(values, 1)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT32, &
      attribute, v%width, stat, errmsg)
  end subroutine array_text_i32_2

  subroutine array_text_i64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int64), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT64, &
      attribute, components, stat, errmsg)
  end subroutine array_text_i64_1

  subroutine array_text_i64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int64), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    v%width = size(values, 1)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_INT64, &
      attribute, v%width, stat, errmsg)
  end subroutine array_text_i64_2

  subroutine array_text_r32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real32), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_FLOAT32, &
      attribute, components, stat, errmsg)
  end subroutine array_text_r32_1

  subroutine array_text_r32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real32), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    v%width = size(values, 1)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_FLOAT32, &
      attribute, v%width, stat, errmsg)
  end subroutine array_text_r32_2

  subroutine array_text_r64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real64), target, contiguous, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_FLOAT64, &
      attribute, components, stat, errmsg)
  end subroutine array_text_r64_1

  subroutine array_text_r64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real64), target, contiguous, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(values, kind=int64)
    v%width = size(values, 1)
    if (v%n > 0) v%data = c_loc(values)
    call array_create(self, 'gq_array%text', name, .false., v, GQ_DATA_TYPE_FLOAT64, &
      attribute, v%width, stat, errmsg)
  end subroutine array_text_r64_2

  subroutine array_borrow_i8_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int8), pointer, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT8, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i8_1

  subroutine array_borrow_i8_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int8), pointer, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      v%width = size(values, 1)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1), lbound(values, 2)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1, lbound(values, 2)))
      if (size(values, 2) > 1) v%next(2) = c_loc(values(lbound(values, 1), lbound(values, 2) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT8, &
      attribute, v%width, stat, errmsg)
  end subroutine array_borrow_i8_2

  subroutine array_borrow_i16_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int16), pointer, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT16, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i16_1

  subroutine array_borrow_i16_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int16), pointer, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      v%width = size(values, 1)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1), lbound(values, 2)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1, lbound(values, 2)))
      if (size(values, 2) > 1) v%next(2) = c_loc(values(lbound(values, 1), lbound(values, 2) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT16, &
      attribute, v%width, stat, errmsg)
  end subroutine array_borrow_i16_2

  subroutine array_borrow_i32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int32), pointer, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT32, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i32_1

  subroutine array_borrow_i32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int32), pointer, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      v%width = size(values, 1)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1), lbound(values, 2)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1, lbound(values, 2)))
      if (size(values, 2) > 1) v%next(2) = c_loc(values(lbound(values, 1), lbound(values, 2) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT32, &
      attribute, v%width, stat, errmsg)
  end subroutine array_borrow_i32_2

  subroutine array_borrow_i64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int64), pointer, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT64, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_i64_1

  subroutine array_borrow_i64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    integer(int64), pointer, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      v%width = size(values, 1)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1), lbound(values, 2)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1, lbound(values, 2)))
      if (size(values, 2) > 1) v%next(2) = c_loc(values(lbound(values, 1), lbound(values, 2) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_INT64, &
      attribute, v%width, stat, errmsg)
  end subroutine array_borrow_i64_2

  subroutine array_borrow_r32_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real32), pointer, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_FLOAT32, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_r32_1

  subroutine array_borrow_r32_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real32), pointer, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      v%width = size(values, 1)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1), lbound(values, 2)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1, lbound(values, 2)))
      if (size(values, 2) > 1) v%next(2) = c_loc(values(lbound(values, 1), lbound(values, 2) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_FLOAT32, &
      attribute, v%width, stat, errmsg)
  end subroutine array_borrow_r32_2

  subroutine array_borrow_r64_1(self, name, values, attribute, components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real64), pointer, intent(in) :: values(:)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_FLOAT64, &
      attribute, components, stat, errmsg)
  end subroutine array_borrow_r64_1

  subroutine array_borrow_r64_2(self, name, values, attribute, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: name
    real(real64), pointer, intent(in) :: values(:, :)
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(values)) then
      v%n = size(values, kind=int64)
      v%width = size(values, 1)
      if (v%n > 0) v%data = c_loc(values(lbound(values, 1), lbound(values, 2)))
      if (size(values, 1) > 1) v%next(1) = c_loc(values(lbound(values, 1) + 1, lbound(values, 2)))
      if (size(values, 2) > 1) v%next(2) = c_loc(values(lbound(values, 1), lbound(values, 2) + 1))
    end if
    call array_create(self, 'gq_array%borrow', name, .true., v, GQ_DATA_TYPE_FLOAT64, &
      attribute, v%width, stat, errmsg)
  end subroutine array_borrow_r64_2

  subroutine piece_set_points_r32(self, points, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    real(real32), target, contiguous, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(points, kind=int64)
    v%width = size(points, 1)
    if (v%n > 0) v%data = c_loc(points)
    call piece_points(self, 'gq_piece%set_points', .false., v, &
      GQ_DATA_TYPE_FLOAT32, stat, errmsg)
  end subroutine piece_set_points_r32

  subroutine piece_set_points_r64(self, points, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    real(real64), target, contiguous, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    v%n = size(points, kind=int64)
    v%width = size(points, 1)
    if (v%n > 0) v%data = c_loc(points)
    call piece_points(self, 'gq_piece%set_points', .false., v, &
      GQ_DATA_TYPE_FLOAT64, stat, errmsg)
  end subroutine piece_set_points_r64

  subroutine piece_borrow_points_r32(self, points, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    real(real32), pointer, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(points)) then
      v%n = size(points, kind=int64)
      v%width = size(points, 1)
      if (v%n > 0) v%data = c_loc(points(lbound(points, 1), lbound(points, 2)))
      if (size(points, 1) > 1) v%next(1) = c_loc(points(lbound(points, 1) + 1, lbound(points, 2)))
      if (size(points, 2) > 1) v%next(2) = c_loc(points(lbound(points, 1), lbound(points, 2) + 1))
    end if
    call piece_points(self, 'gq_piece%borrow_points', .true., v, &
      GQ_DATA_TYPE_FLOAT32, stat, errmsg)
  end subroutine piece_borrow_points_r32

  subroutine piece_borrow_points_r64(self, points, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    real(real64), pointer, intent(in) :: points(:, :)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v
    if (associated(points)) then
      v%n = size(points, kind=int64)
      v%width = size(points, 1)
      if (v%n > 0) v%data = c_loc(points(lbound(points, 1), lbound(points, 2)))
      if (size(points, 1) > 1) v%next(1) = c_loc(points(lbound(points, 1) + 1, lbound(points, 2)))
      if (size(points, 2) > 1) v%next(2) = c_loc(points(lbound(points, 1), lbound(points, 2) + 1))
    end if
    call piece_points(self, 'gq_piece%borrow_points', .true., v, &
      GQ_DATA_TYPE_FLOAT64, stat, errmsg)
  end subroutine piece_borrow_points_r64

  subroutine piece_set_cells_i32_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_set_cells_i32_1_i8

  subroutine piece_set_cells_i32_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i32_1_i32

  subroutine piece_set_cells_i32_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    v(1)%width = size(connectivity, 1)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_set_cells_i32_2_i8

  subroutine piece_set_cells_i32_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int32), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    v(1)%width = size(connectivity, 1)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i32_2_i32

  subroutine piece_set_cells_i64_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_set_cells_i64_1_i8

  subroutine piece_set_cells_i64_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i64_1_i32

  subroutine piece_set_cells_i64_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int8), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    v(1)%width = size(connectivity, 1)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_set_cells_i64_2_i8

  subroutine piece_set_cells_i64_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), target, contiguous, intent(in) :: connectivity(:, :)
    integer(int64), target, contiguous, intent(in) :: offsets(:)
    integer(int32), target, contiguous, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    v(1)%n = size(connectivity, kind=int64)
    v(1)%width = size(connectivity, 1)
    if (v(1)%n > 0) v(1)%data = c_loc(connectivity)
    v(2)%n = size(offsets, kind=int64)
    if (v(2)%n > 0) v(2)%data = c_loc(offsets)
    v(3)%n = size(types, kind=int64)
    if (v(3)%n > 0) v(3)%data = c_loc(types)
    call piece_cells(self, 'gq_piece%set_cells', .false., v, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_set_cells_i64_2_i32

  subroutine piece_borrow_cells_i32_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), pointer, intent(in) :: connectivity(:)
    integer(int32), pointer, intent(in) :: offsets(:)
    integer(int8), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      if (v(1)%n > 0) v(1)%data = c_loc(connectivity(lbound(connectivity, 1)))
      if (size(connectivity, 1) > 1) v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_1_i8

  subroutine piece_borrow_cells_i32_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), pointer, intent(in) :: connectivity(:)
    integer(int32), pointer, intent(in) :: offsets(:)
    integer(int32), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      if (v(1)%n > 0) v(1)%data = c_loc(connectivity(lbound(connectivity, 1)))
      if (size(connectivity, 1) > 1) v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_1_i32

  subroutine piece_borrow_cells_i32_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), pointer, intent(in) :: connectivity(:, :)
    integer(int32), pointer, intent(in) :: offsets(:)
    integer(int8), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      v(1)%width = size(connectivity, 1)
      if (v(1)%n > 0) &
        v(1)%data = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2)))
      if (size(connectivity, 1) > 1) &
        v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1, lbound(connectivity, 2)))
      if (size(connectivity, 2) > 1) &
        v(1)%next(2) = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_2_i8

  subroutine piece_borrow_cells_i32_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int32), pointer, intent(in) :: connectivity(:, :)
    integer(int32), pointer, intent(in) :: offsets(:)
    integer(int32), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      v(1)%width = size(connectivity, 1)
      if (v(1)%n > 0) &
        v(1)%data = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2)))
      if (size(connectivity, 1) > 1) &
        v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1, lbound(connectivity, 2)))
      if (size(connectivity, 2) > 1) &
        v(1)%next(2) = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
      [GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_borrow_cells_i32_2_i32

  subroutine piece_borrow_cells_i64_1_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), pointer, intent(in) :: connectivity(:)
    integer(int64), pointer, intent(in) :: offsets(:)
    integer(int8), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      if (v(1)%n > 0) v(1)%data = c_loc(connectivity(lbound(connectivity, 1)))
      if (size(connectivity, 1) > 1) v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i64_1_i8

  subroutine piece_borrow_cells_i64_1_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), pointer, intent(in) :: connectivity(:)
    integer(int64), pointer, intent(in) :: offsets(:)
    integer(int32), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      if (v(1)%n > 0) v(1)%data = c_loc(connectivity(lbound(connectivity, 1)))
      if (size(connectivity, 1) > 1) v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT32], base, stat, errmsg)
  end subroutine piece_borrow_cells_i64_1_i32

  subroutine piece_borrow_cells_i64_2_i8(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), pointer, intent(in) :: connectivity(:, :)
    integer(int64), pointer, intent(in) :: offsets(:)
    integer(int8), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      v(1)%width = size(connectivity, 1)
      if (v(1)%n > 0) &
        v(1)%data = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2)))
      if (size(connectivity, 1) > 1) &
        v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1, lbound(connectivity, 2)))
      if (size(connectivity, 2) > 1) &
        v(1)%next(2) = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
      [GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_INT64, GQ_DATA_TYPE_UINT8], base, stat, errmsg)
  end subroutine piece_borrow_cells_i64_2_i8

  subroutine piece_borrow_cells_i64_2_i32(self, connectivity, offsets, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    integer(int64), pointer, intent(in) :: connectivity(:, :)
    integer(int64), pointer, intent(in) :: offsets(:)
    integer(int32), pointer, intent(in) :: types(:)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(view) :: v(3)
    if (associated(connectivity)) then
      v(1)%n = size(connectivity, kind=int64)
      v(1)%width = size(connectivity, 1)
      if (v(1)%n > 0) &
        v(1)%data = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2)))
      if (size(connectivity, 1) > 1) &
        v(1)%next(1) = c_loc(connectivity(lbound(connectivity, 1) + 1, lbound(connectivity, 2)))
      if (size(connectivity, 2) > 1) &
        v(1)%next(2) = c_loc(connectivity(lbound(connectivity, 1), lbound(connectivity, 2) + 1))
    end if
    if (associated(offsets)) then
      v(2)%n = size(offsets, kind=int64)
      if (v(2)%n > 0) v(2)%data = c_loc(offsets(lbound(offsets, 1)))
      if (size(offsets, 1) > 1) v(2)%next(1) = c_loc(offsets(lbound(offsets, 1) + 1))
    end if
    if (associated(types)) then
      v(3)%n = size(types, kind=int64)
      if (v(3)%n > 0) v(3)%data = c_loc(types(lbound(types, 1)))
      if (size(types, 1) > 1) v(3)%next(1) = c_loc(types(lbound(types, 1) + 1))
    end if
    call piece_cells(self, 'gq_piece%borrow_cells', .true., v, &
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
    call series_step(self, real(time, real64), file, [ref_of(piece)], part, stat, errmsg)
  end subroutine series_step_r32_1

  subroutine series_step_r32_n(self, time, file, pieces, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real32), intent(in) :: time
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, real(time, real64), file, refs_of(pieces), part, stat, errmsg)
  end subroutine series_step_r32_n

  subroutine series_write_r32_1(self, time, piece, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real32), intent(in) :: time
    type(gq_piece), intent(in) :: piece
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_write_1(self, real(time, real64), ref_of(piece), part, stat, errmsg)
  end subroutine series_write_r32_1

  subroutine series_write_r32_n(self, time, pieces, parts, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real32), intent(in) :: time
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: parts(:)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_write(self, real(time, real64), refs_of(pieces), parts, stat, errmsg)
  end subroutine series_write_r32_n

  subroutine series_add_r32(self, time, file, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real32), intent(in) :: time
    character(len=*), intent(in) :: file
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_add(self, real(time, real64), file, part, stat, errmsg)
  end subroutine series_add_r32

  subroutine series_resume_r32(self, pvd_file, restart_time, format, rewrite_interval, stat, errmsg)
    class(gq_series), intent(inout), target :: self
    character(len=*), intent(in) :: pvd_file
    real(real32), intent(in) :: restart_time
    integer, intent(in), optional :: format
    real(real64), intent(in), optional :: rewrite_interval
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_open(self, 'gq_series%resume', pvd_file, .true., real(restart_time, real64), &
      format, rewrite_interval, stat, errmsg)
  end subroutine series_resume_r32

  subroutine series_step_r64_1(self, time, file, piece, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: piece
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, time, file, [ref_of(piece)], part, stat, errmsg)
  end subroutine series_step_r64_1

  subroutine series_step_r64_n(self, time, file, pieces, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, time, file, refs_of(pieces), part, stat, errmsg)
  end subroutine series_step_r64_n

  subroutine series_write_r64_1(self, time, piece, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    type(gq_piece), intent(in) :: piece
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_write_1(self, time, ref_of(piece), part, stat, errmsg)
  end subroutine series_write_r64_1

  subroutine series_write_r64_n(self, time, pieces, parts, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: parts(:)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_write(self, time, refs_of(pieces), parts, stat, errmsg)
  end subroutine series_write_r64_n

  subroutine series_add_r64(self, time, file, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_add(self, time, file, part, stat, errmsg)
  end subroutine series_add_r64

  subroutine series_resume_r64(self, pvd_file, restart_time, format, rewrite_interval, stat, errmsg)
    class(gq_series), intent(inout), target :: self
    character(len=*), intent(in) :: pvd_file
    real(real64), intent(in) :: restart_time
    integer, intent(in), optional :: format
    real(real64), intent(in), optional :: rewrite_interval
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_open(self, 'gq_series%resume', pvd_file, .true., restart_time, &
      format, rewrite_interval, stat, errmsg)
  end subroutine series_resume_r64

  ! ---- End of the kind-specific entries ----

  ! ---- Writing -----------------------------------------------------------

  subroutine write_vtu_1(file, piece, piece2, piece3, piece4, piece5, piece6, piece7, &
      piece8, piece9, piece10, piece11, piece12, piece13, piece14, piece15, piece16, &
      format, stat, errmsg)
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: piece
    type(gq_piece), intent(in), optional :: piece2, piece3, piece4, piece5, piece6, &
      piece7, piece8, piece9, piece10, piece11, piece12, piece13, piece14, piece15, piece16
    integer, intent(in), optional :: format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(piece_ref) :: refs(max_listed_pieces)
    type(failure) :: e
    integer :: n

    n = 1
    refs(1) = ref_of(piece)
    call listed(piece2)
    call listed(piece3)
    call listed(piece4)
    call listed(piece5)
    call listed(piece6)
    call listed(piece7)
    call listed(piece8)
    call listed(piece9)
    call listed(piece10)
    call listed(piece11)
    call listed(piece12)
    call listed(piece13)
    call listed(piece14)
    call listed(piece15)
    call listed(piece16)
    call write_pieces('gq_write_vtu', file, refs(1:n), format, e)
    call finish(e, stat, errmsg)

  contains

    ! Pieces left out between others are skipped.
    subroutine listed(p)
      type(gq_piece), intent(in), optional :: p
      if (.not. present(p)) return
      n = n + 1
      refs(n) = ref_of(p)
    end subroutine listed

  end subroutine write_vtu_1

  subroutine write_vtu_n(file, pieces, format, stat, errmsg)
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call write_pieces('gq_write_vtu', file, refs_of(pieces), format, e)
    call finish(e, stat, errmsg)
  end subroutine write_vtu_n

  ! How many threads the checks of one call may use (see "Threads of the
  ! checks" above); previous receives the setting it replaced, 0 for none.
  subroutine gq_set_threads(threads, previous, this_thread, stat, errmsg)
    integer, intent(in) :: threads
    integer, intent(out), optional :: previous
    logical, intent(in), optional :: this_thread
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    integer(c_int32_t) :: scope, before

    scope = GQHL_THREADS_PROCESS
    if (present(this_thread)) then
      if (this_thread) scope = GQHL_THREADS_THREAD_DEFAULT
    end if
    if (threads < 0) then
      call fail(e, 'gq_set_threads: threads must be 0 or more, not ' // &
        text_of(int(threads, int64)))
    else
      ! A default integer of 8 bytes may hold more than 32 bits do.
      before = 0
      call check_hl(gqhlSetThreads(scope, int(min(int(threads, int64), 2147483647_int64), &
        c_int32_t), before), e)
      if (.not. failed(e) .and. present(previous)) previous = int(before)
    end if
    call finish(e, stat, errmsg)
  end subroutine gq_set_threads

  type(piece_ref) function ref_of(piece)
    type(gq_piece), intent(in) :: piece
    ref_of%slot = piece%slot
    ref_of%serial = piece%serial
  end function ref_of

  function refs_of(pieces) result(refs)
    type(gq_piece), intent(in) :: pieces(:)
    type(piece_ref) :: refs(size(pieces))
    integer :: i
    do i = 1, size(pieces)
      refs(i) = ref_of(pieces(i))
    end do
  end function refs_of

  subroutine write_pieces(where, file, refs, format, e)
    character(len=*), intent(in) :: where, file
    type(piece_ref), intent(in) :: refs(:)
    integer, intent(in), optional :: format
    type(failure), intent(inout) :: e
    character(kind=c_char, len=:), allocatable :: c_file
    type(mesh_set), target :: set
    type(gqhl_write_options), target :: options

    call options_of(where, format, options, e)
    call c_text(file, 'the file name', where, c_file, e)
    if (.not. failed(e)) call build_meshes(where, refs, set, e)
    if (failed(e)) return
    call check_hl(gqhlWriteVtu(c_file, c_loc(set%meshes), size(set%meshes, kind=c_int64_t), &
      c_loc(options)), e)
  end subroutine write_pieces

  subroutine options_of(where, format, options, e)
    character(len=*), intent(in) :: where
    integer, intent(in), optional :: format
    type(gqhl_write_options), intent(out) :: options
    type(failure), intent(inout) :: e
    options%format = GQHL_FORMAT_APPENDED
    if (present(format)) options%format = int(format, c_int32_t)
    if (options%format /= GQHL_FORMAT_APPENDED .and. options%format /= GQHL_FORMAT_TEXT) then
      call fail(e, where // ': format must be GQ_FORMAT_APPENDED or GQ_FORMAT_TEXT, not ' // &
        text_of(int(options%format, int64)))
    end if
    options%byte_order = native_byte_order()
  end subroutine options_of

  ! The library's views of the pieces, in set, which must stay where it is
  ! until the library has read them.
  subroutine build_meshes(where, refs, set, e)
    character(len=*), intent(in) :: where
    type(piece_ref), intent(in) :: refs(:)
    type(mesh_set), intent(inout), target :: set
    type(failure), intent(inout) :: e
    type(piece_record), pointer :: p
    integer :: i, k

    if (size(refs) == 0) then
      call fail(e, where // ': no pieces to write')
      return
    end if
    allocate (set%meshes(size(refs)), set%fields(size(refs)))
    do i = 1, size(refs)
      p => find_piece(refs(i)%slot, refs(i)%serial)
      if (.not. associated(p)) then
        if (refs(i)%slot == 0) then
          call fail(e, where // ': piece ' // text_of(int(i, int64)) // &
            ' has neither points nor cells')
        else
          call fail(e, where // ': piece ' // text_of(int(i, int64)) // ' was destroyed')
        end if
        return
      end if
      allocate (set%fields(i)%point(p%nr_point_fields), set%fields(i)%cell(p%nr_cell_fields))
      do k = 1, p%nr_point_fields
        call field_of(p%point_fields(k), set%fields(i)%point(k))
      end do
      do k = 1, p%nr_cell_fields
        call field_of(p%cell_fields(k), set%fields(i)%cell(k))
      end do
      associate (mesh => set%meshes(i))
        mesh%points = array_of(p%parts(1))
        mesh%connectivity = array_of(p%parts(2))
        mesh%offsets = array_of(p%parts(3))
        mesh%types = array_of(p%parts(4))
        mesh%nr_points = mesh%points%size/3
        ! The cells are counted by their offsets, as in every face.
        mesh%nr_cells = mesh%offsets%size
        mesh%nr_point_fields = p%nr_point_fields
        mesh%nr_cell_fields = p%nr_cell_fields
        if (p%nr_point_fields > 0) mesh%point_fields = c_loc(set%fields(i)%point)
        if (p%nr_cell_fields > 0) mesh%cell_fields = c_loc(set%fields(i)%cell)
      end associate
    end do
  end subroutine build_meshes

  ! The views of pieces as an array of nr_meshes gqhl_mesh at meshes
  ! (c_null_ptr for no pieces, which a collective call allows on some
  ! ranks); message is allocated, with where's words, when a piece cannot
  ! be viewed.
  subroutine gq_mesh_views_of(where, pieces, views, meshes, nr_meshes, message)
    character(len=*), intent(in) :: where
    type(gq_piece), intent(in) :: pieces(:)
    type(gq_mesh_views), intent(out), target :: views
    type(c_ptr), intent(out) :: meshes
    integer(c_int64_t), intent(out) :: nr_meshes
    character(len=:), allocatable, intent(out) :: message
    type(failure) :: e
    meshes = c_null_ptr
    nr_meshes = 0
    if (size(pieces) == 0) return
    call build_meshes(where, refs_of(pieces), views%set, e)
    if (failed(e)) then
      call move_alloc(e%message, message)
      return
    end if
    meshes = c_loc(views%set%meshes)
    nr_meshes = size(views%set%meshes, kind=c_int64_t)
  end subroutine gq_mesh_views_of

  ! The view of the values in a slot; an empty one for slot 0.
  type(gqhl_array) function array_of(slot)
    integer, intent(in) :: slot
    type(values_record), pointer :: r
    if (slot == 0) return
    r => values_at(slot)
    if (allocated(r%copy)) then
      array_of%data = c_loc(r%copy)
    else
      array_of%data = r%data
    end if
    array_of%size = r%n
    array_of%type = r%data_type
    array_of%components = r%components
  end function array_of

  subroutine field_of(slot, field)
    integer, intent(in) :: slot
    type(gqhl_field), intent(out) :: field
    type(values_record), pointer :: r
    r => values_at(slot)
    field%name = c_loc(r%c_name)
    field%values = array_of(slot)
    field%attribute = r%attribute
  end subroutine field_of

  ! The raw values are the machine's, so the file declares the machine's order.
  integer(c_int32_t) function native_byte_order()
    if (transfer(1_int32, 0_int8) == 1_int8) then
      native_byte_order = GQ_BYTE_ORDER_LITTLE_ENDIAN
    else
      native_byte_order = GQ_BYTE_ORDER_BIG_ENDIAN
    end if
  end function native_byte_order

  ! ---- Records -----------------------------------------------------------
  !
  ! The tables, the serials and the users of each record are shared by all
  ! the host's threads, so they are read and changed only under the face
  ! lock of the high-level library (this module is built without OpenMP and
  ! has no lock of its own). What a record holds besides is its handle's,
  ! made before the record enters a table; so the lock is held for a few
  ! statements, never across a copy of values or a write.

  subroutine lock_tables()
    type(c_ptr) :: message
    if (gqhlFaceLock()) return
    if (gqhlGetLastErrorMessage(message)) then
      write (error_unit, '(a)') 'gridquill: ' // from_c(message)
    else
      write (error_unit, '(a)') 'gridquill: the lock of the tables could not be taken'
    end if
    error stop 1
  end subroutine lock_tables

  ! Puts the values record r, filled by the caller, into a free slot with a
  ! new serial and one user.
  subroutine add_values(r, slot)
    type(values_record), pointer, intent(in) :: r
    integer, intent(out) :: slot
    type(values_box), allocatable :: grown(:)
    integer :: i
    call lock_tables()
    if (.not. allocated(values_table)) allocate (values_table(16))
    slot = 0
    do i = 1, size(values_table)
      if (.not. associated(values_table(i)%r)) then
        slot = i
        exit
      end if
    end do
    if (slot == 0) then
      allocate (grown(2*size(values_table)))
      grown(1:size(values_table)) = values_table
      slot = size(values_table) + 1
      call move_alloc(grown, values_table)
    end if
    values_table(slot)%r => r
    last_serial = last_serial + 1
    r%serial = last_serial
    r%users = 1
    call gqhlFaceUnlock()
  end subroutine add_values

  ! The record in slot with that serial, or null(); join: one user more;
  ! owner: the record's owner, 0 when there is none.
  function find_values(slot, serial, join, owner) result(r)
    integer, intent(in) :: slot
    integer(int64), intent(in) :: serial
    logical, intent(in), optional :: join
    integer(c_intptr_t), intent(out), optional :: owner
    type(values_record), pointer :: r
    r => null()
    call lock_tables()
    if (allocated(values_table) .and. slot >= 1) then
      if (slot <= size(values_table)) then
        if (associated(values_table(slot)%r)) then
          if (values_table(slot)%r%serial == serial) r => values_table(slot)%r
        end if
      end if
    end if
    if (associated(r) .and. present(join)) then
      if (join) r%users = r%users + 1
    end if
    if (present(owner)) then
      owner = 0
      if (associated(r)) owner = r%owner
    end if
    call gqhlFaceUnlock()
  end function find_values

  ! The record in a slot that the caller uses.
  function values_at(slot) result(r)
    integer, intent(in) :: slot
    type(values_record), pointer :: r
    call lock_tables()
    r => values_table(slot)%r
    call gqhlFaceUnlock()
  end function values_at

  ! One user fewer of the record in slot, if it still has that serial (any
  ! serial where serial is absent); the last frees the record.
  subroutine leave_values(slot, serial)
    integer, intent(in) :: slot
    integer(int64), intent(in), optional :: serial
    type(values_record), pointer :: r
    logical :: last
    if (slot == 0) return
    last = .false.
    call lock_tables()
    r => null()
    if (allocated(values_table)) then
      if (slot <= size(values_table)) r => values_table(slot)%r
    end if
    if (associated(r) .and. present(serial)) then
      if (r%serial /= serial) r => null()
    end if
    if (associated(r)) then
      r%users = r%users - 1
      last = r%users == 0
      if (last) values_table(slot)%r => null()
    end if
    call gqhlFaceUnlock()
    if (last) deallocate (r)
  end subroutine leave_values

  subroutine add_piece(r, slot)
    type(piece_record), pointer, intent(in) :: r
    integer, intent(out) :: slot
    type(piece_box), allocatable :: grown(:)
    integer :: i
    call lock_tables()
    if (.not. allocated(piece_table)) allocate (piece_table(16))
    slot = 0
    do i = 1, size(piece_table)
      if (.not. associated(piece_table(i)%r)) then
        slot = i
        exit
      end if
    end do
    if (slot == 0) then
      allocate (grown(2*size(piece_table)))
      grown(1:size(piece_table)) = piece_table
      slot = size(piece_table) + 1
      call move_alloc(grown, piece_table)
    end if
    piece_table(slot)%r => r
    last_serial = last_serial + 1
    r%serial = last_serial
    call gqhlFaceUnlock()
  end subroutine add_piece

  ! The piece record in slot with that serial, or null(); take: out of its
  ! table, so that no other handle finds it again; owner as for values.
  function find_piece(slot, serial, take, owner) result(r)
    integer, intent(in) :: slot
    integer(int64), intent(in) :: serial
    logical, intent(in), optional :: take
    integer(c_intptr_t), intent(out), optional :: owner
    type(piece_record), pointer :: r
    r => null()
    call lock_tables()
    if (allocated(piece_table) .and. slot >= 1) then
      if (slot <= size(piece_table)) then
        if (associated(piece_table(slot)%r)) then
          if (piece_table(slot)%r%serial == serial) r => piece_table(slot)%r
        end if
      end if
    end if
    if (associated(r) .and. present(take)) then
      if (take) piece_table(slot)%r => null()
    end if
    if (present(owner)) then
      owner = 0
      if (associated(r)) owner = r%owner
    end if
    call gqhlFaceUnlock()
  end function find_piece

  integer(c_intptr_t) function address_of(p)
    type(c_ptr), intent(in) :: p
    address_of = transfer(p, 0_c_intptr_t)
  end function address_of

  ! ---- Arrays ------------------------------------------------------------

  subroutine array_create(self, where, name, borrowed, v, data_type, attribute, &
      components, stat, errmsg)
    class(gq_array), intent(inout), target :: self
    character(len=*), intent(in) :: where, name
    logical, intent(in) :: borrowed
    type(view), intent(in) :: v
    integer(c_int32_t), intent(in) :: data_type
    integer(c_int32_t), intent(in), optional :: attribute
    integer, intent(in), optional :: components
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    type(values_record), pointer :: r
    integer(c_int32_t) :: role
    integer :: width, slot

    role = GQ_DATA_ATTRIBUTE_NONE
    if (present(attribute)) role = attribute
    width = 1
    if (present(components)) width = components
    call values_make(where, name, borrowed, v, data_type, role, width, 0, .false., slot, e)
    if (.not. failed(e)) then
      call array_release(self)
      r => values_at(slot)
      self%slot = slot
      self%serial = r%serial
      r%owner = address_of(c_loc(self%serial))
    end if
    call finish(e, stat, errmsg)
  end subroutine array_create

  ! Makes the record of the values v in slot, with one user. base 1 makes
  ! a 0-based copy of a connectivity. empty_ok: no values are an empty
  ! view, as the points and cells of an empty partition are, which the
  ! library judges (a series lists no entry for it).
  subroutine values_make(where, name, borrowed, v, data_type, attribute, components, base, &
      empty_ok, slot, e)
    character(len=*), intent(in) :: where, name
    logical, intent(in) :: borrowed
    type(view), intent(in) :: v
    integer(c_int32_t), intent(in) :: data_type, attribute
    integer, intent(in) :: components, base
    logical, intent(in) :: empty_ok
    integer, intent(out) :: slot
    type(failure), intent(inout) :: e
    type(values_record), pointer :: r
    integer(int8), pointer :: given(:)
    integer(int64) :: size, bytes
    integer :: status, i

    slot = 0
    size = size_of(data_type)
    if (v%n < 0) then
      call fail(e, where // ': the values of "' // trim(name) // '" are not associated')
    else if (v%n == 0 .and. .not. empty_ok) then
      call fail(e, where // ': no values for "' // trim(name) // '"')
    else if (components < 1) then
      call fail(e, where // ': "' // trim(name) // '" cannot have ' // &
        text_of(int(components, int64)) // ' components')
    else if (mod(v%n, int(components, int64)) /= 0) then
      call fail(e, where // ': the ' // text_of(v%n) // ' values of "' // trim(name) // &
        '" do not make tuples of ' // text_of(int(components, int64)))
    else if (.not. lies_in_order(v, size)) then
      call fail(e, where // ': the values of "' // trim(name) // '" are not contiguous ' // &
        '(a strided section, or a pointer to one); copy them with %text or set_*')
    end if
    if (index(name, c_null_char) > 0) call fail(e, where // ': the name holds a NUL character')
    if (base == 1 .and. v%n > 0 .and. .not. failed(e)) call check_base(where, v, data_type, e)
    if (failed(e)) return

    allocate (r)
    r%name = trim(name)
    allocate (r%c_name(len(r%name) + 1))
    do i = 1, len(r%name)
      r%c_name(i) = r%name(i:i)
    end do
    r%c_name(len(r%name) + 1) = c_null_char
    r%n = v%n
    r%data_type = data_type
    r%attribute = attribute
    r%components = int(components, c_int32_t)
    if ((borrowed .and. base == 0) .or. v%n == 0) then
      r%data = v%data
    else
      bytes = v%n*size
      allocate (r%copy(bytes), stat=status)
      if (status /= 0) then
        deallocate (r)
        call fail(e, where // ': no memory for a copy of "' // trim(name) // '"')
        return
      end if
      call c_f_pointer(v%data, given, [bytes])
      r%copy(:) = given
      if (base == 1) call shift_down(r)
    end if
    call add_values(r, slot)
  end subroutine values_make

  ! Borrowed values must lie one after the other: the next value along the
  ! first dimension one value on, along the second one column on.
  logical function lies_in_order(v, size)
    type(view), intent(in) :: v
    integer(int64), intent(in) :: size
    lies_in_order = .true.
    if (c_associated(v%next(1))) then
      lies_in_order = address_of(v%next(1)) - address_of(v%data) == size
    end if
    if (c_associated(v%next(2))) then
      lies_in_order = lies_in_order .and. &
        address_of(v%next(2)) - address_of(v%data) == size*v%width
    end if
  end function lies_in_order

  integer(int64) function size_of(data_type)
    integer(c_int32_t), intent(in) :: data_type
    select case (data_type)
    case (GQ_DATA_TYPE_INT8, GQ_DATA_TYPE_UINT8)
      size_of = 1
    case (GQ_DATA_TYPE_INT16, GQ_DATA_TYPE_UINT16)
      size_of = 2
    case (GQ_DATA_TYPE_INT32, GQ_DATA_TYPE_UINT32, GQ_DATA_TYPE_FLOAT32)
      size_of = 4
    case default
      size_of = 8
    end select
  end function size_of

  subroutine check_base(where, v, data_type, e)
    character(len=*), intent(in) :: where
    type(view), intent(in) :: v
    integer(c_int32_t), intent(in) :: data_type
    type(failure), intent(inout) :: e
    integer(int32), pointer :: given32(:)
    integer(int64), pointer :: given64(:)
    integer(int64) :: lowest
    if (data_type == GQ_DATA_TYPE_INT32) then
      call c_f_pointer(v%data, given32, [v%n])
      lowest = minval(given32)
    else
      call c_f_pointer(v%data, given64, [v%n])
      lowest = minval(given64)
    end if
    if (lowest < 1) then
      call fail(e, where // ': base=1, but the connectivity holds ' // text_of(lowest))
    end if
  end subroutine check_base

  subroutine shift_down(r)
    type(values_record), intent(inout), target :: r
    integer(int32), pointer :: ids32(:)
    integer(int64), pointer :: ids64(:)
    if (r%data_type == GQ_DATA_TYPE_INT32) then
      call c_f_pointer(c_loc(r%copy), ids32, [r%n])
      ids32(:) = ids32 - 1_int32
    else
      call c_f_pointer(c_loc(r%copy), ids64, [r%n])
      ids64(:) = ids64 - 1_int64
    end if
  end subroutine shift_down

  ! Lets go of the handle's record: the record stays while pieces use it.
  subroutine array_release(array)
    class(gq_array), intent(inout) :: array
    call leave_values(array%slot, array%serial)
    array%slot = 0
    array%serial = 0
  end subroutine array_release

  subroutine array_destroy(self, stat, errmsg)
    class(gq_array), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call array_release(self)
    call finish(e, stat, errmsg)
  end subroutine array_destroy

  ! Only the variable that made the record frees it: not a copy.
  subroutine array_final(self)
    type(gq_array), intent(inout), target :: self
    type(values_record), pointer :: r
    integer(c_intptr_t) :: owner
    if (self%slot == 0) return
    r => find_values(self%slot, self%serial, owner=owner)
    if (.not. associated(r)) return
    if (owner == address_of(c_loc(self%serial))) call array_release(self)
  end subroutine array_final

  subroutine array_final_1(self)
    type(gq_array), intent(inout), target :: self(:)
    integer :: i
    do i = 1, size(self)
      call array_final(self(i))
    end do
  end subroutine array_final_1

  subroutine array_assign(lhs, rhs)
    class(gq_array), intent(inout) :: lhs
    class(gq_array), intent(in) :: rhs
    if (lhs%slot /= 0 .or. rhs%slot /= 0) call refuse_copy('gq_array')
  end subroutine array_assign

  subroutine array_assign_1(lhs, rhs)
    type(gq_array), intent(inout) :: lhs(:)
    type(gq_array), intent(in) :: rhs(:)
    if (any(lhs%slot /= 0) .or. any(rhs%slot /= 0)) call refuse_copy('gq_array')
  end subroutine array_assign_1

  ! ---- Pieces ------------------------------------------------------------

  ! The record of a piece, made on its first use.
  function piece_of(self, e) result(r)
    class(gq_piece), intent(inout), target :: self
    type(failure), intent(inout) :: e
    type(piece_record), pointer :: r
    r => null()
    if (failed(e)) return
    r => find_piece(self%slot, self%serial)
    if (associated(r)) return
    allocate (r)
    allocate (r%point_fields(4), r%cell_fields(4))
    r%owner = address_of(c_loc(self%serial))
    call add_piece(r, self%slot)
    self%serial = r%serial
  end function piece_of

  subroutine piece_points(self, where, borrowed, v, data_type, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    character(len=*), intent(in) :: where
    logical, intent(in) :: borrowed
    type(view), intent(in) :: v
    integer(c_int32_t), intent(in) :: data_type
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(piece_record), pointer :: r
    type(failure) :: e
    integer :: slot

    if (v%n >= 0 .and. v%width /= 3) then
      call fail(e, where // ': points must be (3, n), not (' // text_of(int(v%width, int64)) // &
        ', n)')
    end if
    if (.not. failed(e)) then
      call values_make(where, 'points', borrowed, v, data_type, GQ_DATA_ATTRIBUTE_NONE, 3, 0, &
        .true., slot, e)
    end if
    r => piece_of(self, e)
    if (.not. failed(e)) then
      call leave_values(r%parts(1))
      r%parts(1) = slot
    end if
    call finish(e, stat, errmsg)
  end subroutine piece_points

  ! v and types: of the connectivity, the offsets and the cell types.
  subroutine piece_cells(self, where, borrowed, v, types, base, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    character(len=*), intent(in) :: where
    logical, intent(in) :: borrowed
    type(view), intent(in) :: v(3)
    integer(c_int32_t), intent(in) :: types(3)
    integer, intent(in), optional :: base
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=*), parameter :: names(3) = [character(len=12) :: 'connectivity', &
      'offsets', 'types']
    type(piece_record), pointer :: r
    type(failure) :: e
    integer :: numbering, i, slots(3)

    numbering = 0
    if (present(base)) numbering = base
    slots = 0
    if (numbering /= 0 .and. numbering /= 1) then
      call fail(e, where // ': base must be 0 or 1, not ' // text_of(int(numbering, int64)))
    else if (v(2)%n > 0 .and. v(3)%n > 0 .and. v(2)%n /= v(3)%n) then
      call fail(e, where // ': ' // text_of(v(2)%n) // ' offsets but ' // text_of(v(3)%n) // &
        ' types; both count the cells')
    end if
    do i = 1, 3
      if (failed(e)) exit
      call values_make(where, trim(names(i)), borrowed, v(i), types(i), &
        GQ_DATA_ATTRIBUTE_NONE, 1, merge(numbering, 0, i == 1), .true., slots(i), e)
    end do
    r => piece_of(self, e)
    if (failed(e)) then
      do i = 1, 3
        call leave_values(slots(i))
      end do
    else
      do i = 1, 3
        call leave_values(r%parts(i + 1))
        r%parts(i + 1) = slots(i)
      end do
    end if
    call finish(e, stat, errmsg)
  end subroutine piece_cells

  subroutine piece_add_point_data(self, array, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    type(gq_array), intent(in) :: array
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call piece_add(self, 'gq_piece%add_point_data', array, .true., stat, errmsg)
  end subroutine piece_add_point_data

  subroutine piece_add_cell_data(self, array, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    type(gq_array), intent(in) :: array
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call piece_add(self, 'gq_piece%add_cell_data', array, .false., stat, errmsg)
  end subroutine piece_add_cell_data

  subroutine piece_add(self, where, array, points, stat, errmsg)
    class(gq_piece), intent(inout), target :: self
    character(len=*), intent(in) :: where
    type(gq_array), intent(in) :: array
    logical, intent(in) :: points
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(values_record), pointer :: values
    type(piece_record), pointer :: r
    type(failure) :: e

    ! The new user is counted at once, so that the array's record stays
    ! whatever another thread does with the array's handle meanwhile.
    values => find_values(array%slot, array%serial, join=.true.)
    if (.not. associated(values)) then
      call fail(e, where // ': the array has no values yet (text or borrow)')
    end if
    r => piece_of(self, e)
    if (failed(e) .and. associated(values)) call leave_values(array%slot)
    if (.not. failed(e)) then
      if (points) then
        call append(r%point_fields, r%nr_point_fields, array%slot)
      else
        call append(r%cell_fields, r%nr_cell_fields, array%slot)
      end if
    end if
    call finish(e, stat, errmsg)
  end subroutine piece_add

  subroutine append(list, count, slot)
    integer, allocatable, intent(inout) :: list(:)
    integer, intent(inout) :: count
    integer, intent(in) :: slot
    integer, allocatable :: grown(:)
    if (count == size(list)) then
      allocate (grown(2*size(list)))
      grown(1:count) = list(1:count)
      call move_alloc(grown, list)
    end if
    count = count + 1
    list(count) = slot
  end subroutine append

  subroutine piece_release(piece)
    class(gq_piece), intent(inout) :: piece
    type(piece_record), pointer :: r
    integer :: i
    r => find_piece(piece%slot, piece%serial, take=.true.)
    if (associated(r)) then
      do i = 1, 4
        call leave_values(r%parts(i))
      end do
      do i = 1, r%nr_point_fields
        call leave_values(r%point_fields(i))
      end do
      do i = 1, r%nr_cell_fields
        call leave_values(r%cell_fields(i))
      end do
      deallocate (r)
    end if
    piece%slot = 0
    piece%serial = 0
  end subroutine piece_release

  subroutine piece_destroy(self, stat, errmsg)
    class(gq_piece), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call piece_release(self)
    call finish(e, stat, errmsg)
  end subroutine piece_destroy

  subroutine piece_final(self)
    type(gq_piece), intent(inout), target :: self
    type(piece_record), pointer :: r
    integer(c_intptr_t) :: owner
    if (self%slot == 0) return
    r => find_piece(self%slot, self%serial, owner=owner)
    if (.not. associated(r)) return
    if (owner == address_of(c_loc(self%serial))) call piece_release(self)
  end subroutine piece_final

  subroutine piece_final_1(self)
    type(gq_piece), intent(inout), target :: self(:)
    integer :: i
    do i = 1, size(self)
      call piece_final(self(i))
    end do
  end subroutine piece_final_1

  subroutine piece_assign(lhs, rhs)
    class(gq_piece), intent(inout) :: lhs
    class(gq_piece), intent(in) :: rhs
    if (lhs%slot /= 0 .or. rhs%slot /= 0) call refuse_copy('gq_piece')
  end subroutine piece_assign

  subroutine piece_assign_1(lhs, rhs)
    type(gq_piece), intent(inout) :: lhs(:)
    type(gq_piece), intent(in) :: rhs(:)
    if (any(lhs%slot /= 0) .or. any(rhs%slot /= 0)) call refuse_copy('gq_piece')
  end subroutine piece_assign_1

  ! ---- Time series -------------------------------------------------------

  subroutine series_create(self, pvd_file, format, rewrite_interval, stat, errmsg)
    class(gq_series), intent(inout), target :: self
    character(len=*), intent(in) :: pvd_file
    integer, intent(in), optional :: format
    real(real64), intent(in), optional :: rewrite_interval
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_open(self, 'gq_series%create', pvd_file, .false., 0.0_real64, format, &
      rewrite_interval, stat, errmsg)
  end subroutine series_create

  subroutine series_open(self, where, pvd_file, resume, restart_time, format, &
      rewrite_interval, stat, errmsg)
    class(gq_series), intent(inout), target :: self
    character(len=*), intent(in) :: where, pvd_file
    logical, intent(in) :: resume
    real(real64), intent(in) :: restart_time
    integer, intent(in), optional :: format
    real(real64), intent(in), optional :: rewrite_interval
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    type(gqhl_write_options), target :: options
    character(kind=c_char, len=:), allocatable :: c_file
    type(c_ptr) :: opened
    logical(c_bool) :: ignored
    integer :: slash

    call c_text(pvd_file, 'the file name', where, c_file, e)
    if (.not. failed(e) .and. len_trim(pvd_file) == 0) then
      call fail(e, where // ': no file name is given')
    end if
    call options_of(where, format, options, e)
    if (present(rewrite_interval) .and. .not. failed(e)) then
      if (.not. (rewrite_interval >= 0)) then
        call fail(e, where // ': the rewrite interval must be 0 or more seconds')
      end if
    end if
    if (failed(e)) then
      call finish(e, stat, errmsg)
      return
    end if
    opened = c_null_ptr
    if (resume) then
      call check_hl(gqhlSeriesResume(c_file, real(restart_time, c_double), c_loc(options), &
        opened), e)
    else
      call check_hl(gqhlSeriesCreate(c_file, c_loc(options), opened), e)
    end if
    if (.not. failed(e) .and. present(rewrite_interval)) then
      call check_series(opened, gqhlSeriesSetRewriteInterval(opened, &
        real(rewrite_interval, c_double)), e)
      if (failed(e)) ignored = gqhlSeriesClose(opened)
    end if
    if (.not. failed(e)) then
      call series_release(self, e)
      self%handle = opened
      self%owner = address_of(c_loc(self%owner))
      slash = index(trim(pvd_file), '/', back=.true.)
      self%directory = pvd_file(1:slash)
      self%format = int(options%format)
    end if
    call finish(e, stat, errmsg)
  end subroutine series_open

  logical function series_ready(self, where, time, e)
    class(gq_series), intent(in) :: self
    character(len=*), intent(in) :: where
    real(real64), intent(in) :: time
    type(failure), intent(inout) :: e
    if (.not. c_associated(self%handle)) then
      call fail(e, where // ': the series has no .pvd file yet (create or resume)')
    else if (.not. (abs(time) <= huge(0.0_c_float))) then
      ! The collection holds 32-bit time steps.
      call fail(e, where // ': the time does not fit a 32-bit real')
    end if
    series_ready = .not. failed(e)
  end function series_ready

  ! A step written to the file named by the caller (relative to the .pvd
  ! file), then listed; a time the series refuses writes nothing.
  subroutine series_step(self, time, file, refs, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    type(piece_ref), intent(in) :: refs(:)
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=*), parameter :: where = 'gq_series%write_step'
    type(failure) :: e
    character(len=:), allocatable :: path
    character(kind=c_char, len=:), allocatable :: c_name
    integer(c_int64_t) :: length
    integer(c_int32_t) :: number

    number = 0
    if (present(part)) number = int(part, c_int32_t)
    if (series_ready(self, where, time, e)) then
      call c_text(file, 'the file name', where, c_name, e)
    end if
    if (.not. failed(e)) then
      call check_series(self%handle, gqhlSeriesStepFileName(self%handle, &
        real(time, c_double), number, c_null_ptr, 0_c_int64_t, length), e)
    end if
    if (.not. failed(e)) then
      path = trim(file)
      ! A relative name is where the collection will look for it.
      if (len(path) > 0) then
        if (path(1:1) /= '/') path = self%directory // path
      end if
      call write_pieces(where, path, refs, self%format, e)
    end if
    if (.not. failed(e)) then
      call check_series(self%handle, gqhlSeriesAdd(self%handle, real(time, c_double), &
        number, c_name), e)
    end if
    call finish(e, stat, errmsg)
  end subroutine series_step

  subroutine series_write_1(self, time, ref, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    type(piece_ref), intent(in) :: ref
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    if (present(part)) then
      call series_write(self, time, [ref], [part], stat, errmsg)
    else
      call series_write(self, time, [ref], stat=stat, errmsg=errmsg)
    end if
  end subroutine series_write_1

  ! A step of one piece per part, in files the series names.
  subroutine series_write(self, time, refs, parts, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    type(piece_ref), intent(in) :: refs(:)
    integer, intent(in), optional :: parts(:)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=*), parameter :: where = 'gq_series%write_step'
    type(failure) :: e
    type(mesh_set), target :: set
    integer(c_int32_t), allocatable, target :: numbers(:)
    integer :: i

    if (series_ready(self, where, time, e)) then
      allocate (numbers(size(refs)))
      numbers = [(int(i - 1, c_int32_t), i = 1, size(refs))]
      if (present(parts)) then
        if (size(parts) /= size(refs)) then
          call fail(e, where // ': ' // text_of(size(parts, kind=int64)) // ' parts for ' // &
            text_of(size(refs, kind=int64)) // ' pieces')
        else
          numbers = int(parts, c_int32_t)
        end if
      end if
    end if
    if (.not. failed(e)) call build_meshes(where, refs, set, e)
    if (.not. failed(e)) then
      call check_series(self%handle, gqhlSeriesWrite(self%handle, real(time, c_double), &
        c_loc(set%meshes), c_loc(numbers), size(refs, kind=c_int64_t)), e)
    end if
    call finish(e, stat, errmsg)
  end subroutine series_write

  subroutine series_add(self, time, file, part, stat, errmsg)
    class(gq_series), intent(inout) :: self
    real(real64), intent(in) :: time
    character(len=*), intent(in) :: file
    integer, intent(in), optional :: part
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    character(kind=c_char, len=:), allocatable :: c_name
    integer(c_int32_t) :: number
    number = 0
    if (present(part)) number = int(part, c_int32_t)
    if (series_ready(self, 'gq_series%add', time, e)) then
      call c_text(file, 'the file name', 'gq_series%add', c_name, e)
    end if
    if (.not. failed(e)) then
      call check_series(self%handle, gqhlSeriesAdd(self%handle, real(time, c_double), &
        number, c_name), e)
    end if
    call finish(e, stat, errmsg)
  end subroutine series_add

  ! With refuse (.true. unless given), a step of a (time, part) the series
  ! has already (written, listed or kept at a restart) fails and writes
  ! nothing; with .false. it replaces its entry again.
  subroutine series_refuse_repeats(self, refuse, stat, errmsg)
    class(gq_series), intent(inout) :: self
    logical, intent(in), optional :: refuse
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    integer(c_int32_t) :: policy
    policy = GQHL_REPEATS_REFUSED
    if (present(refuse)) then
      if (.not. refuse) policy = GQHL_REPEATS_REPLACE
    end if
    if (series_ready(self, 'gq_series%refuse_repeats', 0.0_real64, e)) then
      call check_series(self%handle, gqhlSeriesSetRepeats(self%handle, policy), e)
    end if
    call finish(e, stat, errmsg)
  end subroutine series_refuse_repeats

  subroutine series_flush(self, stat, errmsg)
    class(gq_series), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    if (series_ready(self, 'gq_series%flush', 0.0_real64, e)) then
      call check_series(self%handle, gqhlSeriesFlush(self%handle), e)
    end if
    call finish(e, stat, errmsg)
  end subroutine series_flush

  ! The number of entries listed; after destroy, those it closed with; 0
  ! for a series never opened.
  integer function series_size(self)
    class(gq_series), intent(in) :: self
    if (.not. c_associated(self%handle) .and. allocated(self%closed)) then
      series_size = size(self%closed)
    else
      series_size = int(gqhlSeriesSize(self%handle))
    end if
  end function series_size

  ! Entry i (1-based) in the order of the .pvd file.
  subroutine series_entry(self, i, time, part, file, stat, errmsg)
    class(gq_series), intent(in) :: self
    integer, intent(in) :: i
    real(real64), intent(out), optional :: time
    integer, intent(out), optional :: part
    character(len=:), allocatable, intent(out), optional :: file
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    real(c_double) :: listed_time
    integer(c_int32_t) :: listed_part
    type(c_ptr) :: listed_file
    integer :: listed
    listed = series_size(self)
    if (i < 1 .or. i > listed) then
      call fail(e, 'gq_series%entry: no entry ' // text_of(int(i, int64)) // ' in ' // &
        text_of(int(listed, int64)))
    else if (.not. c_associated(self%handle)) then
      if (present(time)) time = self%closed(i)%time
      if (present(part)) part = self%closed(i)%part
      if (present(file)) file = self%closed(i)%file
      call finish(e, stat, errmsg)
      return
    else
      call check_series(self%handle, gqhlSeriesEntry(self%handle, int(i - 1, c_int64_t), &
        listed_time, listed_part, listed_file), e)
    end if
    if (.not. failed(e)) then
      if (present(time)) time = listed_time
      if (present(part)) part = listed_part
      if (present(file)) file = from_c(listed_file)
    end if
    call finish(e, stat, errmsg)
  end subroutine series_entry

  ! Closes the handle, which rewrites the .pvd when it changed.
  subroutine series_release(series, e)
    class(gq_series), intent(inout) :: series
    type(failure), intent(inout) :: e
    integer :: i, status
    character(len=256) :: words
    if (c_associated(series%handle)) then
      if (allocated(series%closed)) deallocate (series%closed)
      allocate (series%closed(series_size(series)))
      do i = 1, size(series%closed)
        call series_entry(series, i, series%closed(i)%time, series%closed(i)%part, &
          series%closed(i)%file, stat=status, errmsg=words)
      end do
      call check_hl(gqhlSeriesClose(series%handle), e)
    end if
    series%handle = c_null_ptr
    series%owner = 0
    if (allocated(series%directory)) deallocate (series%directory)
  end subroutine series_release

  subroutine series_destroy(self, stat, errmsg)
    class(gq_series), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    type(failure) :: e
    call series_release(self, e)
    call finish(e, stat, errmsg)
  end subroutine series_destroy

  subroutine series_final(self)
    type(gq_series), intent(inout), target :: self
    type(failure) :: ignored
    if (.not. c_associated(self%handle)) return
    if (self%owner == address_of(c_loc(self%owner))) call series_release(self, ignored)
  end subroutine series_final

  subroutine series_final_1(self)
    type(gq_series), intent(inout), target :: self(:)
    integer :: i
    do i = 1, size(self)
      call series_final(self(i))
    end do
  end subroutine series_final_1

  subroutine series_assign(lhs, rhs)
    class(gq_series), intent(inout) :: lhs
    class(gq_series), intent(in) :: rhs
    if (c_associated(lhs%handle) .or. c_associated(rhs%handle)) call refuse_copy('gq_series')
  end subroutine series_assign

  subroutine series_assign_1(lhs, rhs)
    type(gq_series), intent(inout) :: lhs(:)
    type(gq_series), intent(in) :: rhs(:)
    integer :: i
    do i = 1, size(lhs)
      if (c_associated(lhs(i)%handle)) call refuse_copy('gq_series')
    end do
    do i = 1, size(rhs)
      if (c_associated(rhs(i)%handle)) call refuse_copy('gq_series')
    end do
  end subroutine series_assign_1

  ! ---- Failures ----------------------------------------------------------

  subroutine fail(e, message)
    type(failure), intent(inout) :: e
    character(len=*), intent(in) :: message
    if (.not. allocated(e%message)) e%message = message
  end subroutine fail

  ! Takes the library's message when a call without a handle failed, with
  ! the rule of a refused mesh after it in brackets ("... [node-count]").
  subroutine check_hl(ok, e)
    logical(c_bool), intent(in) :: ok
    type(failure), intent(inout) :: e
    type(c_ptr) :: message
    type(gqhl_problem) :: refusal
    if (ok) return
    if (.not. gqhlGetLastErrorMessage(message)) then
      call fail(e, 'gridquill_hl failed without a message')
    else if (gqhlGetLastRefusal(refusal)) then
      call fail(e, from_c(message) // ' [' // from_c(refusal%rule) // ']')
    else
      call fail(e, from_c(message))
    end if
  end subroutine check_hl

  ! Takes the series' message when a call on it failed, with the rule of a
  ! refused mesh after it as check_hl gives it.
  subroutine check_series(series, ok, e)
    type(c_ptr), intent(in) :: series
    logical(c_bool), intent(in) :: ok
    type(failure), intent(inout) :: e
    type(gqhl_problem) :: refusal
    if (ok) return
    if (gqhlSeriesGetLastRefusal(series, refusal)) then
      call fail(e, from_c(gqhlSeriesErrorMessage(series)) // ' [' // from_c(refusal%rule) // ']')
    else
      call fail(e, from_c(gqhlSeriesErrorMessage(series)))
    end if
  end subroutine check_series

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

  ! Results of a length fixed on entry: gfortran 12 keeps the length of a
  ! deferred-length result in a static variable of the caller, which two
  ! threads would share.

  ! A copy of a NUL-terminated text of the library; '' for c_null_ptr.
  function from_c(text) result(copy)
    type(c_ptr), intent(in) :: text
    character(len=length_of(text)) :: copy
    character(kind=c_char), pointer :: chars(:)
    integer :: i
    if (len(copy) == 0) return
    call c_f_pointer(text, chars, [len(copy)])
    do i = 1, len(copy)
      copy(i:i) = chars(i)
    end do
  end function from_c

  pure integer function length_of(text)
    type(c_ptr), intent(in) :: text
    length_of = 0
    if (c_associated(text)) length_of = int(c_strlen(text))
  end function length_of

  function text_of(number) result(text)
    integer(int64), intent(in) :: number
    character(len=digits_of(number)) :: text
    write (text, '(i0)') number
  end function text_of

  ! The characters of number in decimal, its sign among them.
  pure integer function digits_of(number)
    integer(int64), intent(in) :: number
    integer(int64) :: rest
    digits_of = 1
    if (number < 0) digits_of = 2
    rest = number
    do while (rest >= 10 .or. rest <= -10)
      rest = rest/10
      digits_of = digits_of + 1
    end do
  end function digits_of

end module gridquill_f08
