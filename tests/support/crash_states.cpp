/*
 * Replays a job's file operations one by one and, at each crash point, lists the combinations of
 * file images that storage may hold. Each file has a track with its durable bytes, its live bytes
 * and the operations still pending; taking an event updates the track and marks it dirty. A dirty
 * track is turned into a list of distinct images, and the lists of all files are then multiplied
 * into states. Images and states are interned, so a state is a vector of image indices and repeats
 * are found by comparing numbers. States for a point are built before that point's event is taken.
 */
#include "tests/support/crash_states.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace clipwerk::test::crash {

namespace {

using platform::fs_trace::Op;

constexpr uint64_t kSector = 512;
// In place of a torn write's sector count: the file's new length landed, its bytes did not.
constexpr uint64_t kLengthOnly = UINT64_MAX;

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder a flush of `path`'s folder names, as the platform layer forms it.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Take compares this text with the path of a folder flush, character by character, so a bare
    // file name has to give "." and a file in the root "/".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

uint64_t SectorsOf(const Event& write) {
    // Without this, an empty write at offset 100 would count as one sector: (100 + 511) / 512 - 0.
    if (write.bytes.empty()) {
        return 0;
    }
    // Sectors are counted from the start of the file, not of the write: 100 bytes at offset 500
    // end at 600 and touch two sectors, (600 + 511) / 512 - 500 / 512 = 2.
    return (write.offset + write.bytes.size() + kSector - 1) / kSector - write.offset / kSector;
}

// The ways a write over more than one sector may be torn: its first k sectors land.
std::vector<uint64_t> TornSectors(const Event& write) {
    const uint64_t sectors = SectorsOf(write);
    std::vector<uint64_t> torn;
    if (write.op != Op::kWrite || sectors < 2) {
        return torn;
    }
    // Eight sectors give 1, 4 and 7; three give 1 and 2; two give just 1, the repeats being
    // dropped.
    for (const uint64_t k : {uint64_t{1}, (sectors + 1) / 2, sectors - 1}) {
        if (k >= 1 && k < sectors && std::find(torn.begin(), torn.end(), k) == torn.end()) {
            torn.push_back(k);
        }
    }
    return torn;
}

// The bytes of a write that land when only its first `sectors` sectors do (0: all of them).
size_t LandedBytes(const Event& write, uint64_t sectors) {
    if (sectors == 0) {
        return write.bytes.size();
    }
    // An unaligned write has a short first sector: of 1000 bytes at offset 500, one sector lands
    // 512 - 500 = 12 bytes and two land 524. The minimum below stops at the write's own end when
    // its last sector is part filled.
    const uint64_t end = (write.offset / kSector + sectors) * kSector;
    return static_cast<size_t>(std::min<uint64_t>(write.offset + write.bytes.size(), end) -
                               write.offset);
}

// Carries out one operation on a file's bytes. `tornTo` matters for writes alone: 0 lands the
// whole write, kLengthOnly just its length, and another value that many sectors.
void Apply(Bytes& data, const Event& event, uint64_t tornTo) {
    switch (event.op) {
        case Op::kWrite: {
            if (tornTo == kLengthOnly) {
                const uint64_t end = event.offset + event.bytes.size();
                // The maximum keeps a write inside the file from shortening it. Bytes already
                // there stay as they were; zeros fill only what is new.
                data.resize(std::max<size_t>(data.size(), static_cast<size_t>(end)), 0);
                break;
            }
            const size_t count = LandedBytes(event, tornTo);
            const uint64_t end = event.offset + count;
            if (data.size() < end) {
                // Growing first gives the copy room, and a gap between the old end and the write's
                // offset reads as zeros.
                data.resize(static_cast<size_t>(end), 0);
            }
            std::copy_n(event.bytes.begin(), count, data.begin() + static_cast<long>(event.offset));
            break;
        }
        case Op::kCut:
            data.resize(static_cast<size_t>(event.offset), 0);
            break;
        // Take deals with the create of a new name itself, so a create that arrives here empties a
        // file.
        case Op::kCreate:
            data.clear();
            break;
        default:
            break;
    }
}

struct Variant {
    Bytes bytes;
    std::string how;
};

// Which of a file's pending operations land: every subset of a few, else every prefix and
// everything but one.
std::vector<std::vector<bool>> Choices(size_t pending, const Bounds& bounds) {
    std::vector<std::vector<bool>> choices;
    // Bit i of the mask says whether operation i lands: two pending give none, the first, the
    // second, both. With none pending the single empty choice remains, so the durable bytes still
    // yield a variant. The bound must stay below 64 for the shift, and each step up doubles the
    // work.
    if (pending <= bounds.everySubsetUpTo) {
        for (uint64_t mask = 0; mask < (uint64_t{1} << pending); ++mask) {
            std::vector<bool> chosen(pending);
            for (size_t i = 0; i < pending; ++i) {
                chosen[i] = (mask >> i) & 1;
            }
            choices.push_back(chosen);
        }
        return choices;
    }
    for (size_t j = 0; j <= pending; ++j) {
        std::vector<bool> chosen(pending, false);
        std::fill_n(chosen.begin(), j, true);
        choices.push_back(chosen);
    }
    // Leaving out the last operation is already the prefix of length pending - 1, so the loop
    // stops before it. Six pending give 7 prefixes and 5 of these, 12 choices in place of 64.
    for (size_t i = 0; i + 1 < pending; ++i) {
        std::vector<bool> chosen(pending, true);
        chosen[i] = false;
        choices.push_back(chosen);
    }
    return choices;
}

std::string ChoiceText(const std::vector<size_t>& pending, const std::vector<bool>& chosen) {
    if (pending.empty()) {
        return "durable, nothing pending";
    }
    std::string landed;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (chosen[i]) {
            landed += (landed.empty() ? "#" : ",#") + std::to_string(pending[i]);
        }
    }
    // The numbers are indices into the whole event list, so some between the first and the last
    // may belong to other files.
    return "of pending #" + std::to_string(pending.front()) + "..#" +
           std::to_string(pending.back()) + " landed: " + (landed.empty() ? "none" : landed);
}

