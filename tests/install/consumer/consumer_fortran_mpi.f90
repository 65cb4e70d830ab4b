! SPDX-License-Identifier: BSD-3-Clause
! A Fortran program built against an installed gridquill's MPI module
! (use gridquill_mpi, over mpi_f08), run on several ranks: rank r gives one
! triangle at height z = r, numbered from 1, and gq_mpi_write_vtu writes
! every rank's triangle into one text file; on two ranks the caller
! compares it with the bytes it expects. A second call with a format that
! does not exist must fail on every rank through stat. Stops with status 1
! on a rank where something does not hold.
program consumer_fortran_mpi
  use, intrinsic :: iso_fortran_env, only: int8, real64
  use mpi_f08, only: MPI_COMM_WORLD, MPI_Init, MPI_Finalize, MPI_Comm_rank
  use gridquill_f08, only: gq_piece, GQ_FORMAT_TEXT
  use gridquill_mpi, only: gq_mpi_write_vtu
  implicit none

  real(real64) :: points(3, 3) = reshape([0, 0, 0, 1, 0, 0, 0, 1, 0], [3, 3])
  integer :: connectivity(3) = [1, 2, 3], offsets(1) = [3]
  integer(int8) :: types(1) = [5_int8]                                 ! triangle
  type(gq_piece) :: triangle
  character(len=:), allocatable :: path
  character(len=200) :: message = ''
  integer :: rank, length, stat

  call MPI_Init()
  call MPI_Comm_rank(MPI_COMM_WORLD, rank)
  call get_command_argument(1, length=length)
  if (length == 0) then
    path = 'consumer_fortran_mpi.vtu'
  else
    allocate (character(len=length) :: path)
    call get_command_argument(1, path)
  end if

  points(3, :) = rank
  call triangle%set_points(points)
  call triangle%set_cells(connectivity, offsets, types, base=1)
  call gq_mpi_write_vtu(MPI_COMM_WORLD, path, triangle, format=GQ_FORMAT_TEXT, stat=stat, &
    errmsg=message)
  if (stat /= 0) then
    print '(a, i0, a)', 'rank ', rank, ': gq_mpi_write_vtu failed: ' // trim(message)
    error stop 1
  end if
  ! Every rank refuses the format; the message names rank 0, the first.
  call gq_mpi_write_vtu(MPI_COMM_WORLD, path, triangle, format=7, stat=stat, errmsg=message)
  if (stat /= 1 .or. index(message, 'gq_mpi_write_vtu: rank 0: format must be') /= 1) then
    print '(a, i0, a, i0, a)', 'rank ', rank, ': format 7 gave stat ', stat, ': ' // trim(message)
    error stop 1
  end if
  call triangle%destroy()
  if (rank == 0) print '(a)', 'wrote ' // path
  deallocate (path)
  call MPI_Finalize()
end program consumer_fortran_mpi
