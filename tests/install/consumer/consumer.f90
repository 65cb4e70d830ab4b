! SPDX-License-Identifier: BSD-3-Clause
! A Fortran program built against an installed gridquill, through the
! compiled module (use gridquill) and its helpers: writes one triangle with
! a text and an appended array, checks the error path, and reads the start
! of its file back; then through gridquill_f08, over the installed
! high-level library, writes the triangle again and sees 1-based numbers
! refused by its checks. Stops with status 1 when something does not hold.
program consumer
  use, intrinsic :: iso_c_binding
  use gridquill
  use gridquill_f08, only: gq_piece, gq_write_vtu
  implicit none

  real(c_double), target :: points(3, 3) = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0], [3, 3])
  integer(c_int64_t), target :: connectivity(3) = [0, 1, 2], offsets(1) = [3]
  integer(c_int8_t), target :: types(1) = [5_c_int8_t]               ! triangle
  real(c_float), target :: temperature(3) = [1.5, 2.5, 3.5]
  type(c_ptr) :: arrays(5) = c_null_ptr, piece = c_null_ptr
  character(len=:), allocatable :: path
  character(len=32) :: head
  logical(c_bool) :: ignored
  integer :: length, unit, i, stat
  type(gq_piece) :: triangle
  character(len=200) :: message

  call get_command_argument(1, length=length)
  if (length == 0) then
    path = 'consumer.vtu'
  else
    allocate (character(len=length) :: path)
    call get_command_argument(1, path)
  end if

  call gq_check(createAppendedDataArray(c_loc(points), 9_c_int64_t, gq_cstring('points'), &
    GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_NONE, 3_c_int32_t, arrays(1)), 'points')
  call gq_check(createTextDataArray(c_loc(connectivity), 3_c_int64_t, gq_cstring('c'), &
    GQ_DATA_TYPE_INT64, GQ_DATA_ATTRIBUTE_NONE, 1_c_int32_t, arrays(2)), 'c')
  call gq_check(createTextDataArray(c_loc(offsets), 1_c_int64_t, gq_cstring('o'), &
    GQ_DATA_TYPE_INT64, GQ_DATA_ATTRIBUTE_NONE, 1_c_int32_t, arrays(3)), 'o')
  call gq_check(createTextDataArray(c_loc(types), 1_c_int64_t, gq_cstring('t'), &
    GQ_DATA_TYPE_UINT8, GQ_DATA_ATTRIBUTE_NONE, 1_c_int32_t, arrays(4)), 't')
  call gq_check(createAppendedDataArray(c_loc(temperature), 3_c_int64_t, gq_cstring('T'), &
    GQ_DATA_TYPE_FLOAT32, GQ_DATA_ATTRIBUTE_SCALARS, 1_c_int32_t, arrays(5)), 'T')
  call gq_check(createPiece(piece), 'createPiece')
  call gq_check(setPieceNrPoints(piece, 3_c_int64_t), 'points count')
  call gq_check(setPieceNrCells(piece, 1_c_int64_t), 'cells count')
  call gq_check(setPiecePointDataArray(piece, arrays(1)), 'set points')
  call gq_check(setPieceCellsConnectivityDataArray(piece, arrays(2)), 'set connectivity')
  call gq_check(setPieceCellsOffsetDataArray(piece, arrays(3)), 'set offsets')
  call gq_check(setPieceCellsTypesDataArray(piece, arrays(4)), 'set types')
  call gq_check(addPiecePointResultDataArray(piece, arrays(5)), 'add T')
  call gq_check(writeVtuFile([piece], 1_c_int64_t, GQ_BYTE_ORDER_LITTLE_ENDIAN, &
    gq_cstring(path)), 'writeVtuFile')

  if (setPieceNrPoints(piece, 0_c_int64_t)) then
    print '(a)', 'a zero point count was accepted'
    error stop 1
  end if
  if (gq_last_error() /= 'setPieceNrPoints: number of points is equal to zero') then
    print '(a)', 'the error path does not report as documented: ' // gq_last_error()
    error stop 1
  end if

  ignored = deletePiece(piece)
  do i = 1, size(arrays)
    ignored = deleteDataArray(arrays(i))
  end do

  open (newunit=unit, file=path, access='stream', form='unformatted', action='read')
  read (unit) head
  close (unit)
  if (head /= '<VTKFile type="UnstructuredGrid"') then
    print '(a)', 'unexpected start of ' // path // ': ' // head
    error stop 1
  end if
  call triangle%set_points(points)
  call triangle%set_cells(connectivity, offsets, types)
  call gq_write_vtu(path // '.f08.vtu', triangle)
  call triangle%set_cells(connectivity + 1, offsets, types)
  call gq_write_vtu(path // '.f08.vtu', triangle, stat=stat, errmsg=message)
  call triangle%destroy()
  if (stat /= 1 .or. index(message, 'gqhlWriteVtu: ') /= 1) then
    print '(a)', 'gridquill_f08 let 1-based numbers through: ' // trim(message)
    error stop 1
  end if
  print '(a)', 'wrote ' // path // ' and ' // path // '.f08.vtu'
  ! Variables of the main program live until the end: free it for leak checkers.
  deallocate (path)
end program consumer
