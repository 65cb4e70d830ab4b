! SPDX-License-Identifier: BSD-3-Clause
! Copies, lifetimes and borrowed memory in the module gridquill_f08: what
! crashed or wrote other values before.
!
!   f08_lifetimes <output-directory>
!
! Writes constructor.vtu, listed.vtu, skipped.vtu (one file of two pieces,
! three ways), moved.vtu, kept.vtu (values of arrays destroyed or replaced
! after they were added) and section.vtu (a contiguous section borrowed);
! f08_files_check.py compares them with the bytes it spells out and checks
! that no file of a refused write appears. Prints every failed check and
! stops with status 1 when there is one.
program f08_lifetimes
  use, intrinsic :: iso_fortran_env, only: int8, int32, real64
  use gridquill_f08
  use gq_test_support, only: expect_true, expect_success, expect_failure, finish, argument
  implicit none

  real(real64), target :: corners(3, 4), big(8), grid(4, 3)
  integer(int32), target :: tet(4) = [0, 1, 2, 3], tet1(4) = [1, 2, 3, 4], offsets(1) = [4]
  integer(int8), target :: types(1) = [10_int8]
  type(gq_piece) :: p1, p2, kept
  type(gq_piece), allocatable :: many(:), moved(:)
  type(gq_array) :: copied, borrowed, replaced, short
  character(len=:), allocatable :: dir
  character(len=300) :: message = ''
  integer :: stat, i

  dir = argument(1, 'f08_lifetimes <output-directory>')
  corners = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1], [3, 4])
  big = [(real(i, real64), i = 1, 8)]
  grid = reshape([(real(i, real64), i = 1, 12)], [4, 3])

  ! Pieces in an array constructor: the compiler's copy is finalized after
  ! the call, which must leave the pieces whole for the writes after it.
  call p1%set_points(corners)
  call p1%set_cells(tet, offsets, types)
  call p2%set_points(corners + 2)
  call p2%set_cells(tet1, offsets, types, base=1)
  call gq_write_vtu(dir // '/constructor.vtu', [p1, p2], format=GQ_FORMAT_TEXT, &
    stat=stat, errmsg=message)
  call expect_success('pieces in an array constructor', stat, message)
  call gq_write_vtu(dir // '/listed.vtu', p1, p2, format=GQ_FORMAT_TEXT, stat=stat, &
    errmsg=message)
  call expect_success('pieces listed after the constructor was finalized', stat, message)
  call gq_write_vtu(dir // '/skipped.vtu', p1, piece16=p2, format=GQ_FORMAT_TEXT, &
    stat=stat, errmsg=message)
  call expect_success('pieces listed with the ones between left out', stat, message)

  ! move_alloc keeps the pieces where they are, and the finalizers of the
  ! array they were moved into free them (the leak checkers see the rest).
  allocate (many(2))
  do i = 1, 2
    call many(i)%set_points(corners)
    call many(i)%set_cells(tet, offsets, types)
  end do
  call move_alloc(many, moved)
  call gq_write_vtu(dir // '/moved.vtu', moved, stat=stat, errmsg=message)
  call expect_success('pieces moved by move_alloc', stat, message)
  deallocate (moved)

  ! A piece keeps what it refers to: arrays destroyed, or made again, after
  ! they were added are written as they were added.
  call kept%set_points(corners)
  call kept%set_cells(tet, offsets, types)
  call copied%text('copied', [10.0_real64, 20.0_real64, 30.0_real64, 40.0_real64])
  call borrowed%borrow('borrowed', big(1:4))
  call replaced%text('replaced', [1, 2, 3, 4])
  call kept%add_point_data(copied)
  call kept%add_point_data(borrowed)
  call kept%add_point_data(replaced)
  call copied%destroy()
  call borrowed%destroy()
  call replaced%text('replaced', [5, 6, 7, 8])
  call gq_write_vtu(dir // '/kept.vtu', kept, format=GQ_FORMAT_TEXT, stat=stat, &
    errmsg=message)
  call expect_success('a piece whose arrays were destroyed or replaced', stat, message)
  call replaced%destroy()
  call kept%destroy()

  ! Borrowed values must lie one after the other; a contiguous section may
  ! be borrowed.
  call borrow_through_pointer(big(1:8:2), 'every second value')
  call expect_failure('a pointer to every second value', 'gq_array%borrow: the values of ' // &
    '"b" are not contiguous (a strided section, or a pointer to one); copy them with ' // &
    '%text or set_*', stat, message)
  call borrow_through_pointer(big(8:1:-2), 'values backwards')
  call expect_failure('a pointer to values backwards', 'gq_array%borrow: the values of ' // &
    '"b" are not contiguous (a strided section, or a pointer to one); copy them with ' // &
    '%text or set_*', stat, message)
  call borrow_through_pointer(big(5:8), 'a contiguous section')
  call expect_success('a pointer to a contiguous section', stat, message)
  call borrow_rows(grid(1:3, :), stat, message)
  call expect_failure('rows 1 to 3 of a (4, 3) array as points', 'gq_piece%borrow_points: ' // &
    'the values of "points" are not contiguous (a strided section, or a pointer to one); ' // &
    'copy them with %text or set_*', stat, message)
  call borrow_rows(grid(2:4:2, :), stat, message)
  call expect_failure('every second row as points', 'gq_piece%borrow_points: points must ' // &
    'be (3, n), not (2, n)', stat, message)

  ! The library's checks refuse what readers would misread: 1-based
  ! numbers without base=1, and a point array of too few values.
  call p2%set_cells(tet1, offsets, types)
  call gq_write_vtu(dir // '/one-based.vtu', p2, stat=stat, errmsg=message)
  call expect_refused('1-based connectivity without base=1', 'connectivity')
  call p2%set_cells(tet, offsets, types)
  call short%text('short', [1.0_real64, 2.0_real64, 3.0_real64])
  call p2%add_point_data(short)
  call gq_write_vtu(dir // '/short.vtu', p1, p2, stat=stat, errmsg=message)
  call expect_refused('a point array of 3 values for 4 points', 'short')
  call short%destroy()

  call p1%destroy()
  call p2%destroy()
  deallocate (dir)
  call finish('check(s)', 'all gridquill_f08 lifetime checks passed')

contains

  ! A contiguous pointer that points at whatever the caller passed, as a
  ! solver's wrapper of an assumed-shape dummy would have it.
  subroutine borrow_through_pointer(values, what)
    real(real64), target, intent(in) :: values(:)
    character(len=*), intent(in) :: what
    real(real64), pointer, contiguous :: view(:)
    type(gq_piece) :: piece
    type(gq_array) :: array
    view => values
    call array%borrow('b', view, stat=stat, errmsg=message)
    if (stat /= 0) return
    call piece%set_points(corners)
    call piece%set_cells(tet, offsets, types)
    call piece%add_point_data(array)
    call gq_write_vtu(dir // '/section.vtu', piece, format=GQ_FORMAT_TEXT, stat=stat, &
      errmsg=message)
    call piece%destroy()
    call array%destroy()
    if (stat /= 0) message = what // ': ' // message
  end subroutine borrow_through_pointer

  subroutine borrow_rows(rows, stat, message)
    real(real64), target, intent(in) :: rows(:, :)
    integer, intent(out) :: stat
    character(len=*), intent(inout) :: message
    real(real64), pointer :: view(:, :)
    type(gq_piece) :: piece
    view => rows
    call piece%borrow_points(view, stat=stat, errmsg=message)
    call piece%destroy()
  end subroutine borrow_rows

  ! Refused by the library's checks, naming the array at fault.
  subroutine expect_refused(what, array)
    character(len=*), intent(in) :: what, array
    call expect_true(stat == 1 .and. index(message, 'gqhlWriteVtu: ') == 1 .and. &
      index(message, '"' // array // '"') > 0, what // ': "' // trim(message) // '"')
  end subroutine expect_refused

end program f08_lifetimes
