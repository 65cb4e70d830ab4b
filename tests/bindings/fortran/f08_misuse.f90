! SPDX-License-Identifier: BSD-3-Clause
! Borrowing what could be a compiler's temporary copy must not compile:
! built with -cpp -DMISUSE=1 (an array without TARGET) or -DMISUSE=2 (an
! expression) it fails; with -DMISUSE=0 it compiles. A strided section is
! a target and compiles; the module refuses it when called
! (f08_lifetimes.f90).
program f08_misuse
  use, intrinsic :: iso_fortran_env, only: real64
  use gridquill_f08
  implicit none
  real(real64), target :: borrowed(3, 4)
  real(real64) :: plain(3, 4)
  type(gq_array) :: array

  borrowed = 0
  plain = 0
  call array%borrow('ok', borrowed(:, 2:3))
#if MISUSE == 1
  call array%borrow('no target', plain)
#elif MISUSE == 2
  call array%borrow('expression', 2*borrowed(1, :))
#endif
  call array%text('any array', plain(1, :))
  call array%destroy()
end program f08_misuse
