// Decoding cost of one received datagram: header, then the status payload,
// as the delivery thread runs it for every status a unit multicasts.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmInfo.h"
#include "ModelImpl/KelmStatus.h"
#include "Platform/DataReader.h"
#include "support/MallocCounter.h"

using namespace KelmControl;

namespace {

const QByteArray STATUS_A = QByteArray::fromHex(
    "51 4D 20 4B 65 6C 6D 00"  // magic
    "18 00 01 00 00 00 00 00"  // length, Status
    "06 80 21 11 40 42 0F 80");
const QByteArray STATUS_B = QByteArray::fromHex(
    "51 4D 20 4B 65 6C 6D 00"  // magic
    "18 00 01 00 00 00 00 00"  // length, Status
    "06 81 21 11 10 27 00 80");
const QByteArray INFO = QByteArray::fromHex(
    "51 4D 20 4B 65 6C 6D 00"  // magic
    "18 00 04 00 00 00 00 00"  // length, Info
    "02 01 17 DF EF FE 32 7B");
const QByteArray BAD_MAGIC = QByteArray::fromHex(
    "51 4D 20 4B 65 6C 6D 20"  // magic, last byte wrong
    "18 00 01 00 00 00 00 00"
    "06 80 21 11 40 42 0F 80");

bool DecodeStatus(ModelImpl::KelmHeader& header, ModelImpl::KelmStatus& status,
                  const QByteArray& datagram) {
    Platform::DataReader reader{QByteArrayView(datagram)};
    reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    if (!header.Deserialise(reader) || header.Command() != Model::ECommand::Status) return false;
    return status.DeserialisePayload(reader);
}

void ReportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs/datagram"] = benchmark::Counter(
        static_cast<double>(KelmBench::Allocations(KelmBench::ThreadRole::Other) - before),
        benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}

// Every datagram differs from the last: the change path stores each one.
void BM_StatusChanging(benchmark::State& state) {
    ModelImpl::KelmHeader header(Model::ECommand::GetStatus, 0);
    ModelImpl::KelmStatus status;
    bool flip = false;
    const auto before = KelmBench::Allocations(KelmBench::ThreadRole::Other);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeStatus(header, status, flip ? STATUS_A : STATUS_B));
        flip = !flip;
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_StatusChanging);

// The usual case between operator actions: the same status again.
void BM_StatusRepeated(benchmark::State& state) {
    ModelImpl::KelmHeader header(Model::ECommand::GetStatus, 0);
    ModelImpl::KelmStatus status;
    const auto before = KelmBench::Allocations(KelmBench::ThreadRole::Other);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeStatus(header, status, STATUS_A));
    ReportAllocations(state, before);
}
BENCHMARK(BM_StatusRepeated);

// Foreign traffic on the group is dropped at the magic.
void BM_StatusRejected(benchmark::State& state) {
    ModelImpl::KelmHeader header(Model::ECommand::GetStatus, 0);
    ModelImpl::KelmStatus status;
    const auto before = KelmBench::Allocations(KelmBench::ThreadRole::Other);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeStatus(header, status, BAD_MAGIC));
    ReportAllocations(state, before);
}
BENCHMARK(BM_StatusRejected);

void BM_InfoDecode(benchmark::State& state) {
    ModelImpl::KelmHeader header(Model::ECommand::GetStatus, 0);
    ModelImpl::KelmInfo info;
    const auto before = KelmBench::Allocations(KelmBench::ThreadRole::Other);
    for (auto _ : state) {
        Platform::DataReader reader{QByteArrayView(INFO)};
        reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
        benchmark::DoNotOptimize(header.Deserialise(reader) && info.DeserialisePayload(reader));
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_InfoDecode);

}  // namespace

BENCHMARK_MAIN();
