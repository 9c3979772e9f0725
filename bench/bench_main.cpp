// Benchmark entry: a Qt core application, then Google Benchmark.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <malloc.h>

int main(int argc, char** argv) {
  // Freed memory stays with the process, so every iteration works in memory it has
  // touched before: the figures time the code, not the kernel mapping fresh pages
  // (on a virtual machine that can cost 20 ms per 6.6 MB list, more than the fold,
  // and which iteration pays it depends on where the allocator last put its blocks).
  // What the program keeps resident is the memory figures' business.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  QCoreApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
