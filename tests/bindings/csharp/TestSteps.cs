// SPDX-License-Identifier: BSD-3-Clause
// What both C# test programs share: expectations that count failures, the
// binding's internal types by name, and running the named steps of a test
// (a step that throws fails, the others still run).
using System;
using System.Collections.Generic;

internal static class TestSteps
{
    internal static int Failures;

    internal static void Expect(bool condition, string what)
    {
        if (!condition)
        {
            ++Failures;
            Console.Error.WriteLine("FAILED: " + what);
        }
    }

    internal static void ExpectEqual<T>(T got, T want, string what)
    {
        Expect(EqualityComparer<T>.Default.Equals(got, want),
               what + ": got '" + got + "', want '" + want + "'");
    }

    internal static Type Internal(string name)
    {
        return typeof(Gridquill.Mesh).Assembly.GetType("Gridquill." + name, true);
    }

    // Runs each step, printing "ok" or "FAILED" with its name; the exit
    // status of the program.
    internal static int Run(List<KeyValuePair<string, Action>> steps)
    {
        foreach (var step in steps)
        {
            int before = Failures;
            try
            {
                step.Value();
            }
            catch (Exception error)
            {
                ++Failures;
                Console.Error.WriteLine("FAILED: " + step.Key + ": " + error);
            }
            Console.WriteLine((Failures == before ? "ok     " : "FAILED ") + step.Key);
        }
        return Failures == 0 ? 0 : 1;
    }
}
