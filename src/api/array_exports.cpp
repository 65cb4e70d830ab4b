// SPDX-License-Identifier: BSD-3-Clause
// The data array exports: each runs its operation under guardedCall.
#include "api/guarded_call.h"
#include "arrays/data_array.h"
#include "gridquill.h"

using gridquill::api::guardedCall;
namespace arrays = gridquill::arrays;

extern "C" {

// Forwards data array creation and deletion from C callers to the arrays functions of the same
// names. Each export wraps its call in a lambda for guardedCall, whose return value becomes the
// bool the caller sees. Arguments pass through unchecked here, so a null pointer or odd size
// reaches the arrays function as given.
GRIDQUILL_API bool createTextDataArray(const void* data, uint64_t size, const char* name,
                                       int32_t type, int32_t attribute,
                                       int32_t numberOfComponents, GqDataArray** result) {
    return guardedCall([&] {
        arrays::createTextDataArray(data, size, name, type, attribute, numberOfComponents,
                                    result);
    });
}

GRIDQUILL_API bool createAppendedDataArray(const void* data, uint64_t size, const char* name,
                                           int32_t type, int32_t attribute,
                                           int32_t numberOfComponents, GqDataArray** result) {
    return guardedCall([&] {
        arrays::createAppendedDataArray(data, size, name, type, attribute, numberOfComponents,
                                        result);
    });
}

// The lambda captures the pointer by reference, and the caller's own copy of it is not changed, so
// it still holds the old address afterwards.
GRIDQUILL_API bool deleteDataArray(GqDataArray* dataArray) {
    return guardedCall([&] { arrays::deleteDataArray(dataArray); });
}

}  // extern "C"
