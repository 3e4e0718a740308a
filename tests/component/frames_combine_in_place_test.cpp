// The frame-exact interface's combine with the first input as the output: the first input keeps
// every byte of its header but its sizes, the others' audio follows its own, and the sizes count
// it all, in a RIFF, RF64 or BW64 file alike. A stop and the free-space floor leave the first
// input as it was, byte for byte; a RIFF file that would outgrow 4 GiB without a JUNK chunk to
// become ds64 is refused before anything is written. Read by the test's own chunk walk.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "component/clipwerk.h"
#include "component/frames_combine.h"
#include "platform/volume.h"
#include "tests/support/space_clock.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

uint64_t GetU64(const Bytes& bytes, size_t offset) {
    return GetU32(bytes, offset) | uint64_t{GetU32(bytes, offset + 4)} << 32;
}

// The audio a file's sizes count, its 32-bit fields deferring to ds64 in RF64 and BW64, and
// where it begins; nothing when a size runs past the file.
struct Counted {
    bool read = false;
    uint64_t dataPos = 0;
    uint64_t riffEnd = 0;
    Bytes audio;
};

Counted Count(const Bytes& file) {
    Counted counted;
    const std::string container(file.begin(), file.begin() + 4);
    const bool sixty4 = container == "RF64" || container == "BW64";
    const uint32_t riff = GetU32(file, 4);
    counted.riffEnd = (sixty4 && riff == 0xFFFFFFFFu ? GetU64(file, 20) : riff) + 8;
    for (uint64_t at = 12; at + 8 <= counted.riffEnd && at + 8 <= file.size();) {
        const std::string id(file.begin() + at, file.begin() + at + 4);
        uint64_t size = GetU32(file, at + 4);
        if (id == "data") {
            size = sixty4 && size == 0xFFFFFFFFu ? GetU64(file, 28) : size;
            if (at + 8 + size > counted.riffEnd || at + 8 + size > file.size()) {
                return counted;
            }
            counted.read = true;
            counted.dataPos = at + 8;
            counted.audio.assign(file.begin() + at + 8, file.begin() + at + 8 + size);
            return counted;
        }
        at += 8 + size + size % 2;
    }
    return counted;
}

struct Layout {
    const char* name;
    PcmFormat format;
    Bytes (*make)(const PcmFormat& format, const Bytes& audio);
};

void PrintTo(const Layout& value, std::ostream* out) { *out << value.name; }

Bytes Plain(const PcmFormat& format, const Bytes& audio) {
    return WaveBuilder().Fmt(format).Data(audio).Build();
}

Bytes Extensible(const PcmFormat& format, const Bytes& audio) {
    return WaveBuilder().Chunk("fmt ", ExtensibleFmtBody(format, 24, 0x3F, 1)).Data(audio).Build();
}

Bytes FloatWithFact(const PcmFormat& format, const Bytes& audio) {
    return WaveBuilder()
        .Fmt(format)
        .Fact(static_cast<uint32_t>(audio.size() / format.blockAlign))
        .Data(audio)
        .Build();
}

Bytes Recorder(const PcmFormat& format, const Bytes& audio) {
    return WaveBuilder()
        .Chunk("JUNK", Bytes(28, 0))
        .Chunk("bext", BextBody(172800000))
        .Chunk("iXML", Bytes(41, 'x'))
        .Fmt(format)
        .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 3"}}))
        .Data(audio)
        .Build();
}

// An RF64 or BW64 file: every size in ds64, or (`own32`) the 32-bit fields holding them.
Bytes Sixty4(const std::string& id, const PcmFormat& format, const Bytes& audio, bool own32) {
    const uint64_t riff = 4 + 36 + 24 + 8 + audio.size() + audio.size() % 2;
    return WaveBuilder()
        .Container(id)
        .RiffSize(own32 ? static_cast<uint32_t>(riff) : 0xFFFFFFFFu)
        .Chunk("ds64", Ds64Body(riff, audio.size(), audio.size() / format.blockAlign))
        .Fmt(format)
        .DataClaiming(own32 ? static_cast<uint32_t>(audio.size()) : 0xFFFFFFFFu, audio)
        .Build();
}

Bytes Rf64(const PcmFormat& format, const Bytes& audio) {
    return Sixty4("RF64", format, audio, false);
}
Bytes Rf64Own32(const PcmFormat& format, const Bytes& audio) {
    return Sixty4("RF64", format, audio, true);
}
Bytes Bw64(const PcmFormat& format, const Bytes& audio) {
    return Sixty4("BW64", format, audio, false);
}

const Layout kLayouts[] = {
    {"pcm16_stereo", PcmFormat::Stereo44k(), Plain},
    {"extensible_24bit_6ch", PcmFormat::Of(0xFFFE, 6, 48000, 24), Extensible},
    {"float32_with_fact", PcmFormat::Of(3, 2, 44100, 32), FloatWithFact},
    {"pcm8_mono_odd", PcmFormat::Of(1, 1, 8000, 8), Plain},
    {"junk_bext_ixml_list_before_data", PcmFormat::Of(1, 2, 48000, 24), Recorder},
    {"rf64", PcmFormat::Of(1, 2, 48000, 24), Rf64},
    {"rf64_sizes_in_32_bits", PcmFormat::Of(1, 2, 48000, 24), Rf64Own32},
    {"bw64", PcmFormat::Of(1, 1, 48000, 16), Bw64},
};

