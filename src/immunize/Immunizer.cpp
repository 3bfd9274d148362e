#include "immunize/Immunizer.h"

#include <cctype>
#include <chrono>

namespace mirvatol {

namespace {

std::string JoinRoots(const std::vector<std::string>& roots) {
    std::string joined;
    for (const std::string& root : roots) {
        if (!joined.empty()) joined += "  ";
        joined += root;
    }
    return joined;
}

// Shows a refused text so that every character of it can be seen, control
// characters included.
std::string Printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// True when something exists there and carries the mark.
bool Has(std::uint32_t attributes, std::uint32_t mark) {
    return attributes != kInvalidFileAttributes && (attributes & mark) != 0;
}

std::string RefusedMessage(const std::string& text) {
    return std::string(kRefusedBefore) + Printable(text) + kRefusedAfter;
}

}  // namespace

std::string MakeCommandLine(const std::string& winDir, const std::string& root) {
    return winDir + kMdCommand + root + kGuardPath;
}

std::string RemoveCommandLine(const std::string& winDir, const std::string& root) {
    return winDir + kRdCommand + root + kGuardPath;
}

bool IsUnsafeRootText(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
        switch (c) {
            // '!' expands variables where the user's settings switch delayed
            // expansion on.
            case '&': case '|': case '<': case '>': case '^': case '%': case '"': case '!':
            // md and rd take each of the parts these separate as a folder of
            // its own: "E:\my dir\" would make E:\my and a "dir" folder in
            // the working folder.
            case ' ': case ',': case ';': case '=':
                return true;
            default:
                break;
        }
    }
    return false;
}

Immunizer::Immunizer(Platform& platform, const DriveRootTable& roots, std::string winDir,
                     unsigned waitMs)
    : platform_(platform), roots_(roots), winDir_(std::move(winDir)), waitMs_(waitMs) {}

bool Immunizer::IsFolder(const std::string& path) {
    return Has(platform_.fileAttributes(path), kFileAttributeDirectory);
}

bool Immunizer::IsLink(const std::string& path) {
    return Has(platform_.fileAttributes(path), kFileAttributeReparsePoint);
}

// The inner folder as the command interpreter made it. It cannot be looked up
// by its path: Windows drops the trailing dots of a path's last name, so
// "autorun.inf\mirvatol..." names "mirvatol", while the folder on disk keeps
// its dots; Wine's interpreter, for its part, makes it without them. Listing
// the outer folder sees the name as stored either way: the stem followed by
// any number of dots.
bool Immunizer::HasInnerFolder(const std::string& outer) {
    const std::string stem = kInnerFolderStem;
    for (const FolderEntry& entry : platform_.listFolder(outer)) {
        if (!(entry.attributes & kFileAttributeDirectory) || entry.name.size() < stem.size()) continue;
        bool matches = entry.name.find_first_not_of('.', stem.size()) == std::string::npos;
        for (size_t i = 0; matches && i < stem.size(); ++i) {
            matches = std::tolower(static_cast<unsigned char>(entry.name[i])) == stem[i];
        }
        if (matches) return true;
    }
    return false;
}

Immunizer::RootJob Immunizer::ImmunizeRoot(const std::string& root, bool skipNoMedium) {
    RootJob job;
    job.root = root;
    const std::string outer = root + kAutorunName;
    const std::uint32_t attributes = platform_.fileAttributes(outer);
    // Nothing is done through a link: not on the file it leads to, nor
    // inside the folder.
    if (Has(attributes, kFileAttributeReparsePoint)) {
        job.outcome = Outcome::Link;
        return job;
    }
    if (attributes != kInvalidFileAttributes && !Has(attributes, kFileAttributeDirectory)) {
        platform_.setFileAttributes(outer, kFileAttributeNormal);
        platform_.deleteFile(outer);
    }
    const std::uint32_t createError = platform_.createDirectory(outer);
    if (skipNoMedium && createError == kErrorNotReady) {
        job.outcome = Outcome::Skipped;
        return job;
    }
    if (!IsFolder(outer)) {
        job.outcome = Outcome::Failed;
        return job;
    }
    HiddenStart start =
        platform_.startHidden(winDir_ + kCommandInterpreter, MakeCommandLine(winDir_, root));
    job.startCode = start.startCode;
    job.process = std::move(start.process);
    if (job.startCode <= 31) job.outcome = Outcome::Failed;
    return job;
}

