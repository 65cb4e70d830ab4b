! SPDX-License-Identifier: BSD-3-Clause
! gridquill_f08 on eight POSIX threads that the program starts itself
! (pthread_create through bind(c)), each with arrays and pieces of its own
! (threads_work.f90). ThreadSanitizer sees these threads start and end,
! which it cannot for OpenMP's (libgomp is not built with it): this is the
! program that CI runs under it.
!
!   f08_threads_posix <output-directory>
!
! Prints every failed check and stops with status 1 when there is one.
module gq_posix_threads
  use, intrinsic :: iso_c_binding, only: c_int, c_long, c_ptr, c_funptr, c_null_ptr, &
    c_f_pointer
  use gq_threads_work, only: thread_files
  implicit none
  private
  public :: job, pthread_create, pthread_join, run_job

  ! One thread's job: its number, and the number of its calls that failed.
  type, bind(c) :: job
    integer(c_int) :: t = 0
    integer(c_int) :: failed = -1
  end type job

  ! pthread_t is an unsigned long in glibc, on every machine it runs on.
  interface
    integer(c_int) function pthread_create(thread, attributes, start, argument) &
        bind(c, name='pthread_create')
      import :: c_int, c_long, c_ptr, c_funptr
      integer(c_long), intent(out) :: thread
      type(c_ptr), value :: attributes
      type(c_funptr), value :: start
      type(c_ptr), value :: argument
    end function pthread_create

    integer(c_int) function pthread_join(thread, result) bind(c, name='pthread_join')
      import :: c_int, c_long, c_ptr
      integer(c_long), value :: thread
      type(c_ptr), value :: result
    end function pthread_join
  end interface

contains

  type(c_ptr) function run_job(argument) bind(c)
    type(c_ptr), value :: argument
    type(job), pointer :: mine
    call c_f_pointer(argument, mine)
    mine%failed = thread_files(int(mine%t), 'posix')
    run_job = c_null_ptr
  end function run_job

end module gq_posix_threads

program f08_threads_posix
  use, intrinsic :: iso_c_binding, only: c_long, c_loc, c_funloc, c_null_ptr
  use gq_test_support, only: expect_true, finish, argument, text_of
  use gq_threads_work, only: nr_threads, start_work, compare_alone, end_work
  use gq_posix_threads, only: job, pthread_create, pthread_join, run_job
  implicit none

  type(job), target :: jobs(nr_threads)
  integer(c_long) :: threads(nr_threads)
  integer :: t

  call start_work(argument(1, 'f08_threads_posix <output-directory>'))
  do t = 1, nr_threads
    jobs(t)%t = t
    call expect_true(pthread_create(threads(t), c_null_ptr, c_funloc(run_job), &
      c_loc(jobs(t))) == 0, 'pthread_create')
  end do
  do t = 1, nr_threads
    call expect_true(pthread_join(threads(t), c_null_ptr) == 0, 'pthread_join')
    call expect_true(jobs(t)%failed == 0, 'thread ' // text_of(t) // ': ' // &
      text_of(int(jobs(t)%failed)) // ' calls failed')
  end do
  call compare_alone('posix')
  call end_work()
  call finish('checks', 'the Fortran module held under ' // text_of(nr_threads) // &
    ' POSIX threads')
end program f08_threads_posix
