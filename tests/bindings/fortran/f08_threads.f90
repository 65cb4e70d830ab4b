! SPDX-License-Identifier: BSD-3-Clause
! gridquill_f08 under OpenMP, as simulation codes call it: eight threads,
! each with arrays and pieces of its own (threads_work.f90); then a series
! shared by the threads, which write their files at once and list them in
! turns, as docs/fortran.md allows.
!
!   f08_threads <output-directory>
!
! Prints every failed check and stops with status 1 when there is one.
program f08_threads
  use, intrinsic :: iso_fortran_env, only: int8, int64, real64, error_unit
  use gridquill_f08
  use gq_test_support, only: expect_true, finish, argument, text_of
  use gq_threads_work, only: nr_threads, dir, start_work, thread_files, compare_alone, end_work
  implicit none

  type(gq_series) :: series
  character(len=300) :: message = ''
  integer :: stat, t, failures, i, part
  real(real64) :: time
  character(len=:), allocatable :: file
  logical :: listed(0:2, 0:nr_threads - 1)

  call start_work(argument(1, 'f08_threads <output-directory>'))
  failures = 0
  !$omp parallel do num_threads(nr_threads) schedule(static, 1) reduction(+:failures)
  do t = 1, nr_threads
    failures = failures + thread_files(t, 'threads')
  end do
  !$omp end parallel do
  call expect_true(failures == 0, text_of(failures) // ' writes failed on the threads')
  call compare_alone('threads')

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
  ! Built with OpenMP, the program's variables live on its stack, which
  ! the leak checker no longer sees once the program ends.
  if (allocated(file)) deallocate (file)
  call end_work()
  call finish('checks', 'the Fortran module held under ' // text_of(nr_threads) // ' threads')

contains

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

end program f08_threads
