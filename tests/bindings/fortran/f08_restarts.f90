! SPDX-License-Identifier: BSD-3-Clause
! The table of restarts (tests/hl/restarts.json) through gq_series%resume,
! as restarts_render.py prepares it:
!
!   f08_restarts <prepared-directory>
!
! Per case: resume <name>/<stem>.pvd at the restart time. A refused resume
! must fail with a message that holds every text of the table and leave
! the .pvd as it was. A resumed one must list the table's entries and
! leave the .pvd it gives; then the steps are written (one tetrahedron per
! part), the step files of the table written anew and every other old file
! left alone, and after destroy the .pvd must be the table's, byte for
! byte. Prints every failed check and stops with status 1 when there is
! one.
program f08_restarts
  use, intrinsic :: iso_fortran_env, only: int8, int32, real32, real64
  use gridquill_f08
  use gq_test_support, only: fail_case, finish, argument, text_of, read_file, exists
  implicit none

  real(real64), target :: corners(3, 4)
  integer(int32), target :: tet(4) = [0, 1, 2, 3], offsets(1) = [4]
  integer(int8), target :: types(1) = [10_int8]
  type(gq_piece) :: tets(8)
  character(len=:), allocatable :: top
  character(len=4096) :: name, stem, line
  character(len=400) :: message
  integer :: unit, nr_cases, k, format, verdict, stat, i

  top = argument(1, 'f08_restarts <prepared-directory>')
  corners = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1], [3, 4])
  do i = 1, size(tets)
    call tets(i)%set_points(corners)
    call tets(i)%set_cells(tet, offsets, types)
  end do

  open (newunit=unit, file=top // '/restarts.txt', status='old', action='read')
  read (unit, *) format, nr_cases
  do k = 1, nr_cases
    read (unit, '(a)') name
    read (unit, '(a)') stem
    call run_case()
  end do
  close (unit)
  do i = 1, size(tets)
    call tets(i)%destroy()
  end do
  deallocate (top)
  call finish('check(s)')
  print '(i0,a)', nr_cases, ' restarts through gq_series%resume as the table gives'

contains

  subroutine run_case()
    type(gq_series) :: series
    character(len=:), allocatable :: dir, pvd
    real(real64) :: restart_time, time
    integer :: nr, j, has_resumed, nr_parts, parts(8), nr_listed, last_part
    character(len=:), allocatable :: last_file, closed_file

    dir = top // '/' // trim(name)
    pvd = dir // '/' // trim(stem) // '.pvd'
    read (unit, *) restart_time
    read (unit, *) verdict
    call series%resume(pvd, restart_time, format=format, stat=stat, errmsg=message)
    if (verdict == 1) then
      if (stat == 0) call fail_case(name, 'resumed a collection the table refuses')
      read (unit, *) nr
      do j = 1, nr
        read (unit, '(a)') line
        if (index(message, trim(line)) == 0) call fail_case(name, 'no "' // trim(line) // &
          '" in: ' // trim(message))
      end do
      call same_file(pvd, top // '/' // trim(name) // '.before.pvd', 'the refused .pvd')
      call series%destroy()
      return
    end if
    if (stat /= 0) call fail_case(name, 'refused: ' // trim(message))
    read (unit, *) has_resumed
    call expect_entries(series, 'after the resume')
    if (has_resumed == 1) then
      call same_file(pvd, top // '/' // trim(name) // '.resumed.pvd', 'the resumed .pvd')
    else if (exists(pvd)) then
      call fail_case(name, 'a .pvd appeared at the resume')
    end if
    read (unit, *) nr
    do j = 1, nr
      read (unit, *) time, nr_parts, parts(1:nr_parts)
      call series%write_step(time, tets(1:nr_parts), parts(1:nr_parts), stat=stat, &
        errmsg=message)
      if (stat /= 0) call fail_case(name, 'a step failed: ' // trim(message))
    end do
    read (unit, *) nr
    do j = 1, nr
      read (unit, '(a)') line
      if (.not. exists(dir // '/' // trim(line))) then
        call fail_case(name, 'no step file ' // trim(line))
      else if (read_file(dir // '/' // trim(line)) == 'old') then
        call fail_case(name, trim(line) // ' was not written')
      end if
    end do
    read (unit, *) nr
    do j = 1, nr
      read (unit, '(a)') line
      if (read_file(dir // '/' // trim(line)) /= 'old') call fail_case(name, trim(line) // &
        ' was written')
    end do
    call expect_entries(series, 'before the close')
    nr_listed = series%size()
    if (nr_listed > 0) call series%entry(nr_listed, part=last_part, file=last_file)
    call series%destroy(stat=stat, errmsg=message)
    if (stat /= 0) call fail_case(name, 'destroy: ' // trim(message))
    ! What it closed with stays readable.
    if (series%size() /= nr_listed) call fail_case(name, 'after destroy: ' // &
      text_of(series%size()) // ' entries, not ' // text_of(nr_listed))
    if (nr_listed > 0) then
      call series%entry(nr_listed, part=j, file=closed_file)
      if (j /= last_part .or. closed_file /= last_file) call fail_case(name, &
        'after destroy: the last entry is ' // closed_file)
    end if
    call same_file(pvd, top // '/' // trim(name) // '.closed.pvd', 'the .pvd after the close')
  end subroutine run_case

  ! The entries the table lists next, compared as the 32-bit floats the
  ! collection holds.
  subroutine expect_entries(series, when)
    type(gq_series), intent(in) :: series
    character(len=*), intent(in) :: when
    character(len=:), allocatable :: file
    real(real64) :: time, listed_time
    integer :: nr, j, part, listed_part
    read (unit, *) nr
    if (series%size() /= nr) call fail_case(name, when // ': ' // text_of(series%size()) // &
      ' entries, not ' // text_of(nr))
    do j = 1, nr
      read (unit, *) time, part
      read (unit, '(a)') line
      if (j > series%size()) cycle
      call series%entry(j, listed_time, listed_part, file)
      if (bits(listed_time) /= bits(time) .or. listed_part /= part .or. &
          file /= trim(line)) then
        call fail_case(name, when // ': entry ' // text_of(j) // ' is ' // file // ', not ' // &
          trim(line))
      end if
    end do
  end subroutine expect_entries

  ! The 32-bit float of a time, as bits: equal floats, equal bits.
  integer(int32) function bits(time)
    real(real64), intent(in) :: time
    bits = transfer(real(time, real32), 0_int32)
  end function bits

  subroutine same_file(file, expected, what)
    character(len=*), intent(in) :: file, expected, what
    character(len=:), allocatable :: got, want
    if (.not. exists(file)) then
      call fail_case(name, what // ' is missing')
      return
    end if
    got = read_file(file)
    want = read_file(expected)
    if (len(got) /= len(want) .or. got /= want) call fail_case(name, what // ' holds ' // got)
  end subroutine same_file

end program f08_restarts
