// Micro-benchmarks of the two hot routines: the row walk into the binary form and the listing's
// pixel lines, on a 1024 x 1024 picture held in memory, written to the null device.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "output/binary_form.h"
#include "output/text_form.h"

namespace {

// Rows stored bottom-up with their filler, as the program keeps an uncompressed 8-bit file.
tilvarex::Picture picture(int width, int height) {
    tilvarex::Picture b;
    b.geometry = tilvarex::geometry_of(std::int16_t(width), std::int16_t(height));
    b.block.size = std::size_t(b.geometry.stride) * std::size_t(height);
    b.block.data.reset(static_cast<std::uint8_t*>(std::malloc(b.block.size)));
    for (std::size_t i = 0; i < b.block.size; ++i)
        b.block.data[i] = std::uint8_t(i * 31 + i / 977);
    b.rows = tilvarex::MemoryRows{b.block.data.get() + b.block.size - b.geometry.stride,
                                  -std::ptrdiff_t(b.geometry.stride)};
    return b;
}

void binary_texture(benchmark::State& state) {
    tilvarex::Picture b = picture(int(state.range(0)), int(state.range(0)));
    std::FILE* null = std::fopen("/dev/null", "wb");
    tilvarex::Sink sink(null);
    for (auto _ : state) {
        tilvarex::RowReader rows(b);
        benchmark::DoNotOptimize(tilvarex::write_binary_texture_section(sink, rows));
    }
    std::fclose(null);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0) * state.range(0));
}

void listing_texture(benchmark::State& state) {
    tilvarex::Picture b = picture(int(state.range(0)), int(state.range(0)));
    std::FILE* null = std::fopen("/dev/null", "wb");
    tilvarex::Sink sink(null);
    for (auto _ : state) {
        tilvarex::Numbering numbering{100, 10};
        tilvarex::RowReader rows(b);
        benchmark::DoNotOptimize(tilvarex::write_listing_texture_section(sink, rows, numbering));
    }
    std::fclose(null);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0) * state.range(0));
}

} // namespace

BENCHMARK(binary_texture)->Arg(1024)->Arg(17);
BENCHMARK(listing_texture)->Arg(1024)->Arg(17);
BENCHMARK_MAIN();
