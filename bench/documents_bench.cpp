#include "files/json_reader.h"
#include "files/key_value_document.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <simdjson.h>
#include <string>

namespace me {
namespace {

// One object of distinct keys in a scattered order ("k<n>": n), about `bytes` long.
std::string distinctKeys(std::size_t bytes) {
    std::string text = "{";
    text.reserve(bytes + 64);
    for (std::uint64_t i = 0; text.size() < bytes; ++i) {
        const std::uint64_t key = (i * 0x9E3779B97F4A7C15u) >> 40; // distinct below 2^24 keys
        if (i > 0)
            text += ',';
        text += "\"k" + std::to_string(key) + "\":" + std::to_string(i % 1000);
    }
    return text + "}";
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The floor is simdjson's own parse of the same bytes, taken in the same iteration; "ratio" is
// the document's read (parse, checks, tree, and freeing it) over that floor.
void readAgainstFloor(benchmark::State& state, const std::string& bytes, bool readable) {
    double floor = 0, ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            simdjson::dom::parser parser;
            // From a view, as the document reads it: simdjson copies it into padded memory.
            benchmark::DoNotOptimize(parser.parse(bytes.data(), bytes.size()).error());
        }
        const auto parsed = std::chrono::steady_clock::now();
        {
            KeyValueDocument document;
            if (document.parseBytes(bytes) != readable)
                state.SkipWithError("the document read otherwise than expected");
        }
        const auto read = std::chrono::steady_clock::now();
        floor += seconds(parsed - start);
        ours += seconds(read - parsed);
        state.SetIterationTime(seconds(read - parsed));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["floor_ms"] = 1000 * floor / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / floor;
}

// Documents at the size cap are refused by the key or the value limit, after the parse that
// the floor also pays for.
void BM_RefuseDistinctKeysAtTheSizeCap(benchmark::State& state) {
    static const std::string bytes = distinctKeys(KeyValueDocument::kMaxFileBytes - 64);
    readAgainstFloor(state, bytes, false);
}
BENCHMARK(BM_RefuseDistinctKeysAtTheSizeCap)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RefuseEmptyObjectsAtTheSizeCap(benchmark::State& state) {
    static const std::string bytes = [] {
        std::string text = "[{}";
        while (text.size() < KeyValueDocument::kMaxFileBytes - 64)
            text += ",{}";
        return text + "]";
    }();
    readAgainstFloor(state, bytes, false);
}
BENCHMARK(BM_RefuseEmptyObjectsAtTheSizeCap)->UseManualTime()->Unit(benchmark::kMillisecond);

// Objects of distinct keys up to the key limit: the time per key stays flat as they grow.
void BM_ReadDistinctKeys(benchmark::State& state) {
    const std::size_t keys = static_cast<std::size_t>(state.range(0));
    std::string bytes = "{\"k0\":0";
    for (std::size_t i = 1; i < keys; ++i)
        bytes += ",\"k" + std::to_string((i * 7919) % keys) + "\":" + std::to_string(i);
    bytes += "}";
    readAgainstFloor(state, bytes, true);
    state.counters["ns_per_key"] = benchmark::Counter(
        static_cast<double>(keys),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadDistinctKeys)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(kMaxJsonKeys)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The most values a document may hold, as objects of 16 keys each: the objects are filled in
// time linear in their members.
void BM_ReadObjectsAtTheValueLimit(benchmark::State& state) {
    const std::size_t members = static_cast<std::size_t>(state.range(0));
    std::string object = "{";
    for (std::size_t i = 0; i < members; ++i)
        object += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    object += "}";
    std::string bytes = "{\"list\":[" + object;
    for (std::size_t values = 2 + members + 1; values + members + 1 <= kMaxJsonValues;
         values += members + 1)
        bytes += "," + object;
    bytes += "]}";
    readAgainstFloor(state, bytes, true);
}
BENCHMARK(BM_ReadObjectsAtTheValueLimit)
    ->Arg(16)
    ->Arg(kMaxJsonKeys - 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace me
