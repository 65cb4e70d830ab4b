! SPDX-License-Identifier: BSD-3-Clause
! What the Fortran binding's test programs share: the count of failed
! checks and how a failure is told, the checks on a stat and errmsg pair,
! command-line arguments, and whole files as strings. Kept to Fortran 2003
! (no newunit, no variable stop code), so that a program that keeps to
! that standard can use it too.
module gq_test_support
  use, intrinsic :: iso_fortran_env, only: error_unit
  implicit none
  private
  public :: fail_case, expect_true, expect_text, expect_in, expect_success, &
    expect_failure, finish, argument, text_of, read_file, write_text, exists

  ! Every failed check of the program, whichever routine found it.
  integer, save :: failures = 0

contains

  ! One failure, told on the error output as the given line.
  subroutine record_failure(line)
    character(len=*), intent(in) :: line
    failures = failures + 1
    write (error_unit, '(a)') line
  end subroutine record_failure

  ! A failed check of one case of a table, told with the name of the case.
  subroutine fail_case(name, what)
    character(len=*), intent(in) :: name, what
    call record_failure('FAILED ' // trim(name) // ': ' // what)
  end subroutine fail_case

  subroutine expect_true(condition, what)
    logical, intent(in) :: condition
    character(len=*), intent(in) :: what
    if (.not. condition) call record_failure('FAILED: ' // what)
  end subroutine expect_true

  ! Equal to the letter: trailing blanks count.
  subroutine expect_text(actual, expected, what)
    character(len=*), intent(in) :: actual, expected, what
    call expect_true(actual == expected .and. len(actual) == len(expected), &
      what // ': "' // actual // '" instead of "' // expected // '"')
  end subroutine expect_text

  subroutine expect_in(haystack, needle)
    character(len=*), intent(in) :: haystack, needle
    call expect_true(index(haystack, needle) > 0, 'the file lacks ' // needle)
  end subroutine expect_in

  ! A call with stat= and errmsg= that must succeed.
  subroutine expect_success(what, stat, message)
    character(len=*), intent(in) :: what, message
    integer, intent(in) :: stat
    call expect_true(stat == 0, what // ' failed: ' // trim(message))
  end subroutine expect_success

  ! A call with stat= and errmsg= that must fail with exactly this message.
  subroutine expect_failure(what, expected, stat, message)
    character(len=*), intent(in) :: what, expected, message
    integer, intent(in) :: stat
    call expect_true(stat == 1 .and. message == expected, what // ': stat ' // &
      text_of(stat) // ', "' // trim(message) // '" instead of "' // expected // '"')
  end subroutine expect_failure

  ! The end of a program: the count of failures and status 1 when there is
  ! one, else the line that says all passed (when given).
  subroutine finish(counted, passed)
    character(len=*), intent(in) :: counted
    character(len=*), intent(in), optional :: passed
    if (failures > 0) then
      write (error_unit, '(i0,a)') failures, ' ' // counted // ' failed'
      stop 1
    end if
    if (present(passed)) print '(a)', passed
  end subroutine finish

  ! Command-line argument i. A missing one stops the program with status 2
  ! and the usage line when one is given (a test run without its directory
  ! must not pass), and is empty when none is.
  function argument(i, usage) result(text)
    integer, intent(in) :: i
    character(len=*), intent(in), optional :: usage
    character(len=:), allocatable :: text
    integer :: length
    call get_command_argument(i, length=length)
    if (length == 0 .and. present(usage)) then
      write (error_unit, '(a)') 'usage: ' // usage
      stop 2
    end if
    allocate (character(len=length) :: text)
    if (length > 0) call get_command_argument(i, text)
  end function argument

  function text_of(number) result(text)
    integer, intent(in) :: number
    character(len=:), allocatable :: text
    character(len=12) :: buffer
    write (buffer, '(i0)') number
    text = trim(buffer)
  end function text_of

  ! The whole file as one string, every byte of it.
  function read_file(path) result(contents)
    character(len=*), intent(in) :: path
    character(len=:), allocatable :: contents
    integer :: unit, size
    unit = free_unit()
    open (unit=unit, file=path, access='stream', form='unformatted', status='old', &
      action='read')
    inquire (unit=unit, size=size)
    allocate (character(len=size) :: contents)
    if (size > 0) read (unit) contents
    close (unit)
  end function read_file

  ! A file that holds exactly the given bytes, and no line end.
  subroutine write_text(path, text)
    character(len=*), intent(in) :: path, text
    integer :: unit
    unit = free_unit()
    open (unit=unit, file=path, access='stream', form='unformatted', status='replace', &
      action='write')
    write (unit) text
    close (unit)
  end subroutine write_text

  logical function exists(path)
    character(len=*), intent(in) :: path
    inquire (file=path, exist=exists)
  end function exists

  ! A unit no one has open (what newunit= gives from Fortran 2008 on).
  integer function free_unit()
    logical :: opened
    do free_unit = 10, 9999
      inquire (unit=free_unit, opened=opened)
      if (.not. opened) return
    end do
    write (error_unit, '(a)') 'no free Fortran unit'
    stop 3
  end function free_unit

end module gq_test_support
