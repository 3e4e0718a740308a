// Says where the audio of a file came from, stretch by stretch: a range of one of the known
// sources, a run of zeros, or frames of no known source. A test that finds a file holding the
// wrong audio prints this, so that a lost or mixed stretch shows at a glance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/wave_builder.h"

namespace clipwerk::test {

class AudioOrigins {
public:
    AudioOrigins(uint32_t frameBytes, uint32_t rate) : frameBytes_(frameBytes), rate_(rate) {}

    // `audio` must outlive this object; its frames should differ (PatternAudio's do).
    void Add(const std::string& name, const Bytes* audio) {
        sources_.push_back({name, audio});
        index_.clear();
    }

    // One line such as "A.wav 0.000-1.000 s, zeros 0.250 s, X.wav 0.000-20.000 s".
    std::string Describe(const Bytes& audio) const {
        if (index_.empty()) {
            BuildIndex();
        }
        std::string text;
        size_t at = 0;
        while (at + frameBytes_ <= audio.size()) {
            const size_t from = at;
            std::string part;
            if (ZeroFrame(audio, at)) {
                at = SkipWhile(audio, at, [&](size_t p) { return ZeroFrame(audio, p); });
                part = "zeros " + Seconds(at - from) + " s";
            } else if (const auto found = index_.find(Key(audio, at)); found != index_.end()) {
                part = Follow(audio, found->second, &at);
            } else {
                at = SkipWhile(audio, at, [&](size_t p) {
                    return !ZeroFrame(audio, p) && index_.find(Key(audio, p)) == index_.end();
                });
                part = "unknown " + Seconds(at - from) + " s";
            }
            text += (text.empty() ? "" : ", ") + part;
        }
        if (at < audio.size()) {
            text += (text.empty() ? "" : ", ") + std::to_string(audio.size() - at) +
                    " bytes of a part frame";
        }
        return text.empty() ? "no audio" : text;
    }

private:
    struct Source {
        std::string name;
        const Bytes* audio;
    };
    struct Place {
        size_t source;
        size_t offset;
    };

    // Eight bytes make the key: with pattern audio no two places in the sources share one.
    static uint64_t Key(const Bytes& audio, size_t at) {
        uint64_t key = 0;
        std::memcpy(&key, audio.data() + at, std::min(sizeof key, audio.size() - at));
        return key;
    }

    void BuildIndex() const {
        for (size_t s = 0; s < sources_.size(); ++s) {
            const Bytes& audio = *sources_[s].audio;
            for (size_t at = 0; at + sizeof(uint64_t) <= audio.size(); at += frameBytes_) {
                index_.emplace(Key(audio, at), Place{s, at});
            }
        }
    }

    bool ZeroFrame(const Bytes& audio, size_t at) const {
        return std::all_of(audio.begin() + static_cast<long>(at),
                           audio.begin() + static_cast<long>(at + frameBytes_),
                           [](uint8_t byte) { return byte == 0; });
    }

    template <typename Holds>
    size_t SkipWhile(const Bytes& audio, size_t at, Holds holds) const {
        do {
            at += frameBytes_;
        } while (at + frameBytes_ <= audio.size() && holds(at));
        return at;
    }

    // The whole frames from *at on that agree with the source from `place`; *at moves past them.
    std::string Follow(const Bytes& audio, const Place& place, size_t* at) const {
        const Bytes& source = *sources_[place.source].audio;
        size_t length = 0;
        while (*at + length < audio.size() && place.offset + length < source.size() &&
               audio[*at + length] == source[place.offset + length]) {
            ++length;
        }
        length = std::max<size_t>(length - length % frameBytes_, frameBytes_);
        *at += length;
        return sources_[place.source].name + " " + Seconds(place.offset) + "-" +
               Seconds(place.offset + length) + " s";
    }

    std::string Seconds(size_t bytes) const {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f",
                      static_cast<double>(bytes / frameBytes_) / static_cast<double>(rate_));
        return text;
    }

    uint32_t frameBytes_;
    uint32_t rate_;
    std::vector<Source> sources_;
    mutable std::unordered_map<uint64_t, Place> index_;
};

}  // namespace clipwerk::test
