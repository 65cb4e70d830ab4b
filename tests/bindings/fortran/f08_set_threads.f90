! SPDX-License-Identifier: BSD-3-Clause
! gq_set_threads: each scope hands back the setting it replaced, a count
! that is no count is refused, and a refused write names the same value on
! one thread as on several (its points large enough to be split).
!
!   f08_set_threads <scratch-directory>
program f08_set_threads
  use, intrinsic :: iso_fortran_env, only: int8, int32, real64
  use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_quiet_nan
  use gridquill_f08
  use gq_test_support, only: expect_true, expect_success, expect_failure, finish, argument, &
    text_of
  implicit none

  integer, parameter :: nr_points = 2**19
  real(real64), allocatable, target :: points(:, :)
  integer(int32), target :: tet(4) = [0, 1, 2, 3], offsets(1) = [4]
  integer(int8), target :: types(1) = [10_int8]
  type(gq_piece) :: piece
  character(len=:), allocatable :: dir
  character(len=300) :: message = '', first = ''
  integer :: stat, previous, i, threads(2) = [1, 4]

  dir = argument(1, 'f08_set_threads <scratch-directory>')

  call gq_set_threads(3, previous)
  call expect_true(previous == 0, 'first setting: previous ' // text_of(previous))
  call gq_set_threads(100, previous)
  call expect_true(previous == 3, 'the process setting replaced: ' // text_of(previous))
  call gq_set_threads(5, previous, this_thread=.true.)
  call expect_true(previous == 0, 'the process setting leaked into the thread''s: ' // &
    text_of(previous))
  call gq_set_threads(0, previous)
  call expect_true(previous == 64, 'more than 64 count as 64: ' // text_of(previous))
  call gq_set_threads(0, previous, this_thread=.true.)
  call expect_true(previous == 5, 'the thread''s default: ' // text_of(previous))
  call gq_set_threads(-2, stat=stat, errmsg=message)
  call expect_failure('a negative count', 'gq_set_threads: threads must be 0 or more, not -2', &
    stat, message)
  call gq_set_threads(huge(0), previous)
  call gq_set_threads(0, previous)
  call expect_true(previous == 64, 'the largest default integer: ' // text_of(previous))

  allocate (points(3, nr_points))
  do i = 1, nr_points
    points(:, i) = real(mod([3*i, 3*i + 1, 3*i + 2], 97), real64)
  end do
  points(2, nr_points - 1) = ieee_value(1.0_real64, ieee_quiet_nan)
  call piece%borrow_points(points)
  call piece%borrow_cells(tet, offsets, types)
  do i = 1, size(threads)
    call gq_set_threads(threads(i))
    message = ''
    call gq_write_vtu(dir // '/nan.vtu', piece, stat=stat, errmsg=message)
    call expect_true(stat == 1, text_of(threads(i)) // ' threads: the NaN point was written')
    call expect_true(index(message, 'array "points", index ' // text_of(nr_points - 2)) > 0, &
      text_of(threads(i)) // ' threads: ' // trim(message))
    if (i == 1) first = message
    call expect_true(message == first, text_of(threads(i)) // ' threads: ' // trim(message))
  end do
  call gq_set_threads(0)
  call piece%destroy()
  ! finish stops the program, which would leave these to the leak checker.
  deallocate (points, dir)
  call finish('checks', 'gq_set_threads: all passed')
end program f08_set_threads