// One file as the operations left it: what is durable, what is pending, and its entry.
struct Track {
    std::string path;
    std::string folder;
    bool entryDurable = false;  // its name survives a cut
    bool created = false;       // made by the job, entry not yet durable
    // Feeds the final images alone; what a crash may leave is decided by `entryDurable` and
    // `created`.
    bool existsLive = false;
    // Applying every pending operation in order to `durable` gives `live`.
    Bytes durable;
    Bytes live;
    std::vector<size_t> pending;  // event indices since the file's last flush
    // Starts true so that the first crash point computes the options.
    bool dirty = true;
    std::vector<uint32_t> options;  // image indices at the current crash point
    std::vector<std::string> how;   // how the first of each came about
};

// One file has the same index in `tracks_`, `interned_`, the output's paths and images, and every
// state vector.
class Enumerator {
public:
    Enumerator(const std::map<std::string, Image>& initial, const std::vector<Event>& events,
               const Bounds& bounds, CrashStates& out)
        : events_(events), bounds_(bounds), out_(out) {
        std::set<std::string> names;
        for (const auto& [path, image] : initial) {
            names.insert(path);
        }
        for (const Event& event : events) {
            // A folder flush names a folder, which has no track of its own.
            if (event.op != Op::kFolderFlush) {
                names.insert(event.path);
            }
        }
        for (const std::string& path : names) {
            Track track;
            track.path = path;
            track.folder = FolderOf(path);
            const auto found = initial.find(path);
            // A file given as missing gets the same blank track as a name first met in the events.
            if (found != initial.end() && found->second.exists) {
                track.entryDurable = track.existsLive = true;
                track.durable = track.live = found->second.bytes;
            }
            index_[path] = tracks_.size();
            tracks_.push_back(std::move(track));
        }
        out_.paths.assign(names.begin(), names.end());
        out_.images.resize(tracks_.size());
        interned_.resize(tracks_.size());
    }

