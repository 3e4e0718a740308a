/*
 * Works out which folders the outputs lack and makes them in a separate step. PlanOutputFolders
 * goes through the outputs until one is refused; for each new folder PlanOne climbs to the nearest
 * ancestor that exists and checks that it can be written into. The plan then feeds FolderLines or
 * MakeOutputFolders. Neither of them reads the refusal, so the caller has to check it first.
 */
#include "cli/jobs/output_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/jobs/explain.h"
#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

namespace fs = std::filesystem;

fs::file_type TypeOf(const fs::path& path) {
    std::error_code error;
    return fs::status(path, error).type();  // a link to a folder serves as the folder
}

// The type is none when the query itself failed; the climb then goes on to the parent.
bool Missing(fs::file_type type) {
    return type == fs::file_type::not_found || type == fs::file_type::none;
}

std::string FolderWords(int error) {
    switch (sys::CauseOf(error)) {
        case sys::Cause::kDenied:
            return "permission denied";
        case sys::Cause::kReadOnly:
            return "the volume is read-only";
        default:
            return sys::ErrorText(error);
    }
}

// The refusal for one output, or empty; the folders it needs are added to *toMake.
std::string PlanOne(const std::string& output, std::vector<std::string>* toMake) {
    const fs::path folder = sys::PathOf(output).parent_path();
    std::vector<fs::path> missing;
    fs::path existing = folder;
    // With only /out present, /out/a/b/x.wav collects /out/a/b and /out/a and stops at /out. A
    // root is its own parent, which would otherwise loop forever; a relative name can run out to
    // an empty path, meaning the current folder.
    while (!existing.empty() && Missing(TypeOf(existing)) && existing != existing.parent_path()) {
        missing.push_back(existing);
        existing = existing.parent_path();
    }
    const std::string there = existing.empty() ? "." : sys::Utf8Of(existing);
    if (!existing.empty() && TypeOf(existing) != fs::file_type::directory) {
        return output + ": cannot create it: " + there + " is not a folder";
    }
    // Collected from the inside out, but a folder can only be made once its parent is there.
    std::reverse(missing.begin(), missing.end());
    if (const int error = sys::WriteIntoError(there); error != 0) {
        // With folders missing, the error concerns the outermost one, the first that would have to
        // be made in `there`.
        return missing.empty() ? output + ": " + CreateWords(error)
                               : output + ": cannot make its folder " + sys::Utf8Of(missing[0]) +
                                     ": " + FolderWords(error);
    }
    for (const fs::path& path : missing) {
        const std::string name = sys::Utf8Of(path);
        // Outputs in /out/a and /out/a/b both need /out/a, which is listed once. New names go to
        // the end, so parents stay ahead of their children.
        if (std::find(toMake->begin(), toMake->end(), name) == toMake->end()) {
            toMake->push_back(name);
        }
    }
    return "";
}

}  // namespace

FolderPlan PlanOutputFolders(const std::vector<std::string>& outputs, size_t first) {
    FolderPlan plan;
    // A folder that one output found usable is not looked at again for the next output in it:
    // thousands of pieces in one folder cost one look.
    fs::path planned;
    // A bare file name has an empty folder, equal to the initial `planned`; without this flag its
    // check would be skipped.
    bool anyPlanned = false;
    for (size_t i = first; i < outputs.size() && plan.refusal.empty(); ++i) {
        const fs::path folder = sys::PathOf(outputs[i]).parent_path();
        if (anyPlanned && folder == planned) {
            continue;
        }
        // After a refusal, toMake may still hold folders that earlier outputs asked for.
        plan.refusal = PlanOne(outputs[i], &plan.toMake);
        planned = folder;
        anyPlanned = true;
    }
    return plan;
}

std::vector<std::string> FolderLines(const FolderPlan& plan) {
    std::vector<std::string> lines;
    for (const std::string& folder : plan.toMake) {
        lines.push_back("would make folder " + folder);
    }
    return lines;
}

bool MakeOutputFolders(const Context& context, const FolderPlan& plan) {
    for (const std::string& folder : plan.toMake) {
        int error = 0;
        // Stops at the first failure, since later folders may lie inside this one.
        if (!sys::MakeFolder(folder, &error)) {
            context.Fail(folder + ": cannot make the folder: " + sys::ErrorText(error), {});
            return false;
        }
        context.Say("made folder " + folder);
    }
    return true;
}

}  // namespace clipwerk::cli
