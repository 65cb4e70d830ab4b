! SPDX-License-Identifier: BSD-3-Clause
! Checks the Fortran interfaces where a wrong kind or passing convention
! would go unnoticed by the compiler: one-byte logical results, 64-bit
! counts above 2**32, 32-bit real and signed integer values, out-parameters
! left alone on failure, and the string helpers.
!
!   binding_check <scratch-directory>
!
! Prints every failed check and stops with status 1 when there is one.
program binding_check
  use, intrinsic :: iso_c_binding, only: c_bool, c_float, c_int8_t, c_int32_t, c_int64_t, &
    c_ptr, c_null_ptr, c_loc, c_associated
  use gridquill
  use gq_test_support, only: expect_true, expect_text, expect_in, finish, argument, read_file
  implicit none

  real(c_float), target :: values(4) = [0.5, 1.25, -2.0, 1024.0]
  integer(c_int64_t), target :: connectivity(4) = [0, 1, 2, 3], offsets(1) = [4]
  integer(c_int8_t), target :: types(1) = [10_c_int8_t]         ! a tetrahedron
  integer(c_int32_t), target :: sentinel = 0
  type(c_ptr) :: piece = c_null_ptr, points = c_null_ptr, cells(3) = c_null_ptr
  type(c_ptr) :: field = c_null_ptr, item = c_null_ptr, kept
  character(len=:), allocatable :: dir, text
  logical(c_bool) :: ignored

  dir = argument(1, 'binding_check <scratch-directory>')

  ! Results and the last error.
  call expect(createPiece(piece), 'createPiece succeeds')
  call expect(logical(c_associated(piece), c_bool), 'createPiece sets the handle')
  call expect(.not. hasErrorOccurred(), 'no error after a success')
  call expect(logical(gq_last_error() == '', c_bool), 'gq_last_error is empty after a success')
  call expect(.not. setPieceNrPoints(piece, 0_c_int64_t), 'setPieceNrPoints(0) fails')
  call expect(hasErrorOccurred(), 'hasErrorOccurred after a failure')
  call expect_text(gq_last_error(), 'setPieceNrPoints: number of points is equal to zero', &
    'message of setPieceNrPoints(0)')

  ! A failed create leaves the caller's handle as it was.
  kept = c_loc(sentinel)
  call expect(.not. createTextDataArray(c_loc(values), 0_c_int64_t, gq_cstring('empty'), &
    GQ_DATA_TYPE_FLOAT32, GQ_DATA_ATTRIBUTE_NONE, 1_c_int32_t, kept), &
    'createTextDataArray of no values fails')
  call expect(logical(c_associated(kept, c_loc(sentinel)), c_bool), &
    'a failed create leaves the handle alone')
  call expect_text(gq_last_error(), 'createTextDataArray: Given data has zero size', &
    'message of the failed create')

  ! A grid file whose counts, values and byte order show what crossed the
  ! interface. The point count is above 2**32; it is written as set.
  call expect(setPieceNrPoints(piece, 5000000000_c_int64_t), 'setPieceNrPoints(5e9)')
  call expect(setPieceNrCells(piece, 1_c_int64_t), 'setPieceNrCells(1)')
  call expect(createTextDataArray(c_loc(values), 4_c_int64_t, gq_cstring('points'), &
    GQ_DATA_TYPE_FLOAT32, GQ_DATA_ATTRIBUTE_NONE, 3_c_int32_t, points), 'points array')
  call expect(createTextDataArray(c_loc(connectivity), 4_c_int64_t, gq_cstring('c'), &
    GQ_DATA_TYPE_INT64, GQ_DATA_ATTRIBUTE_NONE, 1_c_int32_t, cells(1)), 'connectivity array')
  call expect(createTextDataArray(c_loc(offsets), 1_c_int64_t, gq_cstring('o'), &
    GQ_DATA_TYPE_INT64, GQ_DATA_ATTRIBUTE_NONE, 1_c_int32_t, cells(2)), 'offsets array')
  call expect(createAppendedDataArray(c_loc(types), 1_c_int64_t, gq_cstring('t'), &
    GQ_DATA_TYPE_UINT8, GQ_DATA_ATTRIBUTE_NONE, 1_c_int32_t, cells(3)), 'types array')
  ! Trailing blanks of a Fortran string are not part of the name.
  call expect(createTextDataArray(c_loc(connectivity), 4_c_int64_t, &
    gq_cstring('pressure      '), GQ_DATA_TYPE_INT64, GQ_DATA_ATTRIBUTE_SCALARS, &
    -7_c_int32_t, field), 'pressure array')
  call expect(setPiecePointDataArray(piece, points), 'setPiecePointDataArray')
  call expect(setPieceCellsConnectivityDataArray(piece, cells(1)), &
    'setPieceCellsConnectivityDataArray')
  call expect(setPieceCellsOffsetDataArray(piece, cells(2)), 'setPieceCellsOffsetDataArray')
  call expect(setPieceCellsTypesDataArray(piece, cells(3)), 'setPieceCellsTypesDataArray')
  call expect(addPiecePointResultDataArray(piece, field), 'addPiecePointResultDataArray')
  call expect(addPieceCellResultDataArray(piece, field), 'addPieceCellResultDataArray')
  call expect(writeVtuFile([piece], 1_c_int64_t, GQ_BYTE_ORDER_BIG_ENDIAN, &
    gq_cstring(dir // '/binding.vtu')), 'writeVtuFile')
  text = read_file(dir // '/binding.vtu')
  call expect_in(text, 'byte_order="BigEndian"')
  call expect_in(text, '<Piece NumberOfPoints="5000000000" NumberOfCells="1">')
  call expect_in(text, '>0.500000 1.250000 -2.000000 1024.000000</DataArray>')
  call expect_in(text, '<PointData Scalars="pressure">')
  call expect_in(text, '<DataArray Name="pressure" type="Int64" format="Ascii" ' // &
    'NumberOfComponents="-7">0 1 2 3</DataArray>')
  call expect_in(text, 'format="Appended" NumberOfComponents="1" offset="0"/>')

  ! A collection entry: a 32-bit real and a signed 32-bit part.
  call expect(.not. writePvdFile([item], 0_c_int64_t, GQ_BYTE_ORDER_LITTLE_ENDIAN, &
    gq_cstring(dir // '/binding.pvd')), 'writePvdFile of no items fails')
  call expect_text(gq_last_error(), 'writePvdFile: number of items is equal to zero', &
    'message of writePvdFile of no items')
  call expect(createPvdItem(0.25_c_float, -3_c_int32_t, gq_cstring('a b.vtu'), item), &
    'createPvdItem')
  call expect(writePvdFile([item], 1_c_int64_t, GQ_BYTE_ORDER_LITTLE_ENDIAN, &
    gq_cstring(dir // '/binding.pvd')), 'writePvdFile')
  call expect_in(read_file(dir // '/binding.pvd'), &
    '<DataSet timestep="0.250000" part="-3" file="a b.vtu"/>')

  ignored = deletePvdItem(item)
  ignored = deletePiece(piece)
  ignored = deleteDataArray(points)
  ignored = deleteDataArray(cells(1))
  ignored = deleteDataArray(cells(2))
  ignored = deleteDataArray(cells(3))
  ignored = deleteDataArray(field)
  call expect(deletePiece(c_null_ptr), 'deletePiece(c_null_ptr) succeeds')
  deallocate (dir, text)

  call finish('check(s)', 'all binding checks passed')

contains

  ! The last error is asked for only when the check fails.
  subroutine expect(condition, what)
    logical(c_bool), intent(in) :: condition
    character(len=*), intent(in) :: what
    if (condition) return
    call expect_true(.false., what // ' (last error: "' // gq_last_error() // '")')
  end subroutine expect

end program binding_check