    void Run() {
        out_.crashPoints = 0;
        for (size_t point = 0; point <= events_.size(); ++point) {
            AddStates(point);
            ++out_.crashPoints;
            // There is one crash point more than there are events, and the last has no event to
            // take.
            if (point == events_.size()) {
                break;
            }
            // The states gathered up to here stay in the result, and the final images below then
            // show the files as they were before the refused operation.
            if (!Take(point)) {
                out_.unsupported = Describe(events_[point]);
                break;
            }
        }
        for (const Track& track : tracks_) {
            out_.final.push_back(track.existsLive ? Image{true, track.live} : Image{});
        }
    }

private:
    // Moves the tracks past one event. False means the model does not cover it, and is returned
    // before any track has changed.
    bool Take(size_t index) {
        const Event& event = events_[index];
        if (event.op == Op::kRename) {
            return false;
        }
        if (event.op == Op::kRemove) {
            // A file the job made and removed before anything of it was durable: its entry may
            // or may not have reached storage, so a cut finds it empty or absent as before.
            Track& removed = tracks_[index_.at(event.path)];
            if (!removed.created || !removed.durable.empty()) {
                return false;
            }
            // `created` stays set, so Refresh goes on offering both a missing file and an empty
            // one.
            removed.existsLive = false;
            removed.live.clear();
            removed.pending.clear();
            removed.dirty = true;
            return true;
        }
        if (event.op == Op::kFolderFlush) {
            // Only the entry is settled here. The pending data stays pending, since it takes a
            // flush of the file itself to make that durable.
            for (Track& track : tracks_) {
                if (track.folder == event.path && track.created) {
                    track.created = false;
                    track.entryDurable = track.dirty = true;
                }
            }
            return true;
        }
        Track& track = tracks_[index_.at(event.path)];
        track.dirty = true;
        switch (event.op) {
            case Op::kCreate:
                if (!event.existed && !track.entryDurable) {
                    // A new name: nothing of it is durable, its entry included.
                    track.created = track.existsLive = true;
                    track.durable.clear();
                    track.live.clear();
                    track.pending.clear();
                    return true;
                }
                break;
            case Op::kFlush:
                // The entry is left alone: a new file may be flushed and still be missing until
                // its folder is flushed too.
                track.durable = track.live;
                track.pending.clear();
                return true;
            default:
                break;
        }
        // The live bytes take the operation whole; its index is kept so that Landed can replay it,
        // whole, torn or not at all, over the durable bytes.
        Apply(track.live, event, 0);
        track.pending.push_back(index);
        return true;
    }

    // For each choice, gives the image with the chosen operations whole, then images with one
    // landed write damaged at a time. A single 1024-byte write to an empty durable file gives
    // four: empty, all 1024 bytes, the first 512, and 1024 zeros.
    std::vector<Variant> DataVariants(const Track& track) const {
        std::vector<Variant> variants;
        for (const std::vector<bool>& chosen : Choices(track.pending.size(), bounds_)) {
            const std::string how = ChoiceText(track.pending, chosen);
            // SIZE_MAX matches no pending index, so no write is torn.
            variants.push_back({Landed(track, chosen, SIZE_MAX, 0), how});
            for (size_t i = 0; i < track.pending.size(); ++i) {
                if (!chosen[i] || events_[track.pending[i]].op != Op::kWrite) {
                    continue;
                }
                const std::string which = how + ", #" + std::to_string(track.pending[i]);
                if (bounds_.tornWrites) {
                    for (const uint64_t k : TornSectors(events_[track.pending[i]])) {
                        variants.push_back(
                            {Landed(track, chosen, i, k),
                             which + " torn to its first " + std::to_string(k) + " sectors"});
                    }
                }
                if (bounds_.lengthBeforeData && Extends(track, chosen, i)) {
                    variants.push_back({Landed(track, chosen, i, kLengthOnly),
                                        which + " left only the file's new length, in zeros"});
                }
            }
        }
        return variants;
    }

    // Whether pending write i, landing after the chosen ones before it, ends past the file.
    bool Extends(const Track& track, const std::vector<bool>& chosen, size_t i) const {
        std::vector<bool> before(chosen.begin(), chosen.begin() + static_cast<long>(i));
        // Landed reads a flag for every pending operation, so the shortened list is filled up with
        // false.
        before.resize(chosen.size(), false);
        const Event& write = events_[track.pending[i]];
        return write.offset + write.bytes.size() > Landed(track, before, SIZE_MAX, 0).size();
    }

    Bytes Landed(const Track& track, const std::vector<bool>& chosen, size_t torn,
                 uint64_t tornTo) const {
        // Replays in recorded order, so that where two writes overlap the later one wins. A torn
        // write does not keep later ones from landing.
        Bytes data = track.durable;
        for (size_t i = 0; i < track.pending.size(); ++i) {
            if (chosen[i]) {
                Apply(data, events_[track.pending[i]], i == torn ? tornTo : 0);
            }
        }
        return data;
    }

