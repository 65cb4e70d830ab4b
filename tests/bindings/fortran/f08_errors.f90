! SPDX-License-Identifier: BSD-3-Clause
! The failures of the module gridquill_f08 and what they leave behind.
!
!   f08_errors <scratch-directory>           every failure reported by stat
!   f08_errors <scratch-directory> <mode>    one failure without stat, which
!                                            must stop the program (modes:
!                                            stop, errmsg-only, copy)
!
! Writes base1.vtu, kept.vtu, steps.pvd, step-1.vtu and broken.pvd;
! f08_files_check.py checks that nothing else appears. Prints every failed
! check and stops with status 1 when there is one.
program f08_errors
  use, intrinsic :: iso_fortran_env, only: int8, int32, int64, real32, real64
  use, intrinsic :: iso_c_binding, only: c_null_char
  use gridquill_f08
  use gq_test_support, only: expect_true, expect_success, expect_failure, expect_in, finish, &
    argument, read_file, write_text
  implicit none

  integer(int32), target :: tet(4) = [1, 2, 3, 4], bad(4) = [0, 1, 2, 3]
  integer(int32), target :: offsets(1) = [4]
  integer(int8), target :: types(1) = [10_int8]
  real(real64), target :: corners(3, 4)
  real(real64), pointer, contiguous :: nothing(:) => null()
  type(gq_piece) :: piece, other, empty_piece, spare, empty_part, wrong
  type(gq_piece), allocatable :: forgotten
  type(gq_array) :: field, unmade
  type(gq_array), allocatable :: forgotten_arrays(:)
  type(gq_series) :: series, unopened
  character(len=:), allocatable :: dir, mode, text
  character(len=200) :: message = ''
  character(len=600) :: long_message = ''
  character(len=10) :: short = ''
  integer :: stat
  logical :: found

  dir = argument(1, 'f08_errors <scratch-directory> [mode]')
  mode = argument(2)
  corners = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1], [3, 4])

  ! Without stat a failure stops the program with its message; the caller
  ! of these modes checks the status and the error output.
  select case (mode)
  case ('stop')
    call piece%set_cells(tet, offsets, types, base=2)
    stop 'set_cells with base=2 returned'
  case ('errmsg-only')
    call piece%set_points(corners(1:2, :), errmsg=message)
    stop 'set_points of (2, n) returned'
  case ('copy')
    call piece%set_points(corners)
    other = piece
    stop 'a piece was assigned'
  end select

  ! base=1: the file holds the numbers less one, and a number below 1 is
  ! refused before anything is made.
  call piece%set_points(corners)
  call piece%set_cells(tet, offsets, types, base=1, stat=stat, errmsg=message)
  call expect_success('set_cells with base=1', stat, message)
  call gq_write_vtu(dir // '/base1.vtu', piece, format=GQ_FORMAT_TEXT)
  text = read_file(dir // '/base1.vtu')
  call expect_in(text, 'Name="connectivity" type="Int32" format="Ascii" ' // &
    'NumberOfComponents="1">0 1 2 3</DataArray>')
  call expect_in(text, 'Name="types" type="UInt8" format="Ascii" NumberOfComponents="1">10<')
  call piece%borrow_cells(bad, offsets, types, base=1, stat=stat, errmsg=message)
  call expect_failure('borrow_cells of a 0 with base=1', &
    'gq_piece%borrow_cells: base=1, but the connectivity holds 0', stat, message)
  call piece%set_cells(tet, offsets, types, base=-1, stat=stat, errmsg=message)
  call expect_failure('set_cells with base=-1', &
    'gq_piece%set_cells: base must be 0 or 1, not -1', stat, message)

  ! A borrowed 1-based connectivity is written from its copy: a later change
  ! of the caller's array is not seen until borrow_cells is called again.
  call other%borrow_points(corners)
  call other%borrow_cells(tet, offsets, types, base=1)
  tet = [4, 3, 2, 1]
  call gq_write_vtu(dir // '/kept.vtu', other)
  call expect_in(read_file(dir // '/kept.vtu'), bytes_of([0, 1, 2, 3]))
  tet = [1, 2, 3, 4]

  ! A failed call leaves the piece as it was: kept.vtu is rewritten with
  ! the cells of the last good call.
  call other%set_cells(tet, offsets, [10_int8, 10_int8], stat=stat, errmsg=message)
  call expect_failure('set_cells of 1 offset and 2 types', &
    'gq_piece%set_cells: 1 offsets but 2 types; both count the cells', stat, message)
  call other%set_points(corners(1:2, :), stat=stat, errmsg=message)
  call expect_failure('set_points of (2, n)', &
    'gq_piece%set_points: points must be (3, n), not (2, n)', stat, message)
  call gq_write_vtu(dir // '/kept.vtu', other, stat=stat, errmsg=message)
  call expect_success('writing after failed calls', stat, message)
  call expect_in(read_file(dir // '/kept.vtu'), bytes_of([0, 1, 2, 3]))

  ! Arrays.
  call field%text('empty', [real(real32) ::], stat=stat, errmsg=message)
  call expect_failure('text of no values', 'gq_array%text: no values for "empty"', stat, message)
  call field%text('v', [1, 2, 3, 4, 5], components=3, stat=stat, errmsg=message)
  call expect_failure('text of 5 values in threes', &
    'gq_array%text: the 5 values of "v" do not make tuples of 3', stat, message)
  call field%borrow('p', nothing, stat=stat, errmsg=message)
  call expect_failure('borrow of a pointer not associated', &
    'gq_array%borrow: the values of "p" are not associated', stat, message)
  call field%text('a' // c_null_char // 'b', [1.0], stat=stat, errmsg=message)
  call expect_failure('a name with a NUL', &
    'gq_array%text: the name holds a NUL character', stat, message)
  call piece%add_point_data(unmade, stat=stat, errmsg=message)
  call expect_failure('add_point_data of an array never made', &
    'gq_piece%add_point_data: the array has no values yet (text or borrow)', stat, message)

  ! Writes: the library's messages come through; errmsg is cut to its length
  ! and left alone on success.
  call gq_write_vtu(dir // '/none.vtu', empty_piece, stat=stat, errmsg=message)
  call expect_failure('writing a piece never set', &
    'gq_write_vtu: piece 1 has neither points nor cells', stat, message)
  call empty_piece%set_points(corners)
  call gq_write_vtu(dir // '/none.vtu', empty_piece, stat=stat, errmsg=message)
  call expect_true(stat == 1 .and. index(message, 'gqhlWriteVtu: piece 0: the mesh has no ' // &
    'cells') == 1, 'writing a piece without cells: ' // trim(message))
  call gq_write_vtu(dir // '/nul.vtu' // c_null_char // '.x', piece, stat=stat, errmsg=message)
  call expect_failure('a file name with a NUL', &
    'gq_write_vtu: the file name holds a NUL character', stat, message)
  call gq_write_vtu(dir // '/no-such-directory/x.vtu', piece, stat=stat, errmsg=message)
  call expect_true(stat == 1 .and. index(message, 'gqhlWriteVtu: saveXmlDocument: ') == 1, &
    'writing into a missing directory: ' // trim(message))
  call gq_write_vtu('', piece, stat=stat, errmsg=short)
  call expect_true(stat == 1 .and. short == 'gqhlWriteV', 'errmsg cut to its length: ' // short)
  message = 'untouched'
  call gq_write_vtu(dir // '/base1.vtu', piece, stat=stat, errmsg=message)
  call expect_success('rewriting base1.vtu', stat, message)
  call expect_true(message == 'untouched', 'errmsg changed by a success: ' // trim(message))

  ! A series: nothing before create; a step whose file cannot be written is
  ! not listed, and the next one is.
  call unopened%write_step(0.0, 'x.vtu', piece, stat=stat, errmsg=message)
  call expect_failure('write_step before create', &
    'gq_series%write_step: the series has no .pvd file yet (create or resume)', stat, message)
  call series%create('   ', stat=stat, errmsg=message)
  call expect_failure('create without a name', &
    'gq_series%create: no file name is given', stat, message)
  call series%create(dir // '/steps.pvd')
  call series%write_step(0.0, 'no-such-directory/step-0.vtu', piece, stat=stat, errmsg=message)
  call expect_true(stat == 1 .and. index(message, 'gqhlWriteVtu: saveXmlDocument: ') == 1, &
    'a step into a missing directory: ' // trim(message))
  call series%write_step(1.0_real64, 'step-1.vtu', piece, part=2, stat=stat, errmsg=message)
  call expect_success('a step after a failed one', stat, message)
  call series%flush()
  text = read_file(dir // '/steps.pvd')
  call expect_in(text, '<DataSet timestep="1.000000" part="2" file="step-1.vtu"/>')
  call expect_true(index(text, 'step-0') == 0, 'steps.pvd lists the failed step')

  ! The rules on times: the same (time, part) replaces its entry; a time
  ! that is another double but the same 32-bit float is refused before its
  ! file is written.
  call series%write_step(1.0_real64, 'step-1.vtu', piece, part=2, stat=stat, errmsg=message)
  call expect_success('the same (time, part) again', stat, message)
  call expect_true(series%size() == 1, 'the same (time, part) listed twice')
  call series%write_step(1.0_real64 + 1.0e-9_real64, 'collision.vtu', piece, part=2, &
    stat=stat, errmsg=message)
  call expect_true(stat == 1 .and. index(message, '1.000000001') > 0, &
    'a time of the same 32-bit float: ' // trim(message))
  call series%add(1.0_real64 + 1.0e-9_real64, 'other.vtu', part=3, stat=stat, errmsg=message)
  call expect_true(stat == 1, 'add of a time of the same 32-bit float was listed')
  call expect_true(series%size() == 1, 'a refused time was listed')

  ! An empty partition takes part in a series: its step writes no file and
  ! lists no entry; as a file of its own it is refused.
  call empty_part%set_points(corners(:, 1:0))
  call empty_part%set_cells(tet(1:0), offsets(1:0), types(1:0))
  call series%write_step(2.0_real64, empty_part, part=7, stat=stat, errmsg=message)
  call expect_success('a step of an empty partition', stat, message)
  call expect_true(series%size() == 1, 'an empty partition was listed')
  call gq_write_vtu(dir // '/empty.vtu', empty_part, stat=stat, errmsg=message)
  call expect_true(stat == 1 .and. index(message, 'the mesh has no cells') > 0, &
    'writing an empty partition: ' // trim(message))
  call empty_part%destroy()

  ! A step the checks refuse names its rule after the message, read from the
  ! series as a call without one reads it from the thread.
  call wrong%set_points(corners)
  call wrong%set_cells(tet, offsets, [12_int8], base=1)
  call series%write_step(4.0_real64, wrong, part=0, stat=stat, errmsg=long_message)
  call expect_true(stat == 1 .and. index(long_message, 'gqhlSeriesWrite: ') == 1 .and. &
    index(long_message, ' [node-count]') == len_trim(long_message) - 12, &
    'a refused step names its rule: ' // trim(long_message))
  call wrong%destroy()
  ! A failure that is no refusal of the mesh names no rule.
  call series%write_step(1.0_real64 + 1.0e-9_real64, 'collision.vtu', piece, part=2, &
    stat=stat, errmsg=long_message)
  call expect_true(stat == 1 .and. index(long_message, '[') == 0, &
    'a refused time names no rule: ' // trim(long_message))

  ! refuse_repeats: a step of a (time, part) done before fails and writes
  ! nothing, until it is called with .false.
  call unopened%refuse_repeats(stat=stat, errmsg=message)
  call expect_failure('refuse_repeats before create', &
    'gq_series%refuse_repeats: the series has no .pvd file yet (create or resume)', stat, message)
  call series%refuse_repeats()
  call series%write_step(1.0_real64, piece, part=2, stat=stat, errmsg=message)
  call expect_true(stat == 1 .and. index(message, 'a repeat of time 1 (part number 2) is refused') > 0, &
    'a repeat under refuse_repeats: ' // trim(message))
  inquire (file=dir // '/steps-0000-2.vtu', exist=found)
  call expect_true(.not. found, 'a refused repeat was written')
  call series%write_step(5.0_real64, piece, part=0, stat=stat, errmsg=message)
  call expect_success('another time under refuse_repeats', stat, message)
  call series%refuse_repeats(.false.)
  call series%write_step(5.0_real64, piece, part=0, stat=stat, errmsg=message)
  call expect_success('a repeat replaces again', stat, message)
  call expect_true(series%size() == 2, 'the repeat listed twice')

  ! resume refuses a collection it cannot read, and leaves it as it was.
  call write_text(dir // '/broken.pvd', '<VTKFile type="Collection"><Collection>')
  call unopened%resume(dir // '/broken.pvd', 1.0_real64, stat=stat, errmsg=message)
  call expect_true(stat == 1 .and. index(message, 'broken.pvd') > 0, &
    'resume of a truncated .pvd: ' // trim(message))
  call expect_true(read_file(dir // '/broken.pvd') == '<VTKFile type="Collection">' // &
    '<Collection>', 'resume changed the .pvd it refused')
  call unopened%flush(stat=stat, errmsg=message)
  call expect_failure('flush of a series never opened', &
    'gq_series%flush: the series has no .pvd file yet (create or resume)', stat, message)

  ! Handles: assigning empty ones is allowed, destroying twice or destroying
  ! one never made does nothing, and deallocating an allocatable frees its
  ! records through the finalizer (the leak checkers see the rest).
  spare = empty_result()
  call unmade%destroy()
  allocate (forgotten)
  call forgotten%set_points(corners)
  call forgotten%set_cells(tet, offsets, types, base=1)
  deallocate (forgotten)
  allocate (forgotten_arrays(2))
  call forgotten_arrays(1)%text('a', [1, 2])
  call forgotten_arrays(2)%borrow('b', tet)
  deallocate (forgotten_arrays)

  call series%destroy()
  call series%destroy()
  call piece%destroy()
  call other%destroy()
  call empty_piece%destroy()
  call field%destroy()
  deallocate (dir, mode, text)

  call finish('check(s)', 'all gridquill_f08 error checks passed')

contains

  ! An empty piece from a function, to assign.
  function empty_result() result(piece)
    type(gq_piece) :: piece
    call piece%destroy()
  end function empty_result

  ! The appended block of one Int32 array: its 8-byte count, then the values.
  function bytes_of(values) result(bytes)
    integer(int32), intent(in) :: values(:)
    character(len=8 + 4*size(values)) :: bytes
    bytes = transfer(4_int64*size(values), bytes(1:8)) // transfer(values, bytes(9:))
  end function bytes_of

end program f08_errors
