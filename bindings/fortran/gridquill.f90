! SPDX-License-Identifier: BSD-3-Clause
! gridquill for Fortran: interfaces to the 19 functions of the C library
! (include/gridquill.h, where each one is documented) and a few helpers.
!
!   use, intrinsic :: iso_c_binding
!   use gridquill
!   type(c_ptr) :: piece = c_null_ptr
!   call gq_check(createPiece(piece), 'createPiece')
!
! Build: compile this file with the program (Fortran 2003 or later) and link
! against libgridquill, e.g.
!   gfortran gridquill.f90 main.f90 -L<libdir> -lgridquill -Wl,-rpath,<libdir>
!
! How the C interface maps to Fortran
! - Every function returns logical(c_bool): .true. on success. After
!   .false., gq_last_error() gives the reason.
! - Records (pieces, data arrays, collection items) are type(c_ptr) handles.
!   They are passed by value, except where a create function hands the new
!   record back: that argument is the caller's type(c_ptr) variable, which
!   the library sets on success only and leaves untouched on failure
!   (intent(inout); start it at c_null_ptr). The delete functions accept
!   c_null_ptr.
! - Names are NUL-terminated: pass gq_cstring(name) or 'name'//c_null_char.
! - The C counts are unsigned 64-bit (uint64_t). Fortran has no unsigned
!   integers, so they are integer(c_int64_t) here: any count from 1 to
!   huge(0_c_int64_t) = 2**63-1 passes unchanged; a negative value would
!   reach the library as a count of 2**64 plus that value.
! - The byte order is uint32_t in C and integer(c_int32_t) here; use the
!   GQ_BYTE_ORDER_* constants.
! - Data buffers are type(c_ptr), value: pass c_loc(values) of a contiguous
!   array that has the TARGET (or POINTER) attribute, together with its
!   number of values (not bytes) and the matching GQ_DATA_TYPE_* value, e.g.
!   real(c_double) -> GQ_DATA_TYPE_FLOAT64, integer(c_int64_t) ->
!   GQ_DATA_TYPE_INT64, integer(c_int8_t) -> GQ_DATA_TYPE_UINT8 (cell types).
!   A multi-component array is stored component fastest: a real(c_double)
!   array points(3, n) holds x, y, z of each point in turn.
! - createTextDataArray reads the buffer during the call only.
!   createAppendedDataArray borrows it: the array must stay allocated and
!   unchanged until the last writeVtuFile that includes it has returned.
module gridquill
  use, intrinsic :: iso_c_binding, only: c_bool, c_char, c_float, c_int32_t, c_int64_t, &
    c_ptr, c_null_ptr, c_null_char, c_size_t, c_associated, c_f_pointer
  implicit none
  private

  ! DataType: the element type of a data array.
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_INT8 = 0
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_UINT8 = 1
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_INT16 = 2
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_UINT16 = 3
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_INT32 = 4
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_UINT32 = 5
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_INT64 = 6
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_UINT64 = 7
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_FLOAT32 = 8
  integer(c_int32_t), parameter, public :: GQ_DATA_TYPE_FLOAT64 = 9

  ! DataAttribute: the role of a result array.
  integer(c_int32_t), parameter, public :: GQ_DATA_ATTRIBUTE_NONE = 0
  integer(c_int32_t), parameter, public :: GQ_DATA_ATTRIBUTE_SCALARS = 1
  integer(c_int32_t), parameter, public :: GQ_DATA_ATTRIBUTE_VECTORS = 2
  integer(c_int32_t), parameter, public :: GQ_DATA_ATTRIBUTE_NORMALS = 3
  integer(c_int32_t), parameter, public :: GQ_DATA_ATTRIBUTE_TENSORS = 4
  integer(c_int32_t), parameter, public :: GQ_DATA_ATTRIBUTE_TCOORDS = 5

  ! ByteOrder: the byte_order of a written file.
  integer(c_int32_t), parameter, public :: GQ_BYTE_ORDER_LITTLE_ENDIAN = 0
  integer(c_int32_t), parameter, public :: GQ_BYTE_ORDER_BIG_ENDIAN = 1

  public :: getLastErrorMessage, hasErrorOccurred
  public :: createPiece, deletePiece, setPieceNrPoints, setPieceNrCells
  public :: setPiecePointDataArray, setPieceCellsConnectivityDataArray
  public :: setPieceCellsOffsetDataArray, setPieceCellsTypesDataArray
  public :: addPiecePointResultDataArray, addPieceCellResultDataArray
  public :: createPvdItem, deletePvdItem
  public :: deleteDataArray, createTextDataArray, createAppendedDataArray
  public :: writeVtuFile, writePvdFile
  public :: gq_cstring, gq_last_error, gq_check

  interface
    ! ---- Last error -------------------------------------------------------

    ! message receives the address of the held text (valid until the next
    ! gridquill call on this thread), or c_null_ptr; gq_last_error() copies it.
    function getLastErrorMessage(message) bind(c, name='getLastErrorMessage') result(held)
      import :: c_bool, c_ptr
      type(c_ptr), intent(out) :: message
      logical(c_bool) :: held
    end function getLastErrorMessage

    function hasErrorOccurred() bind(c, name='hasErrorOccurred') result(held)
      import :: c_bool
      logical(c_bool) :: held
    end function hasErrorOccurred

    ! ---- Pieces -----------------------------------------------------------

    function createPiece(piece) bind(c, name='createPiece') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), intent(inout) :: piece
      logical(c_bool) :: ok
    end function createPiece

    function deletePiece(piece) bind(c, name='deletePiece') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: piece
      logical(c_bool) :: ok
    end function deletePiece

    function setPieceNrPoints(piece, nr_points) bind(c, name='setPieceNrPoints') result(ok)
      import :: c_bool, c_ptr, c_int64_t
      type(c_ptr), value :: piece
      integer(c_int64_t), value :: nr_points
      logical(c_bool) :: ok
    end function setPieceNrPoints

    function setPieceNrCells(piece, nr_cells) bind(c, name='setPieceNrCells') result(ok)
      import :: c_bool, c_ptr, c_int64_t
      type(c_ptr), value :: piece
      integer(c_int64_t), value :: nr_cells
      logical(c_bool) :: ok
    end function setPieceNrCells

    function setPiecePointDataArray(piece, data_array) &
        bind(c, name='setPiecePointDataArray') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: piece, data_array
      logical(c_bool) :: ok
    end function setPiecePointDataArray

    function setPieceCellsConnectivityDataArray(piece, data_array) &
        bind(c, name='setPieceCellsConnectivityDataArray') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: piece, data_array
      logical(c_bool) :: ok
    end function setPieceCellsConnectivityDataArray

    function setPieceCellsOffsetDataArray(piece, data_array) &
        bind(c, name='setPieceCellsOffsetDataArray') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: piece, data_array
      logical(c_bool) :: ok
    end function setPieceCellsOffsetDataArray

    function setPieceCellsTypesDataArray(piece, data_array) &
        bind(c, name='setPieceCellsTypesDataArray') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: piece, data_array
      logical(c_bool) :: ok
    end function setPieceCellsTypesDataArray

    function addPiecePointResultDataArray(piece, data_array) &
        bind(c, name='addPiecePointResultDataArray') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: piece, data_array
      logical(c_bool) :: ok
    end function addPiecePointResultDataArray

    function addPieceCellResultDataArray(piece, data_array) &
        bind(c, name='addPieceCellResultDataArray') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: piece, data_array
      logical(c_bool) :: ok
    end function addPieceCellResultDataArray

    ! ---- Collection items -------------------------------------------------

    function createPvdItem(timestep, part, file_name, item) &
        bind(c, name='createPvdItem') result(ok)
      import :: c_bool, c_ptr, c_float, c_int32_t, c_char
      real(c_float), value :: timestep
      integer(c_int32_t), value :: part
      character(kind=c_char), dimension(*), intent(in) :: file_name
      type(c_ptr), intent(inout) :: item
      logical(c_bool) :: ok
    end function createPvdItem

    function deletePvdItem(item) bind(c, name='deletePvdItem') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: item
      logical(c_bool) :: ok
    end function deletePvdItem

    ! ---- Data arrays ------------------------------------------------------

    function deleteDataArray(data_array) bind(c, name='deleteDataArray') result(ok)
      import :: c_bool, c_ptr
      type(c_ptr), value :: data_array
      logical(c_bool) :: ok
    end function deleteDataArray

    function createTextDataArray(data, size, name, data_type, attribute, &
        number_of_components, result_array) bind(c, name='createTextDataArray') result(ok)
      import :: c_bool, c_ptr, c_int64_t, c_int32_t, c_char
      type(c_ptr), value :: data
      integer(c_int64_t), value :: size
      character(kind=c_char), dimension(*), intent(in) :: name
      integer(c_int32_t), value :: data_type, attribute, number_of_components
      type(c_ptr), intent(inout) :: result_array
      logical(c_bool) :: ok
    end function createTextDataArray

    function createAppendedDataArray(data, size, name, data_type, attribute, &
        number_of_components, result_array) bind(c, name='createAppendedDataArray') result(ok)
      import :: c_bool, c_ptr, c_int64_t, c_int32_t, c_char
      type(c_ptr), value :: data
      integer(c_int64_t), value :: size
      character(kind=c_char), dimension(*), intent(in) :: name
      integer(c_int32_t), value :: data_type, attribute, number_of_components
      type(c_ptr), intent(inout) :: result_array
      logical(c_bool) :: ok
    end function createAppendedDataArray

    ! ---- Writers ----------------------------------------------------------

    ! pieces: an array of piece_count piece handles.
    function writeVtuFile(pieces, piece_count, byte_order, file_name) &
        bind(c, name='writeVtuFile') result(ok)
      import :: c_bool, c_ptr, c_int64_t, c_int32_t, c_char
      type(c_ptr), dimension(*), intent(in) :: pieces
      integer(c_int64_t), value :: piece_count
      integer(c_int32_t), value :: byte_order
      character(kind=c_char), dimension(*), intent(in) :: file_name
      logical(c_bool) :: ok
    end function writeVtuFile

    ! items: an array of item_count collection item handles.
    function writePvdFile(items, item_count, byte_order, file_name) &
        bind(c, name='writePvdFile') result(ok)
      import :: c_bool, c_ptr, c_int64_t, c_int32_t, c_char
      type(c_ptr), dimension(*), intent(in) :: items
      integer(c_int64_t), value :: item_count
      integer(c_int32_t), value :: byte_order
      character(kind=c_char), dimension(*), intent(in) :: file_name
      logical(c_bool) :: ok
    end function writePvdFile

    ! The C library's strlen, to measure the last error's text.
    pure function c_strlen(text) bind(c, name='strlen') result(length)
      import :: c_ptr, c_size_t
      type(c_ptr), value, intent(in) :: text
      integer(c_size_t) :: length
    end function c_strlen
  end interface

