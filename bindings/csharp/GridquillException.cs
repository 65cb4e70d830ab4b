// SPDX-License-Identifier: BSD-3-Clause
using System;

namespace Gridquill
{
    /// <summary>A gridquill function returned false. <see cref="Function"/> is the
    /// C function, <see cref="LibraryMessage"/> the library's last-error text and
    /// <see cref="ArrayName"/> the data array being created (null for other calls);
    /// Message is the library's text followed by that name. For a mesh that the
    /// high-level library refused, <see cref="Problem"/> is the problem of the
    /// full check that the message reports (rule, section, array, index), or
    /// null.</summary>
    public sealed class GridquillException : Exception
    {
        public GridquillException(string function, string libraryMessage, string arrayName = null,
                                  Problem problem = null)
            : base(arrayName == null ? libraryMessage
                                     : libraryMessage + " (array '" + arrayName + "')")
        {
            Function = function;
            LibraryMessage = libraryMessage;
            ArrayName = arrayName;
            Problem = problem;
        }

        public Problem Problem { get; private set; }
        /// <summary>The rule of <see cref="Problem"/>, or null.</summary>
        public string Rule { get { return Problem == null ? null : Problem.Rule; } }

        public string Function { get; private set; }
        public string LibraryMessage { get; private set; }
        public string ArrayName { get; private set; }
    }
}
