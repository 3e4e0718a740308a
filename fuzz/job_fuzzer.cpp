// A whole divide and a whole combine on a file made of the input's bytes. The first bytes choose
// the job: piece count and lengths, in place or not, a stop request before the start, and a
// file operation that fails. Beyond no crash, no hang and no leak: every file reported finished
// holds exactly what it should, a failure is always announced, and an input is changed only
// where the job may change it.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "fuzz/job_oracle.h"
#include "platform/faults.h"
#include "platform/narrow.h"
#include "platform/volume.h"

namespace clipwerk::fuzz {
namespace {

namespace faults = platform::faults;

constexpr UINT kDoneMessage = 0x8001;
constexpr UINT kEventMessage = 0x8002;
constexpr size_t kPrefixBytes = 9;

struct Choice {
    int pieces = 2;
    bool divideInPlace = false;
    bool combineInPlace = false;
    bool stopDivide = false;
    bool stopCombine = false;
    faults::Kind faultKind = faults::Kind::kFail;
    uint8_t divideFault = 0;  // the file operation that fails, 0 for none
    uint8_t combineFault = 0;
    uint16_t lengths[3] = {};
};

Choice Decode(const uint8_t* data) {
    Choice c;
    c.pieces = (data[0] & 1) ? 3 : 2;
    c.divideInPlace = (data[0] & 2) != 0;
    c.combineInPlace = (data[0] & 4) != 0;
    c.stopDivide = (data[0] & 8) != 0;
    c.stopCombine = (data[0] & 16) != 0;
    c.faultKind = (data[0] & 32) ? faults::Kind::kShortWrite : faults::Kind::kFail;
    c.divideFault = data[1];
    c.combineFault = data[2];
    for (int i = 0; i < 3; ++i) {
        c.lengths[i] = static_cast<uint16_t>(data[3 + 2 * i] | (data[4 + 2 * i] << 8));
    }
    return c;
}

// The process's folder, registry and client window, made once.
struct Environment {
    std::string dir;
    HWND window = nullptr;

    std::string File(const char* name) const { return dir + "/" + name; }
};

Environment& Env() {
    static Environment env;
    return env;
}

void SetUp() {
    // libFuzzer's child processes may end without running exit handlers, so the folder lives
    // under $TMPDIR, which fuzz/run points at a folder of its own and removes afterwards.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/clipwerk-fuzz-XXXXXX";
    Require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    Environment& env = Env();
    env.dir = pattern;
    const std::string registry = env.File("registry.reg");
    std::ofstream(registry) << "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin]\n"
                               "\"QuorlinLogModulePath\"=\"" CLIPWERK_FUZZ_LOG_MODULE "\"\n";
    ::setenv("CLIPWERK_REGISTRY", registry.c_str(), 1);
    // Held for the whole run, so that the relay's load and release per message stay cheap.
    Require(::dlopen(CLIPWERK_FUZZ_LOG_MODULE, RTLD_NOW) != nullptr, "no log module");
    // Nothing may depend on the real disk: every volume has room.
    platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
        space->availableToUser = space->free = space->total = uint64_t{1} << 40;
        return true;
    });
    env.window = ClipwerkCreateWindow();
    Require(env.window != nullptr, "no client window");
}

void Cleanup() {
    std::error_code ignored;
    std::filesystem::remove_all(Env().dir, ignored);
}

struct Posted {
    UINT message;
    WPARAM code;
    LPARAM lParam;
};

std::vector<Posted> Drain() {
    std::vector<Posted> posted;
    MSG msg{};
    while (ClipwerkGetMessage(Env().window, &msg, 0) == 1) {
        posted.push_back({msg.message, msg.wParam, msg.lParam});
    }
    return posted;
}