Immunizer::RootJob Immunizer::RemoveImmunity(const std::string& root) {
    RootJob job;
    job.root = root;
    if (IsLink(root + kAutorunName)) {
        job.outcome = Outcome::Link;
        return job;
    }
    HiddenStart start =
        platform_.startHidden(winDir_ + kCommandInterpreter, RemoveCommandLine(winDir_, root));
    job.startCode = start.startCode;
    job.process = std::move(start.process);
    return job;
}

void Immunizer::WaitForCommands(std::vector<RootJob>& jobs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
    for (RootJob& job : jobs) {
        if (!job.process) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now());
        const unsigned leftMs = left.count() > 0 ? static_cast<unsigned>(left.count()) : 0;
        job.ended = job.process->waitForExit(leftMs);
        job.process.reset();
    }
}

std::vector<Immunizer::RootJob> Immunizer::Immunize(const std::vector<std::string>& roots,
                                                    bool skipNoMedium) {
    std::vector<RootJob> jobs;
    for (const std::string& root : roots) jobs.push_back(ImmunizeRoot(root, skipNoMedium));
    WaitForCommands(jobs);
    for (RootJob& job : jobs) {
        // A root is guarded when the command ended and the inner folder is
        // there: the command may have failed, or still be at work.
        if (job.outcome == Outcome::Done &&
            (!job.ended || !HasInnerFolder(job.root + kAutorunName))) {
            job.outcome = Outcome::Failed;
        }
    }
    return jobs;
}

std::vector<Immunizer::RootJob> Immunizer::Cancel(const std::vector<std::string>& roots) {
    std::vector<RootJob> jobs;
    for (const std::string& root : roots) jobs.push_back(RemoveImmunity(root));
    WaitForCommands(jobs);
    for (RootJob& job : jobs) {
        if (job.outcome == Outcome::Link) continue;
        const std::string outer = job.root + kAutorunName;
        const bool stillRunning = job.startCode > 31 && !job.ended;
        if (!stillRunning) platform_.removeDirectory(outer);
        // Only an empty folder can be removed: whatever else the user keeps in
        // it stays, and the root is reported.
        if (stillRunning || IsFolder(outer)) job.outcome = Outcome::Failed;
    }
    return jobs;
}

std::vector<std::string> Immunizer::RootsWith(const std::vector<RootJob>& jobs,
                                              Outcome outcome) {
    std::vector<std::string> roots;
    for (const RootJob& job : jobs) {
        if (job.outcome == outcome) roots.push_back(job.root);
    }
    return roots;
}

// The success text when every treated root succeeded, otherwise the roots that
// failed; roots whose autorun.inf is a link, and drives without a medium, are
// named again on a line of their own.
std::string Immunizer::Summary(const std::vector<RootJob>& jobs, const char* doneText,
                               const char* failedText) {
    std::vector<std::string> failed;
    for (const RootJob& job : jobs) {
        results_.push_back({job.root, job.outcome});
        if (job.outcome == Outcome::Failed || job.outcome == Outcome::Link) failed.push_back(job.root);
    }
    const std::vector<std::string> links = RootsWith(jobs, Outcome::Link);
    const std::vector<std::string> skipped = RootsWith(jobs, Outcome::Skipped);
    std::string text = failed.empty() ? std::string(doneText)
                                      : std::string(failedText) + JoinRoots(failed);
    if (!links.empty()) text += std::string("\n") + kLinkNotFollowed + JoinRoots(links);
    if (!skipped.empty()) text += std::string("\n") + kSkippedNoMedium + JoinRoots(skipped);
    return text;
}

Message Immunizer::ImmunizeAll() {
    results_.clear();
    const std::vector<std::string> roots = RecordedRoots(roots_);
    if (roots.empty()) return std::nullopt;
    const std::vector<RootJob> jobs = Immunize(roots, true);
    return Summary(jobs, kImmunizeAllDone, kImmunizeFailed);
}

Message Immunizer::ImmunizeSelected(const std::string& text) {
    results_.clear();
    if (text.empty()) return std::nullopt;
    if (IsUnsafeRootText(text)) return RefusedMessage(text);
    const std::vector<RootJob> jobs = Immunize({text}, false);
    return Summary(jobs, kImmunizeSelectedDone, kImmunizeFailed);
}

Message Immunizer::CancelAll() {
    results_.clear();
    const std::vector<RootJob> jobs = Cancel(RecordedRoots(roots_));
    return Summary(jobs, kCancelAllDone, kCancelFailed);
}

Message Immunizer::CancelSelected(const std::string& text) {
    results_.clear();
    if (IsUnsafeRootText(text)) return RefusedMessage(text);
    const std::vector<RootJob> jobs = Cancel({text});
    return Summary(jobs, kCancelSelectedDone, kCancelFailed);
}

}  // namespace mirvatol
