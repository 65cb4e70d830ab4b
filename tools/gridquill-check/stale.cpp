// SPDX-License-Identifier: BSD-3-Clause
#include "stale.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>
#include <algorithm>

#if defined(__unix__) || defined(__APPLE__)
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
// Picks out temporaries by their names, keeps those whose writing process no longer exists, and
// removes them on request. temporaryWriter() gets the process id from a name; listStale() calls it
// once to filter the directory's entries and again to ask processExists() about each.
// networkFileSystem() is consulted before that, because processes of other hosts cannot be seen
// from here. Without the POSIX calls listStale() only says so and returns 2, while
// temporaryWriter() still works.
#define GRIDQUILL_CHECK_POSIX 1
#endif
#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace gridquill::check {

namespace {

constexpr std::string_view kSuffix = ".gridquill-tmp";

bool hexDigits(std::string_view s) {
    // Fifteen hex digits are 60 bits, so hexValue() cannot overflow its signed 64-bit result.
    if (s.empty() || s.size() > 15) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

std::int64_t hexValue(std::string_view s) {
    std::int64_t v = 0;
    // Counts on hexDigits() having passed the text: anything above '9' is then a letter from a to
    // f. "1f" gives 1 * 16 + 15 = 31.
    for (char c : s) v = v * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
    return v;
}

#ifdef GRIDQUILL_CHECK_POSIX

// The name of the network file system the directory is on, or nullptr.
const char* networkFileSystem(const std::string& directory) {
#if defined(__linux__)
    struct statfs fs {};
    // A directory that cannot be queried counts as local here; if it is missing, opendir() reports
    // that later.
    if (::statfs(directory.c_str(), &fs) != 0) return nullptr;
    // Where f_type is a signed 32-bit type, a value such as 0xff534d42 is negative; the cast makes
    // it match its label.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL: return "NFS";
        case 0xff534d42UL: return "CIFS";
        case 0xfe534d42UL: return "SMB2";
        case 0x517bUL: return "SMB";
        case 0x0bd00bd0UL: return "Lustre";
        case 0x47504653UL: return "GPFS";
        case 0x19830326UL: return "BeeGFS";
        case 0x00c36400UL: return "Ceph";
        case 0x01161970UL: return "GFS2";
        case 0x7461636fUL: return "OCFS2";
        case 0x6b414653UL: return "AFS";
        case 0x5346414fUL: return "AFS";
        case 0x01021997UL: return "9P";
        case 0x13661366UL: return "OrangeFS";
        case 0x73757245UL: return "Coda";
        case 0x65735546UL: return "FUSE";  // sshfs, GlusterFS and other network ones among them
        default: return nullptr;
    }
#else
    (void)directory;
    return nullptr;
#endif
}

bool processExists(std::int64_t pid) {
    // kill() takes 0 and negative ids as process groups, and larger ids would not fit a 32-bit
    // pid_t; such ids count as no process.
    if (pid <= 0 || pid > static_cast<std::int64_t>(0x7fffffff)) return false;
    // Signal 0 delivers nothing and only tests the id. A process of another user fails with EPERM
    // yet exists, so only ESRCH means gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

#endif

}  // namespace

// Works inwards from both ends: ".a.vtu.1f-0.gridquill-tmp" leaves "a.vtu.1f-0", whose tag "1f-0"
// gives process 31.
std::optional<std::int64_t> temporaryWriter(const std::string& name) {
    const std::string_view n(name);
    if (n.size() <= kSuffix.size() + 1 || n[0] != '.' ||
        n.substr(n.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    const std::string_view rest = n.substr(1, n.size() - kSuffix.size() - 1);
    // The last dot is the one that counts, as the file's own name may hold dots.
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view tag = rest.substr(dot + 1);
    // Split at the first dash; a second one ends up in the right half and fails hexDigits().
    const std::size_t dash = tag.find('-');
    if (dash == std::string_view::npos || !hexDigits(tag.substr(0, dash)) ||
        !hexDigits(tag.substr(dash + 1))) {
        return std::nullopt;
    }
    return hexValue(tag.substr(0, dash));
}

#ifdef GRIDQUILL_CHECK_POSIX

int listStale(const std::string& directory, const StaleOptions& options, std::ostream& out,
              std::ostream& err) {
    const char* network = networkFileSystem(directory);
    // Refused before the directory is opened, so nothing is listed either. A plain listing goes on
    // and names the file system in its last line.
    if (options.removeOlderThan && network && !options.force) {
        err << "gridquill-check: " << directory << " is on " << network
            << ", where a writer on another host or in another PID namespace may still rename "
               "its temporary: nothing removed (--force removes all the same)\n";
        return 2;
    }
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        err << "gridquill-check: " << directory << ": cannot read: " << std::strerror(errno)
            << "\n";
        return 2;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // Names are gathered and the directory is closed before any file is removed, so readdir()
        // does not run over entries that this loop deletes.
        if (temporaryWriter(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    const std::string prefix =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    // Taken once, so that all ages are measured from the same moment.
    const std::time_t now = std::time(nullptr);
    int status = 0;
    std::size_t stale = 0, removed = 0;
    std::uint64_t bytes = 0;
    for (const std::string& name : names) {
        const std::int64_t pid = *temporaryWriter(name);
        // An id that has since been given to another process also counts as alive, so its
        // temporary is left alone and not listed.
        if (processExists(pid)) continue;
        const std::string path = prefix + name;
        struct stat st {};
        // lstat() does not follow symbolic links, so a link with a matching name is skipped, as is
        // a file that has vanished since the listing.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const double age = std::difftime(now, st.st_mtime);
        ++stale;
        bytes += static_cast<std::uint64_t>(st.st_size);
        out << path << ": process " << pid << " is gone; " << st.st_size << " bytes, "
            << static_cast<long long>(age < 0 ? 0 : age) << " s old";
        // Compares the age as measured, not the 0 shown for a modification time in the future: at
        // -2 s even a limit of 0 keeps the file.
        if (options.removeOlderThan && age >= *options.removeOlderThan) {
            if (::unlink(path.c_str()) == 0) {
                ++removed;
                out << "; removed";
            } else {
                out << "; not removed: " << std::strerror(errno);
                // A failed removal does not end the loop; the other files are still handled, and
                // the status stays 2.
                status = 2;
            }
        }
        out << "\n";
    }
    // The count and the bytes include the files just removed.
    out << "gridquill-check: " << stale << (stale == 1 ? " stale temporary" : " stale temporaries")
        << " (" << bytes << " bytes) in " << directory;
    if (options.removeOlderThan) out << ", " << removed << " removed";
    if (network) out << "; on " << network << ", processes of other hosts are not seen";
    out << "\n";
    return status;
}

#else

int listStale(const std::string& directory, const StaleOptions&, std::ostream&,
              std::ostream& err) {
    err << "gridquill-check: " << directory
        << ": --stale needs process ids of this host, which this system does not give\n";
    return 2;
}

#endif

}  // namespace gridquill::check