class Object {
public:
    Object() {
        Require(SUCCEEDED(ClipwerkCreateObject(&object_)), "no object");
        object_->SetClientHwnd(Env().window);
        object_->SetMessageSize(2);
        object_->SetMessageId(MSGIDX_FILE_DONE, kDoneMessage);
        object_->SetMessageId(MSGIDX_EVENT, kEventMessage);
        object_->SetAutoStopDiskRemainSize(0);
    }
    ~Object() { object_->Release(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    IClipwerk* operator->() const { return object_; }

    // The job's outcome once the progress query no longer reports it running.
    HRESULT Wait() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        USHORT percent = 0;
        HRESULT hr = object_->GetCurrentProgress(&percent);
        while (hr == S_OK) {
            Require(std::chrono::steady_clock::now() < deadline, "a job did not end");
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            hr = object_->GetCurrentProgress(&percent);
        }
        return hr;
    }

private:
    IClipwerk* object_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(const std::string& text) {
        const std::u16string wide = platform::ToWide(text);
        value_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    ~Bstr() { SysFreeString(value_); }
    Bstr(Bstr&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return value_; }

private:
    BSTR value_ = nullptr;
};

void Arm(uint8_t operation, faults::Kind kind) {
    if (operation != 0) {
        faults::Arm(operation, kind, EIO);
    }
}

// A job's end as its messages tell it: the turns of the finished files, 1, 2, ... in order,
// and whether an event followed them.
struct Outcome {
    HRESULT result = S_OK;
    std::vector<LPARAM> done;
    std::vector<Posted> events;
};

Outcome Collect(HRESULT result) {
    Outcome outcome;
    outcome.result = result;
    for (const Posted& posted : Drain()) {
        if (posted.code == NOTIFY_FILE_DONE) {
            Require(posted.message == kDoneMessage, "a finished file on the event message");
            Require(outcome.events.empty(), "a finished file after an event");
            outcome.done.push_back(posted.lParam);
            Require(posted.lParam == static_cast<LPARAM>(outcome.done.size()),
                    "finished files out of turn");
        } else {
            Require(posted.message == kEventMessage, "an event on the finished-file message");
            outcome.events.push_back(posted);
        }
    }
    Require(outcome.events.size() <= 1, "more than one event for a job");
    Require(result == S_FALSE || result == E_FAIL, "a job ended with an unknown result");
    Require(result != E_FAIL || !outcome.events.empty(), "a failed job announced nothing");
    return outcome;
}

// Not in place turn t is output t - 1; in place turns 1 to n - 1 are outputs n - 1 down to 1
// and turn n is the source.
size_t OutputOfTurn(size_t turn, size_t n, bool inPlace) { return inPlace ? n - turn : turn - 1; }

void CheckDivideOutcome(const Choice& c, std::span<const uint8_t> file, const Parsed& parsed,
                        const std::vector<Piece>& plan, const std::vector<std::string>& outputs,
                        const Outcome& outcome) {
    const size_t n = outputs.size();
    const std::string& source = Env().File("src.wav");
    for (const LPARAM turn : outcome.done) {
        const size_t k = OutputOfTurn(static_cast<size_t>(turn), n, c.divideInPlace);
        Bytes audio;
        Require(Slice(file, plan[k].offset, plan[k].bytes, &audio),
                "a file was reported finished with audio the source does not hold");
        if (c.divideInPlace && k == 0) {
            CheckPatchedFile(source, file, parsed, audio);
        } else {
            CheckCanonicalFile(outputs[k], parsed, audio);
        }
    }
    const bool sourceCut = c.divideInPlace && outcome.done.size() == n;
    if (!sourceCut && (!c.divideInPlace || c.divideFault == 0)) {
        Require(ReadAll(source) == Bytes(file.begin(), file.end()), "the source was changed");
    }
    if (c.divideFault != 0) {
        return;
    }
    // Without a failing operation the outcome follows from the plan and the file alone.
    const bool emptyPiece =
        std::any_of(plan.begin(), plan.end(), [](const Piece& p) { return p.bytes == 0; });
    const Piece& last = plan.back();
    const bool audioPresent = last.offset + last.bytes <= file.size();
    if (emptyPiece) {
        Require(outcome.result == E_FAIL && outcome.done.empty() &&
                    outcome.events[0].code == NOTIFY_BAD_SEGMENT,
                "a plan with an empty piece was not refused");
        for (size_t k = c.divideInPlace ? 1 : 0; k < n; ++k) {
            Require(!Exists(outputs[k]), "an output was created for a refused plan");
        }
    } else if (c.stopDivide) {
        Require(outcome.result == S_FALSE && outcome.done.empty() && outcome.events.size() == 1 &&
                    outcome.events[0].code == NOTIFY_STOPPED && outcome.events[0].lParam == 1,
                "a stop before the start did not end the divide at its first output");
        const size_t first = c.divideInPlace ? n - 1 : 0;
        // Nothing stood at its name, and the stop made it and wrote nothing into it.
        Require(!Exists(outputs[first]), "the output met by the stop was left behind");
    } else {
        Require((outcome.result == S_FALSE) == audioPresent,
                "a divide's outcome does not follow from the audio present");
        Require(outcome.result == E_FAIL || outcome.done.size() == n,
                "a successful divide did not finish every file");
    }
}

void RunDivide(const Choice& c, std::span<const uint8_t> file) {
    const std::string source = Env().File("src.wav");
    std::vector<std::string> outputs = {c.divideInPlace ? source : Env().File("p1.wav"),
                                        Env().File("p2.wav"), Env().File("p3.wav")};
    outputs.resize(static_cast<size_t>(c.pieces));
    for (const char* name : {"p1.wav", "p2.wav", "p3.wav"}) {
        Remove(Env().File(name));
    }
    WriteAll(source, file);
    const Parsed parsed = Parse(file);

    Object object;
    Bstr sourceName(source);
    std::vector<Bstr> names;
    names.reserve(outputs.size());
    std::vector<BSTR> pointers;
    for (const std::string& output : outputs) {
        pointers.push_back(names.emplace_back(output).get());
    }
    ULONG lengths[3] = {c.lengths[0], c.lengths[1], c.lengths[2]};
    Arm(c.divideFault, c.faultKind);
    const HRESULT prepared =
        object->InitMultiDivideWave(sourceName.get(), c.pieces, pointers.data(), lengths);
    if (prepared != S_OK) {
        faults::Disarm();
        Require(c.divideFault != 0 || !parsed.accepted ||
                    PlanDivide(parsed, {c.lengths, outputs.size()}).empty(),
                "a divide of an accepted file and a fitting plan was refused");
        Require(ReadAll(source) == Bytes(file.begin(), file.end()),
                "a refused divide changed the source");
        Require(Drain().empty(), "a divide preparation posted a message");
        return;
    }
    Require(parsed.accepted, "a divide was prepared on a file the reader rejects");
    const std::vector<Piece> plan = PlanDivide(parsed, {c.lengths, outputs.size()});
    Require(!plan.empty(), "a divide was prepared with lengths longer than the source");
    if (c.stopDivide) {
        object->StopProcess();
    }
    Require(object->DoMultiDivide() == S_OK, "a prepared divide did not start");
    const Outcome outcome = Collect(object.Wait());
    faults::Disarm();
    CheckDivideOutcome(c, file, parsed, plan, outputs, outcome);
}

void CheckCombineOutcome(const Choice& c, std::span<const uint8_t> file, const Parsed& parsed,
                         const Outcome& outcome) {
    const Bytes original(file.begin(), file.end());
    const std::string first = Env().File("a.wav");
    const std::string output = c.combineInPlace ? first : Env().File("c.wav");
    Require(ReadAll(Env().File("b.wav")) == original, "a combine changed a later input");
    if (!c.combineInPlace) {
        Require(ReadAll(first) == original, "a combine into a new file changed its first input");
    }
    // Only whole frames are copied: an incomplete one would shift every sample behind it.
    Bytes audio;
    const bool audioPresent =
        Slice(file, parsed.positions.data, wave::WholeFrameBytes(parsed.info), &audio);
    if (outcome.result == S_FALSE) {
        Require(outcome.done.empty() && outcome.events.empty(), "a successful combine posted");
        Bytes expected;
        if (c.combineInPlace) {
            Require(audioPresent, "a combine in place succeeded behind audio its input lacks");
            expected = audio;
        }
        if (!c.stopCombine) {
            Require(audioPresent, "a combine succeeded with audio its inputs lack");
            expected.insert(expected.end(), audio.begin(), audio.end());
            if (!c.combineInPlace) {
                expected.insert(expected.end(), audio.begin(), audio.end());
            }
        }
        // A target that nothing was appended to (a stop before anything was written, or a
        // later input without a whole frame) may stay as it was, a chunk behind its audio
        // included.
        const bool nothingAppended = c.stopCombine || audio.empty();
        if (c.combineInPlace && !(nothingAppended && ReadAll(output) == original)) {
            CheckPatchedFile(output, file, parsed, expected);
        } else if (!c.combineInPlace) {
            CheckCanonicalFile(output, parsed, expected);
        }
    }
    if (outcome.result == E_FAIL && c.combineInPlace) {
        // A failure puts the first input back as it was before it is reported; a single
        // injected fault cannot also meet the steps that put it back.
        Require(ReadAll(first) == original,
                "a failed combine in place did not put its target back");
    }
    if (c.combineFault == 0 && !c.stopCombine) {
        Require((outcome.result == S_FALSE) == audioPresent,
                "a combine's outcome does not follow from the audio present");
    }
}

void RunCombine(const Choice& c, std::span<const uint8_t> file) {
    const std::string first = Env().File("a.wav");
    const std::string second = Env().File("b.wav");
    const std::string output = c.combineInPlace ? first : Env().File("c.wav");
    Remove(Env().File("c.wav"));
    WriteAll(first, file);
    WriteAll(second, file);
    const Parsed parsed = Parse(file);

    Object object;
    Bstr firstName(first);
    Bstr secondName(second);
    Bstr outputName(output);
    BSTR inputs[2] = {firstName.get(), secondName.get()};
    Arm(c.combineFault, c.faultKind);
    const HRESULT prepared = object->InitMultiCombineWave(inputs, 2, outputName.get());
    if (prepared != S_OK) {
        faults::Disarm();
        // The output may hold at most 2^31 bytes.
        const uint64_t header = c.combineInPlace ? parsed.positions.data : 44;
        const bool tooLarge = 2 * uint64_t{parsed.info.dwDataSize} + header > (uint64_t{1} << 31);
        Require(c.combineFault != 0 || !parsed.accepted || tooLarge,
                "a combine of two accepted files was refused");
        Require(ReadAll(first) == Bytes(file.begin(), file.end()) &&
                    ReadAll(second) == Bytes(file.begin(), file.end()),
                "a refused combine changed an input");
        Require(!Exists(Env().File("c.wav")), "a refused combine created its output");
        Drain();
        return;
    }
    Drain();
    Require(parsed.accepted, "a combine was prepared on a file the reader rejects");
    if (c.stopCombine) {
        object->StopProcess();
    }
    Require(object->DoMultiCombine() == S_OK, "a prepared combine did not start");
    const Outcome outcome = Collect(object.Wait());
    faults::Disarm();
    CheckCombineOutcome(c, file, parsed, outcome);
}

}  // namespace
}  // namespace clipwerk::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    clipwerk::fuzz::SetUp();
    std::atexit(clipwerk::fuzz::Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < clipwerk::fuzz::kPrefixBytes) {
        return -1;
    }
    const clipwerk::fuzz::Choice choice = clipwerk::fuzz::Decode(data);
    const std::span<const uint8_t> file(data + clipwerk::fuzz::kPrefixBytes,
                                        size - clipwerk::fuzz::kPrefixBytes);
    clipwerk::fuzz::RunDivide(choice, file);
    clipwerk::fuzz::RunCombine(choice, file);
    return 0;
}
