// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/replaced_file.h"

#include "common/error.h"
#include "mpi/mpi_io_limits.h"

namespace gridquill::mpi {
namespace {


using Reason = file::OutputTarget::Reason;

// Gives the words that follow the quoted file name in refuse, so each must read on from it:
// OtherLinks for out.vtu yields "'out.vtu' has other links: gridquill writes such a name in place,
// ...".
const char* why(Reason reason) {
    switch (reason) {
        case Reason::NoFileName: return "names no file";
        case Reason::NotFollowed: return "leads through links that cannot be followed here";
        case Reason::ProcessTree: return "lies in the kernel's process tree";
        case Reason::HeldDescriptor: return "stands for a descriptor the process holds";
        case Reason::NotOrdinary: return "is no ordinary file";
        case Reason::OtherLinks: return "has other links";
        case Reason::OtherOwner: return "belongs to another user";
        case Reason::NotWritable: return "may not be written";
        case Reason::AccessList: return "has an access list";
        case Reason::ClosedDirectory: return "lies in a directory where no new file may be made";
        case Reason::KeptAttributes: return "cannot be replaced by a file of its group and permissions";
        case Reason::LongPath: return "lies in a directory whose name leaves no room for a temporary file's within the length that this MPI library opens";
        // None has no words of its own and leaves the switch for the general answer below; without
        // a default label, compilers that check enum switches can point out a new Reason.
        case Reason::None: break;
    }
    return "is written in place";
}

[[noreturn]] void refuse(const file::OutputTarget& target) {
    // A non-zero error number takes precedence and is reported as a failed open; the reason's
    // words serve when there is none.
    if (target.inPlaceError() != 0) target.fail("open", target.inPlaceError());
    throw Error("'" + target.fileName() + "' " + why(target.reason()) +
                ": gridquill writes such a name in place, and MPI-IO cannot write it whole");
}

}  // namespace

std::unique_ptr<file::OutputTarget> makeReplacement(const std::string& fileName) {
    // Messages name no caller: the collective writer puts its own and the
    // rank before them.
    auto target = std::make_unique<file::OutputTarget>(fileName.c_str(), "");
    // openReplacement is tried only for a target in Replace mode; when it returns false, the
    // target is refused like one that was never in that mode.
    if (target->mode() != file::OutputTarget::Mode::Replace || !target->openReplacement(longestOpenedName())) {
        refuse(*target);
    }
    return target;
}

}  // namespace gridquill::mpi
