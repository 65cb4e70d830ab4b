#!/usr/bin/env bash
# The shared library exports exactly the public functions and carries a SONAME.
set -euo pipefail
lib=$1
# A cross build passes the target's binutils.
nm=${3:-nm}
objdump=${4:-objdump}

expected="addPieceCellResultDataArray
addPiecePointResultDataArray
createAppendedDataArray
createPiece
createPvdItem
createTextDataArray
deleteDataArray
deletePiece
deletePvdItem
getLastErrorMessage
hasErrorOccurred
setPieceCellsConnectivityDataArray
setPieceCellsOffsetDataArray
setPieceCellsTypesDataArray
setPieceNrCells
setPieceNrPoints
setPiecePointDataArray
writePvdFile
writeVtuFile"

actual=$("$nm" -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | LC_ALL=C sort)
if [[ "$actual" != "$expected" ]]; then
  echo "exported symbols differ from the public interface:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi

soname=$("$objdump" -p "$lib" | awk '$1 == "SONAME" {print $2}')
if [[ "$soname" != libgridquill.so.* ]]; then
  echo "unexpected SONAME: '$soname'"
  exit 1
fi
echo "19 exports, SONAME $soname"