class InPlace : public ::testing::TestWithParam<Layout> {
protected:
    InPlace() { object()->SetAutoStopDiskRemainSize(0); }

    component::CClipwerk* object() { return static_cast<component::CClipwerk*>(object_.get()); }

    // Three inputs of `frames` frames each (odd counts, so that 8-bit mono pads); the first is
    // the output.
    void Make(const Layout& layout, uint32_t frames) {
        for (uint32_t i = 0; i < 3; ++i) {
            audio_.push_back(PatternAudio((frames + i) * layout.format.blockAlign, i + 3));
            names_.push_back(dir_.File("in" + std::to_string(i) + ".wav"));
            WriteFile(names_.back(), layout.make(layout.format, audio_.back()));
        }
        first_ = ReadFile(names_[0]);
    }

    HRESULT Prepare() {
        BstrArray names(names_);
        Bstr output(names_[0]);
        return object()->InitCombineAnyLayout(names.data(), names.size(), output.get());
    }

    HRESULT Run() {
        const HRESULT prepared = Prepare();
        if (FAILED(prepared)) {
            return prepared;
        }
        EXPECT_EQ(S_OK, object_->DoMultiCombine());
        return WaitForJob(object_.get());
    }

    Bytes All() const {
        Bytes all;
        for (const Bytes& part : audio_) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    TempDir dir_;
    ObjectRef object_;
    std::vector<Bytes> audio_;
    std::vector<std::string> names_;
    Bytes first_;
};

TEST_P(InPlace, TheFirstInputKeepsItsHeaderAndHoldsEveryInputsAudio) {
    ASSERT_NO_FATAL_FAILURE(Make(GetParam(), 1001));
    ASSERT_EQ(S_FALSE, Run());
    const Bytes file = ReadFile(names_[0]);
    const Counted counted = Count(file);
    ASSERT_TRUE(counted.read);
    const Counted was = Count(first_);
    EXPECT_EQ(was.dataPos, counted.dataPos);
    EXPECT_TRUE(counted.audio == All());
    EXPECT_EQ(counted.riffEnd, file.size()) << "it does not end behind its audio";
    EXPECT_EQ(counted.dataPos + All().size() + All().size() % 2, file.size());
    // Every header byte but the size fields is the first input's.
    Bytes header(file.begin(), file.begin() + counted.dataPos);
    Bytes wasHeader(first_.begin(), first_.begin() + was.dataPos);
    for (const uint64_t at : {uint64_t{4}, counted.dataPos - 4}) {
        SetU32(header, static_cast<size_t>(at), 0);
        SetU32(wasHeader, static_cast<size_t>(at), 0);
    }
    const std::string container(file.begin(), file.begin() + 4);
    if (container != "RIFF") {
        // The ds64 sizes, and a RIFF size that now defers to them.
        std::fill(header.begin() + 20, header.begin() + 44, 0);
        std::fill(wasHeader.begin() + 20, wasHeader.begin() + 44, 0);
    }
    for (uint64_t at = 12; at + 12 <= counted.dataPos; at += 8 + GetU32(first_, at + 4)) {
        if (std::string(first_.begin() + at, first_.begin() + at + 4) == "fact") {
            EXPECT_EQ(All().size() / GetParam().format.blockAlign, GetU32(file, at + 8));
            SetU32(header, static_cast<size_t>(at + 8), 0);
            SetU32(wasHeader, static_cast<size_t>(at + 8), 0);
        }
    }
    EXPECT_TRUE(header == wasHeader) << "its header changed beyond its sizes";
    EXPECT_EQ(std::string(first_.begin(), first_.begin() + 4), container);
    if (container != "RIFF") {
        EXPECT_EQ(All().size() / GetParam().format.blockAlign, GetU64(file, 36))
            << "the ds64 sample count";
    }
}

// The stop comes at the third query of the space, inside the second input's copy; the floor is
// crossed there in the other run. Either way the first input is as it was, byte for byte.
TEST_P(InPlace, AStopOrTheFloorLeaveTheFirstInputAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Make(GetParam(), 48000 * 3 + 1));
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "the floor crossed");
        WriteFile(names_[0], first_);
        SpaceClock clock{SpaceClock::Mode::kGapAtEveryReading};
        std::atomic<int> calls{0};
        std::atomic<uint64_t> freeMB{100000};
        platform::SetVolumeSpaceHook([&](const std::string&, platform::VolumeSpace* space) {
            if (++calls == 3) {
                stop ? static_cast<void>(object_->StopProcess()) : freeMB.store(10);
            }
            space->availableToUser = freeMB.load() << 20;
            return true;
        });
        object()->SetAutoStopDiskRemainSize(50);
        const HRESULT ended = Run();
        platform::SetVolumeSpaceHook(nullptr);
        EXPECT_EQ(stop ? S_FALSE : E_FAIL, ended);
        EXPECT_EQ(stop ? component::CClipwerk::kJobStopped : component::CClipwerk::kJobFailed,
                  object()->CurrentJobState());
        EXPECT_TRUE(ReadFile(names_[0]) == first_) << "it is not as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, InPlace, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// A RIFF first input that the combine would take past 4 GiB: refused at the preparation, with
