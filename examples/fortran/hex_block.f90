! SPDX-License-Identifier: BSD-3-Clause
! Writes a block of 3 x 2 x 2 hexahedra with appended (raw) arrays for two
! time steps, and the collection that lists them:
!
!   hex_block [output-directory]        (default: the current directory)
!
! gives block-0.vtu, block-1.vtu and block.pvd. Each file has the points,
! the cells, a temperature and a velocity per point and an id per cell.
program hex_block
  use, intrinsic :: iso_c_binding, only: c_double, c_int8_t, c_int32_t, c_int64_t, c_float, &
    c_ptr, c_null_ptr, c_loc, c_bool
  use gridquill
  implicit none

  integer, parameter :: nx = 3, ny = 2, nz = 2          ! cells along x, y, z
  integer, parameter :: np = (nx + 1)*(ny + 1)*(nz + 1)  ! points
  integer, parameter :: nc = nx*ny*nz                    ! cells
  integer, parameter :: nsteps = 2
  integer(c_int8_t), parameter :: VTK_HEXAHEDRON = 12

  ! Appended arrays borrow these buffers, hence TARGET.
  real(c_double), target :: points(3, np), temperature(np), velocity(3, np)
  integer(c_int64_t), target :: connectivity(8, nc), offsets(nc)
  integer(c_int8_t), target :: types(nc)
  integer(c_int32_t), target :: cell_id(nc)

  type(c_ptr) :: piece = c_null_ptr
  type(c_ptr) :: points_array = c_null_ptr, connectivity_array = c_null_ptr, &
    offsets_array = c_null_ptr, types_array = c_null_ptr, temperature_array = c_null_ptr, &
    velocity_array = c_null_ptr, cell_id_array = c_null_ptr
  type(c_ptr) :: items(nsteps) = c_null_ptr
  character(len=:), allocatable :: dir
  character(len=32) :: name
  real :: t
  integer :: i, j, k, c, n, step, length
  logical(c_bool) :: ignored

  ! The output directory, from the command line.
  call get_command_argument(1, length=length)
  if (length > 0) then
    allocate (character(len=length) :: dir)
    call get_command_argument(1, dir)
  else
    dir = '.'
  end if

  ! The mesh: points numbered x fastest, hexahedra in VTK's corner order.
  do k = 0, nz
    do j = 0, ny
      do i = 0, nx
        points(:, point(i, j, k)) = [0.5d0*i, 0.25d0*j, 1.0d0*k]
      end do
    end do
  end do
  c = 0
  do k = 0, nz - 1
    do j = 0, ny - 1
      do i = 0, nx - 1
        c = c + 1
        ! Connectivity holds 0-based point numbers.
        connectivity(:, c) = [point(i, j, k), point(i + 1, j, k), point(i + 1, j + 1, k), &
          point(i, j + 1, k), point(i, j, k + 1), point(i + 1, j, k + 1), &
          point(i + 1, j + 1, k + 1), point(i, j + 1, k + 1)] - 1
        offsets(c) = 8*c
        types(c) = VTK_HEXAHEDRON
        cell_id(c) = c - 1
      end do
    end do
  end do

  ! One array record per buffer, one piece that refers to them. The counts
  ! are numbers of values: 3 per point for the coordinates and velocity.
  call gq_check(createAppendedDataArray(c_loc(points), int(3*np, c_int64_t), &
    gq_cstring('points'), GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_NONE, 3, points_array), &
    'points')
  call gq_check(createAppendedDataArray(c_loc(connectivity), int(8*nc, c_int64_t), &
    gq_cstring('connectivity'), GQ_DATA_TYPE_INT64, GQ_DATA_ATTRIBUTE_NONE, 1, &
    connectivity_array), 'connectivity')
  call gq_check(createAppendedDataArray(c_loc(offsets), int(nc, c_int64_t), &
    gq_cstring('offsets'), GQ_DATA_TYPE_INT64, GQ_DATA_ATTRIBUTE_NONE, 1, offsets_array), &
    'offsets')
  call gq_check(createAppendedDataArray(c_loc(types), int(nc, c_int64_t), &
    gq_cstring('types'), GQ_DATA_TYPE_UINT8, GQ_DATA_ATTRIBUTE_NONE, 1, types_array), 'types')
  call gq_check(createAppendedDataArray(c_loc(temperature), int(np, c_int64_t), &
    gq_cstring('temperature'), GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1, &
    temperature_array), 'temperature')
  call gq_check(createAppendedDataArray(c_loc(velocity), int(3*np, c_int64_t), &
    gq_cstring('velocity'), GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_VECTORS, 3, &
    velocity_array), 'velocity')
  call gq_check(createAppendedDataArray(c_loc(cell_id), int(nc, c_int64_t), &
    gq_cstring('cell_id'), GQ_DATA_TYPE_INT32, GQ_DATA_ATTRIBUTE_SCALARS, 1, cell_id_array), &
    'cell_id')

  call gq_check(createPiece(piece), 'createPiece')
  call gq_check(setPieceNrPoints(piece, int(np, c_int64_t)), 'setPieceNrPoints')
  call gq_check(setPieceNrCells(piece, int(nc, c_int64_t)), 'setPieceNrCells')
  call gq_check(setPiecePointDataArray(piece, points_array), 'points')
  call gq_check(setPieceCellsConnectivityDataArray(piece, connectivity_array), 'connectivity')
  call gq_check(setPieceCellsOffsetDataArray(piece, offsets_array), 'offsets')
  call gq_check(setPieceCellsTypesDataArray(piece, types_array), 'types')
  call gq_check(addPiecePointResultDataArray(piece, temperature_array), 'temperature')
  call gq_check(addPiecePointResultDataArray(piece, velocity_array), 'velocity')
  call gq_check(addPieceCellResultDataArray(piece, cell_id_array), 'cell_id')

  do step = 0, nsteps - 1
    ! The borrowed buffers may change between writes, never during one.
    t = 0.5*step
    do n = 1, np
      temperature(n) = 300 + 10*points(1, n) + 20*points(2, n) + 30*points(3, n) + 100*t
      velocity(:, n) = [-points(2, n), points(1, n), real(t, c_double)]
    end do
    write (name, '(a,i0,a)') 'block-', step, '.vtu'
    call gq_check(writeVtuFile([piece], 1_c_int64_t, GQ_BYTE_ORDER_LITTLE_ENDIAN, &
      gq_cstring(dir // '/' // name)), trim(name))
    ! The collection names its files relative to itself.
    call gq_check(createPvdItem(real(t, c_float), 0_c_int32_t, gq_cstring(name), &
      items(step + 1)), 'createPvdItem')
  end do
  call gq_check(writePvdFile(items, int(nsteps, c_int64_t), GQ_BYTE_ORDER_LITTLE_ENDIAN, &
    gq_cstring(dir // '/block.pvd')), 'block.pvd')
  print '(a,i0,a,i0,a)', 'wrote ', nsteps, ' steps of ', nc, ' hexahedra and ' // dir // &
    '/block.pvd'

  ! Each delete function returns .true.; they accept c_null_ptr.
  ignored = deletePiece(piece)
  ignored = deleteDataArray(points_array)
  ignored = deleteDataArray(connectivity_array)
  ignored = deleteDataArray(offsets_array)
  ignored = deleteDataArray(types_array)
  ignored = deleteDataArray(temperature_array)
  ignored = deleteDataArray(velocity_array)
  ignored = deleteDataArray(cell_id_array)
  do step = 1, nsteps
    ignored = deletePvdItem(items(step))
  end do
  deallocate (dir)

contains

  ! The 1-based number of point (i, j, k).
  integer function point(i, j, k)
    integer, intent(in) :: i, j, k
    point = 1 + i + (nx + 1)*(j + (ny + 1)*k)
  end function point

end program hex_block