    uint32_t Intern(size_t file, Image image) {
        const std::string_view view(reinterpret_cast<const char*>(image.bytes.data()),
                                    image.bytes.size());
        // The extra bit gives a missing file and an empty one different keys. Equal keys are no
        // proof of equal images, hence the full comparison below. The view points into `image`, so
        // the key is taken before the move.
        const size_t key = std::hash<std::string_view>{}(view) ^ (image.exists ? 1 : 0);
        std::vector<uint32_t>& candidates = interned_[file][key];
        for (const uint32_t candidate : candidates) {
            if (out_.images[file][candidate] == image) {
                return candidate;
            }
        }
        const auto index = static_cast<uint32_t>(out_.images[file].size());
        out_.images[file].push_back(std::move(image));
        candidates.push_back(index);
        return index;
    }

    void Refresh(size_t file) {
        Track& track = tracks_[file];
        if (!track.dirty) {
            return;
        }
        track.dirty = false;
        track.options.clear();
        track.how.clear();
        // Either this or the variants below add at least one option, which AddStates relies on
        // when it starts each file at option 0.
        if (!track.entryDurable) {
            AddOption(track, Intern(file, Image{}),
                      track.created ? "its entry not yet durable" : "not made yet");
        }
        if (track.entryDurable || track.created) {
            for (Variant& variant : DataVariants(track)) {
                AddOption(track, Intern(file, Image{true, std::move(variant.bytes)}), variant.how);
            }
        }
    }

    static void AddOption(Track& track, uint32_t image, const std::string& how) {
        // Different choices often leave the same bytes; the first description is kept, and both
        // lists grow together so that they share an index.
        if (std::find(track.options.begin(), track.options.end(), image) == track.options.end()) {
            track.options.push_back(image);
            track.how.push_back(how);
        }
    }

    // Counts through the options like an odometer, the first file turning fastest: files with 2
    // and 3 options give 6 states, (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). With no files there
    // is one empty state.
    void AddStates(size_t point) {
        for (size_t file = 0; file < tracks_.size(); ++file) {
            Refresh(file);
        }
        std::vector<uint32_t> state(tracks_.size());
        std::vector<size_t> digit(tracks_.size(), 0);
        std::set<size_t> here;
        for (;;) {
            for (size_t file = 0; file < tracks_.size(); ++file) {
                state[file] = tracks_[file].options[digit[file]];
            }
            ++out_.built;
            // The number stored is the position the state takes if it is new, so the push below
            // must come before the next emplace.
            const auto [found, fresh] = seen_.emplace(state, out_.states.size());
            if (fresh) {
                std::vector<std::string> how(tracks_.size());
                for (size_t file = 0; file < tracks_.size(); ++file) {
                    how[file] = tracks_[file].how[digit[file]];
                }
                out_.states.push_back({state, std::move(how), point});
            }
            here.insert(found->second);
            size_t file = 0;
            while (file < tracks_.size() && ++digit[file] == tracks_[file].options.size()) {
                digit[file++] = 0;
            }
            // Every digit has rolled over, so all combinations are done. One list is added per
            // call, which keeps `at` indexed by crash point.
            if (file == tracks_.size()) {
                out_.at.emplace_back(here.begin(), here.end());
                return;
            }
        }
    }

    const std::vector<Event>& events_;
    const Bounds& bounds_;
    CrashStates& out_;
    std::vector<Track> tracks_;
    std::map<std::string, size_t> index_;
    // Per file, from an image's hash to the indices of the images that share it.
    std::vector<std::unordered_map<size_t, std::vector<uint32_t>>> interned_;
    std::map<std::vector<uint32_t>, size_t> seen_;
};

}  // namespace

CrashStates EnumerateCrashStates(const std::map<std::string, Image>& initial,
                                 const std::vector<Event>& events, const Bounds& bounds) {
    CrashStates states;
    // The enumerator holds references to the events, the bounds and `states`, and is gone before
    // the return.
    Enumerator(initial, events, bounds, states).Run();
    return states;
}

std::string Describe(const Event& event) {
    const std::string name = BaseName(event.path);
    switch (event.op) {
        case Op::kCreate:
            return (event.existed ? "empty " : "create ") + name;
        case Op::kWrite:
            return "write " + name + " at " + std::to_string(event.offset) + ", " +
                   std::to_string(event.bytes.size()) + " bytes";
        case Op::kFlush:
            return "flush " + name;
        case Op::kCut:
            return "cut " + name + " at " + std::to_string(event.offset);
        case Op::kRename:
            return "rename " + name + " to " + BaseName(event.target);
        case Op::kFolderFlush:
            // The full path is used because the last component of "/" would be empty.
            return "flush folder " + event.path;
        case Op::kRemove:
            return "remove " + name;
    }
    return "unknown operation on " + name;
}

}  // namespace clipwerk::test::crash
