! SPDX-License-Identifier: BSD-3-Clause
! The work of the threads of f08_threads (OpenMP) and f08_threads_posix
! (POSIX threads): each thread's files, several pieces alive at once so
! that the module's tables grow while the other threads use them, one
! array made before the threads and added to the pieces of all of them,
! and calls refused on all threads at once, whose messages must be whole;
! then the same files from one thread, compared byte for byte. Built
! without OpenMP, as the module is. The threads build their texts with
! internal writes into buffers of a fixed length: gfortran 12 keeps the
! length of a deferred-length function result (text_of) in a static
! variable, which the threads would share.
module gq_threads_work
  use, intrinsic :: iso_fortran_env, only: int8, int32, real64, error_unit
  use gridquill_f08
  use gq_test_support, only: expect_true, read_file, text_of
  implicit none
  private
  public :: nr_threads, dir, start_work, thread_files, compare_alone, end_work

  integer, parameter :: nr_threads = 8, rounds = 40, alive = 5
  character(len=:), allocatable :: dir
  real(real64), target, save :: shared_values(4) = [7, 8, 9, 10]
  type(gq_array), save :: shared
  ! The messages of the refused calls, as one thread alone gets them.
  character(len=300), save :: shape_refused = '', check_refused = ''

contains

  ! Before the threads: the shared array, and the messages to expect.
  subroutine start_work(directory)
    character(len=*), intent(in) :: directory
    character(len=300) :: message
    integer :: stat
    dir = directory
    message = ''
    call shared%borrow('shared', shared_values, stat=stat, errmsg=message)
    call expect_true(stat == 0, 'the shared array: ' // trim(message))
    call refusals(shape_refused, check_refused)
    call expect_true(index(shape_refused, 'points must be (3, n), not (2, n)') > 0, &
      'the points refused: ' // trim(shape_refused))
    call expect_true(len_trim(check_refused) > 0, 'the mesh was not refused')
  end subroutine start_work

  ! After the threads wrote the files of kind: the same files from this
  ! thread alone, compared byte for byte.
  subroutine compare_alone(kind)
    character(len=*), intent(in) :: kind
    integer :: t, i, failures
    failures = 0
    do t = 1, nr_threads
      failures = failures + thread_files(t, 'alone-' // kind)
    end do
    call expect_true(failures == 0, text_of(failures) // ' writes failed on one thread')
    do t = 1, nr_threads
      do i = 1, rounds, 7
        call expect_same(file_of(kind, t, i), file_of('alone-' // kind, t, i))
      end do
    end do
  end subroutine compare_alone

  subroutine end_work()
    call shared%destroy()
    deallocate (dir)
  end subroutine end_work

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

end module gq_threads_work
