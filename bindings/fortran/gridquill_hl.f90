! SPDX-License-Identifier: BSD-3-Clause
! gridquill_hl for Fortran: bind(c) interfaces to the high-level library
! (include/gridquill_hl.h, where each function is documented) and its view
! types, laid out as the C structures are. Fortran 2003.
!
! - Pointers are type(c_ptr) by value; a C out-pointer (GqhlSeries**,
!   const char**) is the caller's type(c_ptr) variable.
! - uint64_t counts are integer(c_int64_t), as in the module gridquill.
! - Texts are NUL-terminated: pass gq_cstring(name) from gridquill.
! - The view types hold addresses only: what they point at must stay where
!   it is until the call that reads them has returned.
module gridquill_hl
  use, intrinsic :: iso_c_binding, only: c_bool, c_char, c_double, c_int32_t, c_int64_t, &
    c_ptr, c_null_ptr
  implicit none
  private

  ! GqhlWriteOptions.format.
  integer(c_int32_t), parameter, public :: GQHL_FORMAT_APPENDED = 0
  integer(c_int32_t), parameter, public :: GQHL_FORMAT_TEXT = 1
  ! GqhlProblem.severity.
  integer(c_int32_t), parameter, public :: GQHL_SEVERITY_WARNING = 0
  integer(c_int32_t), parameter, public :: GQHL_SEVERITY_ERROR = 1
  ! GqhlProblem.piece and .index when the problem has none (UINT64_MAX).
  integer(c_int64_t), parameter, public :: GQHL_NONE = -1_c_int64_t
  ! gqhlGetLastErrorKind.
  integer(c_int32_t), parameter, public :: GQHL_ERROR_NONE = 0
  integer(c_int32_t), parameter, public :: GQHL_ERROR_CALL = 1
  integer(c_int32_t), parameter, public :: GQHL_ERROR_REFUSAL = 2
  integer(c_int32_t), parameter, public :: GQHL_ERROR_FILE = 3
  integer(c_int32_t), parameter, public :: GQHL_ERROR_MEMORY = 4
  ! gqhlSetThreads' scope.
  integer(c_int32_t), parameter, public :: GQHL_THREADS_PROCESS = 0
  integer(c_int32_t), parameter, public :: GQHL_THREADS_THREAD_DEFAULT = 1
  ! gqhlSeriesSetRepeats.
  integer(c_int32_t), parameter, public :: GQHL_REPEATS_REPLACE = 0
  integer(c_int32_t), parameter, public :: GQHL_REPEATS_REFUSED = 1

  ! GqhlArray: size values of a GQ_DATA_TYPE_* at data.
  type, bind(c), public :: gqhl_array
    type(c_ptr) :: data = c_null_ptr
    integer(c_int64_t) :: size = 0
    integer(c_int32_t) :: type = 0
    integer(c_int32_t) :: components = 0
  end type gqhl_array

  ! GqhlField: a named result array; name is a NUL-terminated text.
  type, bind(c), public :: gqhl_field
    type(c_ptr) :: name = c_null_ptr
    type(gqhl_array) :: values
    integer(c_int32_t) :: attribute = 0
    integer(c_int32_t) :: reserved = 0
  end type gqhl_field

  ! GqhlMesh: one piece; point_fields and cell_fields address arrays of
  ! gqhl_field.
  type, bind(c), public :: gqhl_mesh
    integer(c_int64_t) :: nr_points = 0
    integer(c_int64_t) :: nr_cells = 0
    type(gqhl_array) :: points, connectivity, offsets, types
    type(c_ptr) :: point_fields = c_null_ptr
    integer(c_int64_t) :: nr_point_fields = 0
    type(c_ptr) :: cell_fields = c_null_ptr
    integer(c_int64_t) :: nr_cell_fields = 0
  end type gqhl_mesh

  ! GqhlWriteOptions.
  type, bind(c), public :: gqhl_write_options
    integer(c_int32_t) :: format = GQHL_FORMAT_APPENDED
    integer(c_int32_t) :: byte_order = 0
  end type gqhl_write_options

  ! GqhlProblem: texts are NUL-terminated and owned by the library.
  type, bind(c), public :: gqhl_problem
    integer(c_int32_t) :: severity = 0
    integer(c_int32_t) :: refuses = 0
    type(c_ptr) :: rule = c_null_ptr
    integer(c_int64_t) :: piece = GQHL_NONE
    type(c_ptr) :: section = c_null_ptr
    type(c_ptr) :: array = c_null_ptr
    integer(c_int64_t) :: index = GQHL_NONE
    type(c_ptr) :: message = c_null_ptr
    type(c_ptr) :: description = c_null_ptr
  end type gqhl_problem

  public :: gqhlGetLastErrorMessage, gqhlWriteVtu, gqhlSeriesCreate, gqhlSeriesResume, &
    gqhlSeriesSetRewriteInterval, gqhlSeriesWrite, gqhlSeriesAdd, gqhlSeriesStepFileName, &
    gqhlSeriesFlush, gqhlSeriesSize, gqhlSeriesEntry, gqhlSeriesErrorMessage, gqhlSeriesClose, &
    gqhlFaceLock, gqhlFaceUnlock, gqhlGetLastRefusal, gqhlCheckName, gqhlGetLastErrorKind, &
    gqhlSetThreads, gqhlSeriesSetRepeats, gqhlSeriesGetLastRefusal

  interface
    function gqhlGetLastErrorMessage(message) bind(c, name='gqhlGetLastErrorMessage') &
        result(held)
      import :: c_bool, c_ptr
      type(c_ptr), intent(out) :: message
      logical(c_bool) :: held
    end function gqhlGetLastErrorMessage

    ! meshes: the address of nr_meshes gqhl_mesh; options: of a
    ! gqhl_write_options, or c_null_ptr.
    function gqhlWriteVtu(file_name, meshes, nr_meshes, options) &
        bind(c, name='gqhlWriteVtu') result(ok)
      import :: c_bool, c_char, c_ptr, c_int64_t
      character(kind=c_char), intent(in) :: file_name(*)
      type(c_ptr), value :: meshes
      integer(c_int64_t), value :: nr_meshes
      type(c_ptr), value :: options
      logical(c_bool) :: ok
    end function gqhlWriteVtu

    function gqhlSeriesCreate(pvd_path, options, series) bind(c, name='gqhlSeriesCreate') &
        result(ok)
      import :: c_bool, c_char, c_ptr
      character(kind=c_char), intent(in) :: pvd_path(*)
      type(c_ptr), value :: options
      type(c_ptr), intent(inout) :: series
      logical(c_bool) :: ok
    end function gqhlSeriesCreate

    function gqhlSeriesResume(pvd_path, restart_time, options, series) &
        bind(c, name='gqhlSeriesResume') result(ok)
      import :: c_bool, c_char, c_double, c_ptr
      character(kind=c_char), intent(in) :: pvd_path(*)
      real(c_double), value :: restart_time
      type(c_ptr), value :: options
      type(c_ptr), intent(inout) :: series
      logical(c_bool) :: ok
    end function gqhlSeriesResume

    function gqhlSeriesSetRewriteInterval(series, seconds) &
        bind(c, name='gqhlSeriesSetRewriteInterval') result(ok)
      import :: c_bool, c_double, c_ptr
      type(c_ptr), value :: series
      real(c_double), value :: seconds
      logical(c_bool) :: ok
    end function gqhlSeriesSetRewriteInterval

    ! parts: the address of nr_meshes integer(c_int32_t), or c_null_ptr.
    function gqhlSeriesWrite(series, time, meshes, parts, nr_meshes) &
        bind(c, name='gqhlSeriesWrite') result(ok)
      import :: c_bool, c_double, c_int64_t, c_ptr
      type(c_ptr), value :: series
      real(c_double), value :: time
      type(c_ptr), value :: meshes
      type(c_ptr), value :: parts
      integer(c_int64_t), value :: nr_meshes
      logical(c_bool) :: ok
    end function gqhlSeriesWrite

    function gqhlSeriesAdd(series, time, part, file_name) bind(c, name='gqhlSeriesAdd') &
        result(ok)
      import :: c_bool, c_char, c_double, c_int32_t, c_ptr
      type(c_ptr), value :: series
      real(c_double), value :: time
      integer(c_int32_t), value :: part
      character(kind=c_char), intent(in) :: file_name(*)
      logical(c_bool) :: ok
    end function gqhlSeriesAdd

    ! buffer: the address of size characters, or c_null_ptr with size 0 to
    ! ask the length only.
    function gqhlSeriesStepFileName(series, time, part, buffer, size, length) &
        bind(c, name='gqhlSeriesStepFileName') result(ok)
      import :: c_bool, c_double, c_int32_t, c_int64_t, c_ptr
      type(c_ptr), value :: series
      real(c_double), value :: time
      integer(c_int32_t), value :: part
      type(c_ptr), value :: buffer
      integer(c_int64_t), value :: size
      integer(c_int64_t), intent(out) :: length
      logical(c_bool) :: ok
    end function gqhlSeriesStepFileName

    function gqhlSeriesFlush(series) bind(c, name='gqhlSeriesFlush') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: series
      logical(c_bool) :: ok
    end function gqhlSeriesFlush

    function gqhlSeriesSize(series) bind(c, name='gqhlSeriesSize') result(size)
      import :: c_int64_t, c_ptr
      type(c_ptr), value :: series
      integer(c_int64_t) :: size
    end function gqhlSeriesSize

    function gqhlSeriesEntry(series, i, time, part, file) bind(c, name='gqhlSeriesEntry') &
        result(ok)
      import :: c_bool, c_double, c_int32_t, c_int64_t, c_ptr
      type(c_ptr), value :: series
      integer(c_int64_t), value :: i
      real(c_double), intent(out) :: time
      integer(c_int32_t), intent(out) :: part
      type(c_ptr), intent(out) :: file
      logical(c_bool) :: ok
    end function gqhlSeriesEntry

    function gqhlSeriesErrorMessage(series) bind(c, name='gqhlSeriesErrorMessage') &
        result(message)
      import :: c_ptr
      type(c_ptr), value :: series
      type(c_ptr) :: message
    end function gqhlSeriesErrorMessage

    function gqhlSeriesClose(series) bind(c, name='gqhlSeriesClose') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: series
      logical(c_bool) :: ok
    end function gqhlSeriesClose

    function gqhlFaceLock() bind(c, name='gqhlFaceLock') result(ok)
      import :: c_bool
      logical(c_bool) :: ok
    end function gqhlFaceLock

    subroutine gqhlFaceUnlock() bind(c, name='gqhlFaceUnlock')
    end subroutine gqhlFaceUnlock

    function gqhlGetLastRefusal(problem) bind(c, name='gqhlGetLastRefusal') result(held)
      import :: c_bool, gqhl_problem
      type(gqhl_problem), intent(inout) :: problem
      logical(c_bool) :: held
    end function gqhlGetLastRefusal

    ! name: gq_cstring(name).
    function gqhlCheckName(name) bind(c, name='gqhlCheckName') result(ok)
      import :: c_bool, c_char
      character(kind=c_char), intent(in) :: name(*)
      logical(c_bool) :: ok
    end function gqhlCheckName

    function gqhlGetLastErrorKind() bind(c, name='gqhlGetLastErrorKind') result(kind)
      import :: c_int32_t
      integer(c_int32_t) :: kind
    end function gqhlGetLastErrorKind

    ! threads and previous are uint32_t: counts up to 64 mean the same.
    function gqhlSetThreads(scope, threads, previous) bind(c, name='gqhlSetThreads') &
        result(ok)
      import :: c_bool, c_int32_t
      integer(c_int32_t), value :: scope
      integer(c_int32_t), value :: threads
      integer(c_int32_t), intent(out) :: previous
      logical(c_bool) :: ok
    end function gqhlSetThreads

    ! policy: GQHL_REPEATS_*.
    function gqhlSeriesSetRepeats(series, policy) bind(c, name='gqhlSeriesSetRepeats') &
        result(ok)
      import :: c_bool, c_int32_t, c_ptr
      type(c_ptr), value :: series
      integer(c_int32_t), value :: policy
      logical(c_bool) :: ok
    end function gqhlSeriesSetRepeats

    function gqhlSeriesGetLastRefusal(series, problem) &
        bind(c, name='gqhlSeriesGetLastRefusal') result(held)
      import :: c_bool, c_ptr, gqhl_problem
      type(c_ptr), value :: series
      type(gqhl_problem), intent(inout) :: problem
      logical(c_bool) :: held
    end function gqhlSeriesGetLastRefusal
  end interface

end module gridquill_hl
