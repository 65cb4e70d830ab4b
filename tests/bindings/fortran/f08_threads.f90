! SPDX-License-Identifier: BSD-3-Clause
! gridquill_f08 under OpenMP, as simulation codes call it: eight threads,
! each with arrays and pieces of its own, several alive at once so that the
! module's tables grow while the other threads use them, and one array
! made before the threads and added to the pieces of all of them, and
! calls refused on all threads at once, whose messages must be whole; then a
! series shared by the threads, which write their files at once and list
! them in turns.
!
!   f08_threads <output-directory>
!
! Each file of a thread is compared byte for byte with the same file
! written afterwards by one thread alone. Prints every failed check and
! stops with status 1 when there is one. The threads build their texts
! with internal writes into buffers of a fixed length: gfortran 12 keeps
! the length of a deferred-length function result (text_of) in a static
! variable, which the threads would share.
program f08_threads
  use, intrinsic :: iso_fortran_env, only: int8, int32, int64, real64, error_unit
  use gridquill_f08
  use gq_test_support, only: expect_true, finish, argument, read_file, text_of
  implicit none

  integer, parameter :: nr_threads = 8, rounds = 40, alive = 5
  real(real64), target :: shared_values(4) = [7, 8, 9, 10]
  type(gq_array) :: shared
  type(gq_series) :: series
  character(len=:), allocatable :: dir
  character(len=300) :: message = ''
  ! The messages of the refused calls, as one thread alone gets them.
  character(len=300) :: shape_refused = '', check_refused = ''
  integer :: stat, t, failures, i, part
  real(real64) :: time
  character(len=:), allocatable :: file
  logical :: listed(0:2, 0:nr_threads - 1)

  dir = argument(1, 'f08_threads <output-directory>')
  call shared%borrow('shared', shared_values, stat=stat, errmsg=message)
  call expect_true(stat == 0, 'the shared array: ' // trim(message))

  call refusals(shape_refused, check_refused)
  call expect_true(index(shape_refused, 'points must be (3, n), not (2, n)') > 0, &
    'the points refused: ' // trim(shape_refused))
  call expect_true(len_trim(check_refused) > 0, 'the mesh was not refused')

  failures = 0
  !$omp parallel do num_threads(nr_threads) schedule(static, 1) reduction(+:failures)
  do t = 1, nr_threads
    failures = failures + thread_files(t, 'threads')
  end do
  !$omp end parallel do
  call expect_true(failures == 0, text_of(failures) // ' writes failed on the threads')

  ! The same files from one thread, to compare with.
  failures = 0
  do t = 1, nr_threads
    failures = failures + thread_files(t, 'alone')
  end do
  call expect_true(failures == 0, text_of(failures) // ' writes failed on one thread')
  do t = 1, nr_threads
    do i = 1, rounds, 7
      call expect_same(file_of('threads', t, i), file_of('alone', t, i))
    end do
  end do

  ! One series for all threads: each writes its step file at once with the
  ! others, and lists it in the series in turns, as the series asks.
  call series%create(dir // '/shared.pvd', stat=stat, errmsg=message)
  call expect_true(stat == 0, 'series%create: ' // trim(message))
  failures = 0
  !$omp parallel do num_threads(nr_threads) schedule(static, 1) reduction(+:failures)
  do t = 1, nr_threads
    failures = failures + series_steps(t)
  end do
  !$omp end parallel do
  call expect_true(failures == 0, text_of(failures) // ' series steps failed')
  call expect_true(series%size() == nr_threads*3, 'the series lists ' // &
    text_of(series%size()) // ' entries')
  ! Every thread's step once, under its own name.
  listed = .false.
  do i = 1, series%size()
    call series%entry(i, time=time, part=part, file=file, stat=stat, errmsg=message)
    call expect_true(stat == 0 .and. part >= 0 .and. part < nr_threads .and. &
      nint(time) >= 0 .and. nint(time) <= 2, 'entry ' // text_of(i) // ': ' // trim(message))
    if (stat /= 0 .or. part < 0 .or. part >= nr_threads .or. nint(time) < 0 .or. &
      nint(time) > 2) cycle
    call expect_true(.not. listed(nint(time), part) .and. &
      file == 'step-' // text_of(nint(time)) // '-' // text_of(part) // '.vtu', &
      'entry ' // text_of(i) // ': ' // file)
    listed(nint(time), part) = .true.
  end do
  call series%destroy()
  call shared%destroy()
  ! Built with OpenMP, the program's variables live on its stack, which
  ! the leak checker no longer sees once the program ends.
  if (allocated(file)) deallocate (file)
  deallocate (dir)
  call finish('checks', 'the Fortran module held under ' // text_of(nr_threads) // ' threads')

contains

  function file_of(kind, t, i) result(name)
    character(len=*), intent(in) :: kind
    integer, intent(in) :: t, i
    character(len=len(dir) + len(kind) + 30) :: name
    write (name, '(a,"/",a,"-",i0,"-",i0,".vtu")') dir, kind, t, i
  end function file_of

  ! The files of thread t: `alive` pieces at a time, each with its own
  ! points (copied), cells (borrowed), point array (copied) and cell array
  ! (borrowed), and the shared array; the number of failed calls.
  integer function thread_files(t, kind) result(failed)
    integer, intent(in) :: t
    character(len=*), intent(in) :: kind
    real(real64), target :: points(3, 4), temperature(4)
    integer(int32), target :: cells(4), offsets(1), ids(1)
    integer(int8), target :: types(1)
    type(gq_piece) :: pieces(alive)
    type(gq_array) :: point_data(alive), cell_data(alive)
    character(len=200) :: why
    character(len=300) :: refused(2)
    integer :: i, k, s(8)

    failed = 0
    cells = [0, 1, 2, 3]
    offsets = 4
    types = 10_int8
    do i = 1, rounds
      k = mod(i - 1, alive) + 1
      points = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1], [3, 4]) + real(t*1000 + i, real64)
      temperature = [1, 2, 3, 4]*real(t, real64) + i
      ids = t*100 + i
      s = 0
      call pieces(k)%set_points(points, stat=s(1), errmsg=why)
      call pieces(k)%borrow_cells(cells, offsets, types, stat=s(2), errmsg=why)
      call point_data(k)%text('T', temperature, stat=s(3), errmsg=why)
      call cell_data(k)%borrow('id', ids, stat=s(4), errmsg=why)
      call pieces(k)%add_point_data(point_data(k), stat=s(5), errmsg=why)
      call pieces(k)%add_point_data(shared, stat=s(6), errmsg=why)
      call pieces(k)%add_cell_data(cell_data(k), stat=s(7), errmsg=why)
      call gq_write_vtu(trim(file_of(kind, t, i)), pieces(k), stat=s(8), errmsg=why)
      call refusals(refused(1), refused(2))
      if (refused(1) /= shape_refused .or. refused(2) /= check_refused) then
        failed = failed + 1
        write (error_unit, '(a,i0,5a)') 'thread ', t, ': refused with "', trim(refused(1)), &
          '" and "', trim(refused(2)), '"'
      end if
      failed = failed + count(s /= 0)
      if (any(s /= 0)) write (error_unit, '(a,i0,a,i0,2a)') 'thread ', t, ', round ', i, &
        ': ', trim(why)
      ! The piece keeps its arrays: their handles go first, then, a few
      ! rounds later, the piece.
      call point_data(k)%destroy()
      call cell_data(k)%destroy()
      if (i >= alive) call pieces(mod(i, alive) + 1)%destroy()
    end do
    do k = 1, alive
      call pieces(k)%destroy()
    end do
  end function thread_files

  ! Three steps of thread t, part t-1 of times 0, 1 and 2.
  integer function series_steps(t) result(failed)
    integer, intent(in) :: t
    real(real64), target :: points(3, 4)
    integer(int64), target :: cells(4), offsets(1)
    integer(int8), target :: types(1)
    type(gq_piece) :: piece
    character(len=40) :: name
    character(len=200) :: why
    integer :: step, s(3)

    failed = 0
    points = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1], [3, 4]) + real(t, real64)
    cells = [0, 1, 2, 3]
    offsets = 4
    types = 10_int8
    s = 0
    call piece%set_points(points, stat=s(1), errmsg=why)
    call piece%set_cells(cells, offsets, types, stat=s(2), errmsg=why)
    failed = count(s /= 0)
    do step = 0, 2
      write (name, '("step-",i0,"-",i0,".vtu")') step, t - 1
      call gq_write_vtu(dir // '/' // trim(name), piece, stat=s(1), errmsg=why)
      s(2) = 0
      if (s(1) == 0) then
        !$omp critical (gq_shared_series)
        call series%add(real(step, real64), trim(name), part=t - 1, stat=s(2), errmsg=why)
        !$omp end critical (gq_shared_series)
      end if
      failed = failed + count(s(1:2) /= 0)
      if (any(s(1:2) /= 0)) write (error_unit, '(a,i0,2a)') 'series, thread ', t, ': ', &
        trim(why)
    end do
    call piece%destroy()
  end function series_steps

  ! The messages of points of the wrong shape and of a write that the
  ! library's checks refuse (a point number past the points).
  subroutine refusals(shape_message, check_message)
    character(len=*), intent(out) :: shape_message, check_message
    real(real64), target :: flat(2, 4), points(3, 4)
    integer(int32), target :: cells(4), offsets(1)
    integer(int8), target :: types(1)
    type(gq_piece) :: piece
    integer :: stat
    flat = 0
    points = 0
    cells = [0, 1, 2, 9]
    offsets = 4
    types = 10_int8
    shape_message = ''
    check_message = ''
    call piece%set_points(flat, stat=stat, errmsg=shape_message)
    call piece%set_points(points)
    call piece%set_cells(cells, offsets, types)
    call gq_write_vtu(dir // '/refused.vtu', piece, stat=stat, errmsg=check_message)
    call piece%destroy()
  end subroutine refusals

  subroutine expect_same(actual, expected)
    character(len=*), intent(in) :: actual, expected
    character(len=:), allocatable :: a, b
    a = read_file(trim(actual))
    b = read_file(trim(expected))
    call expect_true(len(a) > 0 .and. a == b .and. len(a) == len(b), &
      actual // ' differs from ' // expected)
  end subroutine expect_same

end program f08_threads
