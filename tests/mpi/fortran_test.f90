! SPDX-License-Identifier: BSD-3-Clause
! The Fortran MPI face (gridquill_mpi) on however many ranks mpirun starts:
! each collective file equals the file that gq_write_vtu writes of the same
! pieces from one process; a rank may give no pieces; a bad piece on one
! rank fails the call on every rank, names that rank and keeps the old file;
! a series of 3 steps in min(2, ranks) files a step lists them by group.
!   fortran_test <scratch directory>
! The caller checks that no temporary file is left in <dir>/bad.
program fortran_test
  use, intrinsic :: iso_fortran_env, only: int32, int64, real64, error_unit
  use mpi_f08
  use gridquill_f08
  use gridquill_mpi
  implicit none

  integer :: rank, ranks, failures, total, argument_length
  character(len=:), allocatable :: dir

  call MPI_Init()
  call MPI_Comm_rank(MPI_COMM_WORLD, rank)
  call MPI_Comm_size(MPI_COMM_WORLD, ranks)
  failures = 0
  call get_command_argument(1, length=argument_length)
  allocate (character(len=argument_length) :: dir)
  call get_command_argument(1, dir)

  call same_bytes(GQ_FORMAT_APPENDED, 'appended')
  call same_bytes(GQ_FORMAT_TEXT, 'text')
  call rank_without_pieces(.false.)
  call rank_without_pieces(.true.)
  call bad_piece_on_one_rank(.false.)
  call bad_piece_on_one_rank(.true.)
  call series_by_groups()

  call MPI_Allreduce(failures, total, 1, MPI_INTEGER, MPI_SUM, MPI_COMM_WORLD)
  if (rank == 0) write (*, '(a, i0, a, i0, a)') 'fortran_test on ', ranks, ' ranks: ', &
    total, ' failures'
  deallocate (dir)
  call MPI_Finalize()
  if (total /= 0) error stop 1

