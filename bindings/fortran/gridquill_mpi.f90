! SPDX-License-Identifier: BSD-3-Clause
! gridquill_mpi: one .vtu file per time step from many MPI ranks, in the
! terms of gridquill_f08 and mpi_f08, over the MPI companion library
! (include/gridquill_mpi.h).
!
!   use mpi_f08
!   use gridquill_f08
!   use gridquill_mpi
!   type(gq_piece) :: mine                 ! this rank's part of the grid
!   call gq_mpi_write_vtu(MPI_COMM_WORLD, 'step.vtu', mine)
!
! Build: after gridquill.f90, gridquill_hl.f90 and gridquill_f08.f90,
! compile this file with the MPI compiler wrapper (mpifort) and link
! against libgridquill_mpi as well, e.g.
!   mpifort -std=f2008 ... gridquill_f08.f90 gridquill_mpi.f90 main.f90 \
!     -L<libdir> -lgridquill_mpi -lgridquill_hl -lgridquill
! (CMake: gridquill::fortran_mpi.)
!
! Every call here is collective over its communicator: each rank of it
! makes the call, with its own pieces.
! - gq_mpi_write_vtu(comm, file, piece) and gq_mpi_write_vtu(comm, file,
!   pieces) write one file that holds every rank's pieces in rank order:
!   the same bytes as gq_write_vtu of all those pieces from one process.
!   A rank may give no pieces (a zero-size array) and a piece may have no
!   cells: it contributes nothing. format= as for gq_write_vtu. The file is
!   written whole or not at all: after a failure the old file is as it was.
! - gq_mpi_series: create(comm, pvd_file [, files, format]) or
!   resume(comm, pvd_file, restart_time [, files, format]), then
!   write_step(time, piece) or write_step(time, pieces) at every step, and
!   close. Each step is written as `files` files (1 unless given, at most
!   the number of ranks): the ranks are split into that many contiguous
!   groups, group g writes <stem>-<step>-<g>.vtu beside the .pvd, and rank 0
!   lists it as part g once every rank has written. flush rewrites the .pvd
!   now. Call close on every rank at the same point of the program: it is
!   collective, so no finalizer makes it behind the program's back.
!   size() and entry(i, time, part, file) read the listed entries on rank
!   0 (none on the others), also after close; they are not collective.
! - The comm, the file names, the format and `files` must be the same on
!   every rank.
!
! Errors follow gridquill_f08: stat= and errmsg=, or ERROR STOP without
! stat. A call fails on every rank or on none; the message names the first
! rank that failed and its reason ("writeVtuFileCollective: rank 2: ...",
! or "gq_mpi_write_vtu: rank 2: piece 1 has neither points nor cells" for
! a piece that this module could not hand over). A failed step writes nothing and lists
! nothing.
module gridquill_mpi
  use, intrinsic :: iso_c_binding, only: c_bool, c_char, c_double, c_int, c_int32_t, &
    c_int64_t, c_ptr, c_size_t, c_null_ptr, c_null_char, c_associated, c_f_pointer, c_loc
  use, intrinsic :: iso_fortran_env, only: int8, int32, int64, real32, real64, error_unit
  use mpi_f08, only: MPI_Comm, MPI_Comm_rank, MPI_Allreduce, MPI_Bcast, MPI_INTEGER, &
    MPI_CHARACTER, MPI_MIN
  use gridquill, only: GQ_BYTE_ORDER_LITTLE_ENDIAN, GQ_BYTE_ORDER_BIG_ENDIAN
  use gridquill_hl, only: gqhl_write_options
  use gridquill_f08, only: gq_piece, gq_mesh_views, gq_mesh_views_of, GQ_FORMAT_APPENDED, &
    GQ_FORMAT_TEXT
  implicit none
  private

  public :: gq_mpi_write_vtu

  ! An entry a series closed with, kept for size and entry after close.
  type :: mpi_closed_entry
    real(real64) :: time = 0
    integer :: part = 0
    character(len=:), allocatable :: file
  end type mpi_closed_entry

  ! A series written by every rank of a communicator.
  type, public :: gq_mpi_series
    private
    type(c_ptr) :: handle = c_null_ptr
    type(MPI_Comm) :: comm
    ! The entries at close, on rank 0: still readable then, as in the
    ! other faces.
    type(mpi_closed_entry), allocatable :: closed(:)
  contains
    procedure :: create => series_create
    procedure, private :: series_resume_r32, series_resume_r64
    generic :: resume => series_resume_r32, series_resume_r64
    procedure, private :: series_step_r32_1, series_step_r32_n, series_step_r64_1
    procedure, private :: series_step_r64_n
    generic :: write_step => series_step_r32_1, series_step_r32_n, series_step_r64_1, &
      series_step_r64_n
    procedure :: flush => series_flush
    procedure :: close => series_close
    procedure :: size => series_size
    procedure :: entry => series_entry
    procedure, private :: series_assign
    generic :: assignment(=) => series_assign
  end type gq_mpi_series

  interface gq_mpi_write_vtu
    module procedure write_vtu_1, write_vtu_n
  end interface gq_mpi_write_vtu

  interface
    function gqmpiGetLastErrorMessage(message) bind(c, name='gqmpiGetLastErrorMessage') &
        result(held)
      import :: c_bool, c_ptr
      type(c_ptr), intent(out) :: message
      logical(c_bool) :: held
    end function gqmpiGetLastErrorMessage

    function gqmpiWriteVtuFileCollectiveF(comm, meshes, nr_meshes, format, byte_order, &
        file_name) bind(c, name='gqmpiWriteVtuFileCollectiveF') result(ok)
      import :: c_bool, c_char, c_int, c_int32_t, c_int64_t, c_ptr
      integer(c_int), value :: comm
      type(c_ptr), value :: meshes
      integer(c_int64_t), value :: nr_meshes
      integer(c_int32_t), value :: format, byte_order
      character(kind=c_char), intent(in) :: file_name(*)
      logical(c_bool) :: ok
    end function gqmpiWriteVtuFileCollectiveF

    function gqmpiSeriesCreateF(comm, pvd_path, options, files, series) &
        bind(c, name='gqmpiSeriesCreateF') result(ok)
      import :: c_bool, c_char, c_int, c_int32_t, c_ptr
      integer(c_int), value :: comm
      character(kind=c_char), intent(in) :: pvd_path(*)
      type(c_ptr), value :: options
      integer(c_int32_t), value :: files
      type(c_ptr), intent(out) :: series
      logical(c_bool) :: ok
    end function gqmpiSeriesCreateF

    function gqmpiSeriesResumeF(comm, pvd_path, restart_time, options, files, series) &
        bind(c, name='gqmpiSeriesResumeF') result(ok)
      import :: c_bool, c_char, c_double, c_int, c_int32_t, c_ptr
      integer(c_int), value :: comm
      character(kind=c_char), intent(in) :: pvd_path(*)
      real(c_double), value :: restart_time
      type(c_ptr), value :: options
      integer(c_int32_t), value :: files
      type(c_ptr), intent(out) :: series
      logical(c_bool) :: ok
    end function gqmpiSeriesResumeF

    function gqmpiSeriesWrite(series, time, meshes, nr_meshes) &
        bind(c, name='gqmpiSeriesWrite') result(ok)
      import :: c_bool, c_double, c_int64_t, c_ptr
      type(c_ptr), value :: series
      real(c_double), value :: time
      type(c_ptr), value :: meshes
      integer(c_int64_t), value :: nr_meshes
      logical(c_bool) :: ok
    end function gqmpiSeriesWrite

    function gqmpiSeriesFlush(series) bind(c, name='gqmpiSeriesFlush') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: series
      logical(c_bool) :: ok
    end function gqmpiSeriesFlush

    function gqmpiSeriesClose(series) bind(c, name='gqmpiSeriesClose') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: series
      logical(c_bool) :: ok
    end function gqmpiSeriesClose

    function gqmpiSeriesSize(series) bind(c, name='gqmpiSeriesSize') result(size)
      import :: c_int64_t, c_ptr
      type(c_ptr), value :: series
      integer(c_int64_t) :: size
    end function gqmpiSeriesSize

    function gqmpiSeriesEntry(series, i, time, part, file) bind(c, name='gqmpiSeriesEntry') &
        result(ok)
      import :: c_bool, c_double, c_int32_t, c_int64_t, c_ptr
      type(c_ptr), value :: series
      integer(c_int64_t), value :: i
      real(c_double), intent(out) :: time
      integer(c_int32_t), intent(out) :: part
      type(c_ptr), intent(out) :: file
      logical(c_bool) :: ok
    end function gqmpiSeriesEntry

    function gqmpiSeriesErrorMessage(series) bind(c, name='gqmpiSeriesErrorMessage') &
        result(message)
      import :: c_ptr
      type(c_ptr), value :: series
      type(c_ptr) :: message
    end function gqmpiSeriesErrorMessage

    pure function c_strlen(text) bind(c, name='strlen') result(length)
      import :: c_ptr, c_size_t
      type(c_ptr), value, intent(in) :: text
      integer(c_size_t) :: length
    end function c_strlen
  end interface

