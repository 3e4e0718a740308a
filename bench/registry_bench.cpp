// The registry file with 40,000 keys, as a machine with many registered classes has: its parse,
// registering and unregistering the library into it, the log module's path as every log line
// asks for it, and a divide preparation that fails on a missing source and logs on the way.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/bench_files.h"
#include "clipwerk/clipwerk.h"
#include "platform/posix/registry_file.h"

namespace clipwerk::bench {
namespace {

constexpr int kKeys = 40000;
const char kQuorlin[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin";

// Classes with a server each, the way registration writes them, in pairs of keys.
std::string ManyKeys(int keys) {
    std::string text = "Windows Registry Editor Version 5.00\n\n; many classes\n";
    char line[160];
    for (int i = 0; i < keys / 2; ++i) {
        std::snprintf(line, sizeof line,
                      "\n[HKEY_CLASSES_ROOT\\CLSID\\{%08X-0000-4000-8000-000000000000}]\n"
                      "@=\"Class %d\"\n\"Flags\"=dword:%08x\n",
                      i, i, i);
        text += line;
        std::snprintf(line, sizeof line,
                      "\n[HKEY_CLASSES_ROOT\\CLSID\\{%08X-0000-4000-8000-000000000000}"
                      "\\InprocServer32]\n@=\"/usr/lib/class%d.so\"\n",
                      i, i);
        text += line;
    }
    return text;
}

// A registry file of `keys` keys in a fresh folder, named by $CLIPWERK_REGISTRY.
class ManyKeysFile {
public:
    explicit ManyKeysFile(int keys) : path_(folder_.File("registry.reg")), text_(ManyKeys(keys)) {
        ok_ = !folder_.path().empty() && WriteWholeFile(path_, Bytes(text_.begin(), text_.end())) &&
              ::setenv("CLIPWERK_REGISTRY", path_.c_str(), 1) == 0;
    }
    ~ManyKeysFile() { ::unsetenv("CLIPWERK_REGISTRY"); }
    ManyKeysFile(const ManyKeysFile&) = delete;
    ManyKeysFile& operator=(const ManyKeysFile&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    const std::string& text() const { return text_; }

private:
    BenchFolder folder_;
    std::string path_;
    std::string text_;
    bool ok_ = false;
};

void Parse(benchmark::State& state) {
    const std::string text = ManyKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        platform::RegistryFile registry("/nonexistent/registry.reg");
        if (!registry.LoadText(text)) {
            state.SkipWithError("the text did not parse");
            break;
        }
        benchmark::DoNotOptimize(registry);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One round is what `clipwerk register` and `clipwerk unregister` do: load, edit, save, twice.
void RegisterAndUnregister(benchmark::State& state) {
    ManyKeysFile file(static_cast<int>(state.range(0)));
    if (!file.ok()) {
        state.SkipWithError("no registry file");
        return;
    }
    for (auto _ : state) {
        if (DllRegisterServer() != S_OK || DllUnregisterServer() != S_OK) {
            state.SkipWithError(ClipwerkRegistryError());
            break;
        }
    }
}

// The log relay's query. A file changed in the last moments is read anew every time, so the
// file is left to settle first: then only its stamp is looked at.
void LogModulePath(benchmark::State& state) {
    ManyKeysFile file(static_cast<int>(state.range(0)));
    if (!file.ok()) {
        state.SkipWithError("no registry file");
        return;
    }
    if (state.range(1) == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
    }
}

// Names here are ASCII, so widening byte by byte is exact.
BSTR Wide(const std::string& name) {
    const std::u16string wide(name.begin(), name.end());
    return SysAllocString(wide.c_str());
}

void FailedDividePreparation(benchmark::State& state) {
    ManyKeysFile file(static_cast<int>(state.range(0)));
    IClipwerk* object = nullptr;
    if (!file.ok() || ClipwerkCreateObject(&object) != S_OK) {
        state.SkipWithError("no registry file or no object");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    BSTR source = Wide(file.path() + ".missing.wav");
    BSTR output = Wide(file.path() + ".piece.wav");
    BSTR outputs[] = {output};
    ULONG lengths[] = {0};
    for (auto _ : state) {
        if (object->InitMultiDivideWave(source, 1, outputs, lengths) == S_OK) {
            state.SkipWithError("the preparation found a source that is not there");
            break;
        }
    }
    SysFreeString(source);
    SysFreeString(output);
    object->Release();
}

BENCHMARK(Parse)->Name("Registry/parse")->Arg(kKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(RegisterAndUnregister)
    ->Name("Registry/register_unregister")
    ->Arg(kKeys)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LogModulePath)
    ->Name("Registry/log_module_path")
    ->ArgNames({"keys", "settled"})
    ->Args({kKeys, 0})
    ->Args({kKeys, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FailedDividePreparation)
    ->Name("Registry/failed_divide_preparation")
    ->Arg(kKeys)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace clipwerk::bench
