// SPDX-License-Identifier: BSD-3-Clause
// The parts of the output decision that are the same on every platform.
#include "file/output_target.h"

#include <algorithm>
#include <string>

#include "common/error.h"

namespace gridquill::file {

std::string temporaryNameFor(std::string_view baseName, std::string_view tag,
                             std::size_t maxLength) {
    const std::size_t fixed = 2 + tag.size() + sizeof kTemporarySuffix - 1;
    const std::size_t kept = maxLength > fixed ? std::min(baseName.size(), maxLength - fixed) : 0;
    std::string name;
    name.reserve(fixed + kept);
    name += '.';
    name += baseName.substr(0, kept);
    name += '.';
    name += tag;
    name += kTemporarySuffix;
    return name;
}

void throwFileError(const char* caller, const char* what, const std::string& fileName,
                    const std::string& reason) {
    std::string message = caller != nullptr && *caller != '\0' ? std::string(caller) + ": " : std::string();
    throw Error(message + "cannot " + what + " '" + fileName + "': " + reason);
}

void throwFileError(const char* what, const std::string& fileName, const std::string& reason) {
    throwFileError("saveXmlDocument", what, fileName, reason);
}

void OutputTarget::failWrite(const std::string& reason) const {
    if (mode_ == Mode::Descriptor && written_ != 0) {
        throwFileError(caller_, "write", fileName_,
                       reason + "; a partial document of " + std::to_string(written_) + " bytes was left");
    }
    throwFileError(caller_, "write", fileName_, reason);
}

// The temporary beside the final name, with the old file's attributes;
// where it cannot be made or keep them, false with the reason (a path too
// long for the caller's bound, or in place).
bool OutputTarget::openReplacement(std::size_t longestPath) {
    if (state_ != State::Decided || mode_ != Mode::Replace) return false;
    longestPath_ = longestPath;
    if (!createTemporary()) {
        if (longPath_) {
            reason_ = Reason::LongPath;
        } else {
            inPlace(Reason::ClosedDirectory);
        }
        return false;
    }
    if (keepAttributes()) return true;
    abandon();
    state_ = State::Decided;
    inPlace(Reason::KeptAttributes);
    return false;
}

}  // namespace gridquill::file
