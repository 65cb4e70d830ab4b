// SPDX-License-Identifier: BSD-3-Clause
// The numbers that cross the interface as plain 32-bit integers.
namespace Gridquill
{
    public enum DataType
    {
        Int8 = 0,
        UInt8 = 1,
        Int16 = 2,
        UInt16 = 3,
        Int32 = 4,
        UInt32 = 5,
        Int64 = 6,
        UInt64 = 7,
        Float32 = 8,
        Float64 = 9,
    }

    /// <summary>The role of a result array; None lists it under no role. Other
    /// values a DataArray stores and writes unchecked; a mesh's Field refuses
    /// them.</summary>
    public enum DataAttribute
    {
        None = 0,
        Scalars = 1,
        Vectors = 2,
        Normals = 3,
        Tensors = 4,
        TCoords = 5,
    }

    public enum ByteOrder : uint
    {
        LittleEndian = 0,
        BigEndian = 1,
    }

    /// <summary>Whose calls <see cref="Library.SetThreads"/> governs: every
    /// call of the process (the host's word, over GRIDQUILL_THREADS), or the
    /// calling thread's own where the process has no setting.</summary>
    public enum ThreadScope
    {
        Process = HighLevelNumbers.GQHL_THREADS_PROCESS,
        ThreadDefault = HighLevelNumbers.GQHL_THREADS_THREAD_DEFAULT,
    }
}
