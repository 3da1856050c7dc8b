// get_galleries and get_gallery against the I/O floor: the same metadata.json files read and the
// same folders listed with bare POSIX calls, nothing parsed or written. Both figures and their
// ratio are printed at the end.
//
// The faults column counts page faults per call. A get_gallery of 10,000 pictures holds about
// 5 MB at its peak; with glibc's default settings the allocator may hand that back to the system
// after each call, and every call then touches fresh pages again. Whether it does depends on what
// ran before in the process, so the figures of one benchmark run alone can differ from those of
// the whole suite; compare for instance
//     commands_gallery_bench --benchmark_filter=_get_gallery/
//     GLIBC_TUNABLES=glibc.malloc.top_pad=16777216 commands_gallery_bench --benchmark_filter=_get_gallery/

#include "support/fake_app.h"
#include "commands/gallery/gallery_commands.h"
#include "json/writer.h"
#include "records/gallery.h"
#include "records/picture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vellomar;

namespace {

using BenchApp = vellomar::testing::FakeApp;

void touch(const fs::path& path, std::string_view content = {})
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("cannot write " + path.string());
    ::close(fd);
}

void make_gallery(const fs::path& root, const std::string& id, int originals)
{
    fs::path dir = root / id;
    fs::create_directories(dir / "originals");
    fs::create_directories(dir / "thumbnails");
    records::Gallery g;
    g.id = g.gallery_id = id;
    g.name = "Gallery " + id;
    g.description = "A studio session with family and friends";
    g.gallery_date = "2024-06-01";
    g.is_public = true;
    g.created_at = "2024-06-01T09:30:12.345+00:00";
    g.default_picture_price = 12.5;
    g.thumbnail_picture_id = id + "_0";
    g.thumbnail_url = "thumbnails/IMG_0000.jpg";
    g.should_sync = true;
    for (int i = 0; i < originals; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        touch(dir / "originals" / name);
        if (i % 5 == 0)
            g.synced_pictures.push_back(name);
    }
    touch(dir / "metadata.json", records::gallery_to_pretty_json(g));
}

struct Fixture {
    fs::path base;
    fs::path many;  // 2,000 galleries of 50 originals
    fs::path big;   // one gallery of 10,000 originals

    Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "vellomar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        base = pattern;
        many = base / "many";
        big = base / "big";
        for (int i = 0; i < 2000; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "G%011d", i);
            make_gallery(many, id, 50);
        }
        make_gallery(big, "BigGallery00", 10'000);
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

long minor_faults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per call: on this kind of machine a first touch of fresh memory can cost as much as
// the listing itself, so the figure explains the times.
class FaultCounter {
public:
    explicit FaultCounter(benchmark::State& state) : m_state(state), m_start(minor_faults()) {}
    ~FaultCounter()
    {
        m_state.counters["faults"] =
            benchmark::Counter(static_cast<double>(minor_faults() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    long m_start;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

std::size_t read_whole(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    char buffer[16384];
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        total += static_cast<std::size_t>(n);
    ::close(fd);
    return total;
}

std::size_t list(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return 0;
    std::size_t count = 0;
    while (dirent* entry = ::readdir(dir))
        count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

void floor_get_galleries(benchmark::State& state)
{
    const std::string root = fixture().many.string();
    FaultCounter faults(state);
    for (auto _ : state) {
        std::size_t work = 0;
        DIR* dir = ::opendir(root.c_str());
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::string gallery = root + "/" + entry->d_name;
            work += read_whole(gallery + "/metadata.json");
            work += list(gallery + "/originals");
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(work);
    }
}

void command_get_galleries(benchmark::State& state)
{
    BenchApp app(fixture().many);
    FaultCounter faults(state);
    for (auto _ : state) {
        auto galleries = commands::gallery::get_galleries(app);
        if (!galleries || galleries->size() != 2000)
            state.SkipWithError("get_galleries failed");
        std::string answer = records::galleries_to_json(*galleries);
        benchmark::DoNotOptimize(answer.data());
    }
}

void floor_get_gallery(benchmark::State& state)
{
    const std::string root = fixture().big.string();
    FaultCounter faults(state);
    for (auto _ : state) {
        std::size_t work = list(root);
        // The lookup reads the record, then the command reads it again.
        work += read_whole(root + "/BigGallery00/metadata.json");
        work += read_whole(root + "/BigGallery00/metadata.json");
        work += list(root + "/BigGallery00/originals");
        benchmark::DoNotOptimize(work);
    }
}

void command_get_gallery(benchmark::State& state)
{
    BenchApp app(fixture().big);
    FaultCounter faults(state);
    for (auto _ : state) {
        auto gallery = commands::gallery::get_gallery(app, "BigGallery00");
        if (!gallery || gallery->pictures.size() != 10'000)
            state.SkipWithError("get_gallery failed");
        std::string answer = records::gallery_with_pictures_to_json(*gallery);
        benchmark::DoNotOptimize(answer.data());
    }
}

// The bodies alone, without the answer writer of the records module.
void body_get_galleries(benchmark::State& state)
{
    BenchApp app(fixture().many);
    FaultCounter faults(state);
    for (auto _ : state) {
        auto galleries = commands::gallery::get_galleries(app);
        benchmark::DoNotOptimize(galleries->data());
    }
}

void body_get_gallery(benchmark::State& state)
{
    BenchApp app(fixture().big);
    FaultCounter faults(state);
    for (auto _ : state) {
        auto gallery = commands::gallery::get_gallery(app, "BigGallery00");
        benchmark::DoNotOptimize(gallery->pictures.data());
    }
}

BENCHMARK(floor_get_galleries)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(command_get_galleries)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(floor_get_gallery)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(command_get_gallery)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(body_get_galleries)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(body_get_gallery)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's time per iteration so the ratios can be printed after the table. With
// --benchmark_repetitions the medians are used (run with --benchmark_enable_random_interleaving
// so that a busy machine slows the command and its floor alike).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_ms[name] = run.GetAdjustedRealTime();
                m_median.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !m_median.contains(name)) {
                m_ms[name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        print("get_galleries (2,000 galleries x 50 originals), answer written", "command_get_galleries",
              "floor_get_galleries");
        print("get_gallery (10,000 pictures), answer written", "command_get_gallery", "floor_get_gallery");
        print("get_galleries, body only", "body_get_galleries", "floor_get_galleries");
        print("get_gallery, body only", "body_get_gallery", "floor_get_gallery");
    }

private:
    void print(const char* what, const std::string& command, const std::string& floor)
    {
        if (!m_ms.contains(command) || !m_ms.contains(floor))
            return;
        std::printf("%s: %.2f ms, I/O floor %.2f ms, ratio %.2f (target <= 2.00)\n", what, m_ms[command], m_ms[floor],
                    m_ms[command] / m_ms[floor]);
    }
    std::map<std::string, double> m_ms;
    std::set<std::string> m_median;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("Preparing fixtures...\n");
    std::fflush(stdout);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
