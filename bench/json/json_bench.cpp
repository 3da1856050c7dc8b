// The two heavy loads of the gallery commands: get_galleries reads one metadata.json per gallery
// (2,000 in a large studio) and get_gallery writes up to 10,000 pictures in one answer.

#include "json/reader.h"
#include "json/writer.h"
#include "records/gallery.h"
#include "records/picture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace vellomar;

namespace {

// Ids cycle through ten values by i % 10, so i = 12 gives "a1B2c3D4e5F2". Odd i makes a private
// gallery, and each gallery lists the 20 names IMG_1000.jpg to IMG_1019.jpg as synced.
records::Gallery sample_gallery(int i)
{
    records::Gallery g;
    g.id = "a1B2c3D4e5F" + std::to_string(i % 10);
    g.gallery_id = g.id;
    g.name = "Wedding of Ann & Bob, " + std::to_string(i);
    g.description = "Ceremony and reception at the old mill; 3 photographers.";
    g.gallery_date = "2024-06-01";
    g.is_public = i % 2 == 0;
    g.created_at = "2024-06-02T10:11:12.345+00:00";
    g.picture_count = 250;
    g.default_picture_price = 12.5;
    g.thumbnail_picture_id = g.id + "_0";
    g.thumbnail_url = "thumbnails/IMG_0001.jpg";
    for (int k = 0; k < 20; ++k)
        g.synced_pictures.push_back("IMG_" + std::to_string(1000 + k) + ".jpg");
    return g;
}

void BM_ReadTwoThousandMetadataFiles(benchmark::State& state)
{
    // The 2,000 texts are written before timing starts, so each iteration measures only reading
    // them and writing the list answer.
    std::vector<std::string> files;
    for (int i = 0; i < 2000; ++i)
        files.push_back(records::gallery_to_pretty_json(sample_gallery(i)));
    for (auto _ : state) {
        std::vector<records::Gallery> galleries;
        // Reserving the full count keeps vector regrowth out of the timed loop.
        galleries.reserve(files.size());
        for (const std::string& text : files)
            galleries.push_back(*records::gallery_from_json(text));
        std::string answer = records::galleries_to_json(galleries);
        benchmark::DoNotOptimize(answer.data());
    }
}
BENCHMARK(BM_ReadTwoThousandMetadataFiles)->Unit(benchmark::kMillisecond);

void BM_WriteTenThousandPictures(benchmark::State& state)
{
    // The pictures start empty and are filled here, outside the timed loop, which then measures
    // only the writer.
    records::GalleryWithPictures answer{sample_gallery(0), {}};
    for (int i = 0; i < 10000; ++i) {
        records::Picture p;
        p.id = answer.gallery.gallery_id + "_" + std::to_string(i);
        // Adding 10,000 and dropping the first digit zero-pads to four digits: i = 41 gives
        // "10042", then "0042". i = 9,999 gives "20000", then "0000".
        p.reference_number = std::to_string(10000 + i + 1).substr(1);
        p.original_file_name = "IMG_" + std::to_string(i) + ".jpg";
        p.thumbnail_path = "thumbnails/" + p.original_file_name;
        p.price = 12.5;
        p.upload_date = "2024-06-02T10:11:12.345678+00:00";
        answer.pictures.push_back(std::move(p));
    }
    for (auto _ : state) {
        std::string text = records::gallery_with_pictures_to_json(answer);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteTenThousandPictures)->Unit(benchmark::kMillisecond);

// The compact answer of a gallery of 10,000 pictures.
std::string answer_of_ten_thousand_pictures()
{
    // The compact array's 10,000 objects differ only in their id suffix, with no spaces between
    // tokens.
    std::string text = "[";
    for (int i = 0; i < 10000; ++i) {
        if (i)
            text += ',';
        text += R"({"id":"a1B2c3D4e5F6_)" + std::to_string(i)
                + R"(","referenceNumber":"0001","originalFileName":"IMG.jpg","thumbnailPath":"thumbnails/IMG.jpg",)"
                  R"("price":12.5,"uploadDate":"2024-06-02T10:11:12.345678+00:00","syncedToCloud":false})";
    }
    text += "]";
    return text;
}

void BM_ParseAnswerOfTenThousandPictures(benchmark::State& state)
{
    const std::string text = answer_of_ten_thousand_pictures();
    for (auto _ : state) {
        // Only has_value is kept alive, which is enough to stop the parse from being optimised
        // away.
        auto value = json::parse(text);
        benchmark::DoNotOptimize(value.has_value());
    }
}
BENCHMARK(BM_ParseAnswerOfTenThousandPictures)->Unit(benchmark::kMillisecond);

// What a record reader does with a member it does not know: the same grammar, nothing kept.
void BM_SkipAnswerOfTenThousandPictures(benchmark::State& state)
{
    // The parse benchmark uses the same text, so the two times compare building values against
    // only walking the grammar.
    const std::string text = answer_of_ten_thousand_pictures();
    for (auto _ : state) {
        json::Reader reader(text);
        auto skipped = reader.skip_value();
        benchmark::DoNotOptimize(skipped.has_value());
    }
}
BENCHMARK(BM_SkipAnswerOfTenThousandPictures)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark above.
BENCHMARK_MAIN();