// the reason, when it has no JUNK chunk first; taken when it has one. The second input's audio
// is a hole, so nothing of it takes room on the disk, and no job is run.
TEST(InPlaceGrowth, PastFourGiBARiffFileNeedsItsJunkRoom) {
    TempDir dir;
    const PcmFormat format = PcmFormat::Stereo44k();
    const std::string large = dir.File("large.wav");
    const uint32_t bytes = 0xFFFFFF00u;
    WriteFile(large,
              WaveBuilder().Fmt(format).DataClaiming(bytes, {}).RiffSize(36 + bytes).Build());
    ASSERT_EQ("", GrowFile(large, 44 + uint64_t{bytes}));
    const Bytes audio = PatternAudio(4000);
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "with a JUNK chunk first" : "without one");
        const std::string first = dir.File(room ? "roomy.wav" : "tight.wav");
        const Bytes made =
            room ? WaveBuilder().Chunk("JUNK", Bytes(28, 0)).Fmt(format).Data(audio).Build()
                 : CanonicalWave(format, audio);
        WriteFile(first, made);
        ObjectRef object;
        auto* clipwerk = static_cast<component::CClipwerk*>(object.get());
        clipwerk->SetAutoStopDiskRemainSize(0);
        BstrArray names({first, large});
        Bstr output(first);
        const HRESULT prepared =
            clipwerk->InitCombineAnyLayout(names.data(), names.size(), output.get());
        if (room) {
            // Only the room on the disk may refuse it.
            if (FAILED(prepared)) {
                EXPECT_NE(std::string::npos, clipwerk->LastFailureSentence().find("free space"))
                    << clipwerk->LastFailureSentence();
            }
        } else {
            EXPECT_EQ(E_FAIL, prepared);
            const std::string sentence = clipwerk->LastFailureSentence();
            EXPECT_NE(std::string::npos, sentence.find("JUNK")) << sentence;
            EXPECT_NE(std::string::npos, sentence.find(first)) << sentence;
        }
        EXPECT_TRUE(ReadFile(first) == made);
    }
}

// The planned steps of a RIFF file's growth past 4 GiB: the ds64 sizes of its own audio into
// the JUNK room, the id ds64, the id RF64, the 32-bit fields deferred, then the new sizes.
// Without the room it is refused.
TEST(InPlaceGrowth, ARiffFileBecomesRf64OfItsOwnAudioBeforeItGrows) {
    wave::WaveLayout layout;
    layout.container = wave::Container::kRiff;
    layout.format.blockAlign = 4;
    layout.data.offset = 72;
    layout.data.size = 4000;
    component::TargetFields fields;
    fields.riff = 72 + 8 + 4000 - 8;
    fields.data = 4000;
    fields.room = true;
    fields.roomBytes.assign(28, 0);
    component::FramesTarget target;
    const uint64_t combined = uint64_t{5} << 30;
    ASSERT_EQ(component::TargetPlan::kOk,
              component::PlanTargetSteps(layout, fields, combined, &target));
    ASSERT_EQ(5u, target.steps.size());
    const auto offsets = [&](size_t k) {
        std::vector<uint64_t> at;
        for (const wave::Patch& patch : target.steps[k].write) {
            at.push_back(patch.offset);
        }
        return at;
    };
    EXPECT_EQ((std::vector<uint64_t>{20}), offsets(0));
    EXPECT_EQ((std::vector<uint64_t>{12}), offsets(1));
    EXPECT_EQ((std::vector<uint64_t>{0}), offsets(2));
    EXPECT_EQ((std::vector<uint64_t>{76}), offsets(3));
    // The three ds64 sizes side by side, in one write of the first sector.
    EXPECT_EQ((std::vector<uint64_t>{20}), offsets(4));
    EXPECT_EQ(24u, target.steps[4].write[0].bytes.size());
    // The ds64 body first holds the own audio's sizes.
    const Bytes body(target.steps[0].write[0].bytes.begin(), target.steps[0].write[0].bytes.end());
    EXPECT_EQ(fields.riff, GetU64(body, 0));
    EXPECT_EQ(4000u, GetU64(body, 8));
    EXPECT_EQ(1000u, GetU64(body, 16));
    fields.room = false;
    EXPECT_EQ(component::TargetPlan::kNoRoom,
              component::PlanTargetSteps(layout, fields, combined, &target));
}

}  // namespace
}  // namespace clipwerk::test
