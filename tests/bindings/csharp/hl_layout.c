/* SPDX-License-Identifier: BSD-3-Clause */
/* Prints the size of each structure of gridquill_hl.h and the offset of
 * each field, one per line ("GqhlMesh 168", "GqhlMesh.points 16"), for the
 * C# binding's test to compare with its own declarations. */
#include <gridquill_hl.h>

#include <stddef.h>
#include <stdio.h>

#define SIZE(type) printf(#type " %zu\n", sizeof(type))
#define FIELD(type, field) printf(#type "." #field " %zu\n", offsetof(type, field))

int main(void) {
    SIZE(GqhlArray);
    FIELD(GqhlArray, data);
    FIELD(GqhlArray, size);
    FIELD(GqhlArray, type);
    FIELD(GqhlArray, components);
    SIZE(GqhlField);
    FIELD(GqhlField, name);
    FIELD(GqhlField, values);
    FIELD(GqhlField, attribute);
    FIELD(GqhlField, reserved);
    SIZE(GqhlMesh);
    FIELD(GqhlMesh, nrPoints);
    FIELD(GqhlMesh, nrCells);
    FIELD(GqhlMesh, points);
    FIELD(GqhlMesh, connectivity);
    FIELD(GqhlMesh, offsets);
    FIELD(GqhlMesh, types);
    FIELD(GqhlMesh, pointFields);
    FIELD(GqhlMesh, nrPointFields);
    FIELD(GqhlMesh, cellFields);
    FIELD(GqhlMesh, nrCellFields);
    SIZE(GqhlWriteOptions);
    FIELD(GqhlWriteOptions, format);
    FIELD(GqhlWriteOptions, byteOrder);
    SIZE(GqhlProblem);
    FIELD(GqhlProblem, severity);
    FIELD(GqhlProblem, refuses);
    FIELD(GqhlProblem, rule);
    FIELD(GqhlProblem, piece);
    FIELD(GqhlProblem, section);
    FIELD(GqhlProblem, array);
    FIELD(GqhlProblem, index);
    FIELD(GqhlProblem, message);
    FIELD(GqhlProblem, description);
    SIZE(GqhlCellType);
    FIELD(GqhlCellType, vtkType);
    FIELD(GqhlCellType, nodes);
    FIELD(GqhlCellType, name);
    FIELD(GqhlCellType, meshioName);
    FIELD(GqhlCellType, meshioOrder);
    return 0;
}