contains

  subroutine expect(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    if (ok) return
    write (error_unit, '(a, i0, a)') 'rank ', rank, ': FAILED: ' // what
    failures = failures + 1
  end subroutine expect

  ! Rank r's piece: one hexahedron at x = r, with a Float64 per point and
  ! an Int32 per cell; bad=.true. points past the last point.
  subroutine make_piece(r, piece, t, id, bad)
    integer, intent(in) :: r
    type(gq_piece), intent(inout) :: piece
    type(gq_array), intent(inout) :: t, id
    logical, intent(in), optional :: bad
    real(real64) :: xyz(3, 8)
    integer(int64) :: cells(8)
    integer :: i
    xyz = reshape([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1], &
      [3, 8]) * 1.0_real64
    xyz(1, :) = xyz(1, :) + r
    cells = [(int(i, int64), i = 0, 7)]
    if (present(bad)) then
      if (bad) cells(8) = 8
    end if
    call piece%set_points(xyz)
    call piece%set_cells(cells, [8_int64], [12_int32])
    call t%text('T', [(10.0_real64 * r + i / 4.0_real64, i = 1, 8)])
    call id%text('id', [int(r, int32)])
    call piece%add_point_data(t)
    call piece%add_cell_data(id)
  end subroutine make_piece

  subroutine destroy_all(pieces, t, id)
    type(gq_piece), intent(inout) :: pieces(:)
    type(gq_array), intent(inout) :: t(:), id(:)
    integer :: i
    do i = 1, size(pieces)
      call pieces(i)%destroy()
      call t(i)%destroy()
      call id(i)%destroy()
    end do
  end subroutine destroy_all

  ! Rank 0 writes, from one process, the pieces of the ranks for which
  ! chosen(r) holds, and returns that file's bytes.
  function serial_file(path, chosen, format) result(bytes)
    character(len=*), intent(in) :: path
    logical, intent(in) :: chosen(0:)
    integer, intent(in) :: format
    character(len=:), allocatable :: bytes
    type(gq_piece), allocatable :: pieces(:)
    type(gq_array), allocatable :: t(:), id(:)
    integer :: r, n, stat
    character(len=512) :: message
    allocate (pieces(count(chosen)), t(count(chosen)), id(count(chosen)))
    n = 0
    do r = 0, size(chosen) - 1
      if (.not. chosen(r)) cycle
      n = n + 1
      call make_piece(r, pieces(n), t(n), id(n))
    end do
    call gq_write_vtu(path, pieces, format=format, stat=stat, errmsg=message)
    call expect(stat == 0, 'serial write: ' // trim(message))
    bytes = contents(path)
    call destroy_all(pieces, t, id)
  end function serial_file

  function contents(path) result(bytes)
    character(len=*), intent(in) :: path
    character(len=:), allocatable :: bytes
    integer :: unit, length, status
    bytes = ''
    open (newunit=unit, file=path, access='stream', form='unformatted', action='read', &
      status='old', iostat=status)
    if (status /= 0) return
    inquire (unit=unit, size=length)
    deallocate (bytes)
    allocate (character(len=length) :: bytes)
    if (length > 0) read (unit, iostat=status) bytes
    close (unit)
  end function contents

  subroutine same_bytes(format, name)
    integer, intent(in) :: format
    character(len=*), intent(in) :: name
    type(gq_piece) :: piece
    type(gq_array) :: t, id
    integer :: stat
    character(len=512) :: message
    logical :: everyone(0:ranks - 1)
    call make_piece(rank, piece, t, id)
    message = ''
    call gq_mpi_write_vtu(MPI_COMM_WORLD, dir // '/' // name // '.vtu', piece, format=format, &
      stat=stat, errmsg=message)
    call expect(stat == 0, name // ': ' // trim(message))
    call piece%destroy()
    call t%destroy()
    call id%destroy()
    if (rank == 0) then
      everyone = .true.
      call expect(contents(dir // '/' // name // '.vtu') == &
        serial_file(dir // '/serial-' // name // '.vtu', everyone, format), &
        name // ': the collective file equals the serial one')
    end if
  end subroutine same_bytes

  ! The last rank gives no pieces, or one piece without points or cells;
  ! on one rank that leaves no pieces at all, which is refused.
  subroutine rank_without_pieces(empty_piece)
    logical, intent(in) :: empty_piece
    type(gq_piece) :: pieces(1), empty
    type(gq_array) :: t(1), id(1)
    real(real64), allocatable :: no_points(:, :)
    integer(int64), allocatable :: no_cells(:)
    integer(int32), allocatable :: no_types(:)
    character(len=:), allocatable :: path
    integer :: stat
    character(len=512) :: message
    logical :: chosen(0:ranks - 1)
    path = dir // '/empty-' // trim(merge('piece', 'none ', empty_piece)) // '.vtu'
    message = ''
    if (rank /= ranks - 1) then
      call make_piece(rank, pieces(1), t(1), id(1))
      call gq_mpi_write_vtu(MPI_COMM_WORLD, path, pieces, stat=stat, errmsg=message)
    else if (empty_piece) then
      allocate (no_points(3, 0), no_cells(0), no_types(0))
      call empty%set_points(no_points)
      call empty%set_cells(no_cells, no_cells, no_types)
      call gq_mpi_write_vtu(MPI_COMM_WORLD, path, empty, stat=stat, errmsg=message)
    else
      call gq_mpi_write_vtu(MPI_COMM_WORLD, path, pieces(1:0), stat=stat, errmsg=message)
    end if
    call destroy_all(pieces, t, id)
    call empty%destroy()
    if (ranks == 1) then
      call expect(stat /= 0 .and. index(message, &
        'writeVtuFileCollective: number of pieces is equal to zero') == 1, &
        'no pieces anywhere is refused: ' // trim(message))
      return
    end if
    call expect(stat == 0, path // ': ' // trim(message))
    if (rank == 0) then
      chosen = .true.
      chosen(ranks - 1) = .false.
      call expect(contents(path) == serial_file(dir // '/serial-empty.vtu', chosen, &
        GQ_FORMAT_APPENDED), path // ': equals the serial file of the other ranks')
    end if
  end subroutine rank_without_pieces

  ! A good file first, then a write over it that one rank spoils: with a
  ! point number past its points (the library's checks), or with a piece
  ! that holds nothing (this module's own check).
  subroutine bad_piece_on_one_rank(destroyed)
    logical, intent(in) :: destroyed
    type(gq_piece) :: piece
    type(gq_array) :: t, id
    character(len=:), allocatable :: path, before, wanted
    character(len=24) :: number
    integer :: stat, bad_rank
    character(len=512) :: message
    path = dir // '/bad/kept.vtu'
    bad_rank = ranks - 1
    call make_piece(rank, piece, t, id)
    call gq_mpi_write_vtu(MPI_COMM_WORLD, path, piece, stat=stat, errmsg=message)
    call expect(stat == 0, 'the good file: ' // trim(message))
    before = contents(path)
    call piece%destroy()
    call t%destroy()
    call id%destroy()
    call MPI_Barrier(MPI_COMM_WORLD)

    call make_piece(rank, piece, t, id, bad=(rank == bad_rank .and. .not. destroyed))
    if (destroyed .and. rank == bad_rank) call piece%destroy()
    message = ''
    call gq_mpi_write_vtu(MPI_COMM_WORLD, path, piece, format=GQ_FORMAT_TEXT, stat=stat, &
      errmsg=message)
    write (number, '(i0)') bad_rank
    if (destroyed) then
      wanted = 'gq_mpi_write_vtu: rank ' // trim(number) // ': piece 1 has neither points nor cells'
      call expect(stat /= 0 .and. trim(message) == wanted, &
        'a piece that holds nothing fails every rank: "' // trim(message) // '"')
    else
      wanted = 'writeVtuFileCollective: rank ' // trim(number) // ': '
      call expect(stat /= 0 .and. index(message, wanted) == 1 .and. &
        index(message, 'connectivity') > 0, &
        'a bad point number fails every rank: "' // trim(message) // '"')
    end if
    call piece%destroy()
    call t%destroy()
    call id%destroy()
    call MPI_Barrier(MPI_COMM_WORLD)
    call expect(contents(path) == before, 'the old file is intact')
  end subroutine bad_piece_on_one_rank

  ! 3 steps in min(2, ranks) files a step (ranks split into contiguous
  ! groups), then a restart at the third step's time, which drops that step
  ! and writes it again under its number; more groups than ranks is refused
  ! on every rank.
  subroutine series_by_groups()
    type(gq_mpi_series) :: series, refused
    type(gq_piece) :: piece
    type(gq_array) :: t, id
    integer :: files, stat, step, g, r
    character(len=512) :: message
    character(len=:), allocatable :: pvd, wanted
    character(len=64) :: name, entry
    real(real64), parameter :: times(3) = [0.0_real64, 0.5_real64, 1.0_real64]
    real(real64) :: t_listed
    character(len=:), allocatable :: listed
    logical :: chosen(0:ranks - 1)

    files = min(2, ranks)
    pvd = dir // '/flow.pvd'
    call make_piece(rank, piece, t, id)
    message = ''
    call series%create(MPI_COMM_WORLD, pvd, files=files, stat=stat, errmsg=message)
    call expect(stat == 0, 'create: ' // trim(message))
    do step = 1, 3
      call series%write_step(times(step), piece, stat=stat, errmsg=message)
      call expect(stat == 0, 'write_step: ' // trim(message))
    end do
    call series%close(stat=stat, errmsg=message)
    call expect(stat == 0, 'close: ' // trim(message))
    ! The restart keeps the steps before 1.0 and writes that step anew.
    call series%resume(MPI_COMM_WORLD, pvd, 1.0_real64, files=files, stat=stat, errmsg=message)
    call expect(stat == 0, 'resume: ' // trim(message))
    call series%write_step(1.0_real64, piece, stat=stat, errmsg=message)
    call expect(stat == 0, 'write_step after resume: ' // trim(message))
    call series%close(stat=stat, errmsg=message)
    call expect(stat == 0, 'close after resume: ' // trim(message))
    ! The entries stay readable after close, on rank 0 which lists them.
    if (rank == 0) then
      call expect(series%size() == 3 * files, 'entries after close')
      call series%entry(3 * files, time=t_listed, part=g, file=listed, stat=stat, errmsg=message)
      write (name, '(a, i0, a)') 'flow-0002-', files - 1, '.vtu'
      call expect(stat == 0 .and. abs(t_listed - 1.0_real64) < epsilon(1.0_real64) .and. &
        g == files - 1 .and. listed == trim(name), 'the last entry after close: ' // trim(message) // ' ' // listed)
    else
      call expect(series%size() == 0, 'a rank other than 0 lists no entries')
    end if
    call piece%destroy()
    call t%destroy()
    call id%destroy()

    call refused%create(MPI_COMM_WORLD, dir // '/refused.pvd', files=ranks + 1, stat=stat, &
      errmsg=message)
    call expect(stat /= 0 .and. index(message, 'files is') > 0, &
      'more groups than ranks: ' // trim(message))
    call refused%close()

    call MPI_Barrier(MPI_COMM_WORLD)
    if (rank /= 0) return
    wanted = '<VTKFile type="Collection" version="1.0" byte_order="LittleEndian" ' // &
      'header_type="UInt64">' // new_line('a') // char(9) // '<Collection>' // new_line('a')
    do step = 1, 3
      do g = 0, files - 1
        write (name, '(a, i4.4, a, i0, a)') 'flow-', step - 1, '-', g, '.vtu'
        do r = 0, ranks - 1
          chosen(r) = r * files / ranks == g
        end do
        call expect(contents(dir // '/' // trim(name)) == serial_file(dir // '/serial-step.vtu', &
          chosen, GQ_FORMAT_APPENDED), trim(name) // ' equals the serial file of its group')
        write (entry, '(a, f8.6, a, i0, a)') '<DataSet timestep="', times(step), &
          '" part="', g, '" file="'
        wanted = wanted // repeat(char(9), 2) // trim(entry) // trim(name) // '"/>' // new_line('a')
      end do
    end do
    wanted = wanted // char(9) // '</Collection>' // new_line('a') // '</VTKFile>' // &
      new_line('a') // new_line('a')
    call expect(contents(pvd) == wanted, 'the .pvd:' // new_line('a') // contents(pvd) // &
      'wanted:' // new_line('a') // wanted)
  end subroutine series_by_groups

end program fortran_test