contains

  ! ---- One file from every rank -------------------------------------------

  subroutine write_vtu_1(comm, file, piece, format, stat, errmsg)
    type(MPI_Comm), intent(in) :: comm
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: piece
    integer, intent(in), optional :: format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call write_vtu_n(comm, file, [piece], format, stat, errmsg)
  end subroutine write_vtu_1

  subroutine write_vtu_n(comm, file, pieces, format, stat, errmsg)
    type(MPI_Comm), intent(in) :: comm
    character(len=*), intent(in) :: file
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(in), optional :: format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=*), parameter :: where = 'gq_mpi_write_vtu'
    character(len=:), allocatable :: message
    character(kind=c_char, len=:), allocatable :: c_file
    type(gq_mesh_views), target :: views
    type(c_ptr) :: meshes
    integer(c_int64_t) :: nr_meshes
    integer(c_int32_t) :: chosen

    call format_of(where, format, chosen, message)
    if (.not. allocated(message)) call c_text(file, where, c_file, message)
    if (.not. allocated(message)) then
      call gq_mesh_views_of(where, pieces, views, meshes, nr_meshes, message)
    end if
    call agree(comm, where, message)
    if (.not. allocated(message)) then
      if (.not. gqmpiWriteVtuFileCollectiveF(int(comm%MPI_VAL, c_int), meshes, nr_meshes, &
          chosen, native_byte_order(), c_file)) call last_error(message)
    end if
    call finish(message, stat, errmsg)
  end subroutine write_vtu_n

  ! ---- Time series ----------------------------------------------------------

  subroutine series_create(self, comm, pvd_file, files, format, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    type(MPI_Comm), intent(in) :: comm
    character(len=*), intent(in) :: pvd_file
    integer, intent(in), optional :: files, format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_open(self, 'gq_mpi_series%create', comm, pvd_file, .false., 0.0_real64, &
      files, format, stat, errmsg)
  end subroutine series_create

  subroutine series_resume_r32(self, comm, pvd_file, restart_time, files, format, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    type(MPI_Comm), intent(in) :: comm
    character(len=*), intent(in) :: pvd_file
    real(real32), intent(in) :: restart_time
    integer, intent(in), optional :: files, format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_open(self, 'gq_mpi_series%resume', comm, pvd_file, .true., &
      real(restart_time, real64), files, format, stat, errmsg)
  end subroutine series_resume_r32

  subroutine series_resume_r64(self, comm, pvd_file, restart_time, files, format, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    type(MPI_Comm), intent(in) :: comm
    character(len=*), intent(in) :: pvd_file
    real(real64), intent(in) :: restart_time
    integer, intent(in), optional :: files, format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_open(self, 'gq_mpi_series%resume', comm, pvd_file, .true., restart_time, &
      files, format, stat, errmsg)
  end subroutine series_resume_r64

  subroutine series_open(self, where, comm, pvd_file, resume, restart_time, files, format, &
      stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    character(len=*), intent(in) :: where, pvd_file
    type(MPI_Comm), intent(in) :: comm
    logical, intent(in) :: resume
    real(real64), intent(in) :: restart_time
    integer, intent(in), optional :: files, format
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=:), allocatable :: message
    character(kind=c_char, len=:), allocatable :: c_file
    type(gqhl_write_options), target :: options
    type(c_ptr) :: opened
    integer(c_int32_t) :: groups
    logical(c_bool) :: ok

    if (c_associated(self%handle)) then
      call fail(message, where // ': the series is open; close it first')
    end if
    groups = 1
    if (present(files)) groups = int(files, c_int32_t)
    if (groups < 1) call fail(message, where // ': files must be 1 or more, not ' // &
      text_of(int(groups, int64)))
    if (.not. allocated(message)) call format_of(where, format, options%format, message)
    options%byte_order = native_byte_order()
    if (.not. allocated(message)) call c_text(pvd_file, where, c_file, message)
    call agree(comm, where, message)
    if (.not. allocated(message)) then
      opened = c_null_ptr
      if (resume) then
        ok = gqmpiSeriesResumeF(int(comm%MPI_VAL, c_int), c_file, real(restart_time, c_double), &
          c_loc(options), groups, opened)
      else
        ok = gqmpiSeriesCreateF(int(comm%MPI_VAL, c_int), c_file, c_loc(options), groups, opened)
      end if
      if (ok) then
        self%handle = opened
        self%comm = comm
      else
        call last_error(message)
      end if
    end if
    call finish(message, stat, errmsg)
  end subroutine series_open

  subroutine series_step_r32_1(self, time, piece, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    real(real32), intent(in) :: time
    type(gq_piece), intent(in) :: piece
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, real(time, real64), [piece], stat, errmsg)
  end subroutine series_step_r32_1

  subroutine series_step_r32_n(self, time, pieces, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    real(real32), intent(in) :: time
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, real(time, real64), pieces, stat, errmsg)
  end subroutine series_step_r32_n

  subroutine series_step_r64_1(self, time, piece, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    real(real64), intent(in) :: time
    type(gq_piece), intent(in) :: piece
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, time, [piece], stat, errmsg)
  end subroutine series_step_r64_1

  subroutine series_step_r64_n(self, time, pieces, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    real(real64), intent(in) :: time
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    call series_step(self, time, pieces, stat, errmsg)
  end subroutine series_step_r64_n

  ! A series that is not open fails on every rank without a collective call,
  ! since the ranks share the series' state.
  subroutine series_step(self, time, pieces, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    real(real64), intent(in) :: time
    type(gq_piece), intent(in) :: pieces(:)
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=*), parameter :: where = 'gq_mpi_series%write_step'
    character(len=:), allocatable :: message
    type(gq_mesh_views), target :: views
    type(c_ptr) :: meshes
    integer(c_int64_t) :: nr_meshes

    if (.not. c_associated(self%handle)) then
      call fail(message, where // ': the series has no .pvd file yet (create or resume)')
      call finish(message, stat, errmsg)
      return
    end if
    call gq_mesh_views_of(where, pieces, views, meshes, nr_meshes, message)
    call agree(self%comm, where, message)
    if (.not. allocated(message)) then
      if (.not. gqmpiSeriesWrite(self%handle, real(time, c_double), meshes, nr_meshes)) then
        call last_error(message)
      end if
    end if
    call finish(message, stat, errmsg)
  end subroutine series_step

  subroutine series_flush(self, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=:), allocatable :: message
    if (.not. c_associated(self%handle)) then
      call fail(message, 'gq_mpi_series%flush: the series has no .pvd file yet (create or resume)')
    else if (.not. gqmpiSeriesFlush(self%handle)) then
      call last_error(message)
    end if
    call finish(message, stat, errmsg)
  end subroutine series_flush

  ! Rewrites the .pvd if needed and lets go of the series on every rank, in
  ! every case; closing one that is not open does nothing.
  subroutine series_close(self, stat, errmsg)
    class(gq_mpi_series), intent(inout) :: self
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=:), allocatable :: message
    real(c_double) :: time
    integer(c_int32_t) :: part
    type(c_ptr) :: file
    integer :: i
    if (c_associated(self%handle)) then
      if (allocated(self%closed)) deallocate (self%closed)
      allocate (self%closed(gqmpiSeriesSize(self%handle)))
      do i = 1, size(self%closed)
        if (gqmpiSeriesEntry(self%handle, int(i - 1, c_int64_t), time, part, file)) then
          self%closed(i)%time = time
          self%closed(i)%part = part
          self%closed(i)%file = from_c(file)
        end if
      end do
      if (.not. gqmpiSeriesClose(self%handle)) call last_error(message)
    end if
    self%handle = c_null_ptr
    call finish(message, stat, errmsg)
  end subroutine series_close

  ! Not collective: the number of entries listed, on rank 0 (0 on the other
  ! ranks); after close, those it closed with.
  integer function series_size(self)
    class(gq_mpi_series), intent(in) :: self
    if (c_associated(self%handle)) then
      series_size = int(gqmpiSeriesSize(self%handle))
    else if (allocated(self%closed)) then
      series_size = size(self%closed)
    else
      series_size = 0
    end if
  end function series_size

  ! Not collective: entry i (1-based) in the order of the .pvd file, on
  ! rank 0.
  subroutine series_entry(self, i, time, part, file, stat, errmsg)
    class(gq_mpi_series), intent(in) :: self
    integer, intent(in) :: i
    real(real64), intent(out), optional :: time
    integer, intent(out), optional :: part
    character(len=:), allocatable, intent(out), optional :: file
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    character(len=:), allocatable :: message
    real(c_double) :: listed_time
    integer(c_int32_t) :: listed_part
    type(c_ptr) :: listed_file
    integer :: listed
    listed = series_size(self)
    if (i < 1 .or. i > listed) then
      call fail(message, 'gq_mpi_series%entry: no entry ' // text_of(int(i, int64)) // &
        ' in ' // text_of(int(listed, int64)) // ' (rank 0 lists them)')
    else if (.not. c_associated(self%handle)) then
      if (present(time)) time = self%closed(i)%time
      if (present(part)) part = self%closed(i)%part
      if (present(file)) file = self%closed(i)%file
    else if (.not. gqmpiSeriesEntry(self%handle, int(i - 1, c_int64_t), listed_time, &
        listed_part, listed_file)) then
      call fail(message, from_c(gqmpiSeriesErrorMessage(self%handle)))
    else
      if (present(time)) time = listed_time
      if (present(part)) part = listed_part
      if (present(file)) file = from_c(listed_file)
    end if
    call finish(message, stat, errmsg)
  end subroutine series_entry

  ! Two variables holding one series would close it twice.
  subroutine series_assign(lhs, rhs)
    class(gq_mpi_series), intent(inout) :: lhs
    class(gq_mpi_series), intent(in) :: rhs
    if (c_associated(lhs%handle) .or. c_associated(rhs%handle)) then
      write (error_unit, '(a)') 'gridquill: a gq_mpi_series cannot be assigned, ' // &
        'since two variables would close one series; pass it as an argument'
      error stop 1
    end if
  end subroutine series_assign

  ! ---- Shared ---------------------------------------------------------------

  ! What this rank found wrong before the collective call becomes every
  ! rank's failure, in the words of the first rank that found one, so that
  ! no rank enters the library's call while another stays out of it.
  subroutine agree(comm, where, message)
    type(MPI_Comm), intent(in) :: comm
    character(len=*), intent(in) :: where
    character(len=:), allocatable, intent(inout) :: message
    character(len=:), allocatable :: own
    integer :: rank, mine, first, length

    call MPI_Comm_rank(comm, rank)
    mine = huge(0)
    if (allocated(message)) mine = rank
    call MPI_Allreduce(mine, first, 1, MPI_INTEGER, MPI_MIN, comm)
    if (first == huge(0)) return
    own = ''
    if (rank == first) then
      ! The words after this call's own name, which the rank goes before.
      own = message
      if (len(own) >= len(where) + 2) then
        if (own(1:len(where) + 2) == where // ': ') own = own(len(where) + 3:)
      end if
    end if
    length = len(own)
    call MPI_Bcast(length, 1, MPI_INTEGER, first, comm)
    block
      character(len=length) :: words
      words = own
      if (length > 0) call MPI_Bcast(words, length, MPI_CHARACTER, first, comm)
      message = where // ': rank ' // text_of(int(first, int64)) // ': ' // words
    end block
  end subroutine agree

  subroutine format_of(where, format, chosen, message)
    character(len=*), intent(in) :: where
    integer, intent(in), optional :: format
    integer(c_int32_t), intent(out) :: chosen
    character(len=:), allocatable, intent(inout) :: message
    chosen = GQ_FORMAT_APPENDED
    if (present(format)) chosen = int(format, c_int32_t)
    if (chosen /= GQ_FORMAT_APPENDED .and. chosen /= GQ_FORMAT_TEXT) then
      call fail(message, where // ': format must be GQ_FORMAT_APPENDED or GQ_FORMAT_TEXT, not ' &
        // text_of(int(chosen, int64)))
    end if
  end subroutine format_of

  ! The raw values are the machine's, so the file declares the machine's order.
  integer(c_int32_t) function native_byte_order()
    if (transfer(1_int32, 0_int8) == 1_int8) then
      native_byte_order = GQ_BYTE_ORDER_LITTLE_ENDIAN
    else
      native_byte_order = GQ_BYTE_ORDER_BIG_ENDIAN
    end if
  end function native_byte_order

  subroutine fail(message, words)
    character(len=:), allocatable, intent(inout) :: message
    character(len=*), intent(in) :: words
    if (.not. allocated(message)) message = words
  end subroutine fail

  ! The calling thread's last error of the library (a subroutine, since
  ! gfortran 12 keeps the length of a deferred-length function result in a
  ! static variable of the caller).
  subroutine last_error(message)
    character(len=:), allocatable, intent(inout) :: message
    type(c_ptr) :: held
    if (gqmpiGetLastErrorMessage(held)) then
      message = from_c(held)
    else
      message = 'gridquill_mpi failed without a message'
    end if
  end subroutine last_error

  ! Reports a call's outcome as stat and errmsg, or stops on a failure
  ! when the caller did not ask for stat.
  subroutine finish(message, stat, errmsg)
    character(len=:), allocatable, intent(in) :: message
    integer, intent(out), optional :: stat
    character(len=*), intent(inout), optional :: errmsg
    if (present(stat)) stat = 0
    if (.not. allocated(message)) return
    if (present(stat)) then
      stat = 1
      if (present(errmsg)) errmsg = message
      return
    end if
    write (error_unit, '(a)') 'gridquill: ' // message
    error stop 1
  end subroutine finish

  ! text without its trailing blanks and with a NUL, as the library takes it.
  subroutine c_text(text, where, c, message)
    character(len=*), intent(in) :: text, where
    character(kind=c_char, len=:), allocatable, intent(out) :: c
    character(len=:), allocatable, intent(inout) :: message
    if (index(text, c_null_char) > 0) then
      call fail(message, where // ': the file name holds a NUL character')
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

end module gridquill_mpi
