! SPDX-License-Identifier: BSD-3-Clause
! The table of mesh cases (tests/hl/cases.json) through the module
! gridquill_f08, as cases_render.py renders it:
!
!   f08_cases <rendered-directory> <output-directory>
!
! Each case is built with set_points, set_cells and %text and written with
! gq_write_vtu. An accepted case must write a file equal, byte for byte, to
! <name>.expected where the table gives the bytes; a refused one must fail,
! make no file, and name the piece, the array and the index that the table
! gives when the library refused it. Cases in the other byte order than
! this machine's are left out (the module writes its own). Prints every
! failed case and stops with status 1 when there is one.
program f08_cases
  use, intrinsic :: iso_fortran_env, only: int8, int16, int32, int64, real32, real64
  use gridquill_f08
  use gq_test_support, only: fail_case, finish, argument, read_file
  implicit none

  character(len=:), allocatable :: rendered, out
  character(len=4096) :: name, array_name, rule
  character(len=400) :: message, latest
  integer :: unit, nr_cases, k, format, order, nr_meshes, verdict, piece, index_at
  integer :: stat, native, left_out = 0
  logical :: exists
  character(len=*), parameter :: usage = 'f08_cases <rendered-directory> <output-directory>'

  rendered = argument(1, usage)
  out = argument(2, usage)
  native = merge(0, 1, transfer(1_int32, 0_int8) == 1_int8)
  open (newunit=unit, file=rendered // '/cases.txt', status='old', action='read')
  read (unit, *) nr_cases
  do k = 1, nr_cases
    read (unit, '(a)') name
    read (unit, *) format, order, nr_meshes, verdict
    piece = -1
    index_at = -1
    array_name = ''
    if (verdict == 1) then
      read (unit, *) piece, index_at
      read (unit, '(a)') array_name
      read (unit, '(a)') rule
    end if
    call run_case()
  end do
  close (unit)

  print '(i0,a,i0,a)', nr_cases - left_out, ' cases run through gridquill_f08, ', left_out, &
    ' in the other byte order left out'
  deallocate (rendered, out)
  call finish('case(s)')

contains

  subroutine run_case()
    type(gq_piece), allocatable :: pieces(:)
    type(gq_array), allocatable :: fields(:, :)
    character(len=:), allocatable :: file
    integer :: i, failed_at

    allocate (pieces(nr_meshes), fields(64, nr_meshes))
    file = out // '/' // trim(name) // '.vtu'
    failed_at = 0
    stat = 0
    message = ''
    do i = 1, nr_meshes
      call read_mesh(pieces(i), fields(:, i))
      if (stat /= 0 .and. failed_at == 0) failed_at = i
    end do
    if (order /= native) then
      left_out = left_out + 1
    else if (stat == 0) then
      call gq_write_vtu(file, pieces, format=format, stat=stat, errmsg=message)
      call judge(file)
    else
      ! The module refused the mesh before the library saw it.
      call judge(file)
    end if
    do i = 1, nr_meshes
      call pieces(i)%destroy()
    end do
    do i = 1, size(fields)
      call fields(mod(i - 1, 64) + 1, (i - 1)/64 + 1)%destroy()
    end do
  end subroutine run_case

  subroutine judge(file)
    character(len=*), intent(in) :: file
    character(len=:), allocatable :: expected, written
    character(len=256) :: place
    inquire (file=file, exist=exists)
    if (verdict == 0) then
      if (stat /= 0) then
        call fail_case(name, 'refused: ' // trim(message))
      else
        inquire (file=rendered // '/' // trim(name) // '.expected', exist=exists)
        if (exists) then
          expected = read_file(rendered // '/' // trim(name) // '.expected')
          written = read_file(file)
          if (written /= expected .or. len(written) /= len(expected)) then
            call fail_case(name, 'wrote other bytes than the table gives')
          end if
        end if
      end if
      return
    end if
    if (stat == 0) then
      call fail_case(name, 'accepted a mesh the table refuses')
    else if (exists) then
      call fail_case(name, 'refused, but made ' // file)
    else if (index(message, 'gqhlWriteVtu: ') == 1) then
      write (place, '(a,i0)') 'piece ', piece
      if (index(message, trim(place)) == 0) call fail_case(name, 'no "' // trim(place) // &
        '" in: ' // trim(message))
      if (len_trim(array_name) > 0 .and. &
          index(message, 'array "' // trim(array_name) // '"') == 0) then
        call fail_case(name, 'no array "' // trim(array_name) // '" in: ' // trim(message))
      end if
      if (index_at >= 0) then
        write (place, '(a,i0,a)') 'index ', index_at, ':'
        if (index(message, trim(place)) == 0) call fail_case(name, 'no "' // trim(place) // &
          '" in: ' // trim(message))
      end if
      ! The rule follows the library's message.
      place = ' [' // trim(rule) // ']'
      if (index(message, trim(place), back=.true.) /= len_trim(message) - len_trim(place) + 1) &
        call fail_case(name, 'no "' // trim(place) // '" at the end of: ' // trim(message))
    end if
  end subroutine judge

  subroutine read_mesh(p, f)
    type(gq_piece), intent(inout) :: p
    type(gq_array), intent(inout) :: f(:)
    integer :: kind, n, components, used, kinds(2), counts(3)
    real(real64), allocatable :: xyz(:)
    integer(int64), allocatable :: conn(:), offs(:), types(:)

    read (unit, *) kind, n, components
    allocate (xyz(n))
    if (size(xyz) > 0) read (unit, *) xyz
    read (unit, *) kinds(1), counts(1)
    allocate (conn(counts(1)))
    if (size(conn) > 0) read (unit, *) conn
    read (unit, *) counts(2)
    allocate (offs(counts(2)))
    if (size(offs) > 0) read (unit, *) offs
    read (unit, *) kinds(2), counts(3)
    allocate (types(counts(3)))
    if (size(types) > 0) read (unit, *) types
    call set_structure(p, kind, xyz, components, kinds, conn, offs, types)
    used = 0
    call read_fields(p, f, used, .true.)
    call read_fields(p, f, used, .false.)
  end subroutine read_mesh

  subroutine set_structure(p, kind, xyz, components, kinds, conn, offs, types)
    type(gq_piece), intent(inout) :: p
    integer, intent(in) :: kind, components, kinds(2)
    real(real64), intent(in) :: xyz(:)
    integer(int64), intent(in) :: conn(:), offs(:), types(:)
    integer :: s
    if (kind == 4) then
      call p%set_points(reshape(real(xyz, real32), [components, size(xyz)/components]), &
        stat=s, errmsg=latest)
    else
      call p%set_points(reshape(xyz, [components, size(xyz)/components]), stat=s, &
        errmsg=latest)
    end if
    call keep(s)
    if (kinds(1) == 4 .and. kinds(2) == 1) then
      call p%set_cells(int(conn, int32), int(offs, int32), int(types, int8), stat=s, &
        errmsg=latest)
    else if (kinds(1) == 4) then
      call p%set_cells(int(conn, int32), int(offs, int32), int(types, int32), stat=s, &
        errmsg=latest)
    else if (kinds(2) == 1) then
      call p%set_cells(conn, offs, int(types, int8), stat=s, errmsg=latest)
    else
      call p%set_cells(conn, offs, int(types, int32), stat=s, errmsg=latest)
    end if
    call keep(s)
  end subroutine set_structure

  subroutine read_fields(p, f, used, points)
    type(gq_piece), intent(inout) :: p
    type(gq_array), intent(inout) :: f(:)
    integer, intent(inout) :: used
    logical, intent(in) :: points
    character(len=4096) :: field_name
    character(len=:), allocatable :: label
    integer :: nr_fields, j, kind, components, role, n, s, width
    real(real64), allocatable :: reals(:)
    integer(int64), allocatable :: integers(:)

    read (unit, *) nr_fields
    do j = 1, nr_fields
      read (unit, '(a)') field_name
      read (unit, *) kind, components, role, n
      width = max(components, 1)
      used = used + 1
      label = trim(field_name)
      associate (a => f(used))
        if (kind < 0) then
          allocate (reals(n))
          if (n > 0) read (unit, *) reals
          if (kind == -4) then
            call a%text(label, real(reals, real32), role, width, stat=s, errmsg=latest)
          else
            call a%text(label, reals, role, width, stat=s, errmsg=latest)
          end if
          deallocate (reals)
        else
          allocate (integers(n))
          if (n > 0) read (unit, *) integers
          select case (kind)
          case (1)
            call a%text(label, int(integers, int8), role, width, stat=s, errmsg=latest)
          case (2)
            call a%text(label, int(integers, int16), role, width, stat=s, errmsg=latest)
          case (4)
            call a%text(label, int(integers, int32), role, width, stat=s, errmsg=latest)
          case default
            call a%text(label, integers, role, width, stat=s, errmsg=latest)
          end select
          deallocate (integers)
        end if
        call keep(s)
        if (s == 0) then
          if (points) then
            call p%add_point_data(a, stat=s, errmsg=latest)
          else
            call p%add_cell_data(a, stat=s, errmsg=latest)
          end if
          call keep(s)
        end if
      end associate
    end do
  end subroutine read_fields

  ! The first failure of a case is the one judged.
  subroutine keep(s)
    integer, intent(in) :: s
    if (stat /= 0 .or. s == 0) return
    stat = s
    message = latest
  end subroutine keep

end program f08_cases
