! SPDX-License-Identifier: BSD-3-Clause
! A Fortran program of a code built with -fdefault-integer-8 and
! -fdefault-real-8, over gridquill_f08 compiled from the installed sources
! with those flags: its default integers (stat, base, part, format) and
! default reals (points, time) are 8 bytes, and every call must still find
! its specific procedure. Writes one triangle numbered from 1 as text, and
! the same triangle as the step of a series; sees a refusal come back
! through stat. Stops with status 1 when something does not hold.
program consumer_kinds
  use, intrinsic :: iso_fortran_env, only: int8
  use gridquill_f08, only: gq_piece, gq_series, gq_write_vtu, GQ_FORMAT_TEXT
  implicit none

  real :: points(3, 3) = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0], [3, 3])
  integer :: connectivity(3) = [1, 2, 3], offsets(1) = [3]
  integer(int8) :: types(1) = [5_int8]                                 ! triangle
  type(gq_piece) :: triangle
  type(gq_series) :: series
  character(len=:), allocatable :: stem
  character(len=200) :: message = ''
  integer :: length, stat

  if (storage_size(stat) /= 64 .or. storage_size(points) /= 64) then
    print '(a)', 'built without -fdefault-integer-8 -fdefault-real-8'
    error stop 1
  end if
  call get_command_argument(1, length=length)
  if (length == 0) then
    stem = 'kinds'
  else
    allocate (character(len=length) :: stem)
    call get_command_argument(1, stem)
  end if

  call triangle%set_points(points, stat=stat)
  call expect_success('set_points')
  call triangle%set_cells(connectivity, offsets, types, base=1, stat=stat)
  call expect_success('set_cells')
  call gq_write_vtu(stem // '.vtu', triangle, format=GQ_FORMAT_TEXT, stat=stat, errmsg=message)
  call expect_success('gq_write_vtu')

  call series%create(stem // '.pvd', format=GQ_FORMAT_TEXT, stat=stat, errmsg=message)
  call expect_success('create')
  call series%write_step(0.5, triangle, part=0, stat=stat, errmsg=message)
  call expect_success('write_step')
  call series%destroy(stat=stat)
  call expect_success('destroy')

  ! Point number 0 with base=1 is refused, and the refusal reaches stat.
  call triangle%set_cells(connectivity - 1, offsets, types, base=1, stat=stat, errmsg=message)
  if (stat /= 1 .or. index(message, 'base=1') == 0) then
    print '(a, i0, a)', 'set_cells with point 0 and base=1 gave stat ', stat, ': ' // trim(message)
    error stop 1
  end if
  call triangle%destroy()
  print '(a)', 'wrote ' // stem // '.vtu and ' // stem // '.pvd'
  deallocate (stem)

contains

  subroutine expect_success(what)
    character(len=*), intent(in) :: what
    if (stat /= 0) then
      print '(a)', what // ' failed: ' // trim(message)
      error stop 1
    end if
  end subroutine expect_success

end program consumer_kinds
