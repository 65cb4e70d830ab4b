! SPDX-License-Identifier: BSD-3-Clause
! Writes, with the module gridquill_f08, what f08_check.py reads back with
! VTK:
!
!   f08_hex_series <output-directory>
!
! - hex.vtu: a block of 3 x 2 x 2 hexahedra with 1-based connectivity,
!   borrowed points and cells, and result arrays of every kind, some text
!   (one from an array section), some borrowed;
! - series.pvd with series-0.vtu .. series-2.vtu: the block at three times,
!   its borrowed temperature changed between the steps;
! - tets.vtu: two pieces of one tetrahedron each, all text;
! - auto.pvd with auto-0000-0.vtu and auto-0001-0.vtu, named by the series.
! The file names are passed blank-padded. Stops with status 1 on a failure.
program f08_hex_series
  use, intrinsic :: iso_fortran_env, only: int8, int16, int32, int64, real32, real64, &
    error_unit
  use gridquill_f08
  implicit none

  integer, parameter :: nx = 3, ny = 2, nz = 2
  integer, parameter :: np = (nx + 1)*(ny + 1)*(nz + 1), nc = nx*ny*nz
  real(real64), parameter :: times(3) = [0.0_real64, 0.5_real64, 1.25_real64]

  real(real64), target :: points(3, np), temperature(np)
  real(real32) :: velocity(3, np)
  real(real64) :: work(3, np)        ! its second row is the pressure, a section
  integer(int32), target :: cells(8, nc), offsets(nc)
  integer(int8), target :: types(nc)
  integer(int64) :: cell_id(nc)
  integer(int16), target :: material(nc)
  integer(int8) :: flag(nc)

  type(gq_piece) :: block, tets(2)
  type(gq_array) :: temperature_array, velocity_array, pressure_array, cell_id_array, &
    material_array, flag_array, tet_heat(2), tet_id(2)
  type(gq_series) :: series, auto
  character(len=:), allocatable :: dir
  character(len=256) :: path        ! blank-padded on purpose
  character(len=20) :: label = 'temperature'
  character(len=24) :: step_name
  integer :: i, j, k, c, n, step, length

  call get_command_argument(1, length=length)
  if (length == 0) stop 'usage: f08_hex_series <output-directory>'
  allocate (character(len=length) :: dir)
  call get_command_argument(1, dir)

  ! Points x fastest; cells in VTK's corner order, numbered from 1.
  n = 0
  do k = 0, nz
    do j = 0, ny
      do i = 0, nx
        n = n + 1
        points(:, n) = [0.5_real64*i, 0.25_real64*j, 1.0_real64*k]
      end do
    end do
  end do
  c = 0
  do k = 0, nz - 1
    do j = 0, ny - 1
      do i = 0, nx - 1
        c = c + 1
        cells(:, c) = [point(i, j, k), point(i + 1, j, k), point(i + 1, j + 1, k), &
          point(i, j + 1, k), point(i, j, k + 1), point(i + 1, j, k + 1), &
          point(i + 1, j + 1, k + 1), point(i, j + 1, k + 1)]
        offsets(c) = 8*c
        types(c) = 12_int8
        cell_id(c) = 1000_int64*c
        material(c) = int(mod(c, 3) - 1, int16)
        flag(c) = int(merge(-1, 1, mod(c, 2) == 0), int8)
      end do
    end do
  end do
  call fill_temperature(0.0_real64)
  velocity(1, :) = real(-points(2, :), real32)
  velocity(2, :) = real(points(1, :), real32)
  velocity(3, :) = 0.75_real32
  work = 0
  work(2, :) = points(1, :)*points(2, :)

  call block%borrow_points(points)
  call block%borrow_cells(cells, offsets, types, base=1)
  call temperature_array%borrow(label, temperature, attribute=GQ_DATA_ATTRIBUTE_SCALARS)
  call velocity_array%text('velocity', velocity, attribute=GQ_DATA_ATTRIBUTE_VECTORS)
  call pressure_array%text('pressure', work(2, :))
  call cell_id_array%text('cell_id', cell_id, attribute=GQ_DATA_ATTRIBUTE_SCALARS)
  call material_array%borrow('material', material)
  call flag_array%text('flag', flag)
  call block%add_point_data(temperature_array)
  call block%add_point_data(velocity_array)
  call block%add_point_data(pressure_array)
  call block%add_cell_data(cell_id_array)
  call block%add_cell_data(material_array)
  call block%add_cell_data(flag_array)
  path = dir // '/hex.vtu'
  call gq_write_vtu(path, block)

  ! The series: one .vtu per step, and the .pvd rewritten after each (no
  ! rewrite interval).
  path = dir // '/series.pvd'
  call series%create(path, rewrite_interval=0.0_real64)
  do step = 1, size(times)
    call fill_temperature(times(step))
    write (step_name, '(a,i0,a)') 'series-', step - 1, '.vtu'
    call series%write_step(times(step), step_name, block)
    if (count_text(read_file(trim(path)), '<DataSet ') /= step) then
      write (error_unit, '(a,i0)') 'series.pvd does not list the steps up to ', step
      stop 1
    end if
  end do

  ! Two text pieces in one file: real32 points, 0-based int64 connectivity.
  do n = 1, 2
    call tets(n)%set_points(reshape([0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, &
      0.0, 0.0, 1.0] + 2.0*(n - 1), [3, 4]))
    call tets(n)%set_cells([0_int64, 1_int64, 2_int64, 3_int64], [4_int64], [10])
    call tet_heat(n)%text('heat', [1.5_real32, 2.5_real32, 3.5_real32, 4.5_real32]*n)
    call tet_id(n)%text('id', [int(n, int32)])
    call tets(n)%add_point_data(tet_heat(n))
    call tets(n)%add_cell_data(tet_id(n))
  end do
  path = dir // '/tets.vtu'
  call gq_write_vtu(path, tets)

  call series%destroy()

  ! A series that names its step files: auto-<step>-<part>.vtu. The same
  ! time again writes its file again and keeps one entry; destroy writes
  ! the .pvd.
  call auto%create(dir // '/auto.pvd', format=GQ_FORMAT_TEXT)
  call fill_temperature(times(1))
  call auto%write_step(times(1), block)
  call fill_temperature(times(2))
  call auto%write_step(times(2), block)
  call auto%write_step(times(2), block)
  call auto%destroy()
  call block%destroy()
  call temperature_array%destroy()
  call velocity_array%destroy()
  call pressure_array%destroy()
  call cell_id_array%destroy()
  call material_array%destroy()
  call flag_array%destroy()
  do n = 1, 2
    call tets(n)%destroy()
    call tet_heat(n)%destroy()
    call tet_id(n)%destroy()
  end do
  print '(a)', 'wrote hex.vtu, series.pvd with 3 steps and tets.vtu to ' // dir
  deallocate (dir)

contains

  ! The 1-based number of point (i, j, k).
  integer function point(i, j, k)
    integer, intent(in) :: i, j, k
    point = 1 + i + (nx + 1)*(j + (ny + 1)*k)
  end function point

  subroutine fill_temperature(t)
    real(real64), intent(in) :: t
    temperature = 300 + 10*points(1, :) + 20*points(2, :) + 30*points(3, :) + 100*t
  end subroutine fill_temperature

  integer function count_text(haystack, needle)
    character(len=*), intent(in) :: haystack, needle
    integer :: at, found
    count_text = 0
    at = 1
    do
      found = index(haystack(at:), needle)
      if (found == 0) exit
      count_text = count_text + 1
      at = at + found + len(needle) - 1
    end do
  end function count_text

  function read_file(name) result(contents)
    character(len=*), intent(in) :: name
    character(len=:), allocatable :: contents
    integer :: unit, size
    open (newunit=unit, file=name, access='stream', form='unformatted', status='old', &
      action='read')
    inquire (unit=unit, size=size)
    allocate (character(len=size) :: contents)
    read (unit) contents
    close (unit)
  end function read_file

end program f08_hex_series