contains

  ! A NUL-terminated copy of s without its trailing blanks, for the name
  ! arguments: createPiece(...), writeVtuFile(pieces, 1_c_int64_t,
  ! GQ_BYTE_ORDER_LITTLE_ENDIAN, gq_cstring(path)). Leading blanks are kept;
  ! to keep trailing ones too, pass s // c_null_char instead.
  ! (Its length is fixed on entry: gfortran 12 keeps the length of a
  ! deferred-length result in a static variable of the caller, which the
  ! threads of an OpenMP program would share.)
  function gq_cstring(s) result(c_string)
    character(len=*), intent(in) :: s
    character(kind=c_char, len=len_trim(s) + 1) :: c_string
    c_string = trim(s) // c_null_char
  end function gq_cstring

  ! The last error of the calling thread as a Fortran string, or '' when no
  ! error is held. Changes nothing in the library. Its length is only known
  ! once called, so gfortran 12 keeps it in a static variable of the
  ! caller: in an OpenMP program call it on one thread at a time.
  function gq_last_error() result(message)
    character(len=:), allocatable :: message
    type(c_ptr) :: text
    character(kind=c_char), dimension(:), pointer :: chars
    integer(c_size_t) :: length
    integer :: i

    if (.not. getLastErrorMessage(text)) then
      message = ''
      return
    end if
    if (.not. c_associated(text)) then
      message = ''
      return
    end if
    length = c_strlen(text)
    call c_f_pointer(text, chars, [length])
    allocate (character(len=length) :: message)
    do i = 1, int(length)
      message(i:i) = chars(i)
    end do
  end function gq_last_error

  ! Stops the program with status 1 and prints "what: <last error>" on the
  ! error unit when ok is .false.; returns otherwise.
  !   call gq_check(writeVtuFile(...), 'writing ' // trim(path))
  subroutine gq_check(ok, what)
    use, intrinsic :: iso_fortran_env, only: error_unit
    logical(c_bool), intent(in) :: ok
    character(len=*), intent(in) :: what

    type(c_ptr) :: text

    if (ok) return
    if (.not. getLastErrorMessage(text)) text = c_null_ptr
    write (error_unit, '(a)') 'gridquill: ' // what // ': ' // copy_of(text)
    stop 1
  end subroutine gq_check

  ! The NUL-terminated text at text ('' for c_null_ptr), with a length
  ! fixed on entry, which a caller on any thread may use.
  function copy_of(text) result(copy)
    type(c_ptr), intent(in) :: text
    character(len=length_of(text)) :: copy
    character(kind=c_char), dimension(:), pointer :: chars
    integer :: i
    if (len(copy) == 0) return
    call c_f_pointer(text, chars, [len(copy)])
    do i = 1, len(copy)
      copy(i:i) = chars(i)
    end do
  end function copy_of

  pure integer function length_of(text)
    type(c_ptr), intent(in) :: text
    length_of = 0
    if (c_associated(text)) length_of = int(c_strlen(text))
  end function length_of

end module gridquill
